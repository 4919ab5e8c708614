// A client process killed with SIGKILL at random moments while the front
// streams private and public notices, restarted each time with resume: in
// the end it has seen every notice of both topics, none lost, and at most one
// again per kill and topic (the one whose callback ran before it was counted).
// The clients are separate processes (crash_resume_client), started by fork
// and exec, so nothing of this threaded process is carried into them.
// QDXC_CRASH_KILLS sets the number of kills (tools/crash-resume.sh: 1000).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

#include "support/TempDirectory.h"
#include "support/TestFront.h"

namespace {

int KillCount() {
  const char* text = getenv("QDXC_CRASH_KILLS");
  return text != nullptr && atoi(text) > 0 ? atoi(text) : 3;
}

// The record file: "series number" per notice the client was handed, and
// "0 0" where the test started a client.
const char kRunMarker[] = "0 0\n";

struct TSeen {
  // By series, in order: each notice's number and the run that saw it.
  std::map<unsigned int, std::vector<unsigned int>> numbers;
  std::map<unsigned int, std::vector<int>> runs;
};

TSeen ReadRecord(const std::string& file) {
  TSeen seen;
  std::ifstream in(file);
  unsigned int series, number;
  int run = 0;
  while (in >> series >> number) {
    if (series == 0) {
      ++run;
      continue;
    }
    seen.numbers[series].push_back(number);
    seen.runs[series].push_back(run);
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

// Starts the client program; only standard input, output and error go with
// it (the front's sockets stay here). -1 when it cannot be started.
pid_t StartClient(const std::string& flowPath, const std::string& location,
                  const std::string& recordFile) {
  fflush(stdout);
  fflush(stderr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  pid_t pid = -1;
  if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0) {
    std::string program = QDXC_CRASH_RESUME_CLIENT;
    std::vector<char*> argv = {&program[0], const_cast<char*>(flowPath.c_str()),
                               const_cast<char*>(location.c_str()),
                               const_cast<char*>(recordFile.c_str()), nullptr};
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid = -1;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

off_t FileSize(const std::string& file) {
  struct stat status;
  return stat(file.c_str(), &status) == 0 ? status.st_size : 0;
}

// True when the client is still running (it must be until it is killed).
bool Running(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

void Kill(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

TEST(CrashResumeTest, EveryNoticeSeenAfterKillsNoneLostAtMostOneAgainPerKill) {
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
    std::ofstream(recordFile, std::ios::app) << kRunMarker;
    const off_t before = FileSize(recordFile);
    const pid_t pid = StartClient(flowPath, front.Location(), recordFile);
    ASSERT_GT(pid, 0) << "cannot start " << QDXC_CRASH_RESUME_CLIENT;
    bool ended = false;
    const bool progress = WaitFor(
        [&] {
          ended = !Running(pid);
          return ended || FileSize(recordFile) > before;
        },
        30000);
    ASSERT_FALSE(ended) << "kill " << k << ": the client ended by itself";
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    Kill(pid);
    ASSERT_TRUE(progress) << "kill " << k << ": the client saw no notice";
  }
  publishing = false;
  publisher.join();

  // A last run takes whatever is left.
  const unsigned int privateSize = front.TopicSize(2);
  const unsigned int publicSize = front.TopicSize(3);
  std::ofstream(recordFile, std::ios::app) << kRunMarker;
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

  // Each topic runs from 1 without a gap. A notice comes again only as the
  // first of its topic in a run: the one whose callback had run when the
  // client was killed, before its count was written.
  TSeen seen = ReadRecord(recordFile);
  for (unsigned short series : {2, 3}) {
    const std::vector<unsigned int>& numbers = seen.numbers[series];
    const std::vector<int>& runs = seen.runs[series];
    unsigned int expected = 1;
    for (size_t i = 0; i < numbers.size(); ++i) {
      const bool againAtRunStart =
          i > 0 && runs[i] != runs[i - 1] && numbers[i] + 1 == expected;
      if (!againAtRunStart) {
        ASSERT_EQ(numbers[i], expected)
            << "series " << series << ", run " << runs[i]
            << (numbers[i] < expected ? ": repeated" : ": lost notices");
      }
      expected = numbers[i] + 1;
    }
    EXPECT_EQ(expected, (series == 2 ? privateSize : publicSize) + 1) << "series " << series;
  }
}

}  // namespace
