#include "messageprotocol/QDXCSubEndPoint.h"

#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCSubscriber.h"

CQDXCSubEndPoint::CQDXCSubEndPoint(CQDXCSubscriber* subscriber) : m_subscriber(subscriber) {}

CQDXCSubEndPoint::~CQDXCSubEndPoint() = default;

int CQDXCSubEndPoint::HandlePackage(CQDXCPackage* package) {
  // Unsigned, so that a count of -1 or a number of 0 cannot pass by wrapping.
  const unsigned int expected = static_cast<unsigned int>(m_subscriber->GetReceivedCount()) + 1u;
  if (package->GetSequenceNumber() != expected) {
    return -1;
  }
  // The subscriber may end the session, and with it this end point: nothing
  // of this object is touched afterwards.
  m_subscriber->HandleMessage(package);
  return 0;
}
