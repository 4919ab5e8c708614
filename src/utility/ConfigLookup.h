// Looks single settings up in a name=value file, reading the file afresh on
// every call, and cuts values into lists.
#ifndef QDXC_UTILITY_CONFIGLOOKUP_H
#define QDXC_UTILITY_CONFIGLOOKUP_H

#include <string>
#include <vector>

// Copies the value of the first line named name into out (at most length - 1
// characters, always terminated). A file that cannot be opened is a
// runtime-error stop. A malformed line before the name, or a file without
// it, is a runtime-error stop when fatal, else out is left untouched. Lines
// are read in pieces of up to 12,799 characters.
void GetConfigString(const char* path, const char* name, char* out, int length, bool fatal);
// The value (fatal lookup) as a decimal integer; 0 when it has no digits.
int GetConfigInt(const char* path, const char* name);

// Appends the pieces of text between separators, as successive
// std::getline calls deliver them: empty pieces between separators are
// kept, a trailing separator adds none.
void splitItemsToVec(const std::string& text, char separator, std::vector<std::string>& items);

#endif
