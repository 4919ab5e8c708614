// A TLS client session over a connected, non-blocking TCP channel. All
// calls on the session go under the channel's own lock, as the session
// protocol's reactor thread reads while application threads may write.
#ifndef QDXC_SSLNETWORK_SSLCHANNEL_H
#define QDXC_SSLNETWORK_SSLCHANNEL_H

#include <openssl/ssl.h>

#include "event/Mutex.h"
#include "tcpnetwork/TcpChannel.h"

class CSslChannel : public CTcpChannel {
 public:
  // Takes ownership of the session, which is connected on descriptor.
  CSslChannel(SSL* session, int descriptor);
  ~CSslChannel() override;

  // Decrypted bytes that OpenSSL holds beyond what the last read took.
  bool HasBufferedInput() override;

 protected:
  // Also takes the decrypted bytes that OpenSSL still holds, which no
  // socket readiness would announce.
  int ReadImp(int size, char* buffer) override;
  // Default OpenSSL mode: a positive result covers the whole length, and
  // after a 0 the same bytes are offered again.
  int WriteImp(int length, char* data) override;

 private:
  // A failed call's result: 0 when it only has to wait, else -1.
  int FailedCallResult(int result);

  SSL* m_session;
  CMutex m_lock;
};

#endif
