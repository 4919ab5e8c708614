// The object that CreateQdxcUserApi makes, and the answers that its
// dispatcher leaves to the implementation base's own virtual handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "dictionary/QdxData.h"
#include "support/TempDirectory.h"
#include "userapi/ArrivingPackage.h"
#include "userapi/CallbackRecorder.h"
#include "userapi/ImplUnderTest.h"

namespace {

// The answers that the base handles keep the base's virtual handler: the
// object declares no handler of the same name, which would override it.
#define QDXC_BASE_HANDLER_base(Name)                                                      \
  static_assert(std::is_same_v<decltype(&CVorelQdxcUserApiImpl::Name),                    \
                               void (CVorelQdxcUserApiImplBase::*)(CQDXCPackage*, unsigned short)>, \
                #Name " must stay the base's handler");
#define QDXC_BASE_HANDLER_generated(Name)
#define QDXC_BASE_HANDLER_snapshot(Name)
#define QDXC_BASE_HANDLER_silent(Name)
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler) QDXC_BASE_HANDLER_##Handler(Name)
#include "vorelqdxc/VorelQdxcOperations.def"

TEST(ImplObjectTest, CreateQdxcUserApiMakesTheImplementationObject) {
  TempDirectory dir;
  CVorelQdxcUserApi* api = CVorelQdxcUserApi::CreateQdxcUserApi((dir.path() + "/").c_str());
  ASSERT_NE(api, nullptr);
  EXPECT_NE(dynamic_cast<CVorelQdxcUserApiImpl*>(api), nullptr);
  EXPECT_STREQ(api->GetTradingDay(), "19800100");
  kvq_vemi::CVorelQdxcInputOrderField order;
  memset(&order, 0, sizeof order);
  EXPECT_EQ(api->ReqOrderInsert(&order, 1), -1) << "no session before Init";
  EXPECT_EQ(api->ReqOrderInsert(nullptr, 1), CVorelQdxcUserApiImpl::kNoRecord);
  api->Release();
}

// A derived object's override of the base's answer handlers receives the
// package: the dispatcher calls them through the object's virtual table.
class CBaseHandlersSeen : public CImplUnderTest {
 public:
  static CBaseHandlersSeen* Create(const char* flowPath) {
    return new CBaseHandlersSeen(flowPath, PrepareCreation(), false, false, nullptr);
  }
  void OnRspUserLogin(CQDXCPackage* package, unsigned short) override { Seen(package); }
  void OnRspUserPasswordUpdate(CQDXCPackage* package, unsigned short) override { Seen(package); }
  void OnRspAuthenticate(CQDXCPackage* package, unsigned short) override { Seen(package); }

  std::vector<unsigned int> seen;

 private:
  using CImplUnderTest::CImplUnderTest;
  void Seen(CQDXCPackage* package) { seen.push_back(package->GetTransactionId()); }
};

TEST(ImplObjectTest, BaseAnswersGoThroughTheVirtualTable) {
  TempDirectory dir;
  CBaseHandlersSeen* api = CBaseHandlersSeen::Create((dir.path() + "/").c_str());
  callback_recorder::CCallbackRecorder recorder;
  api->RegisterSpi(&recorder);
  for (unsigned int tid : {0x3001u, 0x300bu, 0x3011u}) {
    CQDXCPackage package;
    arriving_package::Arrive(&package, tid, 'L', 3, "");
    api->HandleResponse(&package, 1);
  }
  EXPECT_EQ(api->seen, (std::vector<unsigned int>{0x3001, 0x300b, 0x3011}));
  EXPECT_TRUE(recorder.Calls().empty()) << "only the overrides were reached";
  api->Release();
}

}  // namespace
