// The events and timer of the general-purpose session factory and its
// connecter manager.
#ifndef QDXC_CHANNELPROTOCOL_SESSIONFACTORYEVENTS_H
#define QDXC_CHANNELPROTOCOL_SESSIONFACTORYEVENTS_H

enum TSessionFactoryEvent {
  // To the factory: a listener accepted a channel; value = the listener's
  // mark, pointer = the CChannel.
  SESSION_FACTORY_EVENT_ACCEPTED = 0x41901,
  // To the factory: the result of one connect; value = the front's mark,
  // pointer = the CChannel or null.
  SESSION_FACTORY_EVENT_CONNECTED = 0x41902,
  // To the connecter manager: connect this front; pointer = the
  // CSessionConnecter.
  SESSION_FACTORY_EVENT_CONNECT_FRONT = 0x41903,
  // To the factory: a cycle ended short of the wanted number, or a session
  // was lost: retry later.
  SESSION_FACTORY_EVENT_RETRY = 0x41904,
  // To the factory, from other threads: work that belongs to the factory's
  // thread (value: one of TSessionFactoryTask).
  SESSION_FACTORY_EVENT_TASK = 0x41905,
};

enum TSessionFactoryTask {
  SESSION_FACTORY_TASK_CONNECT = 0,        // what timer 100 does
  SESSION_FACTORY_TASK_DISCONNECT_ALL = 1,  // end every session with reason 0
  SESSION_FACTORY_TASK_MAKE_SESSION = 2,    // pointer: a TSyncSession
};

// The retry timer and its interval.
const int SESSION_FACTORY_TIMER_RETRY = 100;
const int kSessionFactoryRetryMs = 5000;

#endif
