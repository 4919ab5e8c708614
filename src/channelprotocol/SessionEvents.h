// Ids of the events that protocol layers send to their session; a session
// that disconnects on one passes its id on as the reason code.
#ifndef QDXC_CHANNELPROTOCOL_SESSIONEVENTS_H
#define QDXC_CHANNELPROTOCOL_SESSIONEVENTS_H

enum TSessionEvent {
#define QDXC_SESSION_EVENT(name, id, meaning) SESSION_EVENT_##name = id,
#include "channelprotocol/SessionEvents.def"
#undef QDXC_SESSION_EVENT
};

#endif
