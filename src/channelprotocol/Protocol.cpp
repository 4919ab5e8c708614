/*
 * Links protocol layers into a stack. Each layer keeps a vector of its lower layers, and each
 * lower layer heads a singly linked list of its upper layers, chained through m_nextUpper.
 * Incoming bytes go up through HandlePackage, which parses them with the receive package and
 * routes each package with Pop. Outgoing packages go down through Push, Send and MakePackage to
 * every lower layer. Both packages point at the caller's buffer through BufAddRef instead of
 * copying it.
 */
#include "channelprotocol/Protocol.h"

#include <algorithm>

#include "datastruct/Package.h"

CProtocol::CProtocol(CReactor* reactor, int headerReserve, CPackage* receivePackage,
                     CPackage* sendPackage)
    : CEventHandler(reactor),
      m_receivePackage(receivePackage),
      m_sendPackage(sendPackage),
      m_firstUpper(nullptr),
      m_nextUpper(nullptr),
      m_headerReserve(headerReserve),
      m_activeId(0),
      m_packageHandler(nullptr),
      m_errorHandler(nullptr) {}

CProtocol::~CProtocol() {
  // Lower layers are detached from the front one at a time because DetachLower erases from the
  // same vector.
  while (!m_lowers.empty()) {
    DetachLower(m_lowers.front());
  }
  if (m_receivePackage != nullptr) {
    m_receivePackage->Release();
  }
  if (m_sendPackage != nullptr) {
    m_sendPackage->Release();
  }
}

bool CProtocol::HasLower(CProtocol* lower) const {
  return std::find(m_lowers.begin(), m_lowers.end(), lower) != m_lowers.end();
}

void CProtocol::AttachLower(CProtocol* lower, unsigned int id) {
  m_activeId = id;
  // The reserve grows by the lower layer's whole reserve, which already includes its own lower
  // layers. For example, 8 here over a lower layer holding 12 gives 20.
  m_headerReserve += lower->m_headerReserve;
  if (!HasLower(lower)) {
    m_lowers.push_back(lower);
    lower->AddUpper(this);
  }
}

void CProtocol::DetachLower(CProtocol* lower) {
  auto it = std::find(m_lowers.begin(), m_lowers.end(), lower);
  if (it == m_lowers.end()) {
    return;
  }
  m_lowers.erase(it);
  lower->RemoveUpper(m_activeId);
}

void CProtocol::AddUpper(CProtocol* upper) {
  // The new upper layer is appended at the tail, so Pop tries upper layers in attach order and the
  // first one with a matching id takes the package.
  upper->m_nextUpper = nullptr;
  CProtocol** link = &m_firstUpper;
  while (*link != nullptr) {
    link = &(*link)->m_nextUpper;
  }
  *link = upper;
}

void CProtocol::RemoveUpper(unsigned int id) {
  for (CProtocol** link = &m_firstUpper; *link != nullptr; link = &(*link)->m_nextUpper) {
    if ((*link)->m_activeId == id) {
      CProtocol* removed = *link;
      *link = removed->m_nextUpper;
      removed->m_nextUpper = nullptr;
      return;
    }
  }
}

int CProtocol::HandlePackage(CPackage* package, CProtocol* /*lower*/) {
  int result = 0;
  while (package->Length() > 0) {
    // Each pass points the receive package at the remaining bytes and asks how many bytes the next
    // whole package takes.
    m_receivePackage->BufAddRef(package);
    const int taken = m_receivePackage->ValidPackage();
    if (taken == -1) {
      break;  // not yet a whole package: wait for more bytes
    }
    if (taken < 0) {
      result = taken;
      OnRecvErrorPackage(package);
      break;
    }
    result = Pop(m_receivePackage);
    if (result < 0) {
      break;  // refused: the same bytes come up again next time
    }
    package->Pop(taken);
    m_receivePackage->BufRelease();
    if (taken == 0) {
      break;  // a package that takes no bytes would never end the loop
    }
  }
  return result;
}

int CProtocol::Pop(CPackage* package) {
  const unsigned int id = static_cast<unsigned int>(package->GetActiveID());
  for (CProtocol* upper = m_firstUpper; upper != nullptr; upper = upper->m_nextUpper) {
    if (upper->m_activeId == id) {
      return upper->HandlePackage(package, this);
    }
  }
  if (m_packageHandler != nullptr) {
    return m_packageHandler->HandlePackage(package, this);
  }
  return 0;
}

int CProtocol::OnRecvErrorPackage(CPackage* /*package*/) { return 0; }

int CProtocol::Push(CPackage* package, CProtocol* upper) {
  // The send package points at the caller's buffer only for the length of the Send call.
  m_sendPackage->BufAddRef(package);
  const int result = Send(m_sendPackage, upper);
  m_sendPackage->BufRelease();
  return result;
}

int CProtocol::Send(CPackage* package, CProtocol* upper) {
  // The header is written once, and then the same bytes go to each lower layer in order; the first
  // lower layer that fails stops the rest.
  const int made = MakePackage(package, upper);
  if (made < 0) {
    return made;
  }
  for (CProtocol* lower : m_lowers) {
    const int pushed = lower->Push(package, this);
    if (pushed < 0) {
      return pushed;
    }
  }
  return 0;
}

int CProtocol::MakePackage(CPackage* package, CProtocol* /*upper*/) {
  return package->MakePackage();
}

void CProtocol::ReportError(int eventId, unsigned int param) {
  if (m_errorHandler != nullptr) {
    m_errorHandler->SendEvent(eventId, param, this);
  }
}
