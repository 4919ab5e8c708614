// Checks of number, date and time texts; none changes its argument.
#ifndef QDXC_UTILITY_VALIDITY_H
#define QDXC_UTILITY_VALIDITY_H

// Digits with at most one point and an optional leading sign, after
// trailing blanks are removed. Texts beyond 111 characters are refused.
bool isValidNumber(const char* text);
// Eight digits YYYYMMDD naming a real local calendar day, after trailing
// blanks are removed. Texts beyond 111 characters are refused.
bool isValidDate(const char* text);
// Six digits HHMMSS with hours to 23 and minutes and seconds below 60.
bool isValidTime(const char* text);

#endif
