// One pass of a connection attempt: the connects started to some fronts, one
// wait that ends as soon as any of them completes or fails, and then the
// sockets connected at that moment, in ascending descriptor order. A connect
// still under way when the wait ends is abandoned. The sockets are watched
// with poll(), so any descriptor number can take part.
#ifndef QDXC_CHANNELPROTOCOL_CONNECTPASS_H
#define QDXC_CHANNELPROTOCOL_CONNECTPASS_H

#include <map>
#include <set>

class CAPISessionConnecter;

class CConnectPass {
 public:
  CConnectPass() = default;
  // Closes every socket not taken.
  ~CConnectPass();
  CConnectPass(const CConnectPass&) = delete;
  CConnectPass& operator=(const CConnectPass&) = delete;

  // A socket whose connect to front (or its proxy) is under way.
  void Add(int descriptor, CAPISessionConnecter* front);
  bool IsEmpty() const { return m_started.empty(); }

  // Waits at most waitMs for the first socket to become writable. A readable
  // wake descriptor (ignored when negative) ends the wait with no socket
  // counted; the result is then false.
  bool Wait(int waitMs, int wakeDescriptor);
  // The next socket in ascending order that was writable when the wait ended
  // and whose connect succeeded; the sockets passed over on the way are
  // closed. The caller owns the socket taken. False when none is left.
  bool TakeNext(int* descriptor, CAPISessionConnecter** front);

 private:
  static bool HasPeer(int descriptor);

  std::map<int, CAPISessionConnecter*> m_started;
  std::set<int> m_writable;
};

#endif
