// The client system information that an application collects for the front
// and puts into the ClientSystemInfo of a kvq_vemi::CVorelQdxcUserSystemInfoField
// before it submits the record.
//
// Each function writes its output into buffer, sets length and returns 0
// when every item of the information was found, -1 when some are missing
// (the output is written either way).
#ifndef VORELQDXC_SYSTEMINFO_H
#define VORELQDXC_SYSTEMINFO_H

#include "vorelqdxc/Export.h"

// The plain text of '@'-separated items; buffer needs 256 bytes.
VORELQDXC_EXPORT int KVQ_GetRealSystemInfo(char* buffer, int& length);
// The record: an 8-byte header and the RSA encryption of the text (264
// bytes; 8 when the encryption failed); buffer needs 264 bytes.
VORELQDXC_EXPORT int KVQ_GetSystemInfoUnAesEncode(char* buffer, int& length);
// The record with its first 16 bytes AES-enciphered; buffer needs 264 bytes.
VORELQDXC_EXPORT int KVQ_GetSystemInfo(char* buffer, int& length);

#endif
