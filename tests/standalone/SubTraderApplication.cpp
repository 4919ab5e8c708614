// An application built against the public headers and the shared library
// only: it creates the sub-trader API on a flow directory, connects to the
// front given, authenticates, logs in and releases the API. It prints one
// line per callback and a last line "sub-trader application: ok" when the
// login was answered without error, and exits with status 0 only then.
//   SubTraderApplication <front location> <flow directory/> <broker> <user>
// with the password in the environment variable QDXC_PASSWORD.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vorelqdxc/VorelQdxcSubTraderApi.h"

namespace {

constexpr auto kWait = std::chrono::seconds(15);

class CApplication : public kvq_vemi::CVorelQdxcSubTraderSpi {
 public:
  void OnFrontConnected() override {
    std::printf("OnFrontConnected\n");
    Note(m_connected);
  }
  void OnFrontDisconnected(int nReason) override {
    std::printf("OnFrontDisconnected 0x%x\n", nReason);
  }
  void OnRspAuthenticate(kvq_vemi::CVorelQdxcRspAuthenticateField* pRspAuthenticate,
                         kvq_vemi::CVorelQdxcRspInfoField* pRspInfo, int nRequestID,
                         bool bIsLast) override {
    std::printf("OnRspAuthenticate AppType %c error %d request %d last %d\n",
                pRspAuthenticate != nullptr ? pRspAuthenticate->AppType : '-', ErrorOf(pRspInfo),
                nRequestID, bIsLast);
    Note(m_authenticated);
  }
  void OnRspUserLogin(kvq_vemi::CVorelQdxcRspUserLoginField* pRspUserLogin,
                      kvq_vemi::CVorelQdxcRspInfoField* pRspInfo, int nRequestID,
                      bool bIsLast) override {
    std::printf("OnRspUserLogin trading day %s error %d request %d last %d\n",
                pRspUserLogin != nullptr ? pRspUserLogin->TradingDay : "-", ErrorOf(pRspInfo),
                nRequestID, bIsLast);
    m_loginError = ErrorOf(pRspInfo);
    Note(m_loggedIn);
  }
  void OnRspError(kvq_vemi::CVorelQdxcRspInfoField* pRspInfo, int nRequestID, bool) override {
    std::printf("OnRspError %d request %d\n", ErrorOf(pRspInfo), nRequestID);
  }

  // Waits a bounded time for a flag that a callback sets.
  bool WaitFor(const bool& flag) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kWait, [&] { return flag; });
  }
  int LoginError() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loginError;
  }

  bool m_connected = false;
  bool m_authenticated = false;
  bool m_loggedIn = false;

 private:
  static int ErrorOf(const kvq_vemi::CVorelQdxcRspInfoField* info) {
    return info != nullptr ? info->ErrorID : 0;
  }
  void Note(bool& flag) {
    std::fflush(stdout);
    std::lock_guard<std::mutex> lock(m_mutex);
    flag = true;
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_loginError = -1;
};

bool Run(kvq_vemi::CVorelQdxcSubTraderApi* api, CApplication* application, char** argv) {
  api->RegisterSpi(application);
  api->RegisterFront(argv[1]);
  api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_QUICK);
  api->SubscribePublicTopic(kvq_vemi::VOREL_TERT_QUICK);
  api->Init();
  if (!application->WaitFor(application->m_connected)) return false;

  kvq_vemi::CVorelQdxcReqAuthenticateField authenticate;
  std::memset(&authenticate, 0, sizeof authenticate);
  std::snprintf(authenticate.BrokerID, sizeof authenticate.BrokerID, "%s", argv[3]);
  std::snprintf(authenticate.UserID, sizeof authenticate.UserID, "%s", argv[4]);
  if (api->ReqAuthenticate(&authenticate, 1) != 0) return false;
  if (!application->WaitFor(application->m_authenticated)) return false;

  kvq_vemi::CVorelQdxcReqUserLoginField login;
  std::memset(&login, 0, sizeof login);
  std::snprintf(login.BrokerID, sizeof login.BrokerID, "%s", argv[3]);
  std::snprintf(login.UserID, sizeof login.UserID, "%s", argv[4]);
  const char* password = std::getenv("QDXC_PASSWORD");
  std::snprintf(login.Password, sizeof login.Password, "%s", password != nullptr ? password : "");
  if (api->ReqUserLogin(&login, 2) != 0) return false;
  return application->WaitFor(application->m_loggedIn) && application->LoginError() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <front> <flow directory/> <broker> <user>\n",
                 argv[0]);
    return 2;
  }
  std::printf("version %s\n", kvq_vemi::CVorelQdxcSubTraderApi::GetApiVersion());
  CApplication application;
  kvq_vemi::CVorelQdxcSubTraderApi* api =
      kvq_vemi::CVorelQdxcSubTraderApi::CreateQdxcSubTraderApi(argv[2]);
  const bool ok = api != nullptr && Run(api, &application, argv);
  if (api != nullptr) api->Release();
  std::printf("sub-trader application: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
