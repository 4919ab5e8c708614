// The connecting side of a transport: turns a location into a connected
// channel. A client lives only for one connect; the reason of a failed
// connect stays in its error text until the client is deleted.
#ifndef QDXC_NETWORK_CLIENTBASE_H
#define QDXC_NETWORK_CLIENTBASE_H

#include <string>

class CChannel;
class CServiceName;

class CClientBase {
 public:
  CClientBase();
  virtual ~CClientBase();
  CClientBase(const CClientBase&) = delete;
  CClientBase& operator=(const CClientBase&) = delete;

  // Connects to the location; a channel, or null on failure.
  virtual CChannel* Connect(CServiceName* location) = 0;
  // Makes a channel on a socket that is already connected (to the front or
  // to its proxy); the base makes none.
  virtual CChannel* Connect(CServiceName* location, int descriptor);
  // Connects through a separately named proxy; the base makes none.
  virtual CChannel* Connect(CServiceName* location, CServiceName* proxy);

  // The reason of the last failed connect, or null.
  const char* GetErrorMsg() const;

 protected:
  // Keeps a copy of text as the error text; null clears it.
  void SetErrorMsg(const char* text);

 private:
  bool m_hasError;
  std::string m_errorMsg;
};

#endif
