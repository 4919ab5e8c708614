// A client process killed with SIGKILL at random moments while the front
// streams private and public notices, restarted each time with resume: in
// the end it has seen every notice of both topics, none lost, and at most one
// again per kill and topic (the one whose callback ran before it was counted).
// QDXC_CRASH_KILLS sets the number of kills (tools/crash-resume.sh: 1000).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestUserApi.h"
#include "support/TempDirectory.h"
#include "support/TestFront.h"

namespace {

const unsigned int kTidRspApiHandshake = 0x18659;

int KillCount() {
  const char* text = getenv("QDXC_CRASH_KILLS");
  return text != nullptr && atoi(text) > 0 ? atoi(text) : 3;
}

// The client: logs in after each handshake answer and appends "series
// number" for every notice it is handed. Never returns.
[[noreturn]] void RunClient(const std::string& flowPath, const std::string& location,
                            const std::string& recordFile) {
  // The front's sockets stay with the parent.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  const int record = open(recordFile.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (record < 0) _exit(3);
  CTestUserApi* api = CTestUserApi::Create(flowPath.c_str());
  api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME);
  api->SubscribePublicTopic(kvq_vemi::VOREL_TERT_RESUME);
  api->OnDispatch([api, record](CQDXCPackage* package, unsigned short series) {
    if (package->GetTransactionId() == kTidRspApiHandshake) {
      kvq_vemi::CVorelQdxcReqUserLoginField login{};
      api->ReqUserLogin(&login, 1);
    } else if (series == 2 || series == 3) {
      char line[32];
      const int n = snprintf(line, sizeof line, "%u %u\n", series, package->GetSequenceNumber());
      if (write(record, line, static_cast<size_t>(n)) != n) _exit(4);
    }
  });
  api->RegisterFront(const_cast<char*>(location.c_str()));
  api->Init();
  for (;;) pause();
}

struct TSeen {
  std::map<unsigned int, std::vector<unsigned int>> numbers;  // by series, in order
  size_t lines = 0;
};

TSeen ReadRecord(const std::string& file) {
  TSeen seen;
  std::ifstream in(file);
  unsigned int series, number;
  while (in >> series >> number) {
    seen.numbers[series].push_back(number);
    ++seen.lines;
  }
  return seen;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

pid_t StartClient(const std::string& flowPath, const std::string& location,
                  const std::string& recordFile) {
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) RunClient(flowPath, location, recordFile);
  return pid;
}

void Kill(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Disabled in the regular run: the clients are forked (without exec) from a
// process whose publisher and front threads allocate all the time; under
// AddressSanitizer a fork taken while another thread holds the allocator's
// lock leaves the child deadlocked at its first allocation. It needs clients
// started by fork and exec. tools/crash-resume.sh still runs it by name.
TEST(CrashResumeTest, DISABLED_EveryNoticeSeenAfterKillsNoneLostAtMostOneAgainPerKill) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the client processes are forked from a process with threads, which "
                  "ThreadSanitizer does not support";
#endif
  TempDirectory temp;
  ASSERT_FALSE(temp.path().empty());
  const std::string flowPath = temp.path() + "/";
  const std::string recordFile = temp.path() + "/seen.txt";
  CTestFront front(50);
  ASSERT_TRUE(front.Ready());

  std::atomic<bool> publishing{true};
  std::thread publisher([&] {
    for (unsigned int i = 1; publishing; ++i) {
      front.Publish(2, 0xF001, Field(0x0010, BigEndian(i, 4)));
      front.Publish(3, 0xF002, Field(0x0010, BigEndian(i, 4)));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // A failed assertion returns early: the publisher still ends first.
  struct TStopper {
    std::atomic<bool>& flag;
    std::thread& thread;
    ~TStopper() {
      flag = false;
      if (thread.joinable()) thread.join();
    }
  } stopper{publishing, publisher};
  std::mt19937 random(12345);
  const int kills = KillCount();
  for (int k = 0; k < kills; ++k) {
    const size_t before = ReadRecord(recordFile).lines;
    const pid_t pid = StartClient(flowPath, front.Location(), recordFile);
    ASSERT_GT(pid, 0);
    const bool progress = WaitFor([&] { return ReadRecord(recordFile).lines > before; }, 30000);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    Kill(pid);
    ASSERT_TRUE(progress) << "kill " << k << ": the client saw no notice";
  }
  publishing = false;
  publisher.join();

  // A last run takes whatever is left.
  const unsigned int privateSize = front.TopicSize(2);
  const unsigned int publicSize = front.TopicSize(3);
  const pid_t last = StartClient(flowPath, front.Location(), recordFile);
  const bool complete = WaitFor(
      [&] {
        TSeen seen = ReadRecord(recordFile);
        return !seen.numbers[2].empty() && seen.numbers[2].back() == privateSize &&
               !seen.numbers[3].empty() && seen.numbers[3].back() == publicSize;
      },
      20000);
  Kill(last);
  ASSERT_TRUE(complete) << "the last run did not reach the end of both topics";

  TSeen seen = ReadRecord(recordFile);
  for (unsigned short series : {2, 3}) {
    const std::vector<unsigned int>& numbers = seen.numbers[series];
    const unsigned int size = series == 2 ? privateSize : publicSize;
    std::vector<int> times(size + 1, 0);
    int repeats = 0;
    unsigned int expected = 1;
    for (unsigned int n : numbers) {
      ASSERT_GE(n, 1u);
      ASSERT_LE(n, size);
      // In order, or one step back after a restart: never a gap.
      ASSERT_TRUE(n == expected || n + 1 == expected) << "series " << series << " at " << n;
      if (n + 1 == expected) ++repeats;
      expected = n + 1;
      ++times[n];
    }
    for (unsigned int n = 1; n <= size; ++n) {
      EXPECT_GE(times[n], 1) << "series " << series << " lost " << n;
      EXPECT_LE(times[n], 2) << "series " << series << " repeated " << n;
    }
    EXPECT_LE(repeats, kills + 1) << "series " << series;
  }
}

}  // namespace
