/*
 * Runs the connection cycle over prioritised fronts. Connect starts at the first group, which is
 * the lowest priority key in map order. It builds a work list of fronts without a channel, and
 * ConnectNext posts one connect event for the next such front. HandleEvent runs that front's
 * blocking Connect on the connect thread and sends the result to the factory. Each further
 * ConnectNext resumes after m_index, moving group by group. When the last group is passed,
 * EndCycle sends the retry event. m_currentGroup, m_workList and m_index carry the cycle's
 * position between these calls.
 */
#include "channelprotocol/ConnecterManager.h"

#include <cstdio>
#include <cstdlib>

#include <sys/socket.h>

#include "channelprotocol/NonBlockingConnect.h"
#include "channelprotocol/SessionConnecter.h"
#include "channelprotocol/SessionFactoryEvents.h"
#include "network/ServiceName.h"
#include "network/SocketUtil.h"
#include "utility/Stop.h"

CConnecterManager::CConnecterManager(CReactor* connectReactor, CEventHandler* factory)
    : CEventHandler(connectReactor), m_factory(factory), m_index(-1) {
  // Gives m_currentGroup a valid value, the end of the empty map, before any cycle uses it.
  Clear();
}

CConnecterManager::~CConnecterManager() { Clear(); }

void CConnecterManager::AppendConnecter(CSessionConnecter* front, unsigned int priority) {
  // operator[] creates the group when it is missing.
  m_groups[priority].push_back(front);
}

void CConnecterManager::Clear() {
  for (auto& group : m_groups) {
    for (CSessionConnecter* front : group.second) {
      delete front;
    }
  }
  m_groups.clear();
  m_workList.clear();
  // Iterators into deleted groups are invalid, so the cycle is reset.
  m_currentGroup = m_groups.end();
  m_index = -1;
}

int CConnecterManager::Connect(bool random) {
  if (m_groups.empty()) {
    return EndCycle();
  }
  if (random) {
    RandomConnecters();
  }
  m_currentGroup = m_groups.begin();
  PrepareConnecter();
  return ConnectNext();
}

void CConnecterManager::RandomConnecters() {
  for (auto& group : m_groups) {
    std::list<CSessionConnecter*>& fronts = group.second;
    if (fronts.empty()) {
      continue;
    }
    // With 4 fronts and rand() = 6, there are 2 turns. Each moves the last front to the head: A B
    // C D, then D A B C, then C D A B.
    size_t turns = static_cast<size_t>(rand()) % fronts.size();
    for (size_t i = 0; i < turns; i++) {
      fronts.splice(fronts.begin(), fronts, std::prev(fronts.end()));
    }
  }
}

void CConnecterManager::PrepareConnecter() {
  m_index = -1;
  m_workList.clear();
  for (CSessionConnecter* front : m_currentGroup->second) {
    if (front->GetChannel() == nullptr) {
      m_workList.push_back(front);
    }
  }
}

int CConnecterManager::EndCycle() {
  m_index = -1;
  m_factory->SendEvent(SESSION_FACTORY_EVENT_RETRY, 0, nullptr);
  return -1;
}

int CConnecterManager::ConnectNext() {
  for (;;) {
    // Starting from -1, the first pass gives index 0; later calls resume after the last front
    // posted. The channel is checked again because a front may have connected since the list was
    // built.
    for (++m_index; m_index < static_cast<int>(m_workList.size()); ++m_index) {
      CSessionConnecter* front = m_workList[static_cast<size_t>(m_index)];
      if (front->GetChannel() != nullptr) {
        continue;
      }
      if (!PostEvent(SESSION_FACTORY_EVENT_CONNECT_FRONT, 0, front)) {
        // A cycle whose connect was never queued would never end.
        return EndCycle();
      }
      return m_index;
    }
    // An end iterator is never incremented: after Clear, or once past the last group, the cycle
    // ends.
    if (m_currentGroup == m_groups.end() || ++m_currentGroup == m_groups.end()) {
      return EndCycle();
    }
    PrepareConnecter();
  }
}

int CConnecterManager::HandleEvent(int eventId, unsigned int /*value*/, void* pointer) {
  if (eventId == SESSION_FACTORY_EVENT_CONNECT_FRONT) {
    CSessionConnecter* front = static_cast<CSessionConnecter*>(pointer);
    CChannel* channel = front->Connect();
    m_factory->SendEvent(SESSION_FACTORY_EVENT_CONNECTED, front->GetMark(), channel);
  }
  return 0;
}

void CConnecterManager::OnConnected(CChannel* channel) {
  // After CancelConnect or EndCycle, m_index is -1 and the channel is given to no front.
  if (m_index >= 0 && m_index < static_cast<int>(m_workList.size())) {
    m_workList[static_cast<size_t>(m_index)]->OnConnected(channel);
  }
}

void CConnecterManager::ResetChannel(CChannel* channel) {
  for (auto& group : m_groups) {
    for (CSessionConnecter* front : group.second) {
      // Every front in every group is asked, since the same channel may be recorded by more than
      // one.
      front->CheckChannel(channel);
    }
  }
}

void CConnecterManager::OnDiscconnected(CChannel* channel) {
  ResetChannel(channel);
  m_factory->PostEvent(SESSION_FACTORY_EVENT_RETRY, 0, nullptr);
}

std::vector<CSessionConnecter*> CConnecterManager::GetConnecters(unsigned int priority) const {
  auto found = m_groups.find(priority);
  if (found == m_groups.end()) {
    return {};
  }
  // A copy, so the caller's list is unaffected by later appends or rotation.
  return std::vector<CSessionConnecter*>(found->second.begin(), found->second.end());
}

int CConnecterManager::Try_Connect(CServiceName* location) {
  int descriptor = socket(location->IsIPv6() ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (descriptor < 0) {
    perror("Create Socket Failed\n");
    QDXC_DESIGN_ERROR("Can not create socket for tcp CClient");
  }
  // The descriptor is moved above the standard descriptors before it is used.
  descriptor = MoveAboveStandardDescriptors(descriptor);
  if (!SetNonBlocking(descriptor)) {
    QDXC_RUNTIME_ERROR("Can not set FIONBIO for socket");
  }
  return StartNonBlockingConnectOn(descriptor, location);
}
