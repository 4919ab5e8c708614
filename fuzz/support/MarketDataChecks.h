// Checks of the fuzzers over the market-data records that reach the
// application: a failed check traps, which libFuzzer reports as a crash.
#ifndef QDXC_FUZZ_SUPPORT_MARKETDATACHECKS_H
#define QDXC_FUZZ_SUPPORT_MARKETDATACHECKS_H

#include <cstring>

#include "vorelqdxc/VorelQdxcUserApiStruct.h"

inline void Check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

template <size_t N>
void CheckEnded(const char (&member)[N]) {
  Check(memchr(member, '\0', N) != nullptr);
}

// Every string member of the record ends within its size.
inline void CheckStringsEnded(const kvq_vemi::CVorelQdxcDepthMarketDataField& record) {
  CheckEnded(record.TradingDay);
  CheckEnded(record.InstrumentID);
  CheckEnded(record.ExchangeID);
  CheckEnded(record.ExchangeInstID);
  CheckEnded(record.UpdateTime);
  CheckEnded(record.ActionDay);
}

inline void CheckStringsEnded(const kvq_vemi::CVorelQdxcForQuoteRspField& record) {
  CheckEnded(record.TradingDay);
  CheckEnded(record.InstrumentID);
  CheckEnded(record.ForQuoteSysID);
  CheckEnded(record.ForQuoteTime);
  CheckEnded(record.ActionDay);
  CheckEnded(record.ExchangeID);
}

#endif
