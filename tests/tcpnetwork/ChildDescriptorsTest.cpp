// A program started after the library has opened its sockets and files
// (a session through the session factory, the blocking TCP client, a
// listening server and its accepted channel, peer-to-peer UDP, counter and
// flow files, a channel log) inherits none of them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "channelprotocol/APISessionFactory.h"
#include "channelprotocol/Session.h"
#include "event/SelectReactor.h"
#include "datastruct/CounterFlow.h"
#include "datastruct/FileFlow.h"
#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServerBase.h"
#include "network/ServiceName.h"
#include "support/ChildProcess.h"
#include "support/RecordingFactory.h"
#include "support/TempDirectory.h"
#include "tcpnetwork/LoopbackPeer.h"

namespace {

// What each open descriptor of this process refers to ("socket:[n]", a
// path...).
std::map<int, std::string> OpenDescriptors() {
  std::map<int, std::string> open;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) {
    return open;
  }
  const int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    const int fd = atoi(entry->d_name);
    char target[512];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t size = readlink(link.c_str(), target, sizeof target);
    if (entry->d_name[0] != '.' && fd != own && size > 0) {
      open[fd] = std::string(target, static_cast<size_t>(size));
    }
  }
  closedir(dir);
  return open;
}

// What the descriptors of a freshly started program refer to.
std::set<std::string> DescriptorsOfAChildProgram() {
  ChildResult child = RunInChild([] {
    execl("/bin/sh", "sh", "-c", "for f in /proc/$$/fd/*; do readlink \"$f\"; done",
          static_cast<char*>(nullptr));
    _exit(127);
  });
  std::set<std::string> targets;
  std::istringstream lines(child.out);
  for (std::string line; std::getline(lines, line);) {
    targets.insert(line);
  }
  return targets;
}

TEST(ChildDescriptorsTest, AProgramStartedAfterASessionIsUpHoldsNoneOfTheLibrarysDescriptors) {
  TempDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string prefix = dir.path() + "/";
  LoopbackListener front(AF_INET);
  ASSERT_GE(front.fd, 0);
  const std::map<int, std::string> before = OpenDescriptors();

  TFactoryFixture<TRecordingFactory<CAPISessionFactory>> fixture;
  fixture.factory.RegisterConnecter(LocationOf("tcp", "127.0.0.1", front.port).c_str());
  fixture.factory.Start();
  const int frontSide = AcceptOne(front.fd);
  ASSERT_GE(frontSide, 0);
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));

  CServiceName tcpFront(LocationOf("tcp", "127.0.0.1", front.port).c_str());
  std::unique_ptr<CChannel> client(CNetworkFactory::GetInstance()->CreateChannel(&tcpFront));
  ASSERT_NE(client, nullptr);
  const int clientPeer = AcceptOne(front.fd);
  // A session of its own, on a reactor that never runs, carries the log.
  CSelectReactor idle;
  std::unique_ptr<CSession> logged(new CSession(&idle, client.release(), 4096));
  ASSERT_TRUE(logged->OpenChannelLogFile(prefix.c_str(), "session"));

  CServiceName listenName("tcp://127.0.0.1:0");
  std::unique_ptr<CServerBase> server(CNetworkFactory::GetInstance()->CreateServer(&listenName));
  ASSERT_NE(server, nullptr);
  const int serverPeer = ConnectTo(AF_INET, LocalPortOf(server->GetId()));
  ASSERT_TRUE(WaitFor(server->GetId(), POLLIN, 2000));
  std::unique_ptr<CChannel> accepted(server->Accept(0));
  ASSERT_NE(accepted, nullptr);

  CServiceName udpServerName("udpp://127.0.0.1:0");
  std::unique_ptr<CServerBase> udpServer(
      CNetworkFactory::GetInstance()->CreateServer(&udpServerName));
  ASSERT_NE(udpServer, nullptr);
  CServiceName udpFront(LocationOf("udpp", "127.0.0.1", LocalPortOf(udpServer->GetId())).c_str());
  std::unique_ptr<CChannel> udpClient(CNetworkFactory::GetInstance()->CreateChannel(&udpFront));
  ASSERT_NE(udpClient, nullptr);

  CCounterFlow counter("DialogRsp", prefix.c_str(), false);
  CFileFlow flow("Private", prefix.c_str(), false);

  // The library's descriptors: every one opened since the snapshot, except
  // the test's own peer ends.
  std::map<int, std::string> library = OpenDescriptors();
  for (const auto& entry : before) library.erase(entry.first);
  for (int own : {frontSide, clientPeer, serverPeer}) library.erase(own);
  ASSERT_GE(library.size(), 9u) << "session, client, log, server, accepted, 2 UDP, 3 files";

  const std::set<std::string> inherited = DescriptorsOfAChildProgram();
  ASSERT_FALSE(inherited.empty()) << "the child program listed nothing";
  for (const auto& entry : library) {
    EXPECT_EQ(inherited.count(entry.second), 0u)
        << "descriptor " << entry.first << " (" << entry.second << ") reached the child";
  }
  for (int own : {frontSide, clientPeer, serverPeer}) close(own);
}

}  // namespace
