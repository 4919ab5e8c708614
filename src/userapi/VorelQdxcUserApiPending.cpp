// Entries of the API object whose work comes with later pieces: the
// authentication challenge, the login's MAC address and the market-data
// snapshot store. Until then each does only what
// is stated here.
#include <cstring>

#include "datastruct/FieldIterator.h"
#include "dictionary/QdxData.h"
#include "userapi/VorelQdxcUserApiImplBase.h"

// A result reaches the application; a challenge (IsResult 0) is not answered
// yet.
void CVorelQdxcUserApiImplBase::OnRspAuthenticate(CQDXCPackage* package, unsigned short /*series*/) {
  CVorelQdxcUserSpi* spi = GetSpi();
  CQDXRspInfoField info;
  const bool hasInfo = package->GetSingleField(&CQDXRspInfoField::m_Describe, &info) > 0;
  auto* publicInfo = hasInfo ? reinterpret_cast<kvq_vemi::CVorelQdxcRspInfoField*>(&info) : nullptr;
  const int requestId = static_cast<int>(package->GetRequestId());
  CNamedFieldIterator it(package->Address(), package->Address() + package->Length(),
                         &CQDXAuthenticationInfoField::m_Describe);
  if (it.IsEnd()) {
    if (spi != nullptr) spi->OnRspAuthenticate(nullptr, publicInfo, requestId, true);
    return;
  }
  CQDXAuthenticationInfoField field;
  it.Retrieve(&field);
  if (field.IsResult == 0) {
    return;
  }
  it.Next();
  kvq_vemi::CVorelQdxcRspAuthenticateField result;
  memset(&result, 0, sizeof result);
  memcpy(result.BrokerID, field.BrokerID, sizeof result.BrokerID);
  memcpy(result.UserID, field.UserID, sizeof result.UserID);
  memcpy(result.UserProductInfo, field.UserProductInfo, sizeof result.UserProductInfo);
  memcpy(result.AppID, field.AppID, sizeof result.AppID);
  result.AppType = field.AppType;
  if (spi != nullptr) {
    spi->OnRspAuthenticate(&result, publicInfo, requestId,
                           package->GetChain() == CQDXCPackage::kChainLast && it.IsEnd());
  }
}

// No interface is looked up yet: the text stays empty.
int CVorelQdxcUserApiImplBase::GetEthernetMAC(char* text) {
  text[0] = '\0';
  return -1;
}

// The snapshot store is not built: nothing is merged.
void CVorelQdxcUserApiImplBase::OnIntlRtnDepthMarketData(CQDXCPackage* /*package*/,
                                                         unsigned short /*series*/) {}

void CVorelQdxcUserApiImplBase::OnRtnDepthMarketData(CQDXDepthMarketDataField* /*field*/) {}
