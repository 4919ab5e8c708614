// The events and timers of the user API's session factory and its connecter
// managers. The event numbers equal link-layer disconnect reasons but are
// handled by other handlers.
#ifndef QDXC_CHANNELPROTOCOL_FACTORYEVENTS_H
#define QDXC_CHANNELPROTOCOL_FACTORYEVENTS_H

enum TFactoryEvent {
  // To a connecter manager: make one attempt; value = sessions wanted.
  FACTORY_EVENT_CONNECT = 0x2001,
  // To the factory: value 0 an attempt made fewer sessions than wanted,
  // value 1 a session was lost.
  FACTORY_EVENT_NOT_CONNECTED = 0x2002,
  // To the factory: a connected channel; pointer = the CChannel.
  FACTORY_EVENT_CHANNEL_READY = 0x2003,
  // To the factory, from Stop: disconnect every session on its own thread.
  FACTORY_EVENT_DISCONNECT_ALL = 0x2004,
  // To the factory, from Start and EnableConnecter: run the reconnect timer's work on
  // its own thread.
  FACTORY_EVENT_RECONNECT = 0x2005,
};

enum TFactoryNotConnected {
  FACTORY_ATTEMPT_FAILED = 0,
  FACTORY_SESSION_LOST = 1,
};

enum TFactoryTimer {
  FACTORY_TIMER_RECONNECT = 100,    // a new attempt
  FACTORY_TIMER_NS_EXCHANGE = 102,  // a name server's reply has stopped
};

// The pause after an attempt that made too few sessions.
constexpr int kReconnectIntervalMs = 5000;
// How long a name server may stay silent during its reply.
constexpr int kNsExchangeTimeoutMs = 3000;

#endif
