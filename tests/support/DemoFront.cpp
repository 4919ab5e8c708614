/*
 * Puts a small exchange behind a CTestFront. Answerer callbacks registered on the test front
 * handle authentication, order inserts and order queries, and they share the order book m_book
 * under m_mutex. Answerers run inside the test front and cannot publish there themselves, so they
 * push notices (publish, drop, gap) onto m_notices. A publisher thread, started last in the
 * constructor, pops those notices in order and calls the test front with the lock released. The
 * destructor joins that thread before the test front member is destroyed.
 */
#include "support/DemoFront.h"

#include <cstdio>
#include <ctime>

#include "support/RecordBytes.h"
#include "userapi/FrontCrypto.h"

namespace {

using record_bytes::SetText;
using record_bytes::Text;

// Transaction ids of requests and notices; an answer's id is its request's plus one, so an insert
// (0x4000) is answered with 0x4001.
const unsigned int kTidAuthenticate = 0x3010;
const unsigned int kTidOrderInsert = 0x4000;
const unsigned int kTidRspOrderInsert = 0x4001;
const unsigned int kTidQryOrder = 0x8000;
const unsigned int kTidRspQryOrder = 0x8001;
const unsigned int kTidRtnOrder = 0xf001;
const unsigned int kTidRtnTrade = 0xf002;
const unsigned int kTidRtnInstrumentStatus = 0xf104;
const unsigned int kTidRtnBulletin = 0xf105;
const unsigned short kFieldAuthenticationInfo = 0x1012;
const unsigned short kFieldInputOrder = 0x0400;
const unsigned short kFieldOrder = 0x0401;
const unsigned short kFieldTrade = 0x0409;
const unsigned short kFieldQryOrder = 0x0700;
const unsigned short kFieldInstrumentStatus = 0x2442;
const unsigned short kFieldBulletin = 0x2514;
// The private topic carries the order and trade notices, and the public topic carries the
// instrument status and the bulletins.
const unsigned short kPrivateTopic = 2;
const unsigned short kPublicTopic = 3;

const char kExchange[] = "DEMO";
const char kInstrument[] = "demo2612";
// Order states as the demo reports them.
const char kOrderQueued = '3';
const char kOrderAllTraded = '0';

std::string Now() {
  const time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char text[9];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// One answer package: chain 'L' marks the last package of a reply and 'C' one that more packages
// follow; count is the number of fields packed in body.
TMessage Answer(unsigned short series, unsigned int tid, const std::string& fields,
                unsigned short count, bool last) {
  TMessage m;
  m.series = series;
  m.tid = tid;
  m.chain = last ? 'L' : 'C';
  m.fieldCount = count;
  m.body = fields;
  return m;
}

// The authentication information field (no public record): BrokerID[11],
// UserID[16], UserProductInfo[11], AuthInfo[129], IsResult int, AppID[33],
// AppType, ClientIPAddress[33].
const size_t kAuthInfoAt = 38;
// The offsets follow the layout above with no padding: AuthInfo starts after 11+16+11 = 38 bytes,
// IsResult at 38+129 = 167, and the field is 167+4+33+1+33 = 238 bytes in all.
const size_t kAuthInfoSize = 129;
const size_t kIsResultAt = 167;
const size_t kAuthenticationInfoSize = 238;
const char kChallenge[] = "demo front challenge: answer with the authentication code";

kvq_vemi::CVorelQdxcInputOrderField EarlierOrder(const char* ref, int volume, double price) {
  kvq_vemi::CVorelQdxcInputOrderField input{};
  SetText(input.BrokerID, "9999");
  SetText(input.InvestorID, "1001");
  SetText(input.UserID, "1001");
  SetText(input.InstrumentID, kInstrument);
  SetText(input.OrderRef, ref);
  input.OrderPriceType = '2';
  input.Direction = '1';
  SetText(input.CombOffsetFlag, "0");
  SetText(input.CombHedgeFlag, "1");
  input.LimitPrice = price;
  input.VolumeTotalOriginal = volume;
  return input;
}

}  // namespace

// Each earlier order goes through AddOrder, which pushes a queued copy, so its filled state is
// written over m_book.back(); the book therefore starts with OrderSysID 100001 and 100002. The
// initial status and bulletin are published directly on the test front. The answerers are
// registered before the publisher thread exists, and anything they queue meanwhile waits in
// m_notices.
CDemoFront::CDemoFront(int heartbeatMs, const std::string& authCode)
    : m_front(heartbeatMs), m_authCode(authCode) {
  for (const auto& input : {EarlierOrder("1", 3, 3490.0), EarlierOrder("2", 1, 3495.0)}) {
    kvq_vemi::CVorelQdxcOrderField order;
    AddOrder(input, &order);
    order.OrderStatus = kOrderAllTraded;
    order.VolumeTraded = order.VolumeTotalOriginal;
    order.VolumeTotal = 0;
    m_book.back() = order;
  }
  kvq_vemi::CVorelQdxcInstrumentStatusField status{};
  SetText(status.ExchangeID, kExchange);
  SetText(status.InstrumentID, kInstrument);
  SetText(status.ExchangeInstID, kInstrument);
  status.InstrumentStatus = '2';  // continuous trading
  SetText(status.EnterTime, "09:00:00");
  status.EnterReason = '1';
  m_front.Publish(kPublicTopic, kTidRtnInstrumentStatus,
                  Field(kFieldInstrumentStatus, record_bytes::Pack(status)));
  m_front.Publish(kPublicTopic, kTidRtnBulletin, Bulletin("demo front open"));

  m_front.SetAnswerer(kTidAuthenticate,
                      [this](const TMessage& m) { return AnswerAuthenticate(m); });
  m_front.SetAnswerer(kTidOrderInsert, [this](const TMessage& m) { return AnswerOrderInsert(m); });
  m_front.SetAnswerer(kTidQryOrder, [this](const TMessage& m) { return AnswerQueryOrder(m); });
  m_publisher = std::thread([this] { PublishQueued(); });
}

// m_stop is set under the lock so that the publisher cannot miss the wake-up between its check and
// its wait. The publisher then returns at once and leaves any notices still queued unpublished.
CDemoFront::~CDemoFront() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_queued.notify_all();
  m_publisher.join();
}

int CDemoFront::Orders() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_book.size());
}

void CDemoFront::DropDuringNextQuery(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_dropDuringQuery = on;
}

void CDemoFront::GapInNextOrderNotices(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_gapInOrderNotices = on;
}

// The caller holds m_mutex or runs before the publisher exists. OrderSysID counts from the book
// size, so the third order gets 100000 + 2 + 1 = 100003. The book receives a copy, so a caller
// that changes the order afterwards must write it back to m_book.back().
void CDemoFront::AddOrder(const kvq_vemi::CVorelQdxcInputOrderField& in,
                          kvq_vemi::CVorelQdxcOrderField* order) {
  *order = kvq_vemi::CVorelQdxcOrderField{};
  SetText(order->BrokerID, Text(in.BrokerID));
  SetText(order->InvestorID, Text(in.InvestorID));
  SetText(order->InstrumentID, Text(in.InstrumentID));
  SetText(order->OrderRef, Text(in.OrderRef));
  SetText(order->UserID, Text(in.UserID));
  order->OrderPriceType = in.OrderPriceType;
  order->Direction = in.Direction;
  SetText(order->CombOffsetFlag, Text(in.CombOffsetFlag));
  SetText(order->CombHedgeFlag, Text(in.CombHedgeFlag));
  order->LimitPrice = in.LimitPrice;
  order->VolumeTotalOriginal = in.VolumeTotalOriginal;
  order->TimeCondition = in.TimeCondition;
  order->VolumeCondition = in.VolumeCondition;
  order->MinVolume = in.MinVolume;
  order->ContingentCondition = in.ContingentCondition;
  order->ForceCloseReason = in.ForceCloseReason;
  order->RequestID = in.RequestID;
  SetText(order->ExchangeID, kExchange);
  SetText(order->ExchangeInstID, Text(in.InstrumentID));
  SetText(order->OrderSysID, std::to_string(100000 + m_book.size() + 1));
  order->OrderSubmitStatus = '3';  // accepted
  order->OrderStatus = kOrderQueued;
  order->VolumeTotal = in.VolumeTotalOriginal;
  SetText(order->InsertTime, Now());
  SetText(order->StatusMsg, "accepted");
  m_book.push_back(*order);
}

// A field that is not exactly 238 bytes long gets error 15. When AuthInfo starts with a zero byte,
// the request is a challenge request, and the reply carries the challenge text with IsResult 0.
// Otherwise all 129 bytes must equal FrontAuthAnswer(m_authCode, kChallenge) followed by one zero
// byte; a mismatch gives error 63, and the reply carries an empty text with IsResult 1.
std::vector<TMessage> CDemoFront::AnswerAuthenticate(const TMessage& request) {
  std::string info = record_bytes::FindField(request.body, kFieldAuthenticationInfo);
  if (info.size() != kAuthenticationInfoSize) {
    return {
        Answer(1, request.tid + 1, CTestFront::RspInfo(15, "authentication malformed"), 1, true)};
  }
  const std::string answered = info.substr(kAuthInfoAt, kAuthInfoSize);
  const bool challenge = answered[0] == '\0';
  int errorId = 0;
  std::string text = kChallenge;
  if (!challenge) {
    const bool good = answered == FrontAuthAnswer(m_authCode, kChallenge) + '\0';
    errorId = good ? 0 : 63;
    text.clear();
  }
  // AuthInfo is zeroed first so that the shorter reply text leaves no bytes of the request's
  // answer behind; IsResult is written as four big-endian bytes.
  info.replace(kAuthInfoAt, kAuthInfoSize, std::string(kAuthInfoSize, '\0'));
  info.replace(kAuthInfoAt, text.size(), text);
  info.replace(kIsResultAt, 4, BigEndian(challenge ? 0 : 1, 4));
  const std::string fields =
      Field(kFieldAuthenticationInfo, info) +
      CTestFront::RspInfo(errorId, errorId == 0 ? "" : "authentication failed");
  return {Answer(1, request.tid + 1, fields, 2, true)};
}

// The input is echoed back even when it is invalid. A valid insert queues, under m_mutex and in
// this order, an optional gap, the order as accepted, the same order as filled, its trade and a
// fill bulletin; the publisher sends them in that order.
std::vector<TMessage> CDemoFront::AnswerOrderInsert(const TMessage& request) {
  kvq_vemi::CVorelQdxcInputOrderField input{};
  const bool valid =
      record_bytes::Unpack(record_bytes::FindField(request.body, kFieldInputOrder), &input) &&
      input.VolumeTotalOriginal > 0 && !Text(input.InstrumentID).empty();
  const std::string echo = Field(kFieldInputOrder, record_bytes::Pack(input));
  if (!valid) {
    return {
        Answer(1, kTidRspOrderInsert, echo + CTestFront::RspInfo(15, "invalid order"), 2, true)};
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  kvq_vemi::CVorelQdxcOrderField order;
  AddOrder(input, &order);
  // The gap switch is spent on this insert, and the gap goes ahead of the insert's first private
  // notice.
  if (m_gapInOrderNotices) {
    m_gapInOrderNotices = false;
    Queue(EAction::kGap, kPrivateTopic);
  }
  Queue(EAction::kPublish, kPrivateTopic, kTidRtnOrder,
        Field(kFieldOrder, record_bytes::Pack(order)));

  // The whole volume trades at the limit price.
  kvq_vemi::CVorelQdxcTradeField trade{};
  SetText(trade.BrokerID, Text(order.BrokerID));
  SetText(trade.InvestorID, Text(order.InvestorID));
  SetText(trade.InstrumentID, Text(order.InstrumentID));
  SetText(trade.OrderRef, Text(order.OrderRef));
  SetText(trade.UserID, Text(order.UserID));
  SetText(trade.ExchangeID, kExchange);
  // Trade ids count 200001, 200002 and so on, one per insert, separately from the order ids.
  SetText(trade.TradeID, std::to_string(200000 + m_nextTrade++));
  trade.Direction = order.Direction;
  SetText(trade.OrderSysID, Text(order.OrderSysID));
  SetText(trade.ExchangeInstID, Text(order.InstrumentID));
  trade.OffsetFlag = order.CombOffsetFlag[0];
  trade.HedgeFlag = order.CombHedgeFlag[0];
  trade.Price = order.LimitPrice;
  trade.Volume = order.VolumeTotalOriginal;

  order.OrderStatus = kOrderAllTraded;
  order.VolumeTraded = order.VolumeTotalOriginal;
  order.VolumeTotal = 0;
  SetText(order.UpdateTime, Now());
  SetText(order.StatusMsg, "filled");
  m_book.back() = order;
  Queue(EAction::kPublish, kPrivateTopic, kTidRtnOrder,
        Field(kFieldOrder, record_bytes::Pack(order)));
  Queue(EAction::kPublish, kPrivateTopic, kTidRtnTrade,
        Field(kFieldTrade, record_bytes::Pack(trade)));
  char fill[81];
  std::snprintf(fill, sizeof fill, "%s: %d traded at %.2f", Text(trade.InstrumentID).c_str(),
                trade.Volume, trade.Price);
  Queue(EAction::kPublish, kPublicTopic, kTidRtnBulletin, Bulletin(fill));
  return {Answer(1, kTidRspOrderInsert, echo + CTestFront::RspInfo(0), 2, true)};
}

// An empty broker or investor in the query matches every order. Each matching order gives one
// package holding the order and a success info, chained 'C', and the last package is turned to
// 'L'. With the starting book and no filter, the reply is two packages, 'C' then 'L'. No match
// gives one 'L' package with only the info field.
std::vector<TMessage> CDemoFront::AnswerQueryOrder(const TMessage& request) {
  kvq_vemi::CVorelQdxcQryOrderField query{};
  record_bytes::Unpack(record_bytes::FindField(request.body, kFieldQryOrder), &query);
  const std::string broker = Text(query.BrokerID);
  const std::string investor = Text(query.InvestorID);
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<TMessage> answers;
  for (const kvq_vemi::CVorelQdxcOrderField& order : m_book) {
    if ((!broker.empty() && broker != Text(order.BrokerID)) ||
        (!investor.empty() && investor != Text(order.InvestorID))) {
      continue;
    }
    answers.push_back(Answer(4, kTidRspQryOrder,
                             Field(kFieldOrder, record_bytes::Pack(order)) + CTestFront::RspInfo(0),
                             2, false));
  }
  if (answers.empty()) {
    answers.push_back(Answer(4, kTidRspQryOrder, CTestFront::RspInfo(0), 1, true));
  }
  answers.back().chain = 'L';
  // Only a reply of two or more packages spends the drop switch: the reply is cut to its first
  // package, and a drop is queued for the publisher.
  if (m_dropDuringQuery && answers.size() > 1) {
    m_dropDuringQuery = false;
    answers.resize(1);
    Queue(EAction::kDrop);
  }
  return answers;
}

// Callers hold m_mutex once the publisher runs. The constructor's bulletin is number 1, so the
// first fill bulletin is number 2; the ID and the sequence number are always equal.
std::string CDemoFront::Bulletin(const std::string& abstract) {
  kvq_vemi::CVorelQdxcBulletinField bulletin{};
  SetText(bulletin.ExchangeID, kExchange);
  bulletin.BulletinID = m_nextBulletin++;
  bulletin.SequenceNo = bulletin.BulletinID;
  SetText(bulletin.SendTime, Now());
  SetText(bulletin.Abstract, abstract);
  return Field(kFieldBulletin, record_bytes::Pack(bulletin));
}

void CDemoFront::Queue(EAction action, unsigned short series, unsigned int tid, std::string body) {
  m_notices.push_back({action, series, tid, std::move(body)});
  m_queued.notify_all();
}

// The stop check comes before any queued notice, so a stop wins over pending work. Each notice is
// copied before it is popped and handled with the lock released, and the lock is taken again
// before the next wait.
void CDemoFront::PublishQueued() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_queued.wait(lock, [this] { return m_stop || !m_notices.empty(); });
    if (m_stop) return;
    const TNotice notice = m_notices.front();
    m_notices.pop_front();
    // The test front takes its own lock: never hold ours across its calls.
    lock.unlock();
    switch (notice.action) {
      case EAction::kPublish:
        m_front.Publish(notice.series, notice.tid, notice.body);
        break;
      case EAction::kDrop:
        m_front.Drop();
        break;
      case EAction::kGap:
        m_front.InjectGap(notice.series);
        break;
    }
    lock.lock();
  }
}
