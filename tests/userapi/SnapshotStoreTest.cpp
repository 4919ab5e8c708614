// The market-data snapshot store: copy rules, the full and the incremental
// merge, the completion of receivers' text records, the record limit and the
// index after exchange changes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CapturedOutput.h"
#include "MarketDataBytes.h"
#include "userapi/VorelTopicDepthMarketDataStorage.h"

using namespace md_bytes;

namespace {

using TRecord = CVorelTopicDepthMarketDataField;

// Builds a field whose every member is zero except the key. The memset also clears what strncpy
// leaves alone, so tests that compare whole records compare against zeros. strncpy with the full
// array size writes no NUL when the text fills the array, and the text-cutting test relies on
// that.
CQDXDepthMarketDataField Depth(const std::string& instrument, const std::string& exchange) {
  CQDXDepthMarketDataField field;
  memset(&field, 0, sizeof field);
  strncpy(field.InstrumentID, instrument.c_str(), sizeof field.InstrumentID);
  strncpy(field.ExchangeID, exchange.c_str(), sizeof field.ExchangeID);
  return field;
}

// Hands the body over as a begin/end pointer pair, so an empty string gives two equal pointers.
// The result is the record that was merged into, or nullptr when the store merged nothing.
TRecord* MergeBody(CVorelTopicDepthMarketDataStorage& store, const std::string& body) {
  return store.MergeIncrementalBody(body.data(), body.data() + body.size());
}

// The record an incremental merge makes for a new instrument before its
// sub-fields: key and the update-time members of UpdateTime()'s defaults.
CQDXDepthMarketDataField Updated(const std::string& instrument, const std::string& exchange) {
  CQDXDepthMarketDataField field = Depth(instrument, exchange);
  // These four values must match the defaults that UpdateTime() writes. If one of them changes
  // there, every row of EachSubFieldSetsItsMembers differs in that member.
  strcpy(field.UpdateTime, "09:30:01");
  field.UpdateMillisec = 500;
  strcpy(field.ActionDay, "20261214");
  strcpy(field.SendingTime, "09:30:01.502");
  return field;
}

// -0.0 == 0.0 is true, so the sign bit is what tells them apart. IsPositiveZero(-0.0) is false and
// IsPositiveZero(0.0) is true.
bool IsPositiveZero(double value) { return value == 0.0 && !std::signbit(value); }

}  // namespace

// Values whose magnitude is below 1e-9 are stored as +0.0, and the rest are kept bit for bit. The
// pair 9.999e-10 (zeroed) and 1e-9 (kept) marks the edge. Two members are checked, so the rule is
// not tied to LastPrice alone.
TEST(SnapshotStoreTest, DoublesInsideTheZeroBandAreStoredAsPositiveZero) {
  struct Case {
    double in;
    bool zero;
  };
  // -0.0 lies in the band and must come out with its sign bit cleared. Left as stored, it would
  // fail IsPositiveZero.
  const Case cases[] = {
      {5e-10, true},      {-5e-10, true},   {-0.0, true},   {9.999e-10, true}, {1e-9, false},
      {-1e-9, false},     {DBL_MAX, false}, {-DBL_MAX, false}, {4500.0, false}, {NAN, false},
  };
  CVorelTopicDepthMarketDataStorage store;
  // Every case merges under the same key, so each merge overwrites one record. That is why the
  // count at the end is 1 and not 10.
  for (const Case& c : cases) {
    CQDXDepthMarketDataField field = Depth("ag2612", "SHFE");
    field.LastPrice = c.in;
    field.UpperLimitPrice = c.in;
    store.MergeFull(field);
    const TRecord* stored = store.Lookup("ag2612", "SHFE");
    ASSERT_NE(stored, nullptr);
    if (c.zero) {
      EXPECT_TRUE(IsPositiveZero(stored->LastPrice)) << c.in;
      EXPECT_TRUE(IsPositiveZero(stored->UpperLimitPrice)) << c.in;
    } else if (std::isnan(c.in)) {
      EXPECT_TRUE(std::isnan(stored->LastPrice));
    } else {
      // memcmp compares the bits, so a kept value must be exact. A flipped sign or any rounding of
      // DBL_MAX or -DBL_MAX would show up here.
      EXPECT_EQ(memcmp(&stored->LastPrice, &c.in, sizeof c.in), 0) << c.in;
    }
  }
  EXPECT_EQ(store.GetCount(), 1);
}

// Stored texts are cut to their width less one and zero-filled. Here the record's InstrumentID is
// 31 bytes wide, so 31 'I's with no NUL come back as 30 'I's and a NUL. ExchangeID is 9 wide, so
// it comes back as 8 'E's and a NUL.
TEST(SnapshotStoreTest, TextsAreCutToTheirWidthLessOneAndZeroFilled) {
  CVorelTopicDepthMarketDataStorage store;
  CQDXDepthMarketDataField field = Depth("", "");
  memset(field.InstrumentID, 'I', sizeof field.InstrumentID);  // no NUL at all
  memset(field.ExchangeID, 'E', sizeof field.ExchangeID);
  memcpy(field.UpdateTime, "12:00:00\0\x7f", 9);  // bytes after the NUL are not kept
  store.MergeFull(field);
  const std::string instrument(30, 'I');
  // The record is found only under the cut key, 30 'I's and 8 'E's, because the key is the text as
  // stored.
  const TRecord* stored = store.Lookup(instrument.c_str(), "EEEEEEEE");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::string(stored->InstrumentID, sizeof stored->InstrumentID), instrument + '\0');
  EXPECT_EQ(std::string(stored->ExchangeID, sizeof stored->ExchangeID), std::string(8, 'E') + '\0');
  // The comparison covers the full width, so a 0x7f left over after the NUL would make the strings
  // differ.
  EXPECT_EQ(std::string(stored->UpdateTime, sizeof stored->UpdateTime),
            std::string("12:00:00") + '\0');
  // A full merge leaves SequenceSeries at 0. That member comes first in the index order checked
  // further down.
  EXPECT_EQ(stored->SequenceSeries, 0);
}

// The same instrument under two exchanges makes two records. A full merge copies every member of
// the incoming field into the record with its key and does not touch the other record.
TEST(SnapshotStoreTest, FullMergeWritesEveryMemberOfItsOwnExchangeOnly) {
  CVorelTopicDepthMarketDataStorage store;
  CQDXDepthMarketDataField first = Depth("IF2612", "CFFEX");
  strcpy(first.TradingDay, "20261214");
  strcpy(first.ExchangeInstID, "IF2612");
  first.LastPrice = 4000.5;
  first.Volume = 17;
  first.AskPrice5 = 4001.0;
  strcpy(first.SendingTime, "10:00:00.000");
  store.MergeFull(first);
  CQDXDepthMarketDataField other = Depth("IF2612", "OTHER");
  other.LastPrice = 1.0;
  store.MergeFull(other);
  ASSERT_EQ(store.GetCount(), 2);

  const TRecord* stored = store.Lookup("IF2612", "CFFEX");
  ASSERT_NE(stored, nullptr);
  // An empty difference means every member, text and number alike, equals what was merged.
  EXPECT_EQ(DifferingMembers(*stored, first), "");

  // Zeros overwrite: the second merge carries only the key.
  const CQDXDepthMarketDataField empty = Depth("IF2612", "CFFEX");
  store.MergeFull(empty);
  // The same address shows the second merge overwrote the record in place rather than making a new
  // one.
  EXPECT_EQ(store.Lookup("IF2612", "CFFEX"), stored);
  EXPECT_EQ(DifferingMembers(*stored, empty), "");
  EXPECT_EQ(store.Lookup("IF2612", "OTHER")->LastPrice, 1.0);
}

// Callers keep the pointers that Lookup and MergeBody return. The 5000 inserts check that the
// store's growth does not relocate a record that already exists.
TEST(SnapshotStoreTest, RecordsNeverMoveWhileTheStoreGrows) {
  CVorelTopicDepthMarketDataStorage store;
  store.MergeFull(Depth("first", "X"));
  const TRecord* first = store.Lookup("first", "X");
  for (int i = 0; i < 5000; i++) {
    CQDXDepthMarketDataField field = Depth("i" + std::to_string(i), "X");
    field.Volume = i;
    store.MergeFull(field);
  }
  EXPECT_EQ(store.Lookup("first", "X"), first);
  EXPECT_STREQ(first->InstrumentID, "first");
  EXPECT_EQ(store.Lookup("i4999", "X")->Volume, 4999);
}

// A body without the update-time sub-field yields nullptr and creates no record. This holds both
// for a body that has other sub-fields and for an empty body.
TEST(SnapshotStoreTest, PackageWithoutUpdateTimeIsIgnored) {
  CVorelTopicDepthMarketDataStorage store;
  EXPECT_EQ(MergeBody(store, LastMatch(1.0, 2, 3.0, 4.0)), nullptr);
  EXPECT_EQ(MergeBody(store, ""), nullptr);
  EXPECT_EQ(store.GetCount(), 0);
}

// Each sub-field sets exactly its members in a new instrument's record.
TEST(SnapshotStoreTest, EachSubFieldSetsItsMembers) {
  using Set = void (*)(CQDXDepthMarketDataField*);
  // Each row pairs a sub-field with a setter. The setter writes into the Updated() record the
  // members that the sub-field should change, and nothing else.
  struct Row {
    const char* name;
    std::string field;
    Set expect;
  };
  // 8e-10 lies inside the zero band, so the row expects CurrDelta to be stored as 0.0.
  const double statics[8] = {1, 2, 3, 4, 5, 6, 7, 8e-10};
  const Row rows[] = {
      {"Base", Base("20261215", 10.5, 11.5, 12.5, -3e-10),
       [](CQDXDepthMarketDataField* r) {
         strcpy(r->TradingDay, "20261215");
         r->PreSettlementPrice = 10.5;
         r->PreClosePrice = 11.5;
         r->PreOpenInterest = 12.5;
         // The -3e-10 sent for PreDelta is inside the band, so it is expected as +0.0.
         r->PreDelta = 0.0;
       }},
      {"Static", Static(statics),
       [](CQDXDepthMarketDataField* r) {
         r->OpenPrice = 1;
         r->HighestPrice = 2;
         r->LowestPrice = 3;
         r->ClosePrice = 4;
         r->UpperLimitPrice = 5;
         r->LowerLimitPrice = 6;
         r->SettlementPrice = 7;
         r->CurrDelta = 0.0;
       }},
      {"LastMatch", LastMatch(4000.5, 99, 1e7, 321.0),
       [](CQDXDepthMarketDataField* r) {
         r->LastPrice = 4000.5;
         r->Volume = 99;
         r->Turnover = 1e7;
         r->OpenInterest = 321.0;
       }},
      {"BestPrice", BestPrice(10.0, 1, 11.0, 2, DBL_MAX),
       [](CQDXDepthMarketDataField* r) {
         r->BidPrice1 = 10.0;
         r->BidVolume1 = 1;
         r->AskPrice1 = 11.0;
         r->AskVolume1 = 2;
         // DBL_MAX in a sub-field is stored unchanged. Only the small band around zero is
         // rewritten.
         r->CircuitRefPrice = DBL_MAX;
       }},
      {"Bid23", TwoLevels(0x2435, 9.0, 3, 8.0, 4),
       [](CQDXDepthMarketDataField* r) {
         r->BidPrice2 = 9.0;
         r->BidVolume2 = 3;
         r->BidPrice3 = 8.0;
         r->BidVolume3 = 4;
       }},
      {"Ask23", TwoLevels(0x2436, 12.0, 5, 13.0, 6),
       [](CQDXDepthMarketDataField* r) {
         r->AskPrice2 = 12.0;
         r->AskVolume2 = 5;
         r->AskPrice3 = 13.0;
         r->AskVolume3 = 6;
       }},
      {"Bid45", TwoLevels(0x2437, 7.0, 7, 6.0, 8),
       [](CQDXDepthMarketDataField* r) {
         r->BidPrice4 = 7.0;
         r->BidVolume4 = 7;
         r->BidPrice5 = 6.0;
         r->BidVolume5 = 8;
       }},
      {"Ask45", TwoLevels(0x2438, 14.0, 9, 15.0, 10),
       [](CQDXDepthMarketDataField* r) {
         r->AskPrice4 = 14.0;
         r->AskVolume4 = 9;
         r->AskPrice5 = 15.0;
         r->AskVolume5 = 10;
       }},
      {"Exchange", Exchange("SHFE"),
       [](CQDXDepthMarketDataField* r) { strcpy(r->ExchangeID, "SHFE"); }},
      {"AveragePrice", AveragePrice(4000.25),
       [](CQDXDepthMarketDataField* r) { r->AveragePrice = 4000.25; }},
  };
  // Each row gets its own store, so no row can see another row's record.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CVorelTopicDepthMarketDataStorage store;
    // The UpdateTime sub-field leads the body. As PackageWithoutUpdateTimeIsIgnored shows, without
    // it nothing would be merged.
    TRecord* merged = MergeBody(store, UpdateTime("cu2612", "CFFEX") + row.field);
    ASSERT_NE(merged, nullptr);
    CQDXDepthMarketDataField expected = Updated("cu2612", "CFFEX");
    row.expect(&expected);
    EXPECT_EQ(DifferingMembers(*merged, expected), "");
    // The lookup uses the expected key. For the Exchange row that key is SHFE, so the record that
    // began under CFFEX must now be found under SHFE.
    EXPECT_EQ(store.Lookup(expected.InstrumentID, expected.ExchangeID), merged);
    EXPECT_EQ(store.GetCount(), 1);
  }
}

// The full merge sets BidPrice1 and ExchangeInstID. The incremental package that follows carries
// neither, so both must survive it.
TEST(SnapshotStoreTest, IncrementalMergeKeepsWhatItDoesNotCarry) {
  CVorelTopicDepthMarketDataStorage store;
  CQDXDepthMarketDataField full = Depth("cu2612", "SHFE");
  strcpy(full.ExchangeInstID, "cu2612x");
  full.BidPrice1 = 70000.0;
  full.LastPrice = 1.0;
  store.MergeFull(full);
  // Two fields of one id: merged in their turn, the later wins; other field
  // ids (here an unknown one) are passed over.
  TRecord* merged =
      MergeBody(store, UpdateTime("cu2612", "SHFE", "10:00:00", 1) + LastMatch(2.0, 1, 1.0, 1.0) +
                           Field(0x7777, "junk") + LastMatch(3.0, 2, 2.0, 2.0));
  ASSERT_NE(merged, nullptr);
  // The values from the later LastMatch win over the earlier one, and the unknown field between
  // them changes nothing.
  EXPECT_EQ(merged->LastPrice, 3.0);
  EXPECT_EQ(merged->Volume, 2);
  EXPECT_EQ(merged->BidPrice1, 70000.0);
  EXPECT_STREQ(merged->ExchangeInstID, "cu2612x");
  // The update-time sub-field itself writes UpdateTime and UpdateMillisec ("10:00:00" and 1) into
  // the existing record.
  EXPECT_STREQ(merged->UpdateTime, "10:00:00");
  EXPECT_EQ(merged->UpdateMillisec, 1);
  EXPECT_EQ(store.GetCount(), 1);
}

TEST(SnapshotStoreTest, ExchangeSubFieldMovesTheRecordUnlessTheKeyIsTaken) {
  CVorelTopicDepthMarketDataStorage store;
  // The first package creates the record under exchange A and returns its address.
  TRecord* record = MergeBody(store, UpdateTime("rb2612", "A") + LastMatch(1, 1, 1, 1));
  // Moved to B: found there, no longer under A.
  EXPECT_EQ(MergeBody(store, UpdateTime("rb2612", "A") + Exchange("B") + LastMatch(2, 2, 2, 2)),
            record);
  // The move keeps the record's address, re-keys it under B, and applies the LastMatch in the same
  // package.
  EXPECT_EQ(store.Lookup("rb2612", "B"), record);
  EXPECT_EQ(store.Lookup("rb2612", "A"), nullptr);
  EXPECT_EQ(record->LastPrice, 2);
  // A new record under A; moving it to the taken key B is left out.
  TRecord* second = MergeBody(store, UpdateTime("rb2612", "A") + Exchange("B"));
  // B is taken, so the package creates a new record under A, and that record stays under A. The
  // record already under B is left as it was.
  EXPECT_NE(second, record);
  EXPECT_STREQ(second->ExchangeID, "A");
  EXPECT_EQ(store.Lookup("rb2612", "A"), second);
  EXPECT_EQ(store.Lookup("rb2612", "B"), record);
  EXPECT_EQ(store.GetCount(), 2);
}

// A model of the store's keys and of one value per record, against which
// random full merges, incremental merges with exchange changes, text
// completions and clearings are checked: every key finds its record, the
// index walks every record once in key order and no record moves.
TEST(SnapshotStoreTest, IndexStaysConsistentUnderRandomExchangeChanges) {
  using TKey = std::pair<std::string, std::string>;
  // address is where the key's record was first seen. The check further down asserts that it never
  // changes while the key lives. lastPrice is the last LastPrice that any path wrote into that
  // record.
  struct TModelRecord {
    TRecord* address;
    double lastPrice;
  };
  std::map<TKey, TModelRecord> model;
  CVorelTopicDepthMarketDataStorage store;
  // The fixed seed makes a failing step reproducible, and SCOPED_TRACE reports which step it was.
  std::mt19937 random(20261214);
  const char* instruments[] = {"a", "b", "bb", "c1", "c2"};
  // The empty exchange is included so that text completion also runs its lookup without an
  // exchange.
  const char* exchanges[] = {"", "X", "Y", "ZZ"};
  // list binds as a reference to the whole array, so the sizeof division gives its element count.
  // A decayed pointer would give the wrong count.
  auto pick = [&](auto& list) {
    return std::string(list[random() % (sizeof list / sizeof list[0])]);
  };

  for (int step = 0; step < 20000; step++) {
    SCOPED_TRACE(step);
    const std::string instrument = pick(instruments);
    const std::string exchange = pick(exchanges);
    // The price runs from 1 to 1000. It is never in the zero band, so the stored LastPrice must
    // equal it exactly.
    const double price = static_cast<double>(random() % 1000) + 1;
    // The action values split up as follows: 0–29 do a full merge, 30–79 an incremental merge,
    // 80–98 a text completion, and 99 a clearing. About one step in a hundred clears.
    const int action = static_cast<int>(random() % 100);
    if (action < 30) {
      CQDXDepthMarketDataField field = Depth(instrument, exchange);
      field.LastPrice = price;
      store.MergeFull(field);
      TModelRecord& entry = model[{instrument, exchange}];
      // The address is taken only when the key is new, so a later full merge of the same key must
      // land on that same record.
      if (entry.address == nullptr) entry.address = store.Lookup(instrument.c_str(), exchange.c_str());
      entry.lastPrice = price;
    } else if (action < 80) {
      const std::string target = pick(exchanges);
      // The exchange sub-field comes either after or before LastMatch, and both orders must leave
      // the same record and value.
      const bool before = random() % 2 == 0;
      std::string body = UpdateTime(instrument, exchange);
      body += before ? LastMatch(price, 1, 1, 1) + Exchange(target)
                     : Exchange(target) + LastMatch(price, 1, 1, 1);
      TRecord* merged = MergeBody(store, body);
      TKey key{instrument, exchange};
      // An incremental merge under an unknown key creates a record. lastPrice is set just below.
      if (model.count(key) == 0) model[key] = {merged, 0};
      // The merge returns the record found under the package's own key, even when that record is
      // about to move.
      ASSERT_EQ(model[key].address, merged);
      model[key].lastPrice = price;
      const TKey moved{instrument, target};
      // The record moves only when the target key is free, as in the move test. When the target
      // equals the current exchange, moved is the same key, count is 1, and nothing changes.
      if (model.count(moved) == 0) {
        model[moved] = model[key];
        model.erase(key);
      }
    } else if (action < 99) {
      CQDXDepthMarketDataField text = Depth(instrument, exchange);
      text.LastPrice = price;
      store.CompleteTextRecord(&text);
      auto found = model.end();
      // Without an exchange, the model expects the first key in order that has this instrument and
      // a non-empty exchange, and otherwise the exact key (instrument, ""). With keys (b,""),
      // (b,X) and (bb,Y), "b" finds X. With only (b,"") and (bb,Y), upper_bound lands on bb, so
      // "b" falls back to (b,"").
      if (exchange.empty()) {
        found = model.upper_bound({instrument, ""});
        if (found == model.end() || found->first.first != instrument) found = model.find({instrument, ""});
      } else {
        found = model.find({instrument, exchange});
      }
      if (found == model.end()) {
        // No snapshot was found, so the text record becomes one under its own key, as
        // TextRecordWithoutSnapshotBecomesOne shows, carrying its LastPrice.
        model[{instrument, exchange}] = {store.Lookup(instrument.c_str(), exchange.c_str()), price};
      } else {
        // When a snapshot is found, the text record takes that snapshot's exchange. lastPrice is
        // not updated because LastPrice is not among the values a text record writes back.
        EXPECT_STREQ(text.ExchangeID, found->first.second.c_str());
      }
    } else {
      store.ClearAll();
      model.clear();
    }

    // After each step the count, every key's address and every key's value must match the model.
    ASSERT_EQ(store.GetCount(), static_cast<int>(model.size()));
    for (const auto& entry : model) {
      const TRecord* found = store.Lookup(entry.first.first.c_str(), entry.first.second.c_str());
      ASSERT_NE(found, nullptr) << entry.first.first << "/" << entry.first.second;
      ASSERT_EQ(found, entry.second.address);
      ASSERT_EQ(found->LastPrice, entry.second.lastPrice);
    }
    int walked = 0;
    const TRecord* previous = nullptr;
    CIndex* index = store.GetIndex(0);
    // Each step in the walk must compare strictly greater than the one before, so order is kept
    // and no record appears twice. The closing count shows no record is missing from index 0.
    for (CIndexNode* node = index->getSmallest(); node != nullptr; node = index->getNextNode(node)) {
      const auto* record = static_cast<const TRecord*>(node->m_object);
      if (previous != nullptr) {
        ASSERT_LT(CVorelTopicDepthMarketDataStorage::CompareFuncBySequenceSeriesInstrumentIDExchangeID(
                      previous, record),
                  0);
      }
      previous = record;
      walked++;
    }
    ASSERT_EQ(walked, store.GetCount());
  }
}

// A text record takes from the snapshot each value it lacks. DBL_MAX and any magnitude of at most
// 1e-9 count as lacking, and book levels 2 to 5 are always taken from the snapshot. This band
// includes 1e-9, while the storage zero band tested first stops just below it.
TEST(SnapshotStoreTest, TextRecordTakesMissingValuesAndRefreshesTheSnapshot) {
  CVorelTopicDepthMarketDataStorage store;
  CQDXDepthMarketDataField snapshot = Depth("au2612", "SHFE");
  strcpy(snapshot.TradingDay, "20261214");
  strcpy(snapshot.ExchangeInstID, "au2612");
  snapshot.LowerLimitPrice = 4500.0;
  snapshot.UpperLimitPrice = 5200.0;
  snapshot.PreDelta = 0.5;
  snapshot.PreClosePrice = 4800.0;
  snapshot.PreSettlementPrice = 4810.0;
  snapshot.CurrDelta = 0.25;
  snapshot.LastPrice = 4850.0;
  snapshot.BidPrice2 = 4849.0;
  snapshot.BidVolume2 = 2;
  snapshot.AskPrice5 = 4855.0;
  snapshot.AskVolume5 = 5;
  store.MergeFull(snapshot);

  CQDXDepthMarketDataField text = Depth("au2612", "SHFE");
  text.LowerLimitPrice = DBL_MAX;
  text.UpperLimitPrice = 5000.0;
  text.PreDelta = -1e-9;          // magnitude at most 1e-9: no value, taken from the snapshot
  text.PreClosePrice = -2e-9;     // a value, though small; 1e-9 itself has none
  text.PreSettlementPrice = DBL_MAX;
  text.CurrDelta = 0.75;
  text.LastPrice = 4900.0;
  text.BidPrice2 = 1.0;           // levels 2 to 5 come from the snapshot
  store.CompleteTextRecord(&text);

  // TradingDay and ExchangeInstID were empty in the text record and are filled in from the
  // snapshot.
  EXPECT_STREQ(text.TradingDay, "20261214");
  EXPECT_STREQ(text.ExchangeInstID, "au2612");
  EXPECT_EQ(text.LowerLimitPrice, 4500.0);
  EXPECT_EQ(text.UpperLimitPrice, 5000.0);
  EXPECT_EQ(text.PreDelta, 0.5);
  EXPECT_EQ(text.PreClosePrice, -2e-9);
  EXPECT_EQ(text.PreSettlementPrice, 4810.0);
  EXPECT_EQ(text.CurrDelta, 0.75);
  EXPECT_EQ(text.LastPrice, 4900.0);
  EXPECT_EQ(text.BidPrice2, 4849.0);
  EXPECT_EQ(text.BidVolume2, 2);
  EXPECT_EQ(text.AskPrice5, 4855.0);
  EXPECT_EQ(text.AskVolume5, 5);

  // The snapshot takes the text record's values of the six, nothing else.
  CQDXDepthMarketDataField expected = snapshot;
  expected.UpperLimitPrice = 5000.0;
  expected.PreClosePrice = -2e-9;
  expected.CurrDelta = 0.75;
  EXPECT_EQ(DifferingMembers(*store.Lookup("au2612", "SHFE"), expected), "");
}

// With no snapshot, the text record is delivered untouched and stored as a new snapshot. The
// stored copy goes through the zero band, so 3e-10 is delivered as 3e-10 but stored as +0.0.
TEST(SnapshotStoreTest, TextRecordWithoutSnapshotBecomesOne) {
  CVorelTopicDepthMarketDataStorage store;
  CQDXDepthMarketDataField text = Depth("zn2612", "SHFE");
  text.LowerLimitPrice = DBL_MAX;
  text.UpperLimitPrice = DBL_MAX;
  text.LastPrice = 3e-10;
  const CQDXDepthMarketDataField parsed = text;
  store.CompleteTextRecord(&text);
  EXPECT_EQ(DifferingMembers(text, parsed), "");  // delivered as parsed
  const TRecord* stored = store.Lookup("zn2612", "SHFE");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->LowerLimitPrice, DBL_MAX);
  EXPECT_TRUE(IsPositiveZero(stored->LastPrice));

  CQDXDepthMarketDataField later = Depth("zn2612", "SHFE");
  later.LowerLimitPrice = DBL_MAX;
  later.UpperLimitPrice = 21000.0;
  store.CompleteTextRecord(&later);
  // Both records carry DBL_MAX for LowerLimitPrice, so there is nothing to take and it stays
  // DBL_MAX. The 21000 upper limit reaches the stored record.
  EXPECT_EQ(later.LowerLimitPrice, DBL_MAX);
  EXPECT_EQ(stored->UpperLimitPrice, 21000.0);
}

TEST(SnapshotStoreTest, TextRecordWithoutExchangeFindsItsInstrumentsSnapshot) {
  CVorelTopicDepthMarketDataStorage store;
  CQDXDepthMarketDataField trading = Depth("m2612", "DCE");
  strcpy(trading.TradingDay, "20261214");
  store.MergeFull(trading);
  // In key order, "m2612" sorts before "m26120". The lookup by instrument alone must find DCE and
  // not this longer code.
  store.MergeFull(Depth("m26120", "AAA"));  // a longer code is another instrument
  CQDXDepthMarketDataField text = Depth("m2612", "");
  store.CompleteTextRecord(&text);
  EXPECT_STREQ(text.ExchangeID, "DCE");
  EXPECT_STREQ(text.TradingDay, "20261214");
  // Completing the text record added no record: it filled in an existing one.
  EXPECT_EQ(store.GetCount(), 2);
  // An instrument known only without exchange is found as such.
  CQDXDepthMarketDataField bare = Depth("y2612", "");
  // This y2612 has no snapshot, so it is stored under an empty exchange. The second text record
  // finds it there, which keeps the count at 3 rather than 4.
  store.CompleteTextRecord(&bare);
  CQDXDepthMarketDataField again = Depth("y2612", "");
  again.UpperLimitPrice = DBL_MAX;
  store.CompleteTextRecord(&again);
  EXPECT_EQ(store.GetCount(), 3);
}

// The default build sets no limit: past 100,000 instruments every path still
// stores, and a second incremental package keeps what the first one set.
TEST(SnapshotStoreTest, DefaultBuildKeepsEveryInstrument) {
  // No limit is passed to the constructor here, so all 100,000 full merges store.
  CVorelTopicDepthMarketDataStorage store;
  const int kInstruments = 100000;
  for (int i = 0; i < kInstruments; i++) store.MergeFull(Depth("f" + std::to_string(i), "X"));
  ASSERT_EQ(store.GetCount(), kInstruments);

  // The first package creates "late". The second carries only BestPrice, so LastPrice, Volume and
  // Turnover from the first must remain.
  MergeBody(store, UpdateTime("late", "X") + LastMatch(100.0, 7, 700.0, 3.0));
  const TRecord* merged = MergeBody(store, UpdateTime("late", "X") + BestPrice(99.0, 1, 101.0, 2, 0.0));
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->LastPrice, 100.0);
  EXPECT_EQ(merged->Volume, 7);
  EXPECT_EQ(merged->Turnover, 700.0);
  EXPECT_EQ(merged->BidPrice1, 99.0);
  EXPECT_EQ(merged, store.Lookup("late", "X"));

  CQDXDepthMarketDataField full = Depth("full", "X");
  full.LastPrice = 55.0;
  store.MergeFull(full);
  ASSERT_NE(store.Lookup("full", "X"), nullptr);
  EXPECT_EQ(store.Lookup("full", "X")->LastPrice, 55.0);

  // The first text record becomes the snapshot with 3900. The next one has DBL_MAX, which counts
  // as lacking, so it takes 3900 from that snapshot.
  CQDXDepthMarketDataField text = Depth("text", "X");
  text.UpperLimitPrice = 3900.0;
  store.CompleteTextRecord(&text);
  CQDXDepthMarketDataField next = Depth("text", "X");
  next.UpperLimitPrice = DBL_MAX;
  store.CompleteTextRecord(&next);
  EXPECT_EQ(next.UpperLimitPrice, 3900.0);
  // The three extra records are "late", "full" and "text".
  EXPECT_EQ(store.GetCount(), kInstruments + 3);
}

// With a limit set, a new instrument past it is not stored and nothing of it
// is made up: its incremental packages are dropped (nothing to deliver), its
// full and text records stay as they came. Known instruments still merge.
// One line when the limit is reached, one with the number dropped when the
// store is cleared.
TEST(SnapshotStoreTest, AtASetLimitNewInstrumentsAreNotStoredAndTheirPackagesDropped) {
  // With a limit of 2, the full merge of "a" and the bare UpdateTime package for "b" fill the
  // store. Each later new instrument ("c", "d", "e") is refused, while "a" still merges.
  CVorelTopicDepthMarketDataStorage store(2);
  // Collects the store's printed output until Take, so the notice lines can be compared exactly.
  CCapturedOutput out(1);
  store.MergeFull(Depth("a", "X"));
  MergeBody(store, UpdateTime("b", "X"));
  store.MergeFull(Depth("c", "X"));
  const TRecord* first = MergeBody(store, UpdateTime("d", "X") + LastMatch(100.0, 7, 1, 1));
  const TRecord* second = MergeBody(store, UpdateTime("d", "X") + BestPrice(99.0, 1, 101.0, 2, 0));
  CQDXDepthMarketDataField text = Depth("e", "X");
  text.UpperLimitPrice = DBL_MAX;
  text.LastPrice = 5.0;
  const CQDXDepthMarketDataField sent = text;
  store.CompleteTextRecord(&text);
  MergeBody(store, UpdateTime("a", "X") + LastMatch(6.0, 1, 1, 1));
  // Four refusals happened (c, both d packages and e), but only one limit line was printed.
  const std::string atLimit = out.Take();

  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(DifferingMembers(text, sent), "");
  EXPECT_EQ(store.GetCount(), 2);
  EXPECT_EQ(store.Lookup("c", "X"), nullptr);
  EXPECT_EQ(store.Lookup("d", "X"), nullptr);
  EXPECT_EQ(store.Lookup("e", "X"), nullptr);
  EXPECT_EQ(store.Lookup("a", "X")->LastPrice, 6.0);
  EXPECT_EQ(atLimit,
            "CVorelTopicDepthMarketDataStorage: 2 snapshots reached, further instruments are not "
            "stored\n");

  CCapturedOutput cleared(1);
  store.ClearAll();
  // Only the two incremental packages for "d" are counted. The refused full record of "c" and the
  // text record of "e" are not.
  EXPECT_EQ(cleared.Take(),
            "CVorelTopicDepthMarketDataStorage: 2 incremental packages of instruments beyond 2 "
            "snapshots dropped\n");
  EXPECT_EQ(store.GetCount(), 0);
  // After clearing, the count is back to 0 and a new instrument is stored again.
  store.MergeFull(Depth("c", "X"));
  EXPECT_NE(store.Lookup("c", "X"), nullptr);
}
