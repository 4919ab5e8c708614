/*
 * Exercises the text records of the UDP market-data package. A login record is a backquote, a
 * ten-character hex code, a number and a tilde. A depth record is a backquote, a record number and
 * caret-ended fields, and a quote-request record begins with a hash. Writers are compared with
 * hand-written bytes, covering number formatting, the 0xFF byte standing for a value too large to
 * write, and the buffer limit. Readers are checked for how they step over fields, cut strings to
 * their members and set everything to zero once a separator is missing. CRecord holds received
 * bytes in a buffer of exact size, while OwnedPackage holds a package to write into.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "dictionary/QdxData.h"
#include "udpmarketdata/UdpMDPackage.h"

namespace {

// A package whose buffer is exactly the record, so that a read past the
// datagram is an AddressSanitizer error.
class CRecord {
 public:
  // The copy is skipped for an empty string, which gives a zero-length record that GetTID reads as
  // 0.
  explicit CRecord(const std::string& bytes) {
    CPackageBuffer* buffer = new CPackageBuffer(static_cast<int>(bytes.size()));
    if (!bytes.empty()) {
      memcpy(buffer->Data(), bytes.data(), bytes.size());
    }
    m_package.AttachBuffer(buffer);
    // The constructor drops its own reference once the package has the buffer, leaving the
    // buffer's lifetime to the package.
    buffer->Release();
  }
  CUdpMDPackage* operator->() { return &m_package; }
  CUdpMDPackage* get() { return &m_package; }

 private:
  CUdpMDPackage m_package;
};

// A sending package as the receivers keep one.
struct OwnedPackage {
  // The argument is the header reserve, which the session test sets to the protocol's 1024. With 0
  // there is no reserve, so Address() is the start of the record itself.
  OwnedPackage() : package(CUdpMDPackage::CreatePackage(0)) {}
  ~OwnedPackage() { package->Release(); }
  // Only the Length bytes from Address are copied, so a byte just behind the record, such as the
  // NUL checked in the login test, is not part of the window.
  std::string Window() const { return std::string(package->Address(), package->Length()); }
  CUdpMDPackage* package;
};

// Appends the separator every record field ends with, e.g. Field("ab01") is "ab01^".
std::string Field(const std::string& text) { return text + "^"; }

// One depth-market-data record with every carried field set, written by
// hand from the record layout, and the values it carries.
const char kDepthRecord[] =
    "`"
    "17^"            // record number
    "ab2401^"        // InstrumentID
    "100.500^"       // LastPrice
    "99.000^"        // PreSettlementPrice
    "98.250^"        // PreClosePrice
    "1200.000^"      // PreOpenInterest
    "100.000^"       // OpenPrice
    "101.000^"       // HighestPrice
    "99.500^"        // LowestPrice
    "350^"           // Volume
    "35175000.000^"  // Turnover
    "1300.000^"      // OpenInterest
    "100.250^"       // ClosePrice
    "-2.125^"        // SettlementPrice
    "10:00:01^"      // UpdateTime
    "500^"           // UpdateMillisec
    "100.400^"       // BidPrice1
    "12^"            // BidVolume1
    "100.600^"       // AskPrice1
    "-8^"            // AskVolume1
    "EX^"            // ExchangeID
    "110.000^"       // UpperLimitPrice
    "90.000^"        // LowerLimitPrice
    "0.300^"         // PreDelta
    "0.000^"         // CurrDelta
    "20240105^"      // ActionDay
    "~";

void FillDepth(CQDXDepthMarketDataField* f) {
  // Members the record does not carry are zeroed first, so the comparisons depend only on the
  // values set below.
  memset(f, 0, sizeof *f);
  strcpy(f->InstrumentID, "ab2401");
  f->LastPrice = 100.5;
  f->PreSettlementPrice = 99.0;
  f->PreClosePrice = 98.25;
  f->PreOpenInterest = 1200.0;
  f->OpenPrice = 100.0;
  f->HighestPrice = 101.0;
  f->LowestPrice = 99.5;
  f->Volume = 350;
  f->Turnover = 35175000.0;
  f->OpenInterest = 1300.0;
  f->ClosePrice = 100.25;
  // Negative values here and in AskVolume1 show the writers keep the sign: -2.125 becomes
  // "-2.125^" and -8 becomes "-8^".
  f->SettlementPrice = -2.125;
  strcpy(f->UpdateTime, "10:00:01");
  f->UpdateMillisec = 500;
  f->BidPrice1 = 100.4;
  f->BidVolume1 = 12;
  f->AskPrice1 = 100.6;
  f->AskVolume1 = -8;
  strcpy(f->ExchangeID, "EX");
  f->UpperLimitPrice = 110.0;
  f->LowerLimitPrice = 90.0;
  f->PreDelta = 0.3;
  f->CurrDelta = 0.0;
  strcpy(f->ActionDay, "20240105");
}

void ExpectSameCarried(const CQDXDepthMarketDataField& a, const CQDXDepthMarketDataField& b) {
#define QDXC_SAME_LONG(member) EXPECT_EQ(a.member, b.member) << #member;
// Doubles are compared exactly; this holds because each value set in FillDepth has at most three
// decimals and parses back from its three-decimal text to the same double.
#define QDXC_SAME_DOUBLE(member) EXPECT_EQ(a.member, b.member) << #member;
#define QDXC_SAME_STRING(member) EXPECT_STREQ(a.member, b.member) << #member;
// Token pasting turns an entry such as (DOUBLE, LastPrice) into QDXC_SAME_DOUBLE(LastPrice), so
// the comparison covers exactly the members the .def list names.
#define QDXC_UDPMD_DEPTH_FIELD(kind, member) QDXC_SAME_##kind(member)
#include "udpmarketdata/UdpMDRecordFields.def"
#undef QDXC_SAME_LONG
#undef QDXC_SAME_DOUBLE
#undef QDXC_SAME_STRING
}

void ExpectSameString(const char* a, const char* b) { EXPECT_STREQ(a, b); }

// An empty window at the start of the buffer, for appending fields.
void StartEmpty(CUdpMDPackage* package) {
  package->AllocateMax();
  package->Truncate(0);
}

}  // namespace

TEST(UdpMDPackageTest, LoginRecordsAreTagNumberAndEnd) {
  OwnedPackage out;
  // 14 bytes: the backquote, the ten characters "0x00003000", "42" and the tilde, 1+10+2+1.
  EXPECT_EQ(out.package->makeUserLogin(42), 14);
  EXPECT_EQ(out.Window(), std::string("\x60"
                                      "0x00003000"
                                      "42~"));
  EXPECT_EQ(out.package->Address()[14], '\0');  // behind the record, not part of it
  EXPECT_EQ(out.package->GetTID(), 0x3000u);
  EXPECT_EQ(out.package->GetTCPSessionID(), 42u);

  // The same package is rewritten: 1+10+1+1 = 13 bytes with code 0x3001, and GetTCPSessionID gives
  // 0 for it even though 7 is written.
  EXPECT_EQ(out.package->makeRspUserLogin(7), 13);
  EXPECT_EQ(out.Window(), std::string("`0x000030017~"));
  EXPECT_EQ(out.package->GetTID(), 0x3001u);
  EXPECT_EQ(out.package->GetTCPSessionID(), 0u);

  // Numbers above 2147483647 are written as signed ones.
  EXPECT_EQ(out.package->makeUserLogin(4294967295u), 14);
  EXPECT_EQ(out.Window(), "`0x00003000-1~");
  // Reading "-1" back as unsigned restores 4294967295, so the number survives the round trip.
  EXPECT_EQ(out.package->GetTCPSessionID(), 4294967295u);
}

TEST(UdpMDPackageTest, GetTidTellsTheKindsApart) {
  // Only the first byte decides: a backquote followed by exactly "0x00003000" or "0x00003001" is a
  // login kind, whatever follows. Any other backquote record, even one character short or with an
  // upper-case X, is depth data 0xF101. A hash is a quote request 0xF102, and anything else,
  // including an empty record or a leading NUL, is 0.
  struct Case {
    std::string record;
    unsigned int tid;
  } cases[] = {
      {"", 0},
      {"`", 0xF101},
      {"`~", 0xF101},
      {"`0x0000300", 0xF101},  // one short of a login tag
      {"`0x00003000", 0x3000},
      {"`0x00003000x~", 0x3000},
      {"`0x00003001", 0x3001},
      {"`0x00003002~", 0xF101},
      {"`0X00003000~", 0xF101},
      {"#", 0xF102},
      {"#20240105^~", 0xF102},
      {"a`~", 0},
      {"\xFF", 0},
      {std::string(1, '\0') + "`", 0},
      {"0x00003000~", 0},
  };
  for (const Case& c : cases) {
    CRecord record(c.record);
    EXPECT_EQ(record->GetTID(), c.tid) << c.record;
  }
}

TEST(UdpMDPackageTest, FieldWritersFollowTheTextRules) {
  // The value is written as a signed 32-bit number, so 4294967295 becomes -1 and 2147483647 is the
  // largest that stays positive.
  struct LongCase {
    unsigned int value;
    const char* text;
  } longs[] = {{0, "0^"},
               {static_cast<unsigned int>(-5), "-5^"},
               {4294967295u, "-1^"},
               {2147483647u, "2147483647^"}};
  for (const LongCase& c : longs) {
    OwnedPackage out;
    StartEmpty(out.package);
    ASSERT_TRUE(out.package->setLongField(c.value));
    EXPECT_EQ(out.Window(), c.text);
  }
  // Three decimals with rounding (1.23456 to 1.235, 1e-10 to 0.000). DBL_MAX, NaN, positive
  // infinity and text too long for a reader are written as the 0xFF byte, while negative infinity
  // comes out as "-inf".
  struct DoubleCase {
    double value;
    std::string text;
  } doubles[] = {
      {1.23456, "1.235^"},  {0.0000000001, "0.000^"}, {-2.5, "-2.500^"},
      {DBL_MAX, "\xFF^"},   {INFINITY, "\xFF^"},      {NAN, "\xFF^"},
      {-INFINITY, "-inf^"}, {2e59, "\xFF^"},  // 64 characters, which no reader takes: no value
      {-1e70, "\xFF^"},
  };
  for (const DoubleCase& c : doubles) {
    OwnedPackage out;
    StartEmpty(out.package);
    ASSERT_TRUE(out.package->setDoubleField(c.value));
    EXPECT_EQ(out.Window(), c.text) << c.value;
  }
  OwnedPackage out;
  StartEmpty(out.package);
  // -9e57 has 58 integer digits, so the sign, the digits, ".000" and the caret make 1+58+4+1 = 64
  // bytes; 2e59, with 60 digits, was one character too many.
  ASSERT_TRUE(out.package->setDoubleField(-9e57));  // the longest text a reader takes
  EXPECT_EQ(out.package->Length(), 64);
  EXPECT_EQ(out.Window()[0], '-');
  EXPECT_EQ(out.Window().substr(59), ".000^");

  // Calling StartEmpty again restarts the window at length zero on the same package.
  StartEmpty(out.package);
  ASSERT_TRUE(out.package->setStringField("ab01"));
  ASSERT_TRUE(out.package->setStringField(""));
  // A 512-character string does not fit, and the window afterwards shows the failed call appended
  // nothing.
  EXPECT_FALSE(out.package->setStringField(std::string(512, 'x').c_str()));
  EXPECT_EQ(out.Window(), "ab01^^");
}

TEST(UdpMDPackageTest, FieldReadersFollowTheTextRules) {
  // Trace: "1.235^" moves position from 0 to 6, the next field ends at 19, and the first 0xFF
  // field at 21. That same byte as a long reads LONG_MAX. "-5^" ends at 26, and "12abc^" reads 12
  // and ends at 32, on the tilde.
  CRecord record("1.235^0.0000000001^\xFF^\xFF^-5^12abc^~");
  int position = 0;
  EXPECT_DOUBLE_EQ(record->getFieldAsDouble(position), 1.235);
  EXPECT_EQ(position, 6);
  EXPECT_DOUBLE_EQ(record->getFieldAsDouble(position), 1e-10);  // no rounding here
  EXPECT_EQ(record->getFieldAsDouble(position), DBL_MAX);
  EXPECT_EQ(position, 21);
  EXPECT_EQ(record->getFieldAsLong(position), LONG_MAX);
  EXPECT_EQ(record->getFieldAsLong(position), -5);
  EXPECT_EQ(record->getFieldAsLong(position), 12);
  EXPECT_EQ(position, 32);
  // The record's end: every further field reads as 0 or empty and position stays.
  EXPECT_EQ(record->getFieldAsLong(position), 0);
  EXPECT_EQ(record->getFieldAsString(position), "");
  EXPECT_EQ(record->getFieldAsDouble(position), 0.0);
  EXPECT_EQ(position, 32);
}

TEST(UdpMDPackageTest, DepthMarketDataRecordWithEveryField) {
  CQDXDepthMarketDataField field;
  FillDepth(&field);
  OwnedPackage out;
  // The number and each carried field are written in the order of kDepthRecord, and the record's
  // length is returned.
  const int length = out.package->makeMarketData(17, &field);
  EXPECT_EQ(out.Window(), kDepthRecord);
  EXPECT_EQ(length, static_cast<int>(strlen(kDepthRecord)));
  EXPECT_EQ(out.package->GetTID(), 0xF101u);

  CRecord record(kDepthRecord);
  CQDXDepthMarketDataField read;
  // The 0x5A filler shows which members getMarketData leaves untouched.
  memset(&read, 0x5A, sizeof read);
  unsigned int number = 0;
  EXPECT_EQ(record->getMarketData(number, &read), 0);
  EXPECT_EQ(number, 17u);
  ExpectSameCarried(read, field);
  // The members the record does not carry are left as they were.
  EXPECT_EQ(read.TradingDay[0], 0x5A);
  EXPECT_EQ(read.BidVolume2, 0x5A5A5A5A);
}

TEST(UdpMDPackageTest, DepthMarketDataMarkersAndSmallValues) {
  CQDXDepthMarketDataField field;
  FillDepth(&field);
  field.LastPrice = DBL_MAX;
  // Both the record number 4294967295 and Volume -1 are written as "-1", and DBL_MAX as the 0xFF
  // byte; the first 13 bytes, 1+3+7+2, show the number, instrument and price.
  field.Volume = -1;
  OwnedPackage out;
  out.package->makeMarketData(4294967295u, &field);
  const std::string written = out.Window();
  EXPECT_EQ(written.substr(0, 13), "`-1^ab2401^\xFF^");

  CRecord record(written);
  CQDXDepthMarketDataField read{};
  unsigned int number = 0;
  record->getMarketData(number, &read);
  EXPECT_EQ(number, 4294967295u);
  EXPECT_EQ(read.LastPrice, DBL_MAX);
  EXPECT_EQ(read.Volume, -1);

  // The marker in a 32-bit member sets all bits; |values| below 1e-9 are 0.
  CRecord small("`\xFF^x^0.0000000009^-0.0000000009^0.000000001^\xFF^~");
  small->getMarketData(number, &read);
  EXPECT_EQ(number, 0xFFFFFFFFu);
  EXPECT_EQ(read.LastPrice, 0.0);
  EXPECT_FALSE(std::signbit(read.PreSettlementPrice));
  EXPECT_EQ(read.PreSettlementPrice, 0.0);
  EXPECT_DOUBLE_EQ(read.PreClosePrice, 1e-9);
  EXPECT_EQ(read.PreOpenInterest, DBL_MAX);
}

TEST(UdpMDPackageTest, DepthStringsAreCutToTheirMembers) {
  const std::string instrument31 = "abcdefghijklmnopqrstuvwxyz01234";
  // The number, a 31-character instrument, the twelve empty fields up to UpdateTime, then a
  // 12-character time. The reader keeps 30 instrument characters plus a NUL, and the first 8 of
  // the time.
  CRecord record("`1^" + Field(instrument31) + std::string(12, '^') + "10:00:01:999^");
  CQDXDepthMarketDataField read;
  memset(&read, 0x5A, sizeof read);
  unsigned int number = 0;
  record->getMarketData(number, &read);
  EXPECT_EQ(std::string(read.InstrumentID), instrument31.substr(0, 30));
  EXPECT_EQ(read.InstrumentID[30], '\0');
  EXPECT_EQ(std::string(read.UpdateTime), "10:00:01");
}

TEST(UdpMDPackageTest, MissingSeparatorsReadAsZeros) {
  // A field counts only when a caret ends it within the reader's limits. A tilde, a NUL, the
  // buffer's end or an over-long field stops reading, and from there every member is set to 0 or
  // empty, replacing the filler. A bare 0xFF at the end still reads as the marker.
  struct Case {
    const char* what;
    std::string record;
    unsigned int number;
  } cases[] = {
      {"tag and end only", "`~", 0},
      {"tag only", "`", 0},
      {"number without separator", "`12", 0},
      {"field ended by the record end", "`5^ab01~100.5^", 5},
      {"field ended by NUL", std::string("`5^ab") + '\0' + "01^100.5^~", 5},
      {"record ending in the marker", "`\xFF", 0xFFFFFFFF},
      {"number longer than the reader takes", "`" + std::string(64, '1') + "^ab01^1.5^~", 0},
      {"string longer than the reader takes", "`3^" + std::string(512, 'a') + "^1.5^~", 3},
  };
  for (const Case& c : cases) {
    CRecord record(c.record);
    CQDXDepthMarketDataField read;
    memset(&read, 0x5A, sizeof read);
    // Starting at 99 shows the number is written in every case here, even when nothing could be
    // read.
    unsigned int number = 99;
    record->getMarketData(number, &read);
    EXPECT_EQ(number, c.number) << c.what;
    EXPECT_STREQ(read.InstrumentID, "") << c.what;
    EXPECT_EQ(read.LastPrice, 0.0) << c.what;
    EXPECT_EQ(read.Volume, 0) << c.what;
    EXPECT_STREQ(read.ActionDay, "") << c.what;
  }
}

TEST(UdpMDPackageTest, ForQuoteRecordOfTheExample) {
  const std::string bytes = "#20240105^ab01^7^10:00:00^20240105^EX^~";
  // The hash, six caret-ended fields of 9+5+2+9+9+3 = 37 bytes and the tilde make 39.
  ASSERT_EQ(bytes.size(), 39u);
  CQDXForQuoteRspField field{};
  strcpy(field.TradingDay, "20240105");
  strcpy(field.InstrumentID, "ab01");
  strcpy(field.ForQuoteSysID, "7");
  strcpy(field.ForQuoteTime, "10:00:00");
  strcpy(field.ActionDay, "20240105");
  strcpy(field.ExchangeID, "EX");
  OwnedPackage out;
  EXPECT_EQ(out.package->makeForQuoteRsp(&field), 39);
  EXPECT_EQ(out.Window(), bytes);

  CRecord record(bytes);
  EXPECT_EQ(record->GetTID(), 0xF102u);
  CQDXForQuoteRspField read;
  memset(&read, 0x5A, sizeof read);
  EXPECT_EQ(record->getForQuoteRsp(&read), 0);
  ExpectSameString(read.TradingDay, "20240105");
  ExpectSameString(read.InstrumentID, "ab01");
  ExpectSameString(read.ForQuoteSysID, "7");
  ExpectSameString(read.ForQuoteTime, "10:00:00");
  ExpectSameString(read.ActionDay, "20240105");
  ExpectSameString(read.ExchangeID, "EX");

  // The 9-character day is cut to its first 8 and reading goes on. The record ends after the
  // instrument, so ForQuoteSysID and ExchangeID come back empty.
  CRecord cut("#202401051^" + Field(std::string(25, 'q')) + "~");
  cut->getForQuoteRsp(&read);
  ExpectSameString(read.TradingDay, "20240105");
  ExpectSameString(read.InstrumentID, std::string(25, 'q').c_str());
  ExpectSameString(read.ForQuoteSysID, "");
  ExpectSameString(read.ExchangeID, "");
}

TEST(UdpMDPackageTest, MakersNeverWritePastTheBuffer) {
  CQDXDepthMarketDataField field;
  FillDepth(&field);
  // Nineteen 63-character prices make a record longer than the buffer.
#define QDXC_UDPMD_BIG_DOUBLE(member) field.member = -1e58;
#define QDXC_UDPMD_BIG_LONG(member)
#define QDXC_UDPMD_BIG_STRING(member)
#define QDXC_UDPMD_DEPTH_FIELD(kind, member) QDXC_UDPMD_BIG_##kind(member)
#include "udpmarketdata/UdpMDRecordFields.def"
#undef QDXC_UDPMD_BIG_DOUBLE
#undef QDXC_UDPMD_BIG_LONG
#undef QDXC_UDPMD_BIG_STRING
  OwnedPackage out;
  // A record too long for the buffer gives -1 and leaves the length at 0, not a partial record.
  EXPECT_EQ(out.package->makeMarketData(1, &field), -1);
  EXPECT_EQ(out.package->Length(), 0);

  // Members without a NUL are written up to their size only.
  CQDXForQuoteRspField quote;
  // Filling the whole struct with 'z' leaves no NUL in any member; the nine z's before the first
  // caret show TradingDay is written up to its size and no further.
  memset(&quote, 'z', sizeof quote);
  EXPECT_GT(out.package->makeForQuoteRsp(&quote), 0);
  EXPECT_EQ(out.Window().substr(0, 11), "#zzzzzzzzz^");
}
