// The demo's trading front on loopback: serves until SIGINT or SIGTERM.
//   demo_front [--location-file FILE] [--name-server-location-file FILE]
//              [--heartbeat-ms N] [--auth-code CODE] [--drop-during-query]
//              [--gap-in-order-notices]
// The authentication code is 0000000000000000 unless given. Prints
// "demo front listening on tcp://127.0.0.1:<port>" once it listens,
// and writes the location alone to FILE (whole, by renaming) for scripts.
// With a name-server location file it also serves a name server that hands
// out the front's location. The last two switches inject one fault each:
// the first order query's answer is cut by a dropped connection, or the
// first order's notices skip a sequence number.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DemoNameServer.h"
#include "support/DemoFront.h"

namespace {

struct TOptions {
  std::string locationFile;
  std::string nameServerLocationFile;
  int heartbeatMs = 1000;
  std::string authCode = "0000000000000000";
  bool dropDuringQuery = false;
  bool gapInOrderNotices = false;
};

bool Parse(int argc, char** argv, TOptions* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const bool hasValue = i + 1 < argc;
    if (name == "--drop-during-query") {
      o->dropDuringQuery = true;
    } else if (name == "--gap-in-order-notices") {
      o->gapInOrderNotices = true;
    } else if (name == "--location-file" && hasValue) {
      o->locationFile = argv[++i];
    } else if (name == "--name-server-location-file" && hasValue) {
      o->nameServerLocationFile = argv[++i];
    } else if (name == "--auth-code" && hasValue) {
      o->authCode = argv[++i];
    } else if (name == "--heartbeat-ms" && hasValue) {
      o->heartbeatMs = std::atoi(argv[++i]);
    } else {
      return false;
    }
  }
  return o->heartbeatMs > 0;
}

bool WriteLocation(const std::string& file, const std::string& location) {
  if (file.empty()) return true;
  const std::string partial = file + ".partial";
  FILE* out = std::fopen(partial.c_str(), "w");
  if (out == nullptr) return false;
  const bool written = std::fprintf(out, "%s\n", location.c_str()) > 0;
  return std::fclose(out) == 0 && written && std::rename(partial.c_str(), file.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!Parse(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: demo_front [--location-file FILE] [--name-server-location-file FILE]\n"
                 "                  [--heartbeat-ms N] [--auth-code CODE] [--drop-during-query]\n"
                 "                  [--gap-in-order-notices]\n");
    return 2;
  }
  // Every thread started from here on leaves these signals to sigwait below.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  CDemoFront front(options.heartbeatMs, options.authCode);
  if (!front.Ready()) {
    std::fprintf(stderr, "demo front: cannot listen on loopback\n");
    return 1;
  }
  front.DropDuringNextQuery(options.dropDuringQuery);
  front.GapInNextOrderNotices(options.gapInOrderNotices);
  std::unique_ptr<CDemoNameServer> nameServer;
  if (!options.nameServerLocationFile.empty()) {
    const std::string location = front.Location();
    nameServer.reset(new CDemoNameServer(std::atoi(location.c_str() + location.rfind(':') + 1)));
    if (!nameServer->Ready()) {
      std::fprintf(stderr, "demo front: the name server cannot listen on loopback\n");
      return 1;
    }
    std::printf("demo name server listening on %s\n", nameServer->Location().c_str());
  }
  std::printf("demo front listening on %s\n", front.Location().c_str());
  std::fflush(stdout);
  // The name server's file first: a script that sees the front's file finds both.
  if ((nameServer && !WriteLocation(options.nameServerLocationFile, nameServer->Location())) ||
      !WriteLocation(options.locationFile, front.Location())) {
    std::perror("demo front: location file");
    return 1;
  }
  int signal = 0;
  sigwait(&stop, &signal);
  std::printf("demo front: %d orders on the book, stopping\n", front.Orders());
  return 0;
}
