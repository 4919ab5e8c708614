/*
 * Checks whether texts look like a number, a calendar date or a time of day. The number and date
 * checks work on a bounded copy with trailing blanks removed. The time check reads the argument
 * directly and takes no blanks.
 */
#include "utility/Validity.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "utility/Trim.h"

namespace {

const size_t kWorkSize = 112;  // 111 characters and the terminator

// A trimmed working copy of text; false when text is null or too long.
bool TrimmedCopy(const char* text, char (&copy)[kWorkSize]) {
  // strnlen stops at kWorkSize, so a text of 112 characters or more is refused without reading
  // further.
  if (text == nullptr || strnlen(text, kWorkSize) >= kWorkSize) {
    return false;
  }
  strcpy(copy, text);
  trim(copy);
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (!IsDigit(text[i])) {
      return false;
    }
  }
  return true;
}

int TwoDigits(const char* text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

}  // namespace

bool isValidNumber(const char* text) {
  char copy[kWorkSize];
  if (!TrimmedCopy(text, copy) || copy[0] == '\0') {
    return false;
  }
  int digits = 0;
  int points = 0;
  for (size_t i = 0; copy[i] != '\0'; ++i) {
    char c = copy[i];
    if (IsDigit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else if (c != '+' && c != '-') {
      return false;
    } else if (i != 0) {
      return false;
    }
  }
  return digits > 0 && points <= 1;
}

bool isValidDate(const char* text) {
  char copy[kWorkSize];
  if (!TrimmedCopy(text, copy) || strlen(copy) != 8 || !AllDigits(copy, 8)) {
    return false;
  }
  struct tm day = {};
  // "20211224" gives 20 * 100 + 21 = 2021 and month index 11.
  day.tm_year = TwoDigits(copy) * 100 + TwoDigits(copy + 2) - 1900;
  day.tm_mon = TwoDigits(copy + 4) - 1;
  day.tm_mday = TwoDigits(copy + 6);
  day.tm_sec = 1;
  day.tm_isdst = -1;
  // mktime normalizes an impossible day, so "20230230" prints back as "20230302" and the
  // comparison below refuses it.
  if (mktime(&day) == static_cast<time_t>(-1)) {
    return false;
  }
  char printed[kWorkSize];
  if (strftime(printed, sizeof printed, "%Y%m%d", &day) == 0) {
    return false;
  }
  return strcmp(printed, copy) == 0;
}

bool isValidTime(const char* text) {
  if (text == nullptr || strnlen(text, 7) != 6 || !AllDigits(text, 6)) {
    return false;
  }
  return TwoDigits(text) <= 23 && TwoDigits(text + 2) < 60 && TwoDigits(text + 4) < 60;
}
