// One layer of a protocol stack. A layer parses what its lower layer hands
// up with its own receive package and passes each package to the upper
// layer attached under the package's active id; on the way down it writes
// its header into the head room through its own send package and pushes the
// bytes to every lower layer. No byte is copied on either way.
#ifndef QDXC_CHANNELPROTOCOL_PROTOCOL_H
#define QDXC_CHANNELPROTOCOL_PROTOCOL_H

#include <vector>

#include "channelprotocol/ProtocolCallback.h"
#include "event/EventHandler.h"

class CPackage;

class CProtocol : public CProtocolCallback, public CEventHandler {
 public:
  // headerReserve: the head room this layer writes in front of a package;
  // attaching adds the lower layers' reserves. The layer owns (releases) the
  // two packages; either may be null for a layer that never uses it.
  CProtocol(CReactor* reactor, int headerReserve, CPackage* receivePackage, CPackage* sendPackage);

  // Parses the packages in the lower layer's window and passes them up,
  // consuming each one that the layers above accept. Returns 0 (or the last
  // result from above) when everything was used or the rest is incomplete;
  // a negative parse result or refusal from above, with nothing consumed.
  int HandlePackage(CPackage* package, CProtocol* lower) override;
  // Detaches from every lower layer; the upper layers stay attached.
  ~CProtocol() override;

  // Receives from lower under id; attaching twice only changes the id and
  // adds the reserve again.
  virtual void AttachLower(CProtocol* lower, unsigned int id);
  virtual void DetachLower(CProtocol* lower);
  // Writes this layer's header and pushes the package to every lower layer;
  // 0, or the first negative result. A top layer calls it with a null upper.
  virtual int Send(CPackage* package, CProtocol* upper);
  // Routes one parsed package to the upper layer with its active id, else to
  // the package handler; dropped (0) when neither exists.
  virtual int Pop(CPackage* package);
  // Told when the receive package rejects bytes as malformed.
  virtual int OnRecvErrorPackage(CPackage* package);
  // Takes a package from upper on its way down through the send package.
  virtual int Push(CPackage* package, CProtocol* upper);
  virtual int MakePackage(CPackage* package, CProtocol* upper);

  void AddUpper(CProtocol* upper);
  // Unlinks the first upper layer attached under id.
  void RemoveUpper(unsigned int id);

  int GetHeaderReserve() const { return m_headerReserve; }
  unsigned int GetActiveID() const { return m_activeId; }
  // The packages that no upper layer takes go to the package handler; the
  // layer's error and time-out events go to the error handler.
  void SetPackageHandler(CProtocolCallback* handler) { m_packageHandler = handler; }
  CProtocolCallback* GetPackageHandler() const { return m_packageHandler; }
  void SetErrorHandler(CEventHandler* handler) { m_errorHandler = handler; }
  CEventHandler* GetErrorHandler() const { return m_errorHandler; }

 protected:
  // Sends an event synchronously to the error handler, when one is set.
  void ReportError(int eventId, unsigned int param);

  CPackage* m_receivePackage;
  CPackage* m_sendPackage;

 private:
  bool HasLower(CProtocol* lower) const;

  std::vector<CProtocol*> m_lowers;
  CProtocol* m_firstUpper;
  CProtocol* m_nextUpper;
  int m_headerReserve;
  unsigned int m_activeId;
  CProtocolCallback* m_packageHandler;
  CEventHandler* m_errorHandler;
};

#endif
