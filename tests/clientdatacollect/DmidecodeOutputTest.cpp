#include "clientdatacollect/linux/DmidecodeOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Select(const std::string& output, const char* pattern, const std::string& before = "") {
  char text[kCommandTextSize] = {};
  memcpy(text, before.data(), before.size());
  AppendMatchingLines(output.data(), output.size(), pattern, text);
  return text;
}

TEST(DmidecodeOutputTest, SelectsTheLinesThatHoldThePatternAsGrepPrintsThem) {
  const std::string cpu =
      "# dmidecode 3.4\nHandle 0x0004, DMI type 4, 48 bytes\nProcessor Information\n"
      "\tSocket Designation: CPU 0\n\tID: 57 06 05 00 FF FB EB BF\n\tVersion: Xeon\n"
      "\tSerial Number: None\n";
  EXPECT_EQ(Select(cpu, "ID"), "\tID: 57 06 05 00 FF FB EB BF\n");
  EXPECT_EQ(Select(cpu, "Serial Number"), "\tSerial Number: None\n");
  // A last line without a line feed gets one; earlier text is kept.
  EXPECT_EQ(Select("a ID 1\nb\nc ID 2", "ID", "x\n"), "x\na ID 1\nc ID 2\n");
  EXPECT_EQ(Select("no match\n", "ID"), "");
  EXPECT_EQ(Select("", "ID"), "");
}

TEST(DmidecodeOutputTest, StopsOnceTheTextHoldsMoreThan512Characters) {
  std::string line(400, 'x');
  line.replace(0, 2, "ID");
  std::string three = line + "\n" + line + "\n" + line + "\n";
  // The second line passes 512; the third is not read.
  EXPECT_EQ(Select(three, "ID"), line + "\n" + line + "\n");

  // An over-long line comes in pieces of 511: two pieces pass 512.
  std::string longLine(5000, 'y');
  longLine.replace(0, 2, "ID");
  EXPECT_EQ(Select(longLine + "\n", "ID"), longLine.substr(0, 1022));

  // Text that already holds more than 512 characters takes nothing more.
  EXPECT_EQ(Select("ID\n", "ID", std::string(513, 'z')), std::string(513, 'z'));
}

TEST(DmidecodeOutputTest, PieceEndsAtItsFirstNulByte) {
  std::string output("ID a\0b\nID c\n", 12);
  EXPECT_EQ(Select(output, "ID"), "ID aID c\n");
}

struct TParseCase {
  const char* text;
  size_t room;
  const char* cpu;
  const char* bios;
};

TEST(DmidecodeOutputTest, ParsesCpuIdAndBiosSerial) {
  const TParseCase cases[] = {
      {"\tID: 57 06 05 00 FF FB EB BF\n", 64, "57060500FFFBEBBF", ""},
      {"\tSerial Number: VMware-56 4d 1c\n", 64, "", "VMware-56"},
      {"\tSerial Number: ABC123\r\n\tID: 1 2\r\n", 64, "12", "ABC123"},
      {"ID: 01 02\tA\nID: 99\n", 64, "0102\tA", ""},  // the first label; only blanks go
      {"ID:", 64, "", ""},
      {"Serial Number:", 64, "", ""},
      // Nothing after the label on its line: the next line is not taken.
      {"Serial Number:\n\tUUID: 4c4c4544\n", 64, "4c4c4544", ""},
      {"Serial Number:\r\nX\n", 64, "", ""},
      {"Serial Number:  X\n", 64, "", ""},  // starts at the second blank
      {"Serial Number:-X1\n", 64, "", "X1"},
      {"ID: 0123456789ABCDEF0123\n", 17, "0123456789ABCDEF", ""},
      {"Serial Number: 0123456789ABCDEF\n", 11, "", "0123456789"},
      {"ID: AB\n", 1, "", ""},
      {"nothing here\n", 64, "", ""},
  };
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string cpu(c.room, '#');
    std::string bios(c.room, '#');
    ParseCpuId(c.text, cpu.data(), c.room);
    ParseBiosSerial(c.text, bios.data(), c.room);
    EXPECT_STREQ(cpu.c_str(), c.cpu);
    EXPECT_STREQ(bios.c_str(), c.bios);
  }
}

}  // namespace
