// The sub-trader's exported classes as applications are built against them:
// the virtual-table slot of every operation and callback as the interface's
// tables list them, no data and no destructor; the implementation's own
// callbacks in the slots after the interface's; the callback defaults
// exported like the user API's.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "subtrader/VorelQdxcSubTraderApiImpl.h"
#include "support/DynamicSymbols.h"
#include "support/VirtualSlot.h"
#include "vorelqdxc/VorelQdxcSubTraderApi.h"

namespace {

using kvq_vemi::CVorelQdxcSubTraderApi;
using kvq_vemi::CVorelQdxcSubTraderSpi;

// Each row pairs the expected slot with the one SlotOf reads from the member-function pointer; 17
// is the number of rows.
TEST(SubTraderInterfaceTest, OperationsStandInTheirSlots) {
  const std::vector<TSlotRow> rows = {
      {0, SlotOf(&CVorelQdxcSubTraderApi::Release)},
      {1, SlotOf(&CVorelQdxcSubTraderApi::Init)},
      {2, SlotOf(&CVorelQdxcSubTraderApi::Join)},
      {3, SlotOf(&CVorelQdxcSubTraderApi::GetTradingDay)},
      {4, SlotOf(&CVorelQdxcSubTraderApi::RegisterFront)},
      {5, SlotOf(&CVorelQdxcSubTraderApi::RegisterNameServer)},
      {6, SlotOf(&CVorelQdxcSubTraderApi::RegisterLirnUserInfo)},
      {7, SlotOf(&CVorelQdxcSubTraderApi::RegisterSpi)},
      {8, SlotOf(&CVorelQdxcSubTraderApi::SubscribePrivateTopic)},
      {9, SlotOf(&CVorelQdxcSubTraderApi::SubscribePublicTopic)},
      {10, SlotOf(&CVorelQdxcSubTraderApi::ReqAuthenticate)},
      {11, SlotOf(&CVorelQdxcSubTraderApi::RegisterUserSystemInfo)},
      {12, SlotOf(&CVorelQdxcSubTraderApi::SubmitUserSystemInfo)},
      {13, SlotOf(&CVorelQdxcSubTraderApi::ReqUserLogin)},
      {14, SlotOf(&CVorelQdxcSubTraderApi::ReqUserLogout)},
      {15, SlotOf(&CVorelQdxcSubTraderApi::ReqPosiFreezeInsert)},
      {16, SlotOf(&CVorelQdxcSubTraderApi::ReqQryInvestorPosition)},
  };
  ExpectSlotsAsListed(rows, 17);
}

// Nine callbacks in slots 0 to 8, with 9 the row count.
TEST(SubTraderInterfaceTest, CallbacksStandInTheirSlots) {
  const std::vector<TSlotRow> rows = {
      {0, SlotOf(&CVorelQdxcSubTraderSpi::OnFrontConnected)},
      {1, SlotOf(&CVorelQdxcSubTraderSpi::OnFrontDisconnected)},
      {2, SlotOf(&CVorelQdxcSubTraderSpi::OnHeartBeatWarning)},
      {3, SlotOf(&CVorelQdxcSubTraderSpi::OnRspAuthenticate)},
      {4, SlotOf(&CVorelQdxcSubTraderSpi::OnRspUserLogin)},
      {5, SlotOf(&CVorelQdxcSubTraderSpi::OnRspUserLogout)},
      {6, SlotOf(&CVorelQdxcSubTraderSpi::OnRspPosiFreezeInsert)},
      {7, SlotOf(&CVorelQdxcSubTraderSpi::OnRspQryInvestorPosition)},
      {8, SlotOf(&CVorelQdxcSubTraderSpi::OnRspError)},
  };
  ExpectSlotsAsListed(rows, 9);
}

// The implementation's primary table continues the interface's with its
// overrides of the user API callbacks, in the interface's callback order.
TEST(SubTraderInterfaceTest, ImplementationCallbacksFollowTheOperations) {
  // Slots 17 to 25 follow the 17 operations in slots 0 to 16, so the implementation's callback
  // overrides continue the sub-trader's table.
  const std::vector<TSlotRow> rows = {
      {17, SlotOf(&CQdxcSubTraderApiImpl::OnFrontConnected)},
      {18, SlotOf(&CQdxcSubTraderApiImpl::OnFrontDisconnected)},
      {19, SlotOf(&CQdxcSubTraderApiImpl::OnHeartBeatWarning)},
      {20, SlotOf(&CQdxcSubTraderApiImpl::OnRspAuthenticate)},
      {21, SlotOf(&CQdxcSubTraderApiImpl::OnRspUserLogin)},
      {22, SlotOf(&CQdxcSubTraderApiImpl::OnRspUserLogout)},
      {23, SlotOf(&CQdxcSubTraderApiImpl::OnRspPosiFreezeInsert)},
      {24, SlotOf(&CQdxcSubTraderApiImpl::OnRspQryInvestorPosition)},
      {25, SlotOf(&CQdxcSubTraderApiImpl::OnRspError)},
  };
  // 17 is the first slot after the operations.
  ExpectSlotsAsListed(rows, 9, 17);
  // The operations keep the interface's slots.
  EXPECT_EQ(SlotOf(&CQdxcSubTraderApiImpl::ReqQryInvestorPosition), 16);
}

TEST(SubTraderInterfaceTest, NeitherClassHoldsDataNorADestructor) {
  // 8 bytes, one pointer on a 64-bit build: the virtual-table pointer and no fields.
  EXPECT_EQ(sizeof(CVorelQdxcSubTraderApi), 8u);
  EXPECT_EQ(sizeof(CVorelQdxcSubTraderSpi), 8u);
  // The API interface has pure operations; the SPI is not abstract, so an application can override
  // only the callbacks it needs.
  EXPECT_TRUE(std::is_abstract_v<CVorelQdxcSubTraderApi>);
  EXPECT_FALSE(std::is_abstract_v<CVorelQdxcSubTraderSpi>);
  // With no virtual destructors, no destructor entries take slots ahead of Release or
  // OnFrontConnected.
  EXPECT_FALSE(std::has_virtual_destructor_v<CVorelQdxcSubTraderApi>);
  EXPECT_FALSE(std::has_virtual_destructor_v<CVorelQdxcSubTraderSpi>);
  // The sub-trader part comes first in the implementation.
  EXPECT_TRUE((std::is_base_of_v<CVorelQdxcSubTraderApi, CQdxcSubTraderApiImpl>));
  // The implementation is also a user-API callback object, which is how it takes the inner API's
  // answers.
  EXPECT_TRUE((std::is_base_of_v<CVorelQdxcUserSpi, CQdxcSubTraderApiImpl>));
}

TEST(SubTraderInterfaceTest, DefaultsTableAndTypeInformationAreWeakExports) {
  // The shared library's dynamic symbols, looked up by demangled name.
  const auto symbols = DynamicSymbols(BuiltSharedLibrary());
  // Nine weak exports for the SPI's callbacks, matching the nine callback slots.
  ExpectWeakCallbackExports(symbols, "kvq_vemi::CVorelQdxcSubTraderSpi", 9);
  for (const char* name :
       {"kvq_vemi::CVorelQdxcSubTraderApi::CreateQdxcSubTraderApi(char const*)",
        "kvq_vemi::CVorelQdxcSubTraderApi::GetApiVersion()",
        "kvq_vemi::CVorelQdxcSubTraderSpi::OnRspError(kvq_vemi::CVorelQdxcRspInfoField*, int, bool)"}) {
    // Each name must be present exactly once.
    EXPECT_EQ(symbols.count(name), 1u) << name;
  }
}

TEST(SubTraderInterfaceTest, VersionIsTheUserApis) {
  // The exact string is compared first; the second check compares the pointers, so both calls
  // return the same storage.
  EXPECT_STREQ(CVorelQdxcSubTraderApi::GetApiVersion(), "v3.6.3_T_20211224 13:58:10");
  EXPECT_EQ(CVorelQdxcSubTraderApi::GetApiVersion(), CVorelQdxcUserApi::GetApiVersion());
}

}  // namespace
