// What receives the packages of a message session that no subscriber takes:
// series 0 and every series without a subscriber.
#ifndef QDXC_MESSAGEPROTOCOL_QDXCSESSIONCALLBACK_H
#define QDXC_MESSAGEPROTOCOL_QDXCSESSIONCALLBACK_H

class CQDXCPackage;
class CQDXCSession;

class CQDXCSessionCallback {
 public:
  virtual ~CQDXCSessionCallback() {}
  // 0 consumes the package; a negative result leaves its bytes unconsumed.
  virtual int HandlePackage(CQDXCPackage* package, CQDXCSession* session) = 0;
};

#endif
