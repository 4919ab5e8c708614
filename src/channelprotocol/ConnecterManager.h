// The fronts of the general-purpose session factory, grouped by priority,
// and the progress of the current connection cycle. The manager lives on the
// factory's connect thread, where each posted connect event runs one
// blocking connect; the cycle itself (Connect, ConnectNext, OnConnected,
// CancelConnect, OnDiscconnected) is driven from the factory's thread.
#ifndef QDXC_CHANNELPROTOCOL_CONNECTERMANAGER_H
#define QDXC_CHANNELPROTOCOL_CONNECTERMANAGER_H

#include <list>
#include <map>
#include <vector>

#include "event/EventHandler.h"

class CChannel;
class CServiceName;
class CSessionConnecter;

class CConnecterManager : public CEventHandler {
 public:
  CConnecterManager(CReactor* connectReactor, CEventHandler* factory);
  // Deletes the fronts.
  ~CConnecterManager() override;

  // Takes ownership; appended at the end of its group, made when missing.
  // Before the connect thread starts.
  void AppendConnecter(CSessionConnecter* front, unsigned int priority);
  // Starts a cycle: optionally rotates every group, then connects the first
  // unconnected front of the lowest priority group. Without any group the
  // factory is told at once that the cycle ended. Returns the index.
  int Connect(bool random);
  // Rotates each group by rand() modulo its size, keeping the cyclic order.
  void RandomConnecters();
  // The current group's fronts without a channel become the work list.
  void PrepareConnecter();
  // Posts the connect of the next unconnected front of the work list, or of
  // the next groups; after the last group tells the factory (0x41904) and
  // returns -1.
  int ConnectNext();
  // Event 0x41903: the front connects, and the result goes to the factory
  // with a sent 0x41902.
  int HandleEvent(int eventId, unsigned int value, void* pointer) override;
  // The front being connected takes the channel.
  void OnConnected(CChannel* channel);
  // Every front connected through channel forgets it; then the factory is
  // told (0x41904, posted) so that it retries later.
  void OnDiscconnected(CChannel* channel);
  // Every front connected through channel forgets it; nothing is reported.
  void ResetChannel(CChannel* channel);
  void CancelConnect() { m_index = -1; }
  bool IsConnecting() const { return m_index != -1; }
  // Deletes every front and group and ends the cycle.
  void Clear();

  // A non-blocking TCP connect to the location (or its proxy): the socket,
  // or -1. A socket that cannot be made, or not be made non-blocking, stops
  // the process. The cycles do not use it.
  int Try_Connect(CServiceName* location);

  // The fronts of a group in their current order (empty for none).
  std::vector<CSessionConnecter*> GetConnecters(unsigned int priority) const;

 private:
  using TGroups = std::map<unsigned int, std::list<CSessionConnecter*>>;

  // Ends the cycle and tells the factory.
  int EndCycle();

  TGroups m_groups;
  CEventHandler* m_factory;
  TGroups::iterator m_currentGroup;
  std::vector<CSessionConnecter*> m_workList;
  int m_index;
};

#endif
