// The receiving end of one subscribed sequence series: hands the subscriber
// only the package whose number follows the last one it accepted.
#ifndef QDXC_MESSAGEPROTOCOL_QDXCSUBENDPOINT_H
#define QDXC_MESSAGEPROTOCOL_QDXCSUBENDPOINT_H

class CQDXCPackage;
class CQDXCSubscriber;

class CQDXCSubEndPoint {
 public:
  // The subscriber is not owned.
  explicit CQDXCSubEndPoint(CQDXCSubscriber* subscriber);
  virtual ~CQDXCSubEndPoint();
  CQDXCSubEndPoint(const CQDXCSubEndPoint&) = delete;
  CQDXCSubEndPoint& operator=(const CQDXCSubEndPoint&) = delete;

  // 0 when the package was the next one and went to the subscriber; -1,
  // subscriber untouched, for any other number.
  int HandlePackage(CQDXCPackage* package);

  CQDXCSubscriber* GetSubscriber() const { return m_subscriber; }

 private:
  CQDXCSubscriber* m_subscriber;
};

#endif
