/*
 * Implements the per-series subscriber: HandleMessage accepts a package only when its sequence
 * number is one past the counter flow's count, dispatches it to the API object, then appends it to
 * the counter, so the count advances after dispatch. For the query series the constructor sets one
 * outstanding query, one query per second and a 30-second timeout. AddOneToFlow admits queries,
 * and the last package of an answer retires the oldest one. The spin lock guards the flow-control
 * state and the sequence check.
 */
#include "userapi/VorelQdxcUserSubscriber.h"

#include <sys/time.h>

#include "datastruct/Flow.h"
#include "event/ClockSource.h"
#include "messageprotocol/QDXCPackage.h"
#include "userapi/VorelQdxcUserApiImplBase.h"

namespace {

const int kResumeRestart = 0;
const int kResumeResume = 1;
const int kResumeQuick = 2;

}  // namespace

CVorelQdxcUserSubscriber::CVorelQdxcUserSubscriber(CVorelQdxcUserApiImplBase* api, CFlow* counter,
                                                   unsigned short series, CClockSource* clock)
    : m_api(api),
      m_counter(counter),
      m_series(series),
      m_resumeType(kResumeResume),
      m_clock(clock != nullptr ? clock : CClockSource::System()),
      m_maxOutstanding(0),
      m_queriesPerSecond(0),
      m_timeoutSeconds(0),
      m_countOfSecond(0),
      m_currentSecond(0) {
  if (series == kQuerySeries) {
    m_maxOutstanding = 1;
    m_queriesPerSecond = 1;
    m_timeoutSeconds = 30;
    CleanControl();
  }
}

CVorelQdxcUserSubscriber::~CVorelQdxcUserSubscriber() = default;

void CVorelQdxcUserSubscriber::SetCommPhaseNo(unsigned short phase) {
  if (m_counter != nullptr) {
    m_counter->SetCommPhaseNo(phase);
  }
}

int CVorelQdxcUserSubscriber::GetReceivedCount() {
  return m_counter != nullptr ? m_counter->GetCount() : 0;
}

int CVorelQdxcUserSubscriber::HandleMessage(CQDXCPackage* package) {
  {
    CLockGuard<CSpinLock> guard(m_lock);
    // Without a counter the count stays 0, so only sequence number 1 is ever accepted.
    const unsigned int expected = static_cast<unsigned int>(GetReceivedCount()) + 1u;
    if (package->GetSequenceNumber() != expected) {
      return -1;
    }
    if (m_series == kQuerySeries && package->GetChain() == CQDXCPackage::kChainLast &&
        !m_outstanding.empty()) {
      m_outstanding.pop_front();
    }
  }
  // The lock is released before dispatch, so callbacks can take it again through AddOneToFlow or
  // CleanControl.
  m_api->HandleResponse(package, m_series);
  if (m_counter != nullptr) {
    m_counter->Append(package->Address(), package->Length());
  }
  return 0;
}

void CVorelQdxcUserSubscriber::SetResumeType(int type) {
  // Unknown types fall back to resume, so GetResumeSequenceNo only ever sees one of three values.
  if (type != kResumeRestart && type != kResumeQuick) {
    type = kResumeResume;
  }
  m_resumeType.store(type, std::memory_order_release);
}

int CVorelQdxcUserSubscriber::GetResumeSequenceNo() {
  switch (GetResumeType()) {
    case kResumeRestart:
      return 0;
    case kResumeQuick:
      return -1;
    default:
      return GetReceivedCount();
  }
}

void CVorelQdxcUserSubscriber::SetQueryFreq(int limit) {
  CLockGuard<CSpinLock> guard(m_lock);
  m_queriesPerSecond = limit;
}

void CVorelQdxcUserSubscriber::MoveTo(int n) {
  if (m_counter != nullptr) {
    m_counter->Truncate(n);
  }
}

unsigned int CVorelQdxcUserSubscriber::NowSeconds() {
  struct timeval now;
  m_clock->Now(&now);
  return static_cast<unsigned int>(now.tv_sec);
}

int CVorelQdxcUserSubscriber::AddOneToFlow() {
  CLockGuard<CSpinLock> guard(m_lock);
  const unsigned int now = NowSeconds();
  // Once the outstanding limit is reached, the oldest query blocks until more than
  // m_timeoutSeconds have passed since it was accepted. For example, with one query accepted at
  // 100 and a 30-second timeout, a query at 130 is refused and a query at 131 retires the old one.
  if (static_cast<int>(m_outstanding.size()) >= m_maxOutstanding && !m_outstanding.empty()) {
    if (now - m_outstanding.front() <= m_timeoutSeconds) {
      return kQueryOutstanding;
    }
    m_outstanding.pop_front();
  }
  if (m_currentSecond == now) {
    // Compared unsigned: a limit of 0 still lets the first query of each
    // second through (the branch below), a negative one sets no limit.
    if (static_cast<unsigned int>(m_countOfSecond) >= static_cast<unsigned int>(m_queriesPerSecond)) {
      return kQueryRateReached;
    }
    ++m_countOfSecond;
  } else {
    // A new second restarts the count at 1, which counts this query.
    m_currentSecond = now;
    m_countOfSecond = 1;
  }
  m_outstanding.push_back(now);
  return 0;
}

void CVorelQdxcUserSubscriber::CleanControl() {
  CLockGuard<CSpinLock> guard(m_lock);
  m_countOfSecond = 0;
  m_currentSecond = 0;
  m_outstanding.clear();
}
