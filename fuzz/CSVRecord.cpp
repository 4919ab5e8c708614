// Feeds arbitrary text to the CSV parser and record: input byte 0 picks the
// separator, the rest is a header line and a content line split at the first
// line feed. Tokens stay within their limit, the parser always reaches the
// end of a line, values stay within the record's stores, and a filled
// structure ends its text members with a NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datastruct/CSVParser.h"
#include "datastruct/CSVRecord.h"
#include "support/FuzzField.h"

namespace {

const char kSeparators[] = {',', ';', '\t', '"', '|', ' '};

// Every token of the line: none longer than the limit, a status in range,
// and the end of the line reached within one call per character.
void WalkTokens(const char* line, size_t length, char separator) {
  CCSVParser parser;
  parser.SetSeparator(separator);
  parser.Parse(line);
  int status = 0;
  for (size_t calls = 0;; calls++) {
    if (calls > length + 1) abort();
    const char* token = parser.GetNextToken();
    status = parser.GetStatus();
    if (status < 0 || status > 3) abort();
    if (token == nullptr ? status < 2 : status > 1) abort();
    if (token != nullptr && strlen(token) > static_cast<size_t>(CCSVParser::kMaxTokenLength)) {
      abort();
    }
    if (status != 0) break;
  }
  // Nothing is read after the line has ended.
  const char* after = parser.GetNextToken();
  if (status == 1 && (parser.GetStatus() != 1 || after == nullptr || after[0] != '\0')) abort();
}

void CheckRecord(CCSVRecord& record) {
  for (int i = 0; i < record.GetFieldCount(); i++) {
    const TCSVField& field = record.GetField(i);
    if (strlen(field.name) >= static_cast<size_t>(CCSVRecord::kStoreSize)) abort();
    const char* value = record.GetFieldAsString(field.name);
    if (value != nullptr && strlen(value) >= static_cast<size_t>(CCSVRecord::kStoreSize)) abort();
    record.GetFieldAsInt(field.name);
    record.GetFieldAsDouble(field.name);
  }
  TFuzzField checked;
  TFuzzField unchecked;
  memset(&checked, 0, sizeof checked);
  memset(&unchecked, 0, sizeof unchecked);
  bool complete = record.TransToStruct(&TFuzzField::m_Describe, reinterpret_cast<char*>(&checked));
  if (!record.TransToStructWithNoCheck(&TFuzzField::m_Describe,
                                       reinterpret_cast<char*>(&unchecked))) {
    abort();
  }
  if (unchecked.Name[sizeof unchecked.Name - 1] != '\0') abort();
  if (unchecked.Tail[sizeof unchecked.Tail - 1] != '\0') abort();
  if (complete && memcmp(&checked, &unchecked, sizeof checked) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const char separator = kSeparators[data[0] % sizeof kSeparators];
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  const char* feed = static_cast<const char*>(memchr(text, '\n', length));
  // Exact copies, so that a read past a line's end is an AddressSanitizer
  // error.
  std::string header(text, feed != nullptr ? static_cast<size_t>(feed - text) : length);
  std::string content = feed != nullptr ? std::string(feed + 1, text + length) : std::string();
  char* headerLine = static_cast<char*>(malloc(header.size() + 1));
  char* contentLine = static_cast<char*>(malloc(content.size() + 1));
  memcpy(headerLine, header.c_str(), header.size() + 1);
  memcpy(contentLine, content.c_str(), content.size() + 1);

  WalkTokens(headerLine, header.size(), separator);
  WalkTokens(contentLine, content.size(), separator);

  CCSVRecord record;
  record.SetSeparator(separator);
  if (!record.Analysis(headerLine, contentLine)) abort();
  CheckRecord(record);
  // A second content line on the same header replaces every value.
  record.AnalysisFieldContent(headerLine);
  CheckRecord(record);

  free(headerLine);
  free(contentLine);
  return 0;
}
