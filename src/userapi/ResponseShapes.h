// The ways an arriving package reaches the application's callbacks, one per
// kind of package: an answer (record, response information, request id,
// last-record flag), an error notice (record, response information), a
// notice (record alone) and an error answer (response information alone).
// Every handler of the dispatcher is one of these with its field class and
// callback.
//
// The callback object is read anew for every occurrence (spiSource, a
// callable returning CVorelQdxcUserSpi* or null), so one registered or
// replaced meanwhile takes effect at the next record. Records handed to a
// callback live in the call's own storage and are reused for the next
// occurrence; nothing is allocated.
#ifndef QDXC_USERAPI_RESPONSESHAPES_H
#define QDXC_USERAPI_RESPONSESHAPES_H

#include <cstring>

#include "datastruct/FieldIterator.h"
#include "dictionary/QdxData.h"
#include "messageprotocol/QDXCPackage.h"
#include "vorelqdxc/VorelQdxcUserSpi.h"

namespace qdxc_response {

using TRspInfo = kvq_vemi::CVorelQdxcRspInfoField;

// The public record of a decoded field class: both have one layout.
template <class TRecord, class TField>
TRecord* AsRecord(TField* field) {
  static_assert(sizeof(TRecord) == sizeof(TField), "record and field class share a layout");
  return reinterpret_cast<TRecord*>(field);
}

// The package's first response information, decoded into info; null when
// the package has none.
inline TRspInfo* FindRspInfo(CQDXCPackage* package, CQDXRspInfoField* info) {
  std::memset(info, 0, sizeof *info);
  return package->GetSingleField(&CQDXRspInfoField::m_Describe, info) > 0
             ? AsRecord<TRspInfo>(info)
             : nullptr;
}

// Decodes each occurrence of TField in turn and, when a callback object is
// registered at that moment, calls deliver(spi, field, last occurrence);
// whether any call was made.
template <class TField, class TSpiSource, class TDeliver>
bool DeliverOccurrences(CQDXCPackage* package, TSpiSource spiSource, TDeliver deliver) {
  TField field;
  std::memset(&field, 0, sizeof field);
  bool called = false;
  CNamedFieldIterator it(package->Address(), package->GetTail(), &TField::m_Describe);
  while (!it.IsEnd()) {
    it.Retrieve(&field);
    it.Next();
    CVorelQdxcUserSpi* spi = spiSource();
    if (spi == nullptr) continue;
    deliver(spi, &field, it.IsEnd());
    called = true;
  }
  return called;
}

// Each occurrence of TField with the response information, the request id
// and the last-record flag (last occurrence of a package whose chain is 'L');
// one call with no record, flagged last, when none was delivered.
template <class TField, class TRecord, class TSpiSource>
void DeliverAnswer(CQDXCPackage* package, TSpiSource spiSource,
                   void (CVorelQdxcUserSpi::*callback)(TRecord*, TRspInfo*, int, bool)) {
  CQDXRspInfoField info;
  TRspInfo* rspInfo = FindRspInfo(package, &info);
  const int requestId = static_cast<int>(package->GetRequestId());
  const bool lastPackage = package->GetChain() == CQDXCPackage::kChainLast;
  const bool called = DeliverOccurrences<TField>(
      package, spiSource, [&](CVorelQdxcUserSpi* spi, TField* field, bool lastOccurrence) {
        (spi->*callback)(AsRecord<TRecord>(field), rspInfo, requestId, lastPackage && lastOccurrence);
      });
  if (called) return;
  if (CVorelQdxcUserSpi* spi = spiSource()) (spi->*callback)(nullptr, rspInfo, requestId, true);
}

// Each occurrence of TField with the response information; one call with no
// record when none was delivered.
template <class TField, class TRecord, class TSpiSource>
void DeliverErrorNotice(CQDXCPackage* package, TSpiSource spiSource,
                        void (CVorelQdxcUserSpi::*callback)(TRecord*, TRspInfo*)) {
  CQDXRspInfoField info;
  TRspInfo* rspInfo = FindRspInfo(package, &info);
  const bool called = DeliverOccurrences<TField>(
      package, spiSource, [&](CVorelQdxcUserSpi* spi, TField* field, bool) {
        (spi->*callback)(AsRecord<TRecord>(field), rspInfo);
      });
  if (called) return;
  if (CVorelQdxcUserSpi* spi = spiSource()) (spi->*callback)(nullptr, rspInfo);
}

// Does nothing with a decoded record.
struct TNoHook {
  template <class TField>
  void operator()(TField*) const {}
};

// Each occurrence of TField alone, after hook has seen it; no call without
// one.
template <class TField, class TRecord, class TSpiSource, class THook = TNoHook>
void DeliverNotice(CQDXCPackage* package, TSpiSource spiSource,
                   void (CVorelQdxcUserSpi::*callback)(TRecord*), THook hook = THook()) {
  TField field;
  std::memset(&field, 0, sizeof field);
  for (CNamedFieldIterator it(package->Address(), package->GetTail(), &TField::m_Describe);
       !it.IsEnd(); it.Next()) {
    it.Retrieve(&field);
    hook(&field);
    if (CVorelQdxcUserSpi* spi = spiSource()) (spi->*callback)(AsRecord<TRecord>(&field));
  }
}

// The response information alone, once, with the request id, flagged last.
template <class TSpiSource>
void DeliverErrorAnswer(CQDXCPackage* package, TSpiSource spiSource,
                        void (CVorelQdxcUserSpi::*callback)(TRspInfo*, int, bool)) {
  CQDXRspInfoField info;
  TRspInfo* rspInfo = FindRspInfo(package, &info);
  if (CVorelQdxcUserSpi* spi = spiSource()) {
    (spi->*callback)(rspInfo, static_cast<int>(package->GetRequestId()), true);
  }
}

}  // namespace qdxc_response

#endif
