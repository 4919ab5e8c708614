// The client system-information record: an 8-byte header (a 1, the text's
// completeness, the local time in six bytes) followed by the RSA encryption
// of the text; and its variant with the first 16 bytes AES-enciphered.
#ifndef QDXC_CLIENTDATACOLLECT_LINUX_SYSTEMINFORECORD_H
#define QDXC_CLIENTDATACOLLECT_LINUX_SYSTEMINFORECORD_H

#include <cstddef>
#include <ctime>

constexpr size_t kSystemInfoHeaderSize = 8;
constexpr size_t kSystemInfoCipherSize = 256;
constexpr size_t kSystemInfoRecordSize = kSystemInfoHeaderSize + kSystemInfoCipherSize;

// Encrypts inLength bytes into out (kSystemInfoCipherSize bytes); 0 with
// *outLength set, or non-zero. RSA_EncodeCollectData is the library's.
using TSystemInfoEncrypt = int (*)(const unsigned char* in, unsigned inLength, unsigned char* out,
                                   unsigned* outLength, int number);

// 1; '0' for a complete text, '3' for an incomplete one; then the year within
// the century, month, day, hour, minute and second of now.
void WriteSystemInfoHeader(bool complete, const struct tm& now,
                           unsigned char (&header)[kSystemInfoHeaderSize]);

// The record of text: its encryption behind the header of the local time now.
// Returns the record's length: kSystemInfoRecordSize, or the header's size
// alone when the encryption failed.
size_t BuildSystemInfoRecord(const char* text, size_t textLength, bool complete,
                             TSystemInfoEncrypt encrypt,
                             unsigned char (&record)[kSystemInfoRecordSize]);

#endif
