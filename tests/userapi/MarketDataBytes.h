// The market-data sub-fields of the incremental depth package written out by
// hand from their layouts (packed, big-endian, character arrays at full
// width), and a member-by-member comparison of depth records.
#ifndef QDXC_TESTS_USERAPI_MARKETDATABYTES_H
#define QDXC_TESTS_USERAPI_MARKETDATABYTES_H

#include <cstdint>
#include <cstring>
#include <string>

#include "dictionary/QdxData.h"
#include "support/WireBytes.h"

namespace md_bytes {

inline std::string Text(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, '\0');
  return out;
}
inline std::string Int(int value) { return BigEndian(static_cast<unsigned int>(value), 4); }
inline std::string Double(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return BigEndian(static_cast<unsigned int>(bits >> 32), 4) +
         BigEndian(static_cast<unsigned int>(bits & 0xFFFFFFFFu), 4);
}

// 0x2439: InstrumentID[31], UpdateTime[9], UpdateMillisec, ActionDay[9],
// ExchangeID[9], SendingTime[13].
inline std::string UpdateTime(const std::string& instrument, const std::string& exchange,
                              const std::string& time = "09:30:01", int millisec = 500,
                              const std::string& actionDay = "20261214",
                              const std::string& sending = "09:30:01.502") {
  return Field(0x2439, Text(instrument, 31) + Text(time, 9) + Int(millisec) + Text(actionDay, 9) +
                           Text(exchange, 9) + Text(sending, 13));
}
// 0x2431: TradingDay[9] and four doubles.
inline std::string Base(const std::string& day, double preSettlement, double preClose,
                        double preOpenInterest, double preDelta) {
  return Field(0x2431, Text(day, 9) + Double(preSettlement) + Double(preClose) +
                           Double(preOpenInterest) + Double(preDelta));
}
// 0x2432: eight doubles.
inline std::string Static(const double (&v)[8]) {
  std::string body;
  for (double d : v) body += Double(d);
  return Field(0x2432, body);
}
// 0x2433: LastPrice, Volume, Turnover, OpenInterest.
inline std::string LastMatch(double last, int volume, double turnover, double openInterest) {
  return Field(0x2433, Double(last) + Int(volume) + Double(turnover) + Double(openInterest));
}
// 0x2434: BidPrice1, BidVolume1, AskPrice1, AskVolume1, CircuitRefPrice.
inline std::string BestPrice(double bid, int bidVolume, double ask, int askVolume, double ref) {
  return Field(0x2434, Double(bid) + Int(bidVolume) + Double(ask) + Int(askVolume) + Double(ref));
}
// 0x2435 to 0x2438: two levels, price and volume each.
inline std::string TwoLevels(unsigned short id, double p1, int v1, double p2, int v2) {
  return Field(id, Double(p1) + Int(v1) + Double(p2) + Int(v2));
}
// 0x2440: ExchangeID[9].
inline std::string Exchange(const std::string& exchange) { return Field(0x2440, Text(exchange, 9)); }
// 0x2481: AveragePrice.
inline std::string AveragePrice(double price) { return Field(0x2481, Double(price)); }

// The names of the members in which two depth records differ, or "".
inline std::string DifferingMembers(const CQDXDepthMarketDataField& a,
                                    const CQDXDepthMarketDataField& b) {
  const CFieldDescribe& d = CQDXDepthMarketDataField::m_Describe;
  std::string names;
  for (int i = 0; i < d.GetMemberCount(); i++) {
    const TMemberDescribe& m = d.GetMember(i);
    if (memcmp(reinterpret_cast<const char*>(&a) + m.m_nStructOffset,
               reinterpret_cast<const char*>(&b) + m.m_nStructOffset, m.m_nSize) != 0) {
      names += std::string(names.empty() ? "" : " ") + m.m_szName;
    }
  }
  return names;
}

}  // namespace md_bytes

#endif
