/*
 * Defines the one process-wide socket set-up object, constructed before main runs.
 */
#include "network/SocketInit.h"

CSocketInit _SOCKET_INIT;
