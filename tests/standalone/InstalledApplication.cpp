// An application built against the installed headers and library only: its
// callback class overrides two callbacks and leaves every other one to the
// library's defaults.
#include <cstdio>
#include <cstring>

#include "vorelqdxc/VorelQdxcUserApi.h"

namespace {

class CApplicationSpi : public CVorelQdxcUserSpi {
 public:
  void OnFrontConnected() override { ++connected; }
  void OnRtnOrder(kvq_vemi::CVorelQdxcOrderField* pOrder) override {
    if (pOrder != nullptr) lastVolume = pOrder->VolumeTotalOriginal;
  }

  int connected = 0;
  int lastVolume = 0;
};

}  // namespace

int main() {
  CApplicationSpi application;
  CVorelQdxcUserSpi* spi = &application;

  kvq_vemi::CVorelQdxcOrderField order;
  std::memset(&order, 0, sizeof order);
  order.VolumeTotalOriginal = 7;
  kvq_vemi::CVorelQdxcRspInfoField info = {};
  kvq_vemi::CVorelQdxcTradeField trade = {};

  spi->OnFrontConnected();
  spi->OnRtnOrder(&order);
  // Defaults: nothing happens.
  spi->OnFrontDisconnected(0x1001);
  spi->OnRtnTrade(&trade);
  spi->OnRspError(&info, 3, true);
  spi->OnRspOrderInsert(nullptr, &info, 3, true);

  const bool ok = application.connected == 1 && application.lastVolume == 7;
  std::printf("installed application: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
