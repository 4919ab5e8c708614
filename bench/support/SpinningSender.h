// The floor of any path that hands a send() over to another thread: a
// thread that spins on a counter and makes one plain send() of a fixed frame
// each time the counter moves. Nothing of the library is on its path, so a
// request path timed against it shows the library's own share, and the
// floor timed against a plain send() shows what the crossing between two
// CPUs costs on this machine. It keeps one CPU busy while it lives.
#ifndef QDXC_BENCH_SPINNINGSENDER_H
#define QDXC_BENCH_SPINNINGSENDER_H

#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>

class CSpinningSender {
 public:
  CSpinningSender(int fd, std::string frame)
      : m_fd(fd), m_frame(std::move(frame)), m_thread([this] { Loop(); }) {}
  ~CSpinningSender() {
    m_stop.store(true, std::memory_order_relaxed);
    m_thread.join();
  }
  CSpinningSender(const CSpinningSender&) = delete;
  CSpinningSender& operator=(const CSpinningSender&) = delete;

  // A sender, or null on a machine with fewer than three CPUs: there its
  // spinning would take a CPU from the paths it is compared with.
  static std::unique_ptr<CSpinningSender> OnSpareCpu(int fd, std::string frame) {
    if (std::thread::hardware_concurrency() < 3) return nullptr;
    return std::make_unique<CSpinningSender>(fd, std::move(frame));
  }

  // Hands one send() of the frame over to the thread.
  void Send() { m_asked.fetch_add(1, std::memory_order_release); }

 private:
  void Loop() {
    unsigned sent = 0;
    while (!m_stop.load(std::memory_order_relaxed)) {
      if (m_asked.load(std::memory_order_acquire) == sent) continue;
      ++sent;
      (void)!send(m_fd, m_frame.data(), m_frame.size(), MSG_NOSIGNAL);
    }
  }

  const int m_fd;
  const std::string m_frame;
  alignas(64) std::atomic<unsigned> m_asked{0};
  alignas(64) std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

#endif  // QDXC_BENCH_SPINNINGSENDER_H
