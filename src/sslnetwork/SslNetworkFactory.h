// Puts the TLS transport into the network factory chain: clients for every
// scheme whose first three characters are "ssl" ("ssl6" over IPv6); no
// servers. Holds the process's one TLS client context, which verifies
// servers against the system's default trust store (or the files named by
// the SSL_CERT_FILE and SSL_CERT_DIR environment variables at start-up),
// plus any certificate files added with AddTrustedCertificates.
#ifndef QDXC_SSLNETWORK_SSLNETWORKFACTORY_H
#define QDXC_SSLNETWORK_SSLNETWORKFACTORY_H

#include <openssl/ssl.h>

#include "event/Mutex.h"
#include "network/NetworkFactory.h"

extern const char SSL_NETWORK_NAME[];

class CSslNetworkFactory : public CNetworkFactory {
 public:
  CSslNetworkFactory();
  ~CSslNetworkFactory() override;

  CClientBase* CreateClient(CServiceName* location) override;
  using CNetworkFactory::CreateClient;

  // Trusts the certificates of a PEM file as well; false when it cannot be
  // read. Meant for start-up, before connections are made.
  bool AddTrustedCertificates(const char* pemFile);
  // The shared client context (null when OpenSSL could not make one).
  SSL_CTX* GetContext() const { return m_context; }

  // Locking and thread-id callbacks in the form that TLS libraries needing
  // application locks expect; OpenSSL 3 locks itself, so they are not
  // installed. Bit 0 of mode set locks lock number, otherwise unlocks it.
  static void SSL_Lock_Callback(int mode, int number, const char* file, int line);
  static unsigned long SSL_GetID_Callback();

  static CSslNetworkFactory m_instance;
  // The callbacks' lock table, of one lock.
  static CSpinLock* m_pLock;

 private:
  SSL_CTX* m_context;
};

#endif
