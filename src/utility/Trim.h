// Removing blanks (the space character only) from texts.
#ifndef QDXC_UTILITY_TRIM_H
#define QDXC_UTILITY_TRIM_H

#include <string>

// Overwrites trailing blanks with terminators; returns text.
char* trim(char* text);
// Removes leading and trailing blanks in place; returns text.
std::string& trimstring(std::string& text);

#endif
