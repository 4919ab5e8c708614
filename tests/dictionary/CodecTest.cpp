// Every field class encodes and decodes through its description; a few
// classes against bytes written by hand from their member lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FieldCatalog.h"
#include "dictionary/QdxData.h"

namespace {

using TBytes = std::vector<unsigned char>;

TBytes Encode(const CFieldDescribe& d, const void* record) {
  TBytes stream(d.GetStreamSize());
  d.StructToStream(record, stream.data());
  return stream;
}

// True where some member covers the byte: the rest is padding.
std::vector<bool> MemberBytes(const CFieldDescribe& d) {
  std::vector<bool> covered(d.GetStructSize(), false);
  for (int i = 0; i < d.GetMemberCount(); i++) {
    const TMemberDescribe& m = d.GetMember(i);
    for (int k = 0; k < m.m_nSize; k++) covered[m.m_nStructOffset + k] = true;
  }
  return covered;
}

TEST(FieldCodec, EveryClassRoundTripsAPatternFilledRecord) {
  const unsigned char kGuard = 0x5a, kOldPadding = 0xa5;
  int seed = 0;
  for (const TFieldClassRow& row : FieldCatalog()) {
    SCOPED_TRACE(row.stem);
    const CFieldDescribe& d = *row.describe;
    TBytes source(d.GetStructSize());
    for (std::size_t i = 0; i < source.size(); i++) source[i] = (i * 131 + seed * 17 + 1) & 0xff;
    seed++;

    TBytes stream(d.GetStreamSize() + 8, kGuard);
    d.StructToStream(source.data(), stream.data());
    for (int k = 0; k < 8; k++) ASSERT_EQ(stream[d.GetStreamSize() + k], kGuard);

    // Each member sits in the stream at its stream offset: characters as they
    // are, numbers byte-reversed (big-endian on a little-endian host).
    for (int i = 0; i < d.GetMemberCount(); i++) {
      const TMemberDescribe& m = d.GetMember(i);
      for (int k = 0; k < m.m_nSize; k++) {
        const int from = m.m_nType == MEMBER_TYPE_CHAR ? k : m.m_nSize - 1 - k;
        ASSERT_EQ(stream[m.m_nStreamOffset + k], source[m.m_nStructOffset + from]) << m.m_szName;
      }
    }

    TBytes decoded(d.GetStructSize(), kOldPadding);
    d.StreamToStruct(decoded.data(), stream.data(), d.GetStreamSize());
    const std::vector<bool> covered = MemberBytes(d);
    for (std::size_t i = 0; i < decoded.size(); i++) {
      ASSERT_EQ(decoded[i], covered[i] ? source[i] : kOldPadding) << "byte " << i;
    }
  }
}

TEST(FieldCodec, DisseminationBytes) {
  CQDXDisseminationField field;
  std::memset(&field, 0, sizeof field);
  field.SequenceSeries = 1;
  field.SequenceNo = 258;
  EXPECT_EQ(Encode(CQDXDisseminationField::m_Describe, &field),
            (TBytes{0x00, 0x01, 0x00, 0x00, 0x01, 0x02}));
}

TEST(FieldCodec, RspInfoBytesBothWays) {
  // ErrorID 42, then all 81 bytes of ErrorMsg, those behind the NUL included.
  TBytes wire(85, 0x00);
  wire[3] = 0x2a;
  wire[4] = 'b';
  wire[5] = 'a';
  wire[6] = 'd';
  wire[84] = 'Z';

  CQDXRspInfoField field;
  std::memset(&field, 0, sizeof field);
  field.ErrorID = 42;
  std::strcpy(field.ErrorMsg, "bad");
  field.ErrorMsg[80] = 'Z';
  EXPECT_EQ(Encode(CQDXRspInfoField::m_Describe, &field), wire);

  CQDXRspInfoField decoded;
  std::memset(&decoded, 0xee, sizeof decoded);
  CQDXRspInfoField::m_Describe.StreamToStruct(&decoded, wire.data(), static_cast<int>(wire.size()));
  EXPECT_EQ(decoded.ErrorID, 42);
  EXPECT_EQ(std::memcmp(decoded.ErrorMsg, field.ErrorMsg, sizeof field.ErrorMsg), 0);
}

TEST(FieldCodec, DoublesAndIntsTravelBigEndianWithoutPadding) {
  CQDXMarketDataLastMatchField field;
  std::memset(&field, 0, sizeof field);
  field.LastPrice = 1.5;
  field.Volume = 7;
  field.Turnover = -2.0;
  field.OpenInterest = 0.25;
  EXPECT_EQ(Encode(CQDXMarketDataLastMatchField::m_Describe, &field),
            (TBytes{0x3f, 0xf8, 0,    0,    0, 0, 0, 0,  // LastPrice
                    0x00, 0x00, 0x00, 0x07,              // Volume
                    0xc0, 0x00, 0,    0,    0, 0, 0, 0,  // Turnover
                    0x3f, 0xd0, 0,    0,    0, 0, 0, 0}));
}

TEST(FieldCodec, ShortBehindACharacterArray) {
  CQDXCommPhaseField field;
  std::memset(&field, 0, sizeof field);
  std::memcpy(field.TradingDay, "20240102", 9);
  field.CommPhaseNo = 0x1234;
  field.SystemID[0] = 'S';
  TBytes wire(32, 0x00);
  std::memcpy(wire.data(), "20240102", 8);
  wire[9] = 0x12;
  wire[10] = 0x34;
  wire[11] = 'S';
  EXPECT_EQ(Encode(CQDXCommPhaseField::m_Describe, &field), wire);
}

// Two classes of one field id encode the same values differently: the
// description chosen by the package kind decides.
TEST(FieldCodec, SharedIdClassesHaveTheirOwnStreams) {
  CQDXExchangeField exchange;
  std::memset(&exchange, 0, sizeof exchange);
  std::strcpy(exchange.ExchangeID, "SHFE");
  CQDXInputInternalTransferField transfer;
  std::memset(&transfer, 0, sizeof transfer);
  std::strcpy(transfer.InternalTransferRef, "SHFE");
  transfer.Amount = 1.0;
  ASSERT_EQ(CQDXExchangeField::m_Describe.GetFieldID(),
            CQDXInputInternalTransferField::m_Describe.GetFieldID());
  EXPECT_EQ(Encode(CQDXExchangeField::m_Describe, &exchange).size(), 71u);
  const TBytes stream = Encode(CQDXInputInternalTransferField::m_Describe, &transfer);
  ASSERT_EQ(stream.size(), 174u);
  // Amount follows 15+11+16+13+41+11+13+41 = 161 bytes of characters.
  EXPECT_EQ(stream[161], 0x3f);
  EXPECT_EQ(stream[162], 0xf0);
}

}  // namespace
