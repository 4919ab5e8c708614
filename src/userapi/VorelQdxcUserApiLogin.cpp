// The login: the application's record with the trading day, the interface
// product, the protocol version and the MAC address of the interface that
// carries the session filled in, the password's first 16 bytes encrypted
// under the session key, and after it the resume point of every subscriber.
// It is sent directly on the current session. The working copy is wiped once
// it is encoded, the encoded request once it is sent or refused; the
// caller's record is not changed.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "channelprotocol/Session.h"
#include "dictionary/QdxData.h"
#include "network/Channel.h"
#include "userapi/EthernetMac.h"
#include "userapi/FixedText.h"
#include "userapi/VorelQdxcUserApiImplBase.h"

namespace {

const unsigned int kTidUserLogin = 0x3000;
const char kInterfaceProduct[] = "VOREL User";
const size_t kMacBufferBytes = 64;

// The member set to at most its size less one characters of text, the rest
// zero.
template <size_t N>
void SetText(char (&member)[N], const char* text, size_t textSize) {
  memset(member, 0, N);
  CopyFixedText(member, text, textSize, N - 1);
}

}  // namespace

int CVorelQdxcUserApiImplBase::ReqUserLogin(kvq_vemi::CVorelQdxcReqUserLoginField* record,
                                            int requestId) {
  if (record == nullptr) {
    return kNoRecord;
  }
  // The interface queries run before the API lock is taken.
  char mac[kMacBufferBytes] = {};
  GetEthernetMAC(mac);
  CLockGuard<CSpinLock> guard(m_apiLock);
  kvq_vemi::CVorelQdxcReqUserLoginField& login = m_lastLogin;
  memcpy(&login, record, sizeof login);
  const char* tradingDay = GetTradingDay();
  SetText(login.TradingDay, tradingDay, strlen(tradingDay) + 1);
  SetText(login.InterfaceProductInfo, kInterfaceProduct, sizeof kInterfaceProduct);
  login.ClientIPAddress[0] = '\0';
  SetText(login.MacAddress, mac, sizeof mac);
  EncryptPassword(login.Password);
  PrepareRequest(kTidUserLogin, requestId);
  char protocol[32];
  snprintf(protocol, sizeof protocol, "QDXC %d", m_requestPackage.GetVersion());
  SetText(login.ProtocolInfo, protocol, sizeof protocol);
  AddRequestField(&CQDXReqUserLoginField::m_Describe, &login);
  OPENSSL_cleanse(&login, sizeof login);
  AddResumePoints();
  const int result = RequestDirectly();
  WipeRequestPackage();
  return result;
}

int CVorelQdxcUserApiImplBase::GetEthernetMAC(char* text) {
  if (text == nullptr) {
    return -1;
  }
  // A descriptor of its own: the session may go while the interfaces are
  // asked, and its socket with it.
  int socket = -1;
  {
    CLockGuard<CSpinLock> guard(m_apiLock);
    CSession* session = m_sessionId != 0 ? GetSession(m_sessionId) : nullptr;
    if (session != nullptr && session->GetChannel() != nullptr) {
      socket = fcntl(session->GetChannel()->GetSelectId(), F_DUPFD_CLOEXEC, 0);
    }
  }
  if (socket < 0) {
    return -1;
  }
  const int result = GetSocketEthernetMAC(socket, text);
  close(socket);
  return result;
}
