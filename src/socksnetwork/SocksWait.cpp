/*
 * Bounded waits and reads for the socket of a SOCKS negotiation. socket_ready polls up to one read
 * and one write descriptor, retrying interrupted polls within what is left of the time-out.
 * blockread_all repeats socket_ready and recv until the buffer is full. Failures store errno with
 * RecordProxyErrorCode. The wait length is one atomic that all threads share.
 */
#include "socksnetwork/SocksWait.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "socksnetwork/SocksInfo.h"

namespace {

std::atomic<int> g_socksWaitMs{kSocksDefaultWaitMs};

// poll rather than select: descriptors above FD_SETSIZE stay safe.
int PollOnce(pollfd* entries, nfds_t count, int timeoutMs) {
  return poll(entries, count, timeoutMs < 0 ? -1 : timeoutMs);
}

int ReadyBits(const pollfd* entries, nfds_t count) {
  int bits = 0;
  for (nfds_t i = 0; i < count; ++i) {
    // POLLHUP counts as readable, so a peer that closed wakes the reader, whose recv then gets 0.
    // This holds only for the entry that asked for POLLIN.
    if ((entries[i].revents & (POLLIN | POLLHUP)) != 0 && (entries[i].events & POLLIN) != 0) {
      bits |= kSocketReadable;
    }
    if ((entries[i].revents & POLLOUT) != 0) {
      bits |= kSocketWritable;
    }
    if ((entries[i].revents & (POLLERR | POLLPRI)) != 0) {
      bits |= kSocketError;
    }
  }
  return bits;
}

}  // namespace

int GetSocksWaitMs() { return g_socksWaitMs.load(); }

void SetSocksWaitMs(int milliseconds) { g_socksWaitMs.store(milliseconds); }

int socket_ready(int readDescriptor, int writeDescriptor, int timeoutMs) {
  if (readDescriptor == -1 && writeDescriptor == -1) {
    return -1;
  }
  pollfd entries[2];
  nfds_t count = 0;
  if (readDescriptor != -1) {
    entries[count++] = pollfd{readDescriptor, POLLIN | POLLPRI, 0};
  }
  if (writeDescriptor != -1) {
    entries[count++] = pollfd{writeDescriptor, POLLOUT, 0};
  }
  // get_tvnow counts whole seconds, so the time left shrinks in steps of 1000 ms. For example,
  // with 30000 and a poll interrupted 0.4 s in, spent is 0 and left stays 30000.
  long start = get_tvnow();
  int left = timeoutMs;
  for (;;) {
    int ready = PollOnce(entries, count, left);
    if (ready >= 0) {
      break;
    }
    RecordProxyErrorCode();
    if (errno != EAGAIN && errno != EINTR) {
      return -1;
    }
    // A time-out of 0 or below is passed again unchanged, so 0 keeps polling once more and a
    // negative one waits without limit.
    if (timeoutMs > 0) {
      long spent = get_tvdiff(get_tvnow(), start);
      if (spent < 0 || spent >= timeoutMs) {
        return -1;
      }
      left = timeoutMs - static_cast<int>(spent);
    }
  }
  for (nfds_t i = 0; i < count; ++i) {
    // A bad descriptor shows up as POLLNVAL rather than as a poll failure, so it is turned into an
    // EBADF failure here.
    if ((entries[i].revents & POLLNVAL) != 0) {
      errno = EBADF;
      RecordProxyErrorCode();
      return -1;
    }
  }
  return ReadyBits(entries, count);
}

int blockread_all(int descriptor, char* buffer, int length, int* received, long timeoutMs) {
  *received = 0;
  int total = 0;
  while (total < length) {
    // Each piece gets the full time-out afresh, and both a time-out (0) and a failure (-1) end the
    // read.
    if (socket_ready(descriptor, -1, static_cast<int>(timeoutMs)) <= 0) {
      return -1;
    }
    ssize_t got;
    do {
      got = recv(descriptor, buffer + total, static_cast<size_t>(length - total), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;  // readiness without data: wait again rather than spin
    }
    if (got <= 0) {
      // A closed proxy records whatever error number is current.
      RecordProxyErrorCode();
      return -1;
    }
    total += static_cast<int>(got);
  }
  *received = total;
  return 0;
}

long get_tvnow() { return static_cast<long>(time(nullptr)); }

long get_tvdiff(long newer, long older) { return (newer - older) * 1000; }

size_t socks_strlcat(char* destination, const char* source, size_t size) {
  size_t used = strnlen(destination, size);
  size_t sourceLength = strlen(source);
  if (used == size) {
    return size + sourceLength;
  }
  size_t room = size - used - 1;
  size_t copied = sourceLength < room ? sourceLength : room;
  memcpy(destination + used, source, copied);
  destination[used + copied] = '\0';
  return used + sourceLength;
}
