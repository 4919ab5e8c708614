#include "sslnetwork/SslChannel.h"

#include <openssl/err.h>

CSslChannel::CSslChannel(SSL* session, int descriptor)
    : CTcpChannel(descriptor), m_session(session) {}

// The close alert goes out only while the socket is still this channel's:
// after Disconnect its descriptor may already belong to another connection.
CSslChannel::~CSslChannel() {
  CLockGuard<CMutex> guard(m_lock);
  if (IsConnected()) {
    ERR_clear_error();
    SSL_shutdown(m_session);
  }
  SSL_free(m_session);
}

bool CSslChannel::HasBufferedInput() {
  CLockGuard<CMutex> guard(m_lock);
  return SSL_pending(m_session) > 0;
}

int CSslChannel::FailedCallResult(int result) {
  int error = SSL_get_error(m_session, result);
  return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
}

int CSslChannel::ReadImp(int size, char* buffer) {
  if (size <= 0) {
    return -1;  // as the TCP channel: a full receive buffer is an error
  }
  CLockGuard<CMutex> guard(m_lock);
  int total = 0;
  for (;;) {
    ERR_clear_error();
    int got = SSL_read(m_session, buffer + total, size - total);
    if (got <= 0) {
      // What was read counts; a failure shows again at the next read.
      return total > 0 ? total : FailedCallResult(got);
    }
    total += got;
    if (total == size || SSL_pending(m_session) <= 0) {
      return total;
    }
  }
}

int CSslChannel::WriteImp(int length, char* data) {
  if (length <= 0) {
    return -1;  // as the TCP channel
  }
  CLockGuard<CMutex> guard(m_lock);
  ERR_clear_error();
  int written = SSL_write(m_session, data, length);
  return written > 0 ? written : FailedCallResult(written);
}
