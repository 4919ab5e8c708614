// What a protocol layer hands a parsed package to: the layer above it, or
// the session on top of a stack.
#ifndef QDXC_CHANNELPROTOCOL_PROTOCOLCALLBACK_H
#define QDXC_CHANNELPROTOCOL_PROTOCOLCALLBACK_H

class CPackage;
class CProtocol;

class CProtocolCallback {
 public:
  virtual ~CProtocolCallback() = default;

  // protocol is the layer that delivers the package. The result is passed
  // back down: a negative one makes every layer below keep the bytes.
  virtual int HandlePackage(CPackage* package, CProtocol* protocol) = 0;
};

#endif
