/*
 * Implements the packaging loop and the two record builders, which cut texts into zero-filled
 * fixed-width members. The loop drives a caller's prepare, add and send steps.
 */
#include "userapi/SubscriptionPackages.h"

#include <cstring>

namespace {

// Clears all width bytes, then copies at most width-1 characters, so the last byte always stays
// zero. A null source leaves the member all zero. For example, width 9 with a 12-character text
// keeps the first 8.
void CopyCut(char* to, size_t width, const char* from) {
  memset(to, 0, width);
  if (from != nullptr) {
    memcpy(to, from, strnlen(from, width - 1));
  }
}

}  // namespace

int SendEntriesInPackages(int count, const std::function<const void*(int index)>& entry,
                          const TPackageSteps& steps) {
  steps.prepare();
  for (int i = 0; i < count; i++) {
    const void* record = entry(i);
    if (steps.add(record)) {
      continue;
    }
    const int sent = steps.send();
    if (sent != 0) {
      return sent;
    }
    steps.prepare();
    steps.add(record);
  }
  // Also sends the last, partly filled package; with count 0 this is the single package without
  // fields.
  return steps.send();
}

void MakeSpecificInstrument(const char* code, CQDXSpecificInstrumentField* record) {
  CopyCut(record->InstrumentID, sizeof record->InstrumentID, code);
}

void MakeExchange(const kvq_vemi::CVorelQdxcExchangeField& exchange, CQDXExchangeField* record) {
  // The public record need not end its texts: each is read within its width.
  char id[sizeof exchange.ExchangeID + 1] = {};
  // The extra zero byte ends a text that fills its source member, so CopyCut's strnlen stops
  // inside the buffer.
  char name[sizeof exchange.ExchangeName + 1] = {};
  memcpy(id, exchange.ExchangeID, sizeof exchange.ExchangeID);
  memcpy(name, exchange.ExchangeName, sizeof exchange.ExchangeName);
  CopyCut(record->ExchangeID, sizeof record->ExchangeID, id);
  CopyCut(record->ExchangeName, sizeof record->ExchangeName, name);
  record->ExchangeProperty = exchange.ExchangeProperty;
}
