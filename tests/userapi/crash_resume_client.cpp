// The client of the crash-resume test, started by the test with fork and exec
// and killed with SIGKILL at random moments: it subscribes both topics with
// resume, logs in after each handshake answer and appends "series number"
// to the record file for every notice it is handed. It runs until killed.
// Usage: crash_resume_client <flow path> <front location> <record file>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TestUserApi.h"

namespace {

const unsigned int kTidRspApiHandshake = 0x18659;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <flow path> <front location> <record file>\n", argv[0]);
    return 2;
  }
  const int record = open(argv[3], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (record < 0) {
    perror(argv[3]);
    return 3;
  }
  CTestUserApi* api = CTestUserApi::Create(argv[1]);
  api->SetRecording(false);
  api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME);
  api->SubscribePublicTopic(kvq_vemi::VOREL_TERT_RESUME);
  api->OnDispatch([api, record](CQDXCPackage* package, unsigned short series) {
    if (package->GetTransactionId() == kTidRspApiHandshake) {
      kvq_vemi::CVorelQdxcReqUserLoginField login{};
      api->ReqUserLogin(&login, 1);
    } else if (series == 2 || series == 3) {
      // One write per notice, before the subscriber counts it: a kill between
      // the two shows the notice once more after the restart.
      char line[32];
      const int n = snprintf(line, sizeof line, "%u %u\n", series, package->GetSequenceNumber());
      if (write(record, line, static_cast<size_t>(n)) != n) _exit(4);
    }
  });
  std::string location = argv[2];
  api->RegisterFront(&location[0]);
  api->Init();
  for (;;) pause();
}
