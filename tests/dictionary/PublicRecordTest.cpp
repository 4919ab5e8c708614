// What an application fills in a public record reaches the wire unchanged
// once copied into the field class of the same stem.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dictionary/QdxData.h"
#include "vorelqdxc/VorelQdxcUserApiStruct.h"

namespace {

using TBytes = std::vector<unsigned char>;

TEST(PublicRecords, LoginRecordCopiesIntoItsFieldClassAndEncodes) {
  kvq_vemi::CVorelQdxcReqUserLoginField login;
  // Zeroing the whole record first makes padding and unused bytes zero, so the whole-record copies
  // give the same bytes each run.
  std::memset(&login, 0, sizeof login);
  std::strcpy(login.BrokerID, "9999");
  std::strcpy(login.UserID, "trader01");
  std::strcpy(login.ClientIPAddress, "127.0.0.1");
  login.ClientIPPort = 8080;

  CQDXReqUserLoginField field;
  // The memcpy below relies on both types having the same layout, and only their sizes are checked
  // at compile time.
  static_assert(sizeof field == sizeof login);
  std::memcpy(&field, &login, sizeof field);
  EXPECT_STREQ(field.BrokerID, "9999");
  EXPECT_STREQ(field.UserID, "trader01");
  EXPECT_EQ(field.ClientIPPort, 8080);

  TBytes stream(CQDXReqUserLoginField::m_Describe.GetStreamSize());
  CQDXReqUserLoginField::m_Describe.StructToStream(&field, stream.data());
  // 261 = 228 + 33, so the client address is the last member in the stream.
  ASSERT_EQ(stream.size(), 261u);
  // TradingDay char[9] first, then BrokerID char[11] at 9, UserID at 20.
  EXPECT_EQ(std::memcmp(&stream[9], "9999\0\0\0\0\0\0\0", 11), 0);
  EXPECT_EQ(std::memcmp(&stream[20], "trader01", 9), 0);
  // ClientIPPort 8080 = 0x1F90 goes out big-endian at stream offset 224.
  EXPECT_EQ((TBytes{stream.begin() + 224, stream.begin() + 228}), (TBytes{0x00, 0x00, 0x1f, 0x90}));
  EXPECT_EQ(std::memcmp(&stream[228], "127.0.0.1", 10), 0);
}

TEST(PublicRecords, DecodedFieldCopiesBackIntoTheRecord) {
  kvq_vemi::CVorelQdxcInputOrderField order;
  std::memset(&order, 0, sizeof order);
  std::strcpy(order.InstrumentID, "au2406");
  order.LimitPrice = 512.25;
  order.MinVolume = 3;
  order.StopPrice = -1.5;

  CQDXInputOrderField field;
  std::memcpy(&field, &order, sizeof field);
  TBytes stream(CQDXInputOrderField::m_Describe.GetStreamSize());
  CQDXInputOrderField::m_Describe.StructToStream(&field, stream.data());
  // 315 stream bytes; the stream is shorter than the structure because it drops padding, for
  // example MinVolume at 119 in the stream versus 120 in the structure.
  ASSERT_EQ(stream.size(), 315u);

  CQDXInputOrderField decoded;
  // Zeroing before decoding keeps the structure's padding zero, which the final whole-record
  // comparison with the original depends on.
  std::memset(&decoded, 0, sizeof decoded);
  CQDXInputOrderField::m_Describe.StreamToStruct(&decoded, stream.data(),
                                                 static_cast<int>(stream.size()));
  kvq_vemi::CVorelQdxcInputOrderField back;
  std::memcpy(&back, &decoded, sizeof back);
  EXPECT_STREQ(back.InstrumentID, "au2406");
  EXPECT_EQ(back.LimitPrice, 512.25);
  EXPECT_EQ(back.MinVolume, 3);
  EXPECT_EQ(back.StopPrice, -1.5);
  EXPECT_EQ(std::memcmp(&back, &order, sizeof back), 0);
}

}  // namespace
