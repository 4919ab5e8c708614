// An application built against the installed headers and library only: its
// callback class overrides two callbacks and leaves every other one to the
// library's defaults; it creates an API object in the directory it is given
// (argument 1, with its trailing '/'), asks it what a new object answers and
// releases it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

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

// A new object before Init: the version text, the trading day of a fresh
// flow path, its counter file, and a request refused for want of a session.
bool CreateAndRelease(const char* flowPath, CVorelQdxcUserSpi* spi) {
  CVorelQdxcUserApi* api = CVorelQdxcUserApi::CreateQdxcUserApi(flowPath);
  if (api == nullptr) return false;
  api->RegisterSpi(spi);
  const char* version = CVorelQdxcUserApi::GetApiVersion();
  const bool versioned = version != nullptr && version[0] != '\0';
  const bool freshDay = std::strcmp(api->GetTradingDay(), "19800100") == 0;
  struct stat file;
  const bool counterFile = stat((std::string(flowPath) + "DialogRsp.con").c_str(), &file) == 0;
  kvq_vemi::CVorelQdxcInputOrderField order;
  std::memset(&order, 0, sizeof order);
  const bool noSession = api->ReqOrderInsert(&order, 1) == -1;
  api->Release();
  std::printf("api object: version %d, trading day %d, counter file %d, no session %d\n", versioned,
              freshDay, counterFile, noSession);
  return versioned && freshDay && counterFile && noSession;
}

}  // namespace

int main(int argc, char** argv) {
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

  const bool ok = application.connected == 1 && application.lastVolume == 7 &&
                  (argc < 2 || CreateAndRelease(argv[1], &application));
  std::printf("installed application: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
