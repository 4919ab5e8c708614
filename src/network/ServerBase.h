// The listening side of a transport: hands out a channel for each accepted
// peer.
#ifndef QDXC_NETWORK_SERVERBASE_H
#define QDXC_NETWORK_SERVERBASE_H

class CChannel;
class CServiceName;

class CServerBase {
 public:
  // location is not owned and must outlive the server.
  explicit CServerBase(CServiceName* location);
  virtual ~CServerBase();
  CServerBase(const CServerBase&) = delete;
  CServerBase& operator=(const CServerBase&) = delete;

  // A channel for the next waiting peer, or null (the argument is unused).
  virtual CChannel* Accept(int wait) = 0;
  // The descriptor to watch for peers.
  virtual int GetId() = 0;

  CServiceName* GetServiceName() const { return m_location; }

 private:
  CServiceName* m_location;
};

#endif
