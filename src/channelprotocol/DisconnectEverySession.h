// Ends every session of a session factory's map, each with the same reason.
#ifndef QDXC_CHANNELPROTOCOL_DISCONNECTEVERYSESSION_H
#define QDXC_CHANNELPROTOCOL_DISCONNECTEVERYSESSION_H

#include "datastruct/HashMap.h"

// Each session is expected to leave the map through the factory's loss
// callback; one that does not is taken out here, since it would otherwise be
// met again for ever.
template <class Session>
void DisconnectEverySession(CHashMap<unsigned int, Session*, HashInt>& sessions, int reason) {
  while (sessions.GetCount() > 0) {
    Session* first = sessions.begin()->value;
    int before = sessions.GetCount();
    first->Disconnect(reason);
    if (sessions.GetCount() == before) {
      sessions.Erase(first->GetSessionID());
    }
  }
}

#endif
