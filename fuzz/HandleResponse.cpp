// Arbitrary package bodies under every transaction id that the dispatcher
// selects a handler for: the first two bytes choose the id, the third is the
// chain flag, the rest is the body. Every callback reads the whole record it
// is given, so a record decoded past its storage shows.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dictionary/QdxData.h"
#include "messageprotocol/QDXCPackage.h"
#include "../tests/userapi/ImplUnderTest.h"

namespace {

constexpr unsigned int kDispatchedTids[] = {
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler) Tid,
#define VORELQDXC_SPI_ERROR_ANSWER(Slot, Name, Tid, Handler) Tid,
#define VORELQDXC_SPI_NOTICE(Slot, Name, Stem, Tid, Handler) Tid,
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, Name, Stem, Tid, Handler) Tid,
#include "vorelqdxc/VorelQdxcOperations.def"
    0xf102, 0xf103};
constexpr size_t kTidCount = sizeof kDispatchedTids / sizeof kDispatchedTids[0];

volatile unsigned char g_sink;

template <class T>
void Touch(const T* record) {
  if (record == nullptr) return;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record);
  unsigned char sum = 0;
  for (size_t i = 0; i < sizeof *record; ++i) sum = static_cast<unsigned char>(sum + bytes[i]);
  g_sink = sum;
}

class CTouchingSpi : public CVorelQdxcUserSpi {
 public:
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler)                                \
  void Name(kvq_vemi::CVorelQdxc##Stem##Field* r, kvq_vemi::CVorelQdxcRspInfoField* info, int, \
            bool) override {                                                                \
    Touch(r);                                                                               \
    Touch(info);                                                                            \
  }
#define VORELQDXC_SPI_ERROR_ANSWER(Slot, Name, Tid, Handler) \
  void Name(kvq_vemi::CVorelQdxcRspInfoField* info, int, bool) override { Touch(info); }
#define VORELQDXC_SPI_NOTICE(Slot, Name, Stem, Tid, Handler) \
  void Name(kvq_vemi::CVorelQdxc##Stem##Field* r) override { Touch(r); }
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, Name, Stem, Tid, Handler)                                 \
  void Name(kvq_vemi::CVorelQdxc##Stem##Field* r, kvq_vemi::CVorelQdxcRspInfoField* info) override { \
    Touch(r);                                                                                      \
    Touch(info);                                                                                   \
  }
#include "vorelqdxc/VorelQdxcOperations.def"
};

std::string g_flowDirectory;

void RemoveFlowDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(g_flowDirectory, ignored);
}

// One API object for the whole run; its counter files live in a directory
// of their own, removed at exit.
CImplUnderTest* Api() {
  static CTouchingSpi spi;
  static CImplUnderTest* api = [] {
    char path[] = "/tmp/qdxc-fuzz-handleresponse-XXXXXX";
    if (mkdtemp(path) == nullptr) abort();
    g_flowDirectory = path;
    atexit(RemoveFlowDirectory);
    CImplUnderTest* created = CImplUnderTest::Create((g_flowDirectory + "/").c_str());
    created->RegisterSpi(&spi);
    return created;
  }();
  return api;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const unsigned int tid = kDispatchedTids[(data[0] << 8 | data[1]) % kTidCount];
  // The body in a buffer of exactly its size, so a read past it shows.
  const size_t bodySize = size - 3;
  CQDXCPackage package;
  package.ConstructAllocate(static_cast<int>(bodySize > 0 ? bodySize : 1), 0);
  package.AllocateMax();
  package.Truncate(static_cast<int>(bodySize));
  if (bodySize > 0) memcpy(package.Address(), data + 3, bodySize);
  package.SetTransactionId(tid);
  package.SetChain(data[2]);
  package.SetRequestId(7);
  Api()->HandleResponse(&package, static_cast<unsigned short>(data[0]));
  return 0;
}
