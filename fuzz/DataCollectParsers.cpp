// Feeds arbitrary bytes, as dmidecode output or as a disk's answer pages, to
// the readers of the client system information: the line selection and the
// CPU and BIOS field readers must keep their text terminated and within its
// room, and the page readers must stay inside the page they were given and
// inside their destination.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clientdatacollect/linux/DiskSerialPages.h"
#include "clientdatacollect/linux/DmidecodeOutput.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

// An exact heap copy, so that a read past its end is an AddressSanitizer
// error.
std::unique_ptr<unsigned char[]> ExactCopy(const std::vector<unsigned char>& bytes) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size() + 1]);
  if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
  return copy;
}

void FuzzDmidecode(FuzzedDataProvider& input) {
  size_t room = input.ConsumeIntegralInRange<size_t>(1, 40);
  bool cpu = input.ConsumeBool();
  std::string output = input.ConsumeRemainingBytesAsString();
  std::unique_ptr<char[]> exact(new char[output.size() + 1]);
  memcpy(exact.get(), output.data(), output.size());

  char text[kCommandTextSize] = {};
  AppendMatchingLines(exact.get(), output.size(), cpu ? "ID" : "Serial Number", text);
  Check(strnlen(text, sizeof text) < sizeof text);
  // A second command's lines on top, as a longer output would give.
  AppendMatchingLines(exact.get(), output.size(), "", text);
  Check(strnlen(text, sizeof text) < sizeof text);

  std::unique_ptr<char[]> field(new char[room]);
  if (cpu) {
    ParseCpuId(text, field.get(), room);
  } else {
    ParseBiosSerial(text, field.get(), room);
  }
  size_t length = strnlen(field.get(), room);
  Check(length < room);
  Check(memchr(field.get(), ' ', length) == nullptr);
  Check(memchr(field.get(), '\n', length) == nullptr);
}

void FuzzPages(FuzzedDataProvider& input) {
  size_t room = input.ConsumeIntegralInRange<size_t>(0, 300);
  std::vector<unsigned char> page = input.ConsumeRemainingBytes<unsigned char>();
  auto exact = ExactCopy(page);

  std::unique_ptr<char[]> serial(new char[room + 1]);
  size_t length = ReadVpdUnitSerial(exact.get(), page.size(), serial.get(), room);
  if (room > 0) {
    Check(length < room);
    Check(strlen(serial.get()) <= length);
  } else {
    Check(length == 0);
  }

  char identify[kIdentifySerialSize + 1];
  ReadIdentifySerial(exact.get(), page.size(), identify);
  Check(strlen(identify) <= kIdentifySerialSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    FuzzDmidecode(input);
  } else {
    FuzzPages(input);
  }
  return 0;
}
