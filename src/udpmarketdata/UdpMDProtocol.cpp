/*
 * Passes each received datagram up as one record to the registered package handler, and reports
 * error packages as SESSION_EVENT_UDP_MD_BAD_PACKAGE.
 */
#include "udpmarketdata/UdpMDProtocol.h"

#include "channelprotocol/SessionEvents.h"
#include "udpmarketdata/UdpMDPackage.h"

CUdpMDProtocol::CUdpMDProtocol(CReactor* reactor)
    : CProtocol(reactor, 0, new CUdpMDPackage(), new CUdpMDPackage()) {}

CUdpMDProtocol::~CUdpMDProtocol() = default;

int CUdpMDProtocol::Pop(CPackage* package) {
  CProtocolCallback* handler = GetPackageHandler();
  if (handler == nullptr) {
    // Without a handler the base class's Pop decides.
    return CProtocol::Pop(package);
  }
  handler->HandlePackage(package, this);
  return 0;
}

int CUdpMDProtocol::OnRecvErrorPackage(CPackage* /*package*/) {
  ReportError(SESSION_EVENT_UDP_MD_BAD_PACKAGE, 0);
  return 0;
}
