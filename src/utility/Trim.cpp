/*
 * Strips blanks from texts: only trailing blanks from a C string, leading and trailing blanks from
 * a std::string.
 */
#include "utility/Trim.h"

#include <cstring>

char* trim(char* text) {
  if (text == nullptr) {
    return text;
  }
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == ' ') {
    text[--length] = '\0';
  }
  return text;
}

std::string& trimstring(std::string& text) {
  if (text.empty()) {
    return text;
  }
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return text;
  }
  size_t last = text.find_last_not_of(' ');
  // "  ab  " gives first 2 and last 3, so substr(2, 2) keeps "ab".
  text = text.substr(first, last - first + 1);
  return text;
}
