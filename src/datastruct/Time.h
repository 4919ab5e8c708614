// A time of day as seconds since midnight (0..86399) and as HH:MM:SS text;
// all ones (-1 as signed) marks an invalid time.
#ifndef QDXC_DATASTRUCT_TIME_H
#define QDXC_DATASTRUCT_TIME_H

class CTime {
 public:
  // The empty text gives 0; "HH:MM:SS" with hour <= 23, minute <= 59 and
  // second <= 61 gives its seconds; anything else gives -1.
  static int TimeToLong(const char* text);
  // HH:MM:SS in a static buffer overwritten by every call; null above 86399.
  static const char* LongToTime(unsigned int seconds);
  static bool IsValid(const char* text);

  explicit CTime(unsigned int seconds) : m_value(seconds) {}
  explicit CTime(const char* text);

  bool IsValid() const;
  unsigned int ToLong() const { return m_value; }
  // Null for an invalid time.
  const char* ToString() const { return LongToTime(m_value); }
  int Hour() const { return static_cast<int>(m_value / 3600); }
  int Minute() const { return static_cast<int>(m_value % 3600 / 60); }
  int Second() const { return static_cast<int>(m_value % 60); }

  // Both move this time within the day (32-bit wrap-around) and return a
  // copy of the result.
  CTime operator+(unsigned int seconds);
  CTime operator-(unsigned int seconds);
  int operator-(const CTime& other) const;
  bool operator==(const CTime& other) const;
  bool operator==(const char* text) const;

 private:
  unsigned int m_value;
};

#endif
