// The demo's trading front: the loopback test front (session level,
// handshake, authentication, login, topics kept across connections) with a
// small exchange behind it. Authentication challenges the application and
// checks its answer against the authentication code. An order insert is answered on the dialog
// series, then its notices follow on the private topic (the order accepted,
// the order filled, the trade) and a bulletin of the fill on the public
// topic; an order query is answered with one numbered package per order
// known, the last one marked last (two earlier orders of the demo's user,
// investor 1001 of broker 9999, are on the book from the start). The public
// topic starts with an instrument status and a bulletin.
#ifndef QDXC_TESTS_SUPPORT_DEMOFRONT_H
#define QDXC_TESTS_SUPPORT_DEMOFRONT_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestFront.h"
#include "vorelqdxc/VorelQdxcUserApiStruct.h"

class CDemoFront {
 public:
  // authCode: the code an application must hold to pass authentication.
  explicit CDemoFront(int heartbeatMs = 1000, const std::string& authCode = "0000000000000000");
  ~CDemoFront();
  CDemoFront(const CDemoFront&) = delete;
  CDemoFront& operator=(const CDemoFront&) = delete;

  // The session level and the fault switches.
  CTestFront& Front() { return m_front; }
  bool Ready() const { return m_front.Ready(); }
  std::string Location() const { return m_front.Location(); }

  // Orders accepted so far (the two earlier ones included).
  int Orders();
  // Once on, the next order query is answered with its first package only
  // and the connection is dropped before the rest.
  void DropDuringNextQuery(bool on);
  // Once on, the first private notice of the next order is sent one sequence
  // number too far (it is kept with its right number for a replay).
  void GapInNextOrderNotices(bool on);

 private:
  enum class EAction { kPublish, kDrop, kGap };
  struct TNotice {
    EAction action;
    unsigned short series;
    unsigned int tid;
    std::string body;
  };

  // A request without an answer code is challenged; the answer to the
  // challenge is checked against the authentication code.
  std::vector<TMessage> AnswerAuthenticate(const TMessage& request);
  std::vector<TMessage> AnswerOrderInsert(const TMessage& request);
  std::vector<TMessage> AnswerQueryOrder(const TMessage& request);
  void AddOrder(const kvq_vemi::CVorelQdxcInputOrderField& input,
                kvq_vemi::CVorelQdxcOrderField* order);
  // A bulletin field with the next number. Under m_mutex once published.
  std::string Bulletin(const std::string& abstract);
  // Queues an action for the publisher. Under m_mutex.
  void Queue(EAction action, unsigned short series = 0, unsigned int tid = 0,
             std::string body = {});
  // Publishes the notices queued by the answerers (which run inside the
  // test front and cannot publish themselves), in order.
  void PublishQueued();

  CTestFront m_front;
  const std::string m_authCode;
  std::mutex m_mutex;
  std::condition_variable m_queued;
  std::deque<TNotice> m_notices;
  std::vector<kvq_vemi::CVorelQdxcOrderField> m_book;
  int m_nextTrade = 1;
  int m_nextBulletin = 1;
  bool m_dropDuringQuery = false;
  bool m_gapInOrderNotices = false;
  bool m_stop = false;
  std::thread m_publisher;
};

#endif
