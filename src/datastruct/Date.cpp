/*
 * Converts between YYYYMMDD text and day numbers. DateToLong reads the fields with ReadField, then
 * adds the days of the earlier months of that year and of every year from 1980 on. Format works
 * the other way, taking away whole years and then whole months. CDate stores only its text, and
 * every accessor and operator goes through the day number. An out-of-range text therefore comes
 * out normalised whenever a date is built from it or moved.
 */
#include "datastruct/Date.h"

#include <cstdlib>
#include <cstring>

namespace {

// Day 1 is 1 January of this year.
const int kFirstYear = 1980;

// The decimal field of width characters at offset of text, read like atoi
// but never past the text's terminator.
int ReadField(const char* text, int offset, int width) {
  // Room for four digits and a terminator; zero-filled so a shorter read stays terminated.
  char field[5] = {0};
  // Checks that the first offset characters exist before indexing past them: "2023" gives month 0
  // and day 0.
  for (int i = 0; i < offset; ++i) {
    if (text[i] == '\0') {
      return 0;
    }
  }
  for (int i = 0; i < width && text[offset + i] != '\0'; ++i) {
    field[i] = text[offset + i];
  }
  // atoi stops at the first non-digit, so "12ab" reads as 12 and a field without digits reads as
  // 0.
  return atoi(field);
}

// The width lowest decimal digits of value, zero-padded.
void PutDigits(char* out, unsigned int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

int DaysOfYear(int year) { return CDate::IsLeapYear(year) ? 366 : 365; }

}  // namespace

// 2000 is a leap year and 1900 is not.
bool CDate::IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int CDate::GetDays(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) {
    return 0;
  }
  if (month == 2 && IsLeapYear(year)) {
    return 29;
  }
  return kDays[month - 1];
}

unsigned int CDate::DateToLong(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  int year = ReadField(text, 0, 4);
  int month = ReadField(text, 4, 2);
  // Unsigned arithmetic: out-of-range fields wrap instead of overflowing.
  unsigned int day = static_cast<unsigned int>(ReadField(text, 6, 2));
  // GetDays gives 0 beyond December, so month 14 adds only the twelve real months.
  for (int m = 1; m < month; ++m) {
    day += static_cast<unsigned int>(GetDays(year, m));
  }
  // A year before 1980 adds nothing, leaving only the month and day sums.
  for (int y = kFirstYear; y < year; ++y) {
    day += static_cast<unsigned int>(DaysOfYear(y));
  }
  return day;
}

void CDate::Format(unsigned int day, char* out) {
  if (day > kLastDay) {
    out[0] = '\0';
    return;
  }
  int year = kFirstYear;
  // The strict comparison keeps a day equal to the year's length inside that year: day 366 is
  // 19801231, since 1980 has 366 days.
  while (day > static_cast<unsigned int>(DaysOfYear(year))) {
    day -= static_cast<unsigned int>(DaysOfYear(year));
    ++year;
  }
  int month = 1;
  while (day > static_cast<unsigned int>(GetDays(year, month))) {
    day -= static_cast<unsigned int>(GetDays(year, month));
    ++month;
  }
  PutDigits(out, static_cast<unsigned int>(year), 4);
  PutDigits(out + 4, static_cast<unsigned int>(month), 2);
  PutDigits(out + 6, day, 2);
  out[8] = '\0';
}

const char* CDate::LongToDate(unsigned int day) {
  static char text[kTextSize];
  Format(day, text);
  return text;
}

// Day 1 was a Tuesday: (1 + 1) % 7 = 2.
int CDate::GetWeekDay(const char* text) { return static_cast<int>((DateToLong(text) + 1) % 7); }

bool CDate::IsValid(const char* text) {
  if (text == nullptr) {
    return false;
  }
  char normalised[kTextSize];
  // 20230230 formats back as 20230302 and so is not valid; "2023" also fails.
  Format(DateToLong(text), normalised);
  return strcmp(text, normalised) == 0;
}

CDate::CDate(const char* text) { Set(DateToLong(text)); }

CDate::CDate(unsigned int day) { Set(day); }

unsigned int CDate::ToLong() const { return DateToLong(m_text); }

int CDate::Year() const { return ReadField(m_text, 0, 4); }

int CDate::Month() const { return ReadField(m_text, 4, 2); }

int CDate::Day() const { return ReadField(m_text, 6, 2); }

int CDate::WeekDay() const { return GetWeekDay(m_text); }

bool CDate::operator==(const CDate& other) const { return ToLong() == other.ToLong(); }

bool CDate::operator==(const char* text) const { return ToLong() == DateToLong(text); }

int CDate::operator-(const CDate& other) const {
  // The unsigned difference cast to int comes out negative when other is the later date.
  return static_cast<int>(ToLong() - other.ToLong());
}

int CDate::operator-(const char* text) const {
  return static_cast<int>(ToLong() - DateToLong(text));
}

CDate CDate::operator+(unsigned int days) const { return CDate(ToLong() + days); }

CDate CDate::operator-(unsigned int days) const { return CDate(ToLong() - days); }

CDate& CDate::operator+=(unsigned int days) {
  Set(ToLong() + days);
  return *this;
}

CDate& CDate::operator-=(unsigned int days) {
  Set(ToLong() - days);
  return *this;
}

CDate& CDate::operator++(int) { return *this += 1; }

CDate& CDate::operator--(int) { return *this -= 1; }
