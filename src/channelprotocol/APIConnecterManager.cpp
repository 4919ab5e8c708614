/*
 * Runs connection attempts on the connect thread. A FACTORY_EVENT_CONNECT event reseeds rand, then
 * tries the direct fronts and then the proxied ones, with one shared count of sessions still
 * wanted. A pass starts its non-blocking connects together and waits on them and on an eventfd. It
 * passes each connected channel to the factory synchronously. Interrupt and Resume use that
 * eventfd and an atomic flag to stop or allow waits from any thread.
 */
#include "channelprotocol/APIConnecterManager.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "channelprotocol/APISessionConnecter.h"
#include "channelprotocol/ConnectPass.h"
#include "channelprotocol/FactoryEvents.h"
#include "channelprotocol/NonBlockingConnect.h"
#include "event/Reactor.h"
#include "utility/Stop.h"

// The eventfd starts at 0 and never blocks; Interrupt adds to it and Resume drains it.
CAPIConnecterManager::CAPIConnecterManager(CReactor* connectReactor, CEventHandler* factory)
    : CEventHandler(connectReactor),
      m_factory(factory),
      m_wakeDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_interrupted(false) {
  if (m_wakeDescriptor < 0) {
    QDXC_RUNTIME_ERROR("Can not create the wake descriptor of the connect thread");
  }
}

CAPIConnecterManager::~CAPIConnecterManager() {
  Clear_Connecters();
  close(m_wakeDescriptor);
}

void CAPIConnecterManager::AppendConnecter(CAPISessionConnecter* front) {
  m_fronts.push_back(front);
}

// Posted, not sent, so the caller does not wait for the attempt; count arrives as value in
// HandleEvent.
void CAPIConnecterManager::Connect(int count) {
  PostEvent(FACTORY_EVENT_CONNECT, static_cast<unsigned int>(count), nullptr);
}

int CAPIConnecterManager::HandleEvent(int eventId, unsigned int value, void* /*pointer*/) {
  if (eventId != FACTORY_EVENT_CONNECT) {
    return 0;
  }
  // The start front of every pass is drawn afresh from this seed.
  srand(m_reactor->GetSeconds());
  // No fronts counts as a failure; an interrupted attempt reports nothing, so a stopping thread
  // raises no failure event.
  bool made = !m_fronts.empty() && Connect_Server(value);
  if (!made && !m_interrupted.load(std::memory_order_acquire)) {
    m_factory->SendEvent(FACTORY_EVENT_NOT_CONNECTED, FACTORY_ATTEMPT_FAILED, nullptr);
  }
  return 0;
}

bool CAPIConnecterManager::Connect_Server(unsigned int count) {
  // One count for both passes: wanting 3 and getting 2 directly, the proxied pass looks for only
  // 1.
  unsigned int remaining = count;
  if (Connect_Server(remaining, false)) {
    return true;
  }
  return Connect_Server(remaining, true);
}

bool CAPIConnecterManager::Connect_Server(unsigned int& remaining, bool proxied) {
  // Nothing is wanted, so it succeeds without connecting.
  if (remaining == 0) {
    return true;
  }
  CConnectPass pass;
  StartConnects(pass, proxied);
  if (pass.IsEmpty()) {
    return false;
  }
  // When Wait returns false, nothing is handed over and the pass fails.
  if (pass.Wait(kConnectWaitMs, m_wakeDescriptor)) {
    HandOver(pass, remaining);
  }
  return remaining == 0;
}

void CAPIConnecterManager::StartConnects(CConnectPass& pass, bool proxied) {
  const size_t count = m_fronts.size();
  if (count == 0 || m_interrupted.load(std::memory_order_acquire)) {
    return;
  }
  // For example, 3 fronts and rand() 7 give start 1, so fronts are tried in order 1, 2, 0.
  const size_t start = static_cast<size_t>(rand()) % count;
  for (size_t i = 0; i < count; ++i) {
    CAPISessionConnecter* front = m_fronts[(start + i) % count];
    if (front->IsConnected() || front->IsProxy() != proxied || !front->IsConnectable()) {
      continue;
    }
    int descriptor = Try_Connect(front->GetServiceName());
    // Only a positive descriptor joins the pass; -1 is dropped.
    if (descriptor > 0) {
      pass.Add(descriptor, front);
    }
  }
}

void CAPIConnecterManager::HandOver(CConnectPass& pass, unsigned int& remaining) {
  int descriptor;
  CAPISessionConnecter* front;
  // Stops as soon as enough sessions are made, even if the pass holds more channels.
  while (remaining > 0 && pass.TakeNext(&descriptor, &front)) {
    CChannel* channel = front->ConnectChannel(descriptor);
    if (channel == nullptr) {
      continue;  // the transport has closed the socket
    }
    // Synchronous: the factory's thread owns the channel from here on.
    m_factory->SendEvent(FACTORY_EVENT_CHANNEL_READY, 0, channel);
    --remaining;
  }
}

int CAPIConnecterManager::Try_Connect(CServiceName* location) {
  return StartNonBlockingConnect(location);
}

void CAPIConnecterManager::ResetChannel(CChannel* channel) {
  for (CAPISessionConnecter* front : m_fronts) {
    front->ResetChannel(channel);
  }
}

void CAPIConnecterManager::OnDisconnect(CChannel* channel) {
  ResetChannel(channel);
  // Posted, unlike the synchronous hand-over, so the caller does not wait for the factory.
  m_factory->PostEvent(FACTORY_EVENT_NOT_CONNECTED, FACTORY_SESSION_LOST, nullptr);
}

void CAPIConnecterManager::Clear_Connecters() {
  for (CAPISessionConnecter* front : m_fronts) {
    delete front;
  }
  m_fronts.clear();
}

CServiceName* CAPIConnecterManager::GetConnectedServiceName() {
  for (CAPISessionConnecter* front : m_fronts) {
    if (front->IsConnected()) {
      return front->GetServiceName();
    }
  }
  return nullptr;
}

void CAPIConnecterManager::Interrupt() {
  // The flag is set before the wake-up, so the woken wait sees it through the acquire loads.
  m_interrupted.store(true, std::memory_order_release);
  uint64_t one = 1;
  // A full counter still wakes the wait; nothing else can fail here.
  (void)!write(m_wakeDescriptor, &one, sizeof one);
}

void CAPIConnecterManager::Resume() {
  uint64_t count;
  (void)!read(m_wakeDescriptor, &count, sizeof count);
  m_interrupted.store(false, std::memory_order_release);
}
