// A non-blocking TCP stream over IPv4 or IPv6.
#ifndef QDXC_TCPNETWORK_TCPCHANNEL_H
#define QDXC_TCPNETWORK_TCPCHANNEL_H

#include "network/Channel.h"

class CTcpChannel : public CChannel {
 public:
  // Takes over a connected socket and makes it non-blocking.
  explicit CTcpChannel(int descriptor);
  ~CTcpChannel() override;

  // The peer's address without the port, or empty when the system does not
  // know it (for example after the socket was closed).
  const char* GetRemoteName() override;

 protected:
  int ReadImp(int size, char* buffer) override;
  int WriteImp(int length, char* data) override;
  bool AvailableImp() override;
  bool DisconnectImp() override;
  bool CheckConnectionImp() override;

 private:
  char m_remoteName[48];
};

#endif
