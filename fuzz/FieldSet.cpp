// Feeds arbitrary bytes, as a peer would send them, through the field
// iterators and the stream decoder, and checks that every decoded field
// encodes back to the bytes it came from. Then dumps them as a package: the
// first four bytes choose the transaction id (a catalogue row below 930, else
// the id itself), the rest is the field set.
#include "datastruct/FieldSet.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "datastruct/FieldIterator.h"
#include "dictionary/PackageDefineMap.h"
#include "dictionary/PackageDump.h"
#include "support/FuzzField.h"
#include "utility/Logger.h"

namespace {

// Decodes the current field into a structure on the heap of exactly the
// struct size (so ASan sees any write beyond it) and checks the round trip
// over the part of the stream that the body covered.
void CheckField(const char* body, int length, int retrieved, const char* decoded) {
  const CFieldDescribe& d = TFuzzField::m_Describe;
  if (retrieved != d.GetStreamSize()) abort();
  std::unique_ptr<char[]> stream(new char[d.GetStreamSize()]);
  memset(stream.get(), 0, d.GetStreamSize());
  d.StructToStream(decoded, stream.get());
  for (int i = 0; i < d.GetMemberCount(); i++) {
    const TMemberDescribe& m = d.GetMember(i);
    bool whole = m.m_nStreamOffset + m.m_nSize <= length;
    if (!whole) break;
    if (m.m_nType <= MEMBER_TYPE_DOUBLE &&
        memcmp(stream.get() + m.m_nStreamOffset, body + m.m_nStreamOffset, m.m_nSize) != 0) {
      abort();
    }
  }
}

// Keeps the dump's text so that its frame can be checked.
class CTextLogger : public CLogger {
 public:
  using CLogger::output;
  void output(int, const char* format, ...) override __attribute__((format(printf, 3, 4))) {
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_text += text;
  }
  std::string m_text;
};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void DumpAsPackage(const uint8_t* data, size_t size) {
  if (size < 4) return;
  unsigned int raw =
      static_cast<unsigned int>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
  unsigned int tid = raw < QDX_PACKAGE_DEFINE_COUNT ? QDXPackageDefines[raw].TransactionID : raw;
  std::unique_ptr<char[]> body(new char[size - 4]);
  if (size > 4) memcpy(body.get(), data + 4, size - 4);
  CFieldSet set;
  set.SetData(body.get(), static_cast<int>(size - 4));
  CTextLogger logger;
  QDXC_DEBUG_BODY(tid, &set, &logger);

  const std::string start = "\tQDXC PACKAGE CONTENT START\n";
  if (logger.m_text.compare(0, start.size(), start) != 0) abort();
  if (g_QDXCPackageDefineMap.Find(tid) == nullptr) {
    char missing[64];
    snprintf(missing, sizeof(missing), "\tCan't find package define [0x%08x]\n", tid);
    if (logger.m_text != start + missing) abort();
  } else if (!EndsWith(logger.m_text, "\tQDXC PACKAGE CONTENT END\n")) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact heap copy: a read one byte past the input is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) memcpy(bytes.get(), data, size);
  const char* begin = bytes.get();
  const char* end = begin + size;
  const int structSize = TFuzzField::m_Describe.GetStructSize();

  int wanted = 0;  // fields of the description's id in the full walk
  for (CFieldTypeIterator it(begin, end); !it.IsEnd(); it.Next()) {
    const char* body = it.GetFieldBody();
    if (body < begin + FIELD_HEADER_LENGTH || body + it.GetFieldLength() > end) abort();
    std::unique_ptr<char[]> decoded(new char[structSize]);
    int got = it.Retrieve(&TFuzzField::m_Describe, decoded.get());
    CheckField(body, it.GetFieldLength(), got, decoded.get());
    if (it.GetFieldID() == TFuzzField::m_Describe.GetFieldID()) wanted++;
  }

  int named = 0;
  for (CNamedFieldIterator it(begin, end, &TFuzzField::m_Describe); !it.IsEnd(); it.Next()) {
    if (it.GetFieldID() != TFuzzField::m_Describe.GetFieldID()) abort();
    std::unique_ptr<char[]> decoded(new char[structSize]);
    CheckField(it.GetFieldBody(), it.GetFieldLength(), it.Retrieve(decoded.get()), decoded.get());
    named++;
  }
  if (named != wanted) abort();

  // The same bytes as a package window, decoded with GetSingleField.
  CFieldSet set;
  set.SetData(bytes.get(), static_cast<int>(size));
  std::unique_ptr<char[]> single(new char[structSize]);
  int got = set.GetSingleField(&TFuzzField::m_Describe, single.get());
  if ((got != 0) != (named > 0)) abort();

  // The whole input as one stream of every length up to its size.
  std::unique_ptr<char[]> whole(new char[structSize]);
  TFuzzField::m_Describe.StreamToStruct(whole.get(), begin, static_cast<int>(size));

  DumpAsPackage(data, size);
  return 0;
}
