// What takes the packages of one numbered sequence series, strictly in
// sequence: implemented by the owner of a message session.
#ifndef QDXC_MESSAGEPROTOCOL_QDXCSUBSCRIBER_H
#define QDXC_MESSAGEPROTOCOL_QDXCSUBSCRIBER_H

class CQDXCPackage;

class CQDXCSubscriber {
 public:
  virtual ~CQDXCSubscriber() {}
  // A new communication phase (as a rule it restarts the count).
  virtual void SetCommPhaseNo(unsigned short phase) = 0;
  // The series it listens to.
  virtual unsigned short GetSequenceSeries() = 0;
  // The sequence number of the last package it accepted.
  virtual int GetReceivedCount() = 0;
  // Takes the next package of its series and counts it.
  virtual int HandleMessage(CQDXCPackage* package) = 0;
};

#endif
