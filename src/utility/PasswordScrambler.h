// A keyless, reversible text form over a private alphabet of 62 characters:
// it hides a text from a glance, it does not protect it.
#ifndef QDXC_UTILITY_PASSWORDSCRAMBLER_H
#define QDXC_UTILITY_PASSWORDSCRAMBLER_H

// The alphabet character of value (0..61); false, nothing written, else.
bool PWDEncode(char value, char* out);
// The value of an alphabet character; false for any other character.
bool PWDDecode(char c, unsigned char* value);
// Two alphabet characters per byte of text and a terminator; out must hold
// twice the text length plus one. Always true.
bool PWDEncode(const char* text, char* out);
// The inverse; out must hold half the text length plus one. False for an
// odd length, a character outside the alphabet or a byte that is not
// printable ASCII (the bytes decoded so far stay in out).
bool PWDDecode(const char* text, char* out);

#endif
