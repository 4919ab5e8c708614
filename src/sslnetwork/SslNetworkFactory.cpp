/*
 * Builds one TLS client context when the static instance is constructed and gives it to a new
 * CSslClient for every location whose scheme starts with "ssl". Every other scheme goes down the
 * base factory chain. The context is freed in the destructor of that same instance.
 * AddTrustedCertificates adds trust to that context, so every client made here shares one trust
 * store.
 */
#include "sslnetwork/SslNetworkFactory.h"

#include <openssl/err.h>
#include <pthread.h>

#include <cstring>

#include "network/ServiceName.h"
#include "sslnetwork/SslClient.h"

const char SSL_NETWORK_NAME[] = "ssl";

// This is constant-initialised before m_instance is constructed, so the constructor's allocation
// is not overwritten afterwards.
CSpinLock* CSslNetworkFactory::m_pLock = nullptr;
CSslNetworkFactory CSslNetworkFactory::m_instance;

namespace {

// A context that verifies the server against the default trust store; a
// failed creation shows as a failed handshake later.
SSL_CTX* NewClientContext() {
  OPENSSL_init_ssl(0, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context != nullptr) {
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context);
  }
  // Clears any error queued by the init or load calls, so later SSL calls on this thread do not
  // read it as their own.
  ERR_clear_error();
  return context;
}

}  // namespace

CSslNetworkFactory::CSslNetworkFactory() : m_context(nullptr) {
  RegisterFactory();
  m_pLock = new CSpinLock[1];
  m_context = NewClientContext();
}

CSslNetworkFactory::~CSslNetworkFactory() {
  SSL_CTX_free(m_context);
  delete[] m_pLock;
  m_pLock = nullptr;
}

CClientBase* CSslNetworkFactory::CreateClient(CServiceName* location) {
  // Comparing only three characters lets "ssl6" match as well.
  if (strncmp(location->GetScheme(), SSL_NETWORK_NAME, 3) == 0) {
    return new CSslClient(m_context);
  }
  return CNetworkFactory::CreateClient(location);
}

bool CSslNetworkFactory::AddTrustedCertificates(const char* pemFile) {
  bool loaded =
      m_context != nullptr && SSL_CTX_load_verify_locations(m_context, pemFile, nullptr) == 1;
  ERR_clear_error();
  return loaded;
}

void CSslNetworkFactory::SSL_Lock_Callback(int mode, int number, const char*, int) {
  if ((mode & 1) != 0) {
    m_pLock[number].Lock();
  } else {
    m_pLock[number].UnLock();
  }
}

unsigned long CSslNetworkFactory::SSL_GetID_Callback() {
  return static_cast<unsigned long>(pthread_self());
}
