// The descriptions of all wire field classes as they stand after load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "FieldCatalog.h"
#include "dictionary/QdxData.h"

namespace {

// Turns the comment pointer into a std::string, so the equality check against the row's comment
// compares bytes rather than addresses.
std::string CommentOf(const CFieldDescribe& describe) { return describe.GetComment(); }

// Alignment a member takes in the structure: one byte for any character member, single or array,
// and its own size for the rest. That gives 2 for a short, 4 for an int and 8 for a double, which
// are the sizes the catalogue lists for those types.
int AlignOf(const TListedMember& member) {
  return member.type == MEMBER_TYPE_CHAR ? 1 : member.size;
}

// Each of the 426 rows is compared with the description it points to. SCOPED_TRACE tags every
// failure with the row's stem, so one bad row among hundreds can be told apart.
TEST(FieldDescriptors, EveryRegistryRowIsBuiltWithItsIdNameCommentAndSizes) {
  const std::vector<TFieldClassRow>& rows = FieldCatalog();
  ASSERT_EQ(rows.size(), 426u);
  for (const TFieldClassRow& row : rows) {
    SCOPED_TRACE(row.stem);
    const CFieldDescribe& d = *row.describe;
    EXPECT_EQ(d.GetFieldID(), row.fieldId);
    // The expected name is built as CQDX, then the stem, then Field. The temporary string lives
    // until the end of the full expression, which covers the comparison.
    EXPECT_STREQ(d.GetClassName(), ("CQDX" + row.stem + "Field").c_str());
    EXPECT_EQ(CommentOf(d), row.comment);
    // A row with an empty comment fails even when the description agrees with it.
    EXPECT_FALSE(row.comment.empty());
    EXPECT_EQ(d.GetStructSize(), row.structSize);
    // The description's structure size must also equal sizeof of the compiled class, so a layout
    // computed from the member list matches what the compiler produced.
    EXPECT_EQ(static_cast<std::size_t>(d.GetStructSize()), row.classSize);
    EXPECT_EQ(d.GetStreamSize(), row.streamSize);
    EXPECT_EQ(d.GetMemberCount(), row.memberCount);
  }
}

// Offsets follow from the list alone: natural alignment in the structure,
// no gaps in the stream, the structure rounded up to its largest alignment.
TEST(FieldDescriptors, EveryMemberRecordFollowsTheLayoutRules) {
  for (const TFieldClassRow& row : FieldCatalog()) {
    SCOPED_TRACE(row.stem);
    const CFieldDescribe& d = *row.describe;
    // Stops this row if the counts differ, because the loop below reads row.members[i] for every
    // described member.
    ASSERT_EQ(d.GetMemberCount(), static_cast<int>(row.members.size()));
    int structEnd = 0, streamEnd = 0, maxAlign = 1;
    for (int i = 0; i < d.GetMemberCount(); i++) {
      const TListedMember& listed = row.members[i];
      const TMemberDescribe& record = d.GetMember(i);
      const int align = AlignOf(listed);
      // Rounds the running end up to the next multiple of the alignment. After a short ending at
      // 2, an int gets (2 + 4 - 1) / 4 * 4 = 4 while its stream offset stays 2, as stated for the
      // dissemination class's SequenceNo.
      const int structOffset = (structEnd + align - 1) / align * align;
      EXPECT_STREQ(record.m_szName, listed.name) << "member " << i;
      EXPECT_EQ(record.m_nType, listed.type) << listed.name;
      EXPECT_EQ(record.m_nSize, listed.size) << listed.name;
      EXPECT_EQ(record.m_nStructOffset, structOffset) << listed.name;
      // The stream has no padding, so each member starts exactly where the previous one ended.
      EXPECT_EQ(record.m_nStreamOffset, streamEnd) << listed.name;
      // The structure end follows the padded offset, while the stream end only adds the size. The
      // two therefore drift apart by the padding inserted so far.
      structEnd = structOffset + listed.size;
      streamEnd += listed.size;
      maxAlign = std::max(maxAlign, align);
    }
    EXPECT_EQ(d.GetStreamSize(), streamEnd);
    // Trailing padding: the structure is rounded up to its widest alignment. For example, an int
    // and a char[81] end at 85 and round to 88 with alignment 4, while the stream stays at 85.
    EXPECT_EQ(d.GetStructSize(), (structEnd + maxAlign - 1) / maxAlign * maxAlign);
  }
}

// Totals stated for the whole dictionary: they catch a lost or doubled member
// and a mistyped one.
TEST(FieldDescriptors, MemberTotalsMatchTheDictionary) {
  // Counters per type code over every member of every class; most keeps the largest member count
  // of any one class.
  int total = 0, arrays = 0, chars = 0, shorts = 0, ints = 0, doubles = 0, most = 0;
  for (const TFieldClassRow& row : FieldCatalog()) {
    const CFieldDescribe& d = *row.describe;
    total += d.GetMemberCount();
    most = std::max(most, d.GetMemberCount());
    for (int i = 0; i < d.GetMemberCount(); i++) {
      const TMemberDescribe& m = d.GetMember(i);
      // Character members are split by size: size 1 counts as a single char, and anything larger
      // counts as an array.
      if (m.m_nType == MEMBER_TYPE_CHAR) (m.m_nSize == 1 ? chars : arrays)++;
      if (m.m_nType == MEMBER_TYPE_SHORT) shorts++;
      if (m.m_nType == MEMBER_TYPE_INT) ints++;
      if (m.m_nType == MEMBER_TYPE_DOUBLE) doubles++;
    }
  }
  // The four type counts add up to the total, 3193 + 592 + 4 + 723 + 466 = 4978, so every member
  // carries one of these four codes.
  EXPECT_EQ(total, 4978);
  EXPECT_EQ(arrays, 3193);
  EXPECT_EQ(chars, 592);
  EXPECT_EQ(shorts, 4);
  EXPECT_EQ(ints, 723);
  EXPECT_EQ(doubles, 466);
  EXPECT_EQ(most, 69);
  // The largest member count in the dictionary belongs to this class.
  EXPECT_EQ(CQDXErrorConditionalOrderField::m_Describe.GetMemberCount(), 69);
}

// Linear search by member name; returns the first matching index, or -1 when no member has that
// name.
int MemberIndex(const CFieldDescribe& d, const char* name) {
  for (int i = 0; i < d.GetMemberCount(); i++) {
    if (std::strcmp(d.GetMember(i).m_szName, name) == 0) return i;
  }
  return -1;
}

// One expected placement: which description, which member by name, and its type code, its offsets
// in the structure and the stream, and its size.
struct TPlacedMember {
  const CFieldDescribe* describe;
  const char* member;
  int type;
  int structOffset;
  int streamOffset;
  int size;
};

// Places stated member by member for single classes, independent of the
// tables.
TEST(FieldDescriptors, StatedMemberPlacesHold) {
  // Each case is checked independently of the catalogue tables. Where a narrow member precedes a
  // wider one, the offsets diverge. In the deposit-interest class, InterestType sits at 808 in the
  // structure and 798 in the stream. ErrorID is therefore padded to 812 in the structure but
  // follows directly at 799 in the stream.
  const TPlacedMember cases[] = {
      {&CQDXDisseminationField::m_Describe, "SequenceSeries", MEMBER_TYPE_SHORT, 0, 0, 2},
      {&CQDXDisseminationField::m_Describe, "SequenceNo", MEMBER_TYPE_INT, 4, 2, 4},
      {&CQDXRspInfoField::m_Describe, "ErrorID", MEMBER_TYPE_INT, 0, 0, 4},
      {&CQDXRspInfoField::m_Describe, "ErrorMsg", MEMBER_TYPE_CHAR, 4, 4, 81},
      {&CQDXReqUserLoginField::m_Describe, "ClientIPPort", MEMBER_TYPE_INT, 224, 224, 4},
      {&CQDXReqUserLoginField::m_Describe, "ClientIPAddress", MEMBER_TYPE_CHAR, 228, 228, 33},
      {&CQDXProductField::m_Describe, "VolumeMultiple", MEMBER_TYPE_INT, 64, 62, 4},
      {&CQDXTraderOfferField::m_Describe, "PbuSequenceID", MEMBER_TYPE_CHAR, 223, 221, 3},
      {&CQDXCommPhaseField::m_Describe, "CommPhaseNo", MEMBER_TYPE_SHORT, 10, 9, 2},
      {&CQDXSecuritiesDepositInterestField::m_Describe, "DepositInterest", MEMBER_TYPE_DOUBLE, 800,
       790, 8},
      {&CQDXSecuritiesDepositInterestField::m_Describe, "InterestType", MEMBER_TYPE_CHAR, 808, 798,
       1},
      {&CQDXSecuritiesDepositInterestField::m_Describe, "ErrorID", MEMBER_TYPE_INT, 812, 799, 4},
      {&CQDXSecuritiesDepositInterestField::m_Describe, "ErrorMsg", MEMBER_TYPE_CHAR, 816, 803, 81},
      {&CQDXInstrumentField::m_Describe, "InstLifePhase", MEMBER_TYPE_CHAR, 205, 205, 1},
      {&CQDXInstrumentField::m_Describe, "IsTrading", MEMBER_TYPE_INT, 208, 206, 4},
      {&CQDXInstrumentField::m_Describe, "UnderlyingMultiple", MEMBER_TYPE_DOUBLE, 280, 269, 8},
      {&CQDXInstrumentField::m_Describe, "InstrumentName", MEMBER_TYPE_CHAR, 331, 317, 41},
      {&CQDXOrderField::m_Describe, "IPAddress", MEMBER_TYPE_CHAR, 702, 681, 33},
      {&CQDXInputOrderField::m_Describe, "LimitPrice", MEMBER_TYPE_DOUBLE, 96, 96, 8},
      {&CQDXInputOrderField::m_Describe, "MinVolume", MEMBER_TYPE_INT, 120, 119, 4},
      {&CQDXInputOrderField::m_Describe, "StopPrice", MEMBER_TYPE_DOUBLE, 128, 124, 8},
      {&CQDXDepthMarketDataField::m_Describe, "Turnover", MEMBER_TYPE_DOUBLE, 144, 140, 8},
      {&CQDXDepthMarketDataField::m_Describe, "SendingTime", MEMBER_TYPE_CHAR, 416, 362, 13},
      {&CQDXErrorConditionalOrderField::m_Describe, "IPAddress", MEMBER_TYPE_CHAR, 790, 766, 33},
      {&CQDXReqOpenAccountField::m_Describe, "SecDaBeBl", MEMBER_TYPE_DOUBLE, 792, 786, 8},
      {&CQDXReqOpenAccountField::m_Describe, "BankChal", MEMBER_TYPE_CHAR, 800, 794, 1},
      {&CQDXInvestorPositionField::m_Describe, "PositionDate", MEMBER_TYPE_CHAR, 57, 57, 1},
      {&CQDXInvestorPositionField::m_Describe, "YdPosition", MEMBER_TYPE_INT, 60, 58, 4},
      {&CQDXInvestorPositionField::m_Describe, "InvestUnitID", MEMBER_TYPE_CHAR, 340, 316, 17},
      {&CQDXTradingAccountField::m_Describe, "RemainSwap", MEMBER_TYPE_DOUBLE, 392, 378, 8},
      {&CQDXTransferSerialField::m_Describe, "TradeAmount", MEMBER_TYPE_DOUBLE, 240, 235, 8},
      {&CQDXTransferSerialField::m_Describe, "BrokerFee", MEMBER_TYPE_DOUBLE, 256, 251, 8},
      {&CQDXReqTransferField::m_Describe, "FeePayFlag", MEMBER_TYPE_CHAR, 400, 392, 1},
      {&CQDXReqTransferField::m_Describe, "CustFee", MEMBER_TYPE_DOUBLE, 408, 393, 8},
      {&CQDXReqRepealField::m_Describe, "CustFee", MEMBER_TYPE_DOUBLE, 448, 424, 8},
      {&CQDXExchangeOptionSelfCloseField::m_Describe, "SettlementID", MEMBER_TYPE_INT, 152, 145, 4},
      {&CQDXBatchOrderActionField::m_Describe, "OrderActionRef", MEMBER_TYPE_INT, 24, 24, 4},
      {&CQDXQuoteField::m_Describe, "AskPrice", MEMBER_TYPE_DOUBLE, 88, 84, 8},
      {&CQDXExchangeQuoteField::m_Describe, "BidPrice", MEMBER_TYPE_DOUBLE, 8, 8, 8},
      {&CQDXErrExecOrderField::m_Describe, "ErrorMsg", MEMBER_TYPE_CHAR, 216, 214, 81},
      {&CQDXForQuoteField::m_Describe, "BrokerForQutoSeq", MEMBER_TYPE_INT, 312, 308, 4},
  };
  for (const TPlacedMember& c : cases) {
    SCOPED_TRACE(std::string(c.describe->GetClassName()) + "::" + c.member);
    const int i = MemberIndex(*c.describe, c.member);
    // Ends the case when the name is missing, so GetMember is never called with -1.
    ASSERT_GE(i, 0);
    const TMemberDescribe& m = c.describe->GetMember(i);
    EXPECT_EQ(m.m_nType, c.type);
    EXPECT_EQ(m.m_nStructOffset, c.structOffset);
    EXPECT_EQ(m.m_nStreamOffset, c.streamOffset);
    EXPECT_EQ(m.m_nSize, c.size);
  }
}

// Ten field ids belong to two classes each; every other id to one.
TEST(FieldDescriptors, OnlyTheTenListedIdsAreShared) {
  // The ten ids expected to have two classes each, with the exact pair of classes for each id.
  const std::map<unsigned short, std::set<std::string>> shared = {
      {0x0001, {"CQDXExchangeField", "CQDXInputInternalTransferField"}},
      {0x0003, {"CQDXInstrumentField", "CQDXInternalTransferField"}},
      {0x0004, {"CQDXBrokerField", "CQDXRtnInternalTransferField"}},
      {0x0005, {"CQDXTraderField", "CQDXReqQryInternalFundServerField"}},
      {0x0006, {"CQDXInvestorField", "CQDXInternalFundServerField"}},
      {0x0007, {"CQDXTradingCodeField", "CQDXQryInternalTransferField"}},
      {0x0008, {"CQDXPartBrokerField", "CQDXQryOptFutInvestorMapField"}},
      {0x0009, {"CQDXSuperUserField", "CQDXOptFutInvestorMapField"}},
      {0x0012, {"CQDXDepthMarketDataField", "CQDXNtfQryFutureTradingAccountField"}},
      {0x282c, {"CQDXRspDayEndFileReadyField", "CQDXDayEndFileReadyField"}},
  };
  std::map<unsigned short, std::set<std::string>> byId;
  for (const TFieldClassRow& row : FieldCatalog()) {
    // Groups class names by field id across all rows.
    byId[row.describe->GetFieldID()].insert(row.describe->GetClassName());
  }
  // There are 426 rows over 416 distinct ids; the ten shared ids account for the ten extra rows.
  EXPECT_EQ(byId.size(), 416u);
  for (const auto& [id, classes] : byId) {
    if (classes.size() > 1) {
      // map::at throws std::out_of_range for a shared id that is missing from the list, and
      // GoogleTest reports that as a failure of this test.
      EXPECT_EQ(shared.at(id), classes) << std::hex << id;
    }
  }
  // Ids next to the shared range still map to exactly one class each.
  EXPECT_EQ(byId.at(0x0000), std::set<std::string>{"CQDXRspInfoField"});
  EXPECT_EQ(byId.at(0x0010), std::set<std::string>{"CQDXQryFutureTradingAccountField"});
}

// Two classes with one id must still keep separate descriptions. The depth and account classes
// differ in every size and count. The day-end pair share a comment and a layout but are distinct
// objects.
TEST(FieldDescriptors, ClassesSharingAnIdKeepTheirOwnDescriptions) {
  const CFieldDescribe& depth = CQDXDepthMarketDataField::m_Describe;
  const CFieldDescribe& account = CQDXNtfQryFutureTradingAccountField::m_Describe;
  EXPECT_EQ(depth.GetFieldID(), account.GetFieldID());
  EXPECT_EQ(depth.GetStructSize(), 432);
  EXPECT_EQ(depth.GetStreamSize(), 375);
  EXPECT_EQ(depth.GetMemberCount(), 46);
  EXPECT_EQ(account.GetStructSize(), 224);
  EXPECT_EQ(account.GetStreamSize(), 218);
  EXPECT_EQ(account.GetMemberCount(), 18);

  const CFieldDescribe& rsp = CQDXRspDayEndFileReadyField::m_Describe;
  const CFieldDescribe& ready = CQDXDayEndFileReadyField::m_Describe;
  EXPECT_NE(&rsp, &ready);
  EXPECT_STREQ(rsp.GetComment(), ready.GetComment());
  ASSERT_EQ(rsp.GetMemberCount(), ready.GetMemberCount());
  for (int i = 0; i < rsp.GetMemberCount(); i++) {
    // Member names and structure offsets must match position by position.
    EXPECT_STREQ(rsp.GetMember(i).m_szName, ready.GetMember(i).m_szName);
    EXPECT_EQ(rsp.GetMember(i).m_nStructOffset, ready.GetMember(i).m_nStructOffset);
  }
}

// Comments are GBK bytes, not UTF-8 text.
TEST(FieldDescriptors, CommentsAreGbkBytes) {
  EXPECT_STREQ(CQDXDisseminationField::m_Describe.GetComment(),
               "\xd0\xc5\xcf\xa2\xb7\xd6\xb7\xa2");  // xin xi fen fa
  EXPECT_STREQ(CQDXRspInfoField::m_Describe.GetComment(), "\xcf\xec\xd3\xa6\xd0\xc5\xcf\xa2");
  // The comment that the error-order member list gives it.
  EXPECT_STREQ(CQDXErrorConditionalOrderField::m_Describe.GetComment(),
               "\xb2\xe9\xd1\xaf\xb4\xed\xce\xf3\xb1\xa8\xb5\xa5\xb2\xd9\xd7\xf7");
  for (const TFieldClassRow& row : FieldCatalog()) {
    // No comment may be longer than 44 bytes.
    EXPECT_LE(std::strlen(row.describe->GetComment()), 44u) << row.stem;
  }
}

TEST(FieldDescriptors, ExtremesOfTheDictionary) {
  // The DBF record has equal structure and stream sizes, so it has no padding, and its stream is
  // the largest of all classes.
  EXPECT_EQ(CQDXDBFRecordField::m_Describe.GetStructSize(), 2212);
  EXPECT_EQ(CQDXDBFRecordField::m_Describe.GetStreamSize(), 2212);
  EXPECT_EQ(CQDXDBFRecordField::m_Describe.GetMemberCount(), 12);
  int largestStream = 0;
  std::set<std::string> smallest;
  for (const TFieldClassRow& row : FieldCatalog()) {
    largestStream = std::max(largestStream, row.describe->GetStreamSize());
    // Collects every class whose structure is only 4 bytes; exactly these five stems are expected.
    if (row.describe->GetStructSize() == 4) smallest.insert(row.stem);
  }
  EXPECT_EQ(largestStream, 2212);
  EXPECT_EQ(smallest, (std::set<std::string>{"QueryFreq", "QryFrontStatus", "CurrTransferIdentity",
                                             "QryCurrDRIdentity", "CurrDRIdentity"}));
}

}  // namespace
