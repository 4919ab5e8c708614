// What the market-data subscriptions tell the multicast receiver before they
// are sent: the instruments and exchanges whose multicast market data the
// application wants. The receiver implements it; the API object calls it on
// the application's thread (possibly from inside a market-data callback,
// that is with the market-data lock held), under no lock of its own, with the
// caller's whole list and count (which may be 0 or less: nothing to record).
#ifndef QDXC_USERAPI_MULTICASTSUBSCRIPTIONFILTER_H
#define QDXC_USERAPI_MULTICASTSUBSCRIPTIONFILTER_H

#include "vorelqdxc/VorelQdxcUserApiStruct.h"

class IMulticastSubscriptionFilter {
 public:
  virtual ~IMulticastSubscriptionFilter() = default;
  // A null code stands for an empty one.
  virtual void SubscribeMarketData(char** instrumentIds, int count) = 0;
  virtual void UnSubscribeMarketData(char** instrumentIds, int count) = 0;
  virtual void SubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* exchanges,
                                             int count) = 0;
  virtual void UnSubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* exchanges,
                                               int count) = 0;
};

#endif
