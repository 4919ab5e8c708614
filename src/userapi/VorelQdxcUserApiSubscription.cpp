// Market-data and for-quote subscriptions over the trading session, and the
// multicast channel-ready notice: packages built in the shared request
// package and sent directly.
#include <cstring>

#include "dictionary/QdxData.h"
#include "userapi/MulticastSubscriptionFilter.h"
#include "userapi/SubscriptionPackages.h"
#include "userapi/VorelQdxcUserApiImplBase.h"

namespace {

// Transaction ids of the six subscription packages and the channel-ready notice. Each subscribe id
// is followed by its unsubscribe id two higher.
const unsigned int kTidSubMarketData = 0x4401;
const unsigned int kTidUnSubMarketData = 0x4403;
const unsigned int kTidSubMarketDataByExchange = 0x4405;
const unsigned int kTidUnSubMarketDataByExchange = 0x4407;
const unsigned int kTidSubForQuoteRsp = 0x4409;
const unsigned int kTidUnSubForQuoteRsp = 0x440B;
const unsigned int kTidMulticastChannelReady = 0x3013;

// A null array has no entries to read, neither for the multicast filter nor
// for the packages: checked once, before either.
int EntryCount(const void* entries, int count) { return entries != nullptr ? count : 0; }

// Texts of the group description are sent as at most 32 characters.
template <size_t N>
void CopyCut(char (&to)[N], const char (&from)[N]) {
  // The zero fill and the copy of at most N-1 characters always leave the last byte as a
  // terminator. A source that fills all N bytes loses only its last character.
  memset(to, 0, N);
  memcpy(to, from, strnlen(from, N - 1));
}

}  // namespace

// The API lock is held across every package the entries need, so no other request can reuse the
// shared request package between them. Each package gets tid and request id 0, takes fields until
// AddRequestField reports one does not fit, and is sent directly.
int CVorelQdxcUserApiImplBase::SendEntries(unsigned int tid, const CFieldDescribe* describe,
                                           int count,
                                           const std::function<const void*(int)>& entry) {
  // Held for the whole call because SendEntriesInPackages calls RequestDirectly from inside these
  // callbacks.
  CLockGuard<CSpinLock> guard(m_apiLock);
  return SendEntriesInPackages(count, entry,
                               {[&] { PrepareRequest(tid, 0); },
                                [&](const void* record) { return AddRequestField(describe, record); },
                                [&] { return RequestDirectly(); }});
}

int CVorelQdxcUserApiImplBase::SendInstrumentEntries(unsigned int tid, char** instrumentIds,
                                                     int count) {
  // One record serves every entry. The lambda refills it for entry i, so the pointer it returns
  // holds only until the next entry is asked for.
  CQDXSpecificInstrumentField record;
  return SendEntries(tid, &CQDXSpecificInstrumentField::m_Describe, count,
                     [&](int i) -> const void* {
                       MakeSpecificInstrument(instrumentIds[i], &record);
                       return &record;
                     });
}

int CVorelQdxcUserApiImplBase::SendExchangeEntries(unsigned int tid,
                                                   kvq_vemi::CVorelQdxcExchangeField* exchanges,
                                                   int count) {
  CQDXExchangeField record;
  return SendEntries(tid, &CQDXExchangeField::m_Describe, count,
                     [&](int i) -> const void* {
                       MakeExchange(exchanges[i], &record);
                       return &record;
                     });
}

int CVorelQdxcUserApiImplBase::SubscribeMarketData(char** ppInstrumentID, int nCount) {
  // With a null array, the count becomes 0 for both the filter and the packages. For example,
  // (nullptr, 3) reads no entries.
  nCount = EntryCount(ppInstrumentID, nCount);
  // The filter is told before the packages are built. A filter set on another thread is seen
  // through the acquire load that pairs with SetMulticastFilter's release store.
  IMulticastSubscriptionFilter* filter = m_multicastFilter.load(std::memory_order_acquire);
  if (filter != nullptr) filter->SubscribeMarketData(ppInstrumentID, nCount);
  return SendInstrumentEntries(kTidSubMarketData, ppInstrumentID, nCount);
}

int CVorelQdxcUserApiImplBase::UnSubscribeMarketData(char** ppInstrumentID, int nCount) {
  nCount = EntryCount(ppInstrumentID, nCount);
  IMulticastSubscriptionFilter* filter = m_multicastFilter.load(std::memory_order_acquire);
  if (filter != nullptr) filter->UnSubscribeMarketData(ppInstrumentID, nCount);
  return SendInstrumentEntries(kTidUnSubMarketData, ppInstrumentID, nCount);
}

// The for-quote subscriptions leave the multicast filter untouched. Only the four market-data
// operations tell it.
int CVorelQdxcUserApiImplBase::SubscribeForQuoteRsp(char** ppInstrumentID, int nCount) {
  nCount = EntryCount(ppInstrumentID, nCount);
  return SendInstrumentEntries(kTidSubForQuoteRsp, ppInstrumentID, nCount);
}

int CVorelQdxcUserApiImplBase::UnSubscribeForQuoteRsp(char** ppInstrumentID, int nCount) {
  nCount = EntryCount(ppInstrumentID, nCount);
  return SendInstrumentEntries(kTidUnSubForQuoteRsp, ppInstrumentID, nCount);
}

int CVorelQdxcUserApiImplBase::SubscribeMarketDataByExchange(
    kvq_vemi::CVorelQdxcExchangeField* pExchange, int nCount) {
  nCount = EntryCount(pExchange, nCount);
  IMulticastSubscriptionFilter* filter = m_multicastFilter.load(std::memory_order_acquire);
  if (filter != nullptr) filter->SubscribeMarketDataByExchange(pExchange, nCount);
  return SendExchangeEntries(kTidSubMarketDataByExchange, pExchange, nCount);
}

int CVorelQdxcUserApiImplBase::UnSubscribeMarketDataByExchange(
    kvq_vemi::CVorelQdxcExchangeField* pExchange, int nCount) {
  nCount = EntryCount(pExchange, nCount);
  IMulticastSubscriptionFilter* filter = m_multicastFilter.load(std::memory_order_acquire);
  if (filter != nullptr) filter->UnSubscribeMarketDataByExchange(pExchange, nCount);
  return SendExchangeEntries(kTidUnSubMarketDataByExchange, pExchange, nCount);
}

// Only the three description members are copied, and the texts are cut to fit. The record is built
// before the API lock is taken, so the lock covers only the request package.
int CVorelQdxcUserApiImplBase::NotifyMulticastChannelReady(CQDXMulticastGroupInfoField* group) {
  CQDXMulticastGroupInfoField record;
  // Zeroed first, so a null group sends an all-zero record and the cut texts carry zero padding.
  memset(&record, 0, sizeof record);
  if (group != nullptr) {
    CopyCut(record.GroupIP, group->GroupIP);
    record.GroupPort = group->GroupPort;
    CopyCut(record.SourceIP, group->SourceIP);
  }
  CLockGuard<CSpinLock> guard(m_apiLock);
  // Request id 0, as for the subscriptions. The guard keeps the lock from PrepareRequest until
  // RequestDirectly returns its 0 or -1.
  PrepareRequest(kTidMulticastChannelReady, 0);
  AddRequestField(&CQDXMulticastGroupInfoField::m_Describe, &record);
  return RequestDirectly();
}
