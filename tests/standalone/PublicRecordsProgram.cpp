// An application's view: a program that sees nothing but the public headers
// (include/ alone on its path) fills and reads records of the interface.
#include <cstdio>
#include <cstring>

#include "vorelqdxc/VorelQdxcUserApiStruct.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    failures++;
  }
}

}  // namespace

int main() {
  kvq_vemi::CVorelQdxcInputOrderField order;
  std::memset(&order, 0, sizeof order);
  std::strcpy(order.BrokerID, "9999");
  std::strcpy(order.InstrumentID, "au2406");
  order.LimitPrice = 512.25;
  order.MinVolume = 1;
  Check(sizeof order == 328, "input order record is 328 bytes");

  kvq_vemi::CVorelQdxcDepthMarketDataField depth;
  std::memset(&depth, 0, sizeof depth);
  depth.BidVolume1 = 5;
  Check(sizeof depth == 432, "depth market data record is 432 bytes");

  kvq_vemi::CVorelQdxcRspInfoField info = {};
  info.ErrorID = 3;
  std::strcpy(info.ErrorMsg, "rejected");
  Check(sizeof info == 88 && info.ErrorID == 3, "response information record");

  std::printf("public records: %d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
