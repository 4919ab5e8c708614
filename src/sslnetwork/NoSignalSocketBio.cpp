/*
 * Builds an OpenSSL BIO method whose read, write, puts and ctrl callbacks work directly on a
 * socket descriptor kept in the BIO's data pointer. The method is made on the first
 * NewNoSignalSocketBio call and shared by every BIO made afterwards. Writes use send with
 * MSG_NOSIGNAL. Would-block errors set the retry flags, so that SSL calls report WANT_READ or
 * WANT_WRITE.
 */
#include "sslnetwork/NoSignalSocketBio.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace {

int DescriptorOf(BIO* bio) {
  // The descriptor is stored in the pointer value itself, not behind it.
  return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

bool ShouldRetry() {
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == EINPROGRESS;
}

int SocketWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  ssize_t sent = send(DescriptorOf(bio), data, static_cast<size_t>(length), MSG_NOSIGNAL);
  if (sent < 0 && ShouldRetry()) {
    BIO_set_retry_write(bio);
  }
  // Any other failure returns -1 with no retry flag, which OpenSSL treats as a hard error.
  return static_cast<int>(sent);
}

int SocketRead(BIO* bio, char* buffer, int size) {
  BIO_clear_retry_flags(bio);
  ssize_t got = recv(DescriptorOf(bio), buffer, static_cast<size_t>(size), 0);
  if (got < 0 && ShouldRetry()) {
    BIO_set_retry_read(bio);
  } else if (got == 0) {
    // Lets OpenSSL tell an unexpected end of stream from other failures.
    BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
  }
  return static_cast<int>(got);
}

int SocketPuts(BIO* bio, const char* text) {
  int length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  return SocketWrite(bio, text, length);
}

long SocketControl(BIO* bio, int command, long, void* pointer) {
  switch (command) {
    case BIO_C_GET_FD:
      if (pointer != nullptr) {
        *static_cast<int*>(pointer) = DescriptorOf(bio);
      }
      return DescriptorOf(bio);
    case BIO_CTRL_EOF:
      // Reports the end-of-stream flag that SocketRead sets on a zero-byte recv.
      return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    case BIO_CTRL_FLUSH:
    case BIO_CTRL_DUP:
      return 1;
    default:
      // Every other command, such as a query for buffered bytes, answers 0.
      return 0;
  }
}

BIO_METHOD* MakeMethod() {
  BIO_METHOD* method = BIO_meth_new(
      BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "no-signal socket");
  if (method != nullptr) {
    BIO_meth_set_write(method, SocketWrite);
    BIO_meth_set_read(method, SocketRead);
    BIO_meth_set_puts(method, SocketPuts);
    BIO_meth_set_ctrl(method, SocketControl);
  }
  return method;
}

}  // namespace

BIO* NewNoSignalSocketBio(int descriptor) {
  // Made once and kept for the life of the process.
  static BIO_METHOD* const method = MakeMethod();
  BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
  if (bio != nullptr) {
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(descriptor)));
    BIO_set_init(bio, 1);
  }
  return bio;
}
