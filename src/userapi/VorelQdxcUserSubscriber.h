// The subscriber of one sequence series of the user API's session: 1 dialog
// answers ("DialogRsp"), 2 private topic ("Private"), 3 public topic
// ("Public"), 4 query answers ("QueryRsp"). It accepts a package only as the
// next of its series, hands it to the API object's dispatcher and then counts
// it in its counter file, so the count moves only after the callbacks have
// returned. The subscriber of series 4 also carries the query flow control:
// one query outstanding (retired by the last package of an answer, or after
// 30 seconds) and a limit of queries per second.
#ifndef QDXC_USERAPI_VORELQDXCUSERSUBSCRIBER_H
#define QDXC_USERAPI_VORELQDXCUSERSUBSCRIBER_H

#include <atomic>
#include <deque>

#include "event/Mutex.h"
#include "messageprotocol/QDXCSubscriber.h"

class CClockSource;
class CFlow;
class CVorelQdxcUserApiImplBase;

class CVorelQdxcUserSubscriber : public CQDXCSubscriber {
 public:
  static constexpr unsigned short kDialogSeries = 1;
  static constexpr unsigned short kPrivateSeries = 2;
  static constexpr unsigned short kPublicSeries = 3;
  static constexpr unsigned short kQuerySeries = 4;
  // Refusals of AddOneToFlow.
  static constexpr int kQueryOutstanding = -2;
  static constexpr int kQueryRateReached = -3;

  // Neither the API object nor the counter flow (null: none) is owned.
  // clock: where the query flow control reads the time (null: the wall
  // clock).
  CVorelQdxcUserSubscriber(CVorelQdxcUserApiImplBase* api, CFlow* counter, unsigned short series,
                           CClockSource* clock = nullptr);
  ~CVorelQdxcUserSubscriber() override;
  CVorelQdxcUserSubscriber(const CVorelQdxcUserSubscriber&) = delete;
  CVorelQdxcUserSubscriber& operator=(const CVorelQdxcUserSubscriber&) = delete;

  // A different phase restarts the counter file at 0.
  void SetCommPhaseNo(unsigned short phase) override;
  unsigned short GetSequenceSeries() override { return m_series; }
  // The counter file's count, 0 without one. Any thread.
  int GetReceivedCount() override;
  // Accepts the package when it is the next one, dispatches it, then counts
  // it. 0 accepted, -1 ignored.
  int HandleMessage(class CQDXCPackage* package) override;

  // 0 restart, 1 resume, 2 quick; any other value is taken as resume.
  int GetResumeType() const { return m_resumeType.load(std::memory_order_acquire); }
  void SetResumeType(int type);
  // The sequence number the login asks the front to resume from: 0 for
  // restart, the received count for resume, -1 for quick.
  int GetResumeSequenceNo();

  // The per-second query limit from a login answer.
  void SetQueryFreq(int limit);
  // The next package accepted must carry n + 1.
  void MoveTo(int n);
  // The query flow control, on the thread that makes a query: 0 accepted
  // (the query now counts as outstanding), -2 a query is outstanding, -3 the
  // limit of the current second is reached.
  int AddOneToFlow();
  // Forgets the outstanding queries and the count of the current second.
  void CleanControl();

  CFlow* GetCounterFlow() const { return m_counter; }

 private:
  unsigned int NowSeconds();

  CVorelQdxcUserApiImplBase* m_api;
  CFlow* m_counter;
  unsigned short m_series;
  std::atomic<int> m_resumeType;
  CClockSource* m_clock;
  // The query flow control, under m_lock.
  int m_maxOutstanding;
  int m_queriesPerSecond;
  unsigned int m_timeoutSeconds;
  std::deque<unsigned int> m_outstanding;  // acceptance times, oldest first
  int m_countOfSecond;
  unsigned int m_currentSecond;
  CSpinLock m_lock;
};

#endif
