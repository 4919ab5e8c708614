/*
 * Converts between HH:MM:SS text and seconds since midnight, storing the -1 of a failed parse as
 * all ones to mark an invalid CTime; arithmetic on a CTime keeps the value within one day.
 */
#include "datastruct/Time.h"

#include <cstdio>
#include <cstring>

namespace {

const unsigned int kSecondsPerDay = 86400;
const unsigned int kInvalid = 0xFFFFFFFFu;

// Two characters as a decimal pair; other characters than digits are taken
// at their distance from '0'.
int Pair(const char* text) { return 10 * (text[0] - '0') + (text[1] - '0'); }

}  // namespace

int CTime::TimeToLong(const char* text) {
  if (text == nullptr) {
    return -1;
  }
  if (text[0] == '\0') {
    return 0;
  }
  // strnlen reads at most 9 characters, so a longer text is rejected without being scanned to its
  // end; "12:30:45" gives 8 and passes, while "12:30:450" gives 9 and fails.
  if (strnlen(text, 9) != 8 || text[2] != ':' || text[5] != ':') {
    return -1;
  }
  int hour = Pair(text);
  int minute = Pair(text + 3);
  int second = Pair(text + 6);
  // A negative group (a character below '0') is no time either.
  if (hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 61) {
    return -1;
  }
  // For "12:30:45": 12*3600 + 30*60 + 45 = 45045.
  return hour * 3600 + minute * 60 + second;
}

const char* CTime::LongToTime(unsigned int seconds) {
  static char text[9];
  // Values of a day or more, including the all-ones invalid mark, give null rather than text.
  if (seconds >= kSecondsPerDay) {
    return nullptr;
  }
  snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  return text;
}

bool CTime::IsValid(const char* text) { return TimeToLong(text) != -1; }

CTime::CTime(const char* text) : m_value(static_cast<unsigned int>(TimeToLong(text))) {}

bool CTime::IsValid() const { return m_value != kInvalid; }

CTime CTime::operator+(unsigned int seconds) {
  m_value = (m_value + seconds) % kSecondsPerDay;
  return *this;
}

CTime CTime::operator-(unsigned int seconds) { return *this + (0u - seconds); }

int CTime::operator-(const CTime& other) const { return static_cast<int>(m_value - other.m_value); }

bool CTime::operator==(const CTime& other) const { return m_value == other.m_value; }

bool CTime::operator==(const char* text) const {
  return m_value == static_cast<unsigned int>(TimeToLong(text));
}
