// Reading the identifiers out of what dmidecode prints: the line selection
// that keeps what a command needs, and the CPU and BIOS fields.
#ifndef QDXC_CLIENTDATACOLLECT_LINUX_DMIDECODEOUTPUT_H
#define QDXC_CLIENTDATACOLLECT_LINUX_DMIDECODEOUTPUT_H

#include <cstddef>

// The text that the selected lines of one command are gathered in.
constexpr size_t kCommandTextSize = 1024;

// Appends to text (terminated, kCommandTextSize bytes) the lines of
// output[0, size) that contain pattern, each ending in a line feed, read in
// pieces of at most 511 characters; stops once text holds more than 512
// characters. A piece ends at its first NUL byte.
void AppendMatchingLines(const char* output, size_t size, const char* pattern,
                         char (&text)[kCommandTextSize]);

// The CPU identifier of the first "ID:" in text: every character after it up
// to the end of its line (NUL, CR or LF) except blanks, at most room - 1 of
// them, terminated. Empty when there is no "ID:".
void ParseCpuId(const char* text, char* id, size_t room);

// The BIOS serial number of the first "Serial Number:" in text: from the
// character after the label and the one character behind it, up to the
// first NUL, CR, LF or blank, at most room - 1 characters, terminated. Empty
// when there is no such label, or when its line ends right after it.
void ParseBiosSerial(const char* text, char* serial, size_t room);

#endif
