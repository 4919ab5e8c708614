/*
 * Runs the package dump over hand-built byte streams and compares the captured log text. On the
 * wire, each field is a two-byte big-endian id, a two-byte big-endian body length, then the body.
 * Dump wraps the bytes in a CFieldSet, calls QDXC_DEBUG_BODY with the transaction id, requires
 * every log entry to be at level 7, and returns the joined text. The cases cover unknown ids,
 * skipped and truncated fields, short bodies, masked secrets and extreme doubles.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "datastruct/FieldSet.h"
#include "dictionary/PackageDump.h"
#include "support/CaptureLogger.h"

namespace {

using Bytes = std::vector<char>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Raw(std::initializer_list<int> bytes) {
  Bytes out;
  // Each int keeps only its low byte when cast to char, so values 0 to 255 give the intended byte.
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// A character array of size bytes holding text, NUL-padded.
Bytes Text(const std::string& text, size_t size) {
  Bytes out(text.begin(), text.end());
  // Text longer than size is cut to size, and shorter text is padded with NUL bytes.
  out.resize(size, '\0');
  return out;
}

// CQDXRspInfoField (id 0x0000, 85 bytes): ErrorID int, ErrorMsg char[81].
Bytes RspInfo(int errorId, const std::string& message) {
  // The header is id 0x0000 and length 0x0055, and 85 = 4 + 81. Only the low two bytes of errorId
  // are written and the high two are zero, so 1025 becomes 00 00 04 01.
  return Join({Raw({0x00, 0x00, 0x00, 0x55}),
               Raw({0x00, 0x00, (errorId >> 8) & 0xFF, errorId & 0xFF}), Text(message, 81)});
}

const std::string kStart = "\tQDXC PACKAGE CONTENT START\n";
const std::string kEnd = "\tQDXC PACKAGE CONTENT END\n";

std::string RspInfoLines(int errorId, const std::string& message) {
  // Each member line shows the name, a type number and the value; ErrorID shows type 2 and
  // ErrorMsg shows type 0.
  return "\tFIELD [CQDXRspInfoField] START\n"
         "\t\t\t[ErrorID][2][" +
         std::to_string(errorId) + "]\n\t\t\t[ErrorMsg][0][" + message +
         "]\n"
         "\tFIELD [CQDXRspInfoField] END\n";
}

std::string Dump(unsigned int tid, Bytes bytes) {
  CFieldSet fieldSet;
  fieldSet.SetData(bytes.data(), static_cast<int>(bytes.size()));
  CCaptureLogger logger;
  QDXC_DEBUG_BODY(tid, &fieldSet, &logger);
  // Every entry the dump writes must be at level 7.
  for (const CCaptureLogger::TEntry& entry : logger.m_entries) EXPECT_EQ(entry.level, 7);
  return logger.Text();
}

struct TDumpCase {
  const char* name;
  unsigned int tid;
  Bytes bytes;
  std::string expected;
};

// In the unknown-id case, the dump writes the start line and the error but no end line. In the
// skipped case, the header claims six bytes for id 0x1001, which row 0x0001 does not name, and the
// walk resumes after them. The truncated case announces 85 bytes but supplies only 10, so nothing
// after the first field is shown. The short body holds only ErrorID, so ErrorMsg prints empty.
std::vector<TDumpCase> DumpCases() {
  return {
      {"unknown transaction id", 0x0002, RspInfo(1, "x"),
       kStart + "\tCan't find package define [0x00000002]\n"},
      {"error answer", 0x0001, RspInfo(1025, "no such order"),
       kStart + RspInfoLines(1025, "no such order") + kEnd},
      {"empty field set", 0x3000, {}, kStart + kEnd},
      {"field the definition does not name is skipped", 0x0001,
       Join({Raw({0x10, 0x01, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x01, 0x02}), RspInfo(7, "a")}),
       kStart + RspInfoLines(7, "a") + kEnd},
      {"shifted data field id is never matched", 0x1010002,
       Join({Raw({0x00, 0x01, 0x00, 0xAE}), Text("", 174), RspInfo(0, "ok")}),
       kStart + RspInfoLines(0, "ok") + kEnd},
      {"truncated second field ends the walk", 0x0001,
       Join({RspInfo(3, "first"), Raw({0x00, 0x00, 0x00, 0x55}), Text("short", 10)}),
       kStart + RspInfoLines(3, "first") + kEnd},
      {"short body decodes missing members as zero", 0x0001,
       Raw({0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x09}), kStart + RspInfoLines(9, "") + kEnd},
      {"passwords are masked", 0x300A,
       // CQDXUserPasswordUpdateField (0x0304, 113 bytes): BrokerID char[11],
       // UserID char[16], OldPassword char[41], NewPassword char[41],
       // EncryptType int.
       Join({Raw({0x03, 0x04, 0x00, 0x71}), Text("9999", 11), Text("u01", 16),
             Text("old-secret", 41), Text("new-secret", 41), Raw({0x00, 0x00, 0x00, 0x01})}),
       kStart +
           "\tFIELD [CQDXUserPasswordUpdateField] START\n"
           "\t\t\t[BrokerID][0][9999]\n"
           "\t\t\t[UserID][0][u01]\n"
           "\t\t\t[OldPassword][0][******]\n"
           "\t\t\t[NewPassword][0][******]\n"
           "\t\t\t[EncryptType][2][1]\n"
           "\tFIELD [CQDXUserPasswordUpdateField] END\n" +
           kEnd},
      {"the answer to the authentication challenge is masked", 0x3010,
       // CQDXAuthenticationInfoField (0x1012, 238 bytes): BrokerID char[11],
       // UserID char[16], UserProductInfo char[11], AuthInfo char[129],
       // IsResult int, AppID char[33], AppType char, ClientIPAddress char[33].
       Join({Raw({0x10, 0x12, 0x00, 0xEE}), Text("9999", 11), Text("u01", 16), Text("p1", 11),
             Text("challenge-answer", 129), Raw({0x00, 0x00, 0x00, 0x01}), Text("app", 33),
             Raw({'1'}), Text("10.0.0.1", 33)}),
       kStart +
           "\tFIELD [CQDXAuthenticationInfoField] START\n"
           "\t\t\t[BrokerID][0][9999]\n"
           "\t\t\t[UserID][0][u01]\n"
           "\t\t\t[UserProductInfo][0][p1]\n"
           "\t\t\t[AuthInfo][0][******]\n"
           "\t\t\t[IsResult][2][1]\n"
           "\t\t\t[AppID][0][app]\n"
           "\t\t\t[AppType][0][49]\n"
           "\t\t\t[ClientIPAddress][0][10.0.0.1]\n"
           "\tFIELD [CQDXAuthenticationInfoField] END\n" +
           kEnd},
      {"greatest finite double shows empty", 0xF103,
       // CQDXMarketDataAveragePriceField (0x2481, 8 bytes): AveragePrice double.
       Join({Raw({0x24, 0x81, 0x00, 0x08, 0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
             Raw({0x24, 0x81, 0x00, 0x08, 0x3F, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})}),
       kStart +
           "\tFIELD [CQDXMarketDataAveragePriceField] START\n"
           "\t\t\t[AveragePrice][4][]\n"
           "\tFIELD [CQDXMarketDataAveragePriceField] END\n"
           "\tFIELD [CQDXMarketDataAveragePriceField] START\n"
           "\t\t\t[AveragePrice][4][1.500000]\n"
           "\tFIELD [CQDXMarketDataAveragePriceField] END\n" +
           kEnd},
      {"shared transaction id dumps with the later row", 0x8108,
       // ReqQryTradingNotice names CQDXQryTradingNoticeField only, so the
       // RspInfo of an arriving RspQryParkedOrderAction is not shown.
       RspInfo(0, "ok"), kStart + kEnd},
  };
}

TEST(PackageDumpTest, WritesTheFieldsThatTheDefinitionNames) {
  for (const TDumpCase& c : DumpCases()) {
    // In the shifted case, the wire id 0x0001 is compared with the stored 0x10001 and never
    // matches, so only RspInfo shows. Password and challenge members print ****** instead of their
    // text. A single char member such as AppType prints as its number, 49 for '1'. The two
    // headers' lengths follow from the listed sizes: 113 = 11 + 16 + 41 + 41 + 4, and 238 = 11 +
    // 16 + 11 + 129 + 4 + 33 + 1 + 33.
    EXPECT_EQ(Dump(c.tid, c.bytes), c.expected) << c.name;
  }
}

}  // namespace
