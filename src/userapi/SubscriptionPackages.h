// The entries of one market-data subscription call as fields of the shared
// request package: a package that has no room for the next field is sent and
// a fresh one takes the field, and the last package is sent at the end (one
// package without fields when there are no entries).
#ifndef QDXC_USERAPI_SUBSCRIPTIONPACKAGES_H
#define QDXC_USERAPI_SUBSCRIPTIONPACKAGES_H

#include <functional>

#include "dictionary/QdxData.h"
#include "vorelqdxc/VorelQdxcUserApiStruct.h"

// The steps on the shared request package, which the caller holds the API
// lock for: start an empty package, add a field encoded from a record (false
// when it does not fit), send the package (0, or -1 without a session).
struct TPackageSteps {
  std::function<void()> prepare;
  std::function<bool(const void* record)> add;
  std::function<int()> send;
};

// Sends count entries, entry(i) giving the record of entry i. 0 when every
// package was sent; the first failed send's result otherwise, the entries
// behind it not sent.
int SendEntriesInPackages(int count, const std::function<const void*(int index)>& entry,
                          const TPackageSteps& steps);

// The record of an instrument code: at most 30 characters, zero behind them;
// a null code gives an all-zero record.
void MakeSpecificInstrument(const char* code, CQDXSpecificInstrumentField* record);
// The record of an exchange: ExchangeID at most 8 and ExchangeName at most 60
// characters, each zero behind the text; ExchangeProperty as it is.
void MakeExchange(const kvq_vemi::CVorelQdxcExchangeField& exchange, CQDXExchangeField* record);

#endif
