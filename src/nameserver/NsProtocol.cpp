/*
 * Sets up the plain layer with no header reserve and two name-server packages.
 */
#include "nameserver/NsProtocol.h"

#include "nameserver/NsPackage.h"

CNsProtocol::CNsProtocol(CReactor* reactor)
    : CProtocol(reactor, 0, new CNsPackage(), new CNsPackage()) {}

CNsProtocol::~CNsProtocol() = default;
