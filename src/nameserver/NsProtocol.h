// The name-server protocol layer: a plain layer that adds no header and
// hands every received byte up as one package.
#ifndef QDXC_NAMESERVER_NSPROTOCOL_H
#define QDXC_NAMESERVER_NSPROTOCOL_H

#include "channelprotocol/Protocol.h"

class CNsProtocol : public CProtocol {
 public:
  explicit CNsProtocol(CReactor* reactor);
  ~CNsProtocol() override;
};

#endif
