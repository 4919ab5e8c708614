// Calendar dates as eight-digit YYYYMMDD text and as day numbers counted
// from 1 January 1980 (day 1), Gregorian. The day number is the
// communication phase of the flows and counter files.
#ifndef QDXC_DATASTRUCT_DATE_H
#define QDXC_DATASTRUCT_DATE_H

class CDate {
 public:
  // Largest day number whose text fits eight digits (99991231).
  static const unsigned int kLastDay = 2929245;

  static bool IsLeapYear(int year);
  // Days of the month; 0 for a month number outside 1..12.
  static int GetDays(int year, int month);
  // Year, month and day read from characters 1-4, 5-6 and 7-8 and added up
  // without checks (20230230 gives the number of 20230302). A text shorter
  // than eight characters is read only up to its end, missing digits
  // counting as absent fields; a null text gives 0.
  static unsigned int DateToLong(const char* text);
  // Text of a day number in a static buffer overwritten by every call; day 0
  // gives 19800100. A day beyond kLastDay has no eight-digit text and gives
  // the empty text.
  static const char* LongToDate(unsigned int day);
  // 0 Sunday .. 6 Saturday.
  static int GetWeekDay(const char* text);
  // True when the text is its own normalised form.
  static bool IsValid(const char* text);

  explicit CDate(const char* text);
  explicit CDate(unsigned int day);

  const char* ToString() const { return m_text; }
  unsigned int ToLong() const;
  int Year() const;
  int Month() const;
  int Day() const;
  int WeekDay() const;

  bool operator==(const CDate& other) const;
  bool operator==(const char* text) const;
  int operator-(const CDate& other) const;
  int operator-(const char* text) const;
  CDate operator+(unsigned int days) const;
  CDate operator-(unsigned int days) const;
  CDate& operator+=(unsigned int days);
  CDate& operator-=(unsigned int days);
  // Move this date by one day and return it, already moved.
  CDate& operator++(int);
  CDate& operator--(int);

 private:
  enum { kTextSize = 9 };
  // Writes the text of day into out (kTextSize bytes).
  static void Format(unsigned int day, char* out);
  void Set(unsigned int day) { Format(day, m_text); }

  char m_text[kTextSize];
};

#endif
