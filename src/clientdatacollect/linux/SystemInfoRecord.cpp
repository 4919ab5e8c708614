/*
 * Builds the system-information record: an 8-byte header of completeness and local time, followed
 * by the text encrypted through a caller-supplied function. KVQ_GetSystemInfoUnAesEncode collects
 * the text and builds the record with RSA_EncodeCollectData. KVQ_GetSystemInfo runs that into a
 * larger zeroed buffer, passes the record to AES_EncodeCollectData, and copies it out.
 */
#include "clientdatacollect/linux/SystemInfoRecord.h"

#include <cstring>

#include "clientdatacollect/linux/CollectSystem.h"
#include "clientdatacollect/linux/LinuxDataCollect.h"
#include "userapi/dataCollectAesKey.h"
#include "userapi/dataCollectKey.h"
#include "vorelqdxc/VorelQdxcSystemInfo.h"

namespace {

// Room of the record while its first block is enciphered.
constexpr size_t kRecordWorkSize = 280;
static_assert(kRecordWorkSize >= kSystemInfoRecordSize, "the record fits");

}  // namespace

void WriteSystemInfoHeader(bool complete, const struct tm& now,
                           unsigned char (&header)[kSystemInfoHeaderSize]) {
  header[0] = 1;
  header[1] = complete ? '0' : '3';
  // tm_year counts from 1900 and tm_mon from 0, hence the adjustments; the year byte is the year
  // minus 2000.
  header[2] = static_cast<unsigned char>(now.tm_year + 1900 - 2000);
  header[3] = static_cast<unsigned char>(now.tm_mon + 1);
  header[4] = static_cast<unsigned char>(now.tm_mday);
  header[5] = static_cast<unsigned char>(now.tm_hour);
  header[6] = static_cast<unsigned char>(now.tm_min);
  header[7] = static_cast<unsigned char>(now.tm_sec);
}

size_t BuildSystemInfoRecord(const char* text, size_t textLength, bool complete,
                             TSystemInfoEncrypt encrypt,
                             unsigned char (&record)[kSystemInfoRecordSize]) {
  unsigned char cipher[kSystemInfoCipherSize] = {};
  unsigned cipherLength = 0;
  // A reported length above the 256-byte buffer is treated like a failure, so the later memcpy
  // never reads past cipher.
  if (encrypt(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned>(textLength),
              cipher, &cipherLength, 0) != 0 ||
      cipherLength > sizeof cipher) {
    cipherLength = 0;
  }
  struct tm now;
  GetCollectSystem()->LocalNow(&now);
  unsigned char header[kSystemInfoHeaderSize];
  WriteSystemInfoHeader(complete, now, header);
  memcpy(record, header, sizeof header);
  memcpy(record + sizeof header, cipher, cipherLength);
  return sizeof header + cipherLength;
}

int KVQ_GetSystemInfoUnAesEncode(char* buffer, int& length) {
  char text[kSystemInfoTextSize] = {};
  int textLength = 0;
  int result = KVQ_GetRealSystemInfo(text, textLength);
  unsigned char record[kSystemInfoRecordSize];
  // A non-zero collection result still encrypts whatever text came back, marked incomplete with
  // '3'; buffer needs room for up to 264 bytes.
  size_t recordLength = BuildSystemInfoRecord(text, static_cast<size_t>(textLength), result == 0,
                                              RSA_EncodeCollectData, record);
  memcpy(buffer, record, recordLength);
  length = static_cast<int>(recordLength);
  return result;
}

int KVQ_GetSystemInfo(char* buffer, int& length) {
  // Zeroed and larger than the 264-byte record to give the in-place AES step room; bytes past
  // recordLength are not copied out.
  unsigned char record[kRecordWorkSize] = {};
  int recordLength = 0;
  int result = KVQ_GetSystemInfoUnAesEncode(reinterpret_cast<char*>(record), recordLength);
  AES_EncodeCollectData(record);
  memcpy(buffer, record, static_cast<size_t>(recordLength));
  length = recordLength;
  return result;
}
