/*
 * Stores the location, which the server does not own.
 */
#include "network/ServerBase.h"

CServerBase::CServerBase(CServiceName* location) : m_location(location) {}

CServerBase::~CServerBase() = default;
