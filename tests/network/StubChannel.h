// A channel whose operations move nothing, for tests that only pass
// channels around.
#ifndef QDXC_TESTS_NETWORK_STUBCHANNEL_H
#define QDXC_TESTS_NETWORK_STUBCHANNEL_H

#include "network/Channel.h"

class StubChannel : public CChannel {
 public:
  explicit StubChannel(int descriptor, TChannelType type = CT_STREAM)
      : CChannel(type, descriptor) {}

 protected:
  int ReadImp(int, char*) override { return 0; }
  int WriteImp(int, char*) override { return 0; }
  bool AvailableImp() override { return true; }
  bool DisconnectImp() override { return false; }
  bool CheckConnectionImp() override { return true; }
};

#endif
