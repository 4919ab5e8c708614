// The sub-trader API object: wraps one user API, passes most operations to
// it unchanged and receives its callbacks, nine of which it passes on to the
// application's sub-trader callback object. It keeps the AppType of the last
// successful authentication answer and by it submits the client
// system-information record before a login: collected on the spot ('1') or
// the one the application registered ('2').
//
// Threads: the operations run on application threads, the callbacks on the
// user API's reactor thread; the kept AppType is an atomic shared by both.
#ifndef QDXC_SUBTRADER_VORELQDXCSUBTRADERAPIIMPL_H
#define QDXC_SUBTRADER_VORELQDXCSUBTRADERAPIIMPL_H

#include <atomic>
#include <memory>
#include <mutex>

#include "dictionary/QdxData.h"
#include "userapi/dataCollectAesKey.h"
#include "vorelqdxc/VorelQdxcSubTraderApi.h"
#include "vorelqdxc/VorelQdxcUserApi.h"

class CQdxcSubTraderApiImpl final : public kvq_vemi::CVorelQdxcSubTraderApi,
                                    public CVorelQdxcUserSpi {
 public:
  // The AppType that allows nothing but the login; also the value before the
  // first Init.
  static constexpr char kAppTypeLoginOnly = '4';

  // Deciphers the first 16 bytes of a block in place: 0, or -1 with the
  // block untouched.
  using TBlockDecipher = int (*)(unsigned char* block);

  // Wraps inner (owned, not null) and registers itself as its callback
  // object. decipher opens the first block of a record; by default with the
  // collect-data AES key.
  explicit CQdxcSubTraderApiImpl(CVorelQdxcUserApi* inner,
                                 TBlockDecipher decipher = AES_DecodeCollectData);
  CQdxcSubTraderApiImpl(const CQdxcSubTraderApiImpl&) = delete;
  CQdxcSubTraderApiImpl& operator=(const CQdxcSubTraderApiImpl&) = delete;

  // The operations of the interface.
#define VORELQDXC_SUBTRADER_API(Slot, Name, Result, Parameters, Arguments, Handling) \
  Result Name Parameters override;
#include "vorelqdxc/VorelQdxcSubTraderOperations.def"

  // Own virtual operations, in this order: the user API's callbacks that
  // reach the application.
#define VORELQDXC_SUBTRADER_SPI(Slot, Name, Parameters, Arguments, AppType) \
  void Name Parameters override;
#include "vorelqdxc/VorelQdxcSubTraderOperations.def"

  // Deciphers the first 16 bytes of the record's ClientSystemInfo in place:
  // 0; -1 ("Bad format user system info") when ClientSystemInfoLen is below
  // 16; -2 ("User system info is not collected by KVQ", record unchanged)
  // when the block cannot be deciphered.
  int DecodeAndSubstitueSystemInfoHeader(kvq_vemi::CVorelQdxcUserSystemInfoField* record);

  char GetAppType() const { return m_appType.load(std::memory_order_acquire); }

 private:
  // Ended by Release only.
  ~CQdxcSubTraderApiImpl();

  // What register and submit check first: the header deciphered (-1, -2)
  // and its completeness byte one the collection writes (-6).
  int OpenHeader(kvq_vemi::CVorelQdxcUserSystemInfoField* record);
  // Before a login: a record collected now, or the registered one, with the
  // login's BrokerID and UserID, submitted through the user API.
  void SubmitCollectedRecord(const kvq_vemi::CVorelQdxcReqUserLoginField& login);
  void SubmitRegisteredRecord(const kvq_vemi::CVorelQdxcReqUserLoginField& login);

  // What a callback does to the kept AppType before it is passed on.
  template <typename... T>
  void KeepAppType(const T&...) {}
  template <typename... T>
  void ResetAppType(const T&...) {
    m_appType.store(kAppTypeLoginOnly, std::memory_order_release);
  }
  void TakeAuthenticatedAppType(kvq_vemi::CVorelQdxcRspAuthenticateField* answer,
                                kvq_vemi::CVorelQdxcRspInfoField* info, int, bool);
  void TakeLoginResult(kvq_vemi::CVorelQdxcRspUserLoginField*,
                       kvq_vemi::CVorelQdxcRspInfoField* info, int, bool);

  CVorelQdxcUserApi* m_inner;
  std::atomic<kvq_vemi::CVorelQdxcSubTraderSpi*> m_spi;
  // Both guarded by m_recordLock.
  std::unique_ptr<kvq_vemi::CVorelQdxcUserSystemInfoField> m_collected;
  std::unique_ptr<kvq_vemi::CVorelQdxcUserSystemInfoField> m_registered;
  std::atomic<char> m_appType;
  TBlockDecipher m_decipher;
  std::mutex m_recordLock;
};

// 0 when a record may be registered, -1 when not: an '@' in BrokerID,
// UserID, ClientPublicIP, ClientLoginTime or ClientAppID, a
// ClientSystemInfoLen outside 1..272 or a ClientIPPort outside 0..65535.
int CheckUserSystemInfo_Trader(CQDXUserSystemInfoField* record);

#endif
