// The chain of transport factories. Each transport has a static factory that
// registers itself at the head of the chain when the library is loaded; a
// request walks the chain until a factory knows the location's scheme, and
// the base instance at the chain's end stops the process. The chain is built
// before any thread runs and never changes afterwards.
#ifndef QDXC_NETWORK_NETWORKFACTORY_H
#define QDXC_NETWORK_NETWORKFACTORY_H

class CChannel;
class CClientBase;
class CServerBase;
class CServiceName;

class CNetworkFactory {
 public:
  // Constant-initialised, so the chain's end exists before any transport
  // registers, whatever the order of static initialisation.
  constexpr CNetworkFactory() : m_pNext(nullptr) {}
  virtual ~CNetworkFactory();
  CNetworkFactory(const CNetworkFactory&) = delete;
  CNetworkFactory& operator=(const CNetworkFactory&) = delete;

  // A new listening server for the location (owned by the caller).
  virtual CServerBase* CreateServer(CServiceName* location);
  // A connected channel for the location, or null when the connect failed.
  virtual CChannel* CreateChannel(CServiceName* location);
  // A channel on a socket already connected to the location (or its proxy):
  // the transport only adds its handshake or proxy negotiation.
  virtual CChannel* CreateChannel(CServiceName* location, int descriptor);
  // A channel through a separately named proxy; no transport offers this
  // form, so it gives null.
  virtual CChannel* CreateChannel(CServiceName* location, CServiceName* proxy);
  virtual CClientBase* CreateClient(CServiceName* location);
  virtual CClientBase* CreateClient(CServiceName* location, CServiceName* proxy);

  // The head of the chain; requests always start here.
  static CNetworkFactory* GetInstance();

 protected:
  // Puts this factory at the head of the chain.
  void RegisterFactory();

 private:
  CNetworkFactory* m_pNext;
  static CNetworkFactory* m_pInstance;
};

// The end of the chain.
extern CNetworkFactory g_NetworkFactory;

#endif
