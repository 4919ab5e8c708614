// An example trading client built on the installed public headers and the
// shared library alone. It connects to a front (or asks name servers for
// one), passes the handshake, authenticates, logs in, places one limit
// order, waits until the order is filled, queries its orders, logs out and
// releases the API. Every callback is printed as one line. The exit status
// is 0 only when that whole exchange completed within the time limit.
//
//   trading_client --front tcp://127.0.0.1:17001 --broker 9999 --user 1001
//                  --auth-code 0000000000000000 [options]
//
// The password comes from --password or, better (the command line is
// visible to other users of the machine), from the environment variable
// VORELQDXC_PASSWORD. It is never printed.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vorelqdxc/VorelQdxcUserApi.h"

namespace {

using Clock = std::chrono::steady_clock;

// Read only when --password is absent; a password given on the command line takes precedence.
const char kPasswordVariable[] = "VORELQDXC_PASSWORD";

// Parsed settings, filled by ParseOptions; the defaults here hold for any option not given, and
// investor is set from user after parsing when left empty.
struct TOptions {
  std::vector<std::string> fronts;
  std::vector<std::string> nameServers;
  std::string broker;
  std::string user;
  std::string investor;  // the user when not given
  std::string password;
  std::string authCode;
  std::string appId = "vorelqdxc_example";
  std::string instrument = "demo2612";
  double price = 3500.0;
  int volume = 2;
  std::string flowPath = "./flow/";
  // Applied to both the private and the public topic subscription in main.
  kvq_vemi::VOREL_TE_RESUME_TYPE resume = kvq_vemi::VOREL_TERT_RESUME;
  // One limit for the whole exchange, reconnections included: Run turns it into a single deadline
  // shared by every wait and retry.
  int timeoutSeconds = 30;
};

void Usage() {
  std::fprintf(stderr,
               "usage: trading_client (--front LOCATION | --name-server LOCATION)...\n"
               "         --broker ID --user ID --auth-code CODE [--password TEXT]\n"
               "         [--app-id ID] [--investor ID] [--instrument ID] [--price P]\n"
               "         [--volume N] [--flow-path PATH] [--resume restart|resume|quick]\n"
               "         [--timeout SECONDS]\n"
               "LOCATION: tcp://host:port, ssl://host:port, tcp6/ssl6, or\n"
               "  socks5://host:port/user:password@proxyhost:proxyport (also socks4, socks4a).\n"
               "The password is read from %s when --password is not given.\n"
               "The flow path prefixes the counter files; a directory needs its trailing '/'.\n",
               kPasswordVariable);
}

// Copies text into a fixed character array, always NUL-terminated.
template <size_t N>
void SetText(char (&field)[N], const std::string& text) {
  // Zeroing first pads the rest of the array with NULs; text longer than N-1 is cut, so with N of
  // 11 a 15-character text keeps its first 10 characters and the last byte stays NUL.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// A fixed character array as text, never reading past its end.
template <size_t N>
std::string Text(const char (&field)[N]) {
  // strnlen stops at N, so an array filled to the end without a NUL still yields at most N
  // characters.
  return std::string(field, strnlen(field, N));
}

// A NUL flag prints as nothing rather than putting a NUL byte into the formatted line.
std::string Char(char c) { return c == '\0' ? std::string() : std::string(1, c); }

bool ParseOptions(int argc, char** argv, TOptions* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") return false;
    // Every option but --help takes the following argument as its value, so an option in last
    // place is an error.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "option %s needs a value\n", name.c_str());
      return false;
    }
    char* value = argv[++i];
    if (name == "--front") {
      o->fronts.push_back(value);
    } else if (name == "--name-server") {
      o->nameServers.push_back(value);
    } else if (name == "--broker") {
      o->broker = value;
    } else if (name == "--user") {
      o->user = value;
    } else if (name == "--investor") {
      o->investor = value;
    } else if (name == "--password") {
      // The password is copied into the string first; the argv bytes are then overwritten in place
      // with as many 'x' characters.
      o->password = value;
      // Off the process's command line, as far as the system lets us.
      std::memset(value, 'x', std::strlen(value));
    } else if (name == "--auth-code") {
      o->authCode = value;
    } else if (name == "--app-id") {
      o->appId = value;
    } else if (name == "--instrument") {
      o->instrument = value;
    } else if (name == "--price") {
      // atof and atoi yield 0 for text that is not a number; a zero volume is rejected below, a
      // zero price is not checked.
      o->price = std::atof(value);
    } else if (name == "--volume") {
      o->volume = std::atoi(value);
    } else if (name == "--flow-path") {
      o->flowPath = value;
    } else if (name == "--timeout") {
      o->timeoutSeconds = std::atoi(value);
    } else if (name == "--resume") {
      const std::string type = value;
      if (type == "restart") {
        o->resume = kvq_vemi::VOREL_TERT_RESTART;
      } else if (type == "resume") {
        o->resume = kvq_vemi::VOREL_TERT_RESUME;
      } else if (type == "quick") {
        o->resume = kvq_vemi::VOREL_TERT_QUICK;
      } else {
        std::fprintf(stderr, "unknown resume type %s\n", value);
        return false;
      }
    } else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      return false;
    }
  }
  // The environment is consulted only when no --password was given; if neither is set the password
  // stays empty and is sent empty at login.
  if (o->password.empty()) {
    const char* fromEnvironment = std::getenv(kPasswordVariable);
    if (fromEnvironment != nullptr) o->password = fromEnvironment;
  }
  if (o->investor.empty()) o->investor = o->user;
  // Volume and timeout must be positive as well, though the message names only the required
  // identifiers.
  if ((o->fronts.empty() && o->nameServers.empty()) || o->broker.empty() || o->user.empty() ||
      o->authCode.empty() || o->volume <= 0 || o->timeoutSeconds <= 0) {
    std::fprintf(stderr, "front or name server, broker, user and auth code are needed\n");
    return false;
  }
  return true;
}

// One output line, whole, from whichever thread prints it.
void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The static mutex keeps the callback threads and the main thread from interleaving parts of a
// line; flushing after each line lets a pipe reader see it at once.
void Line(const char* format, ...) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::putchar('\n');
  std::fflush(stdout);
}

// A null info pointer counts as success, the same rule Failed applies.
std::string Info(const kvq_vemi::CVorelQdxcRspInfoField* info) {
  if (info == nullptr) return "ErrorID=0";
  std::string text = "ErrorID=" + std::to_string(info->ErrorID);
  if (info->ErrorID != 0) text += " ErrorMsg=\"" + Text(info->ErrorMsg) + "\"";
  return text;
}

bool Failed(const kvq_vemi::CVorelQdxcRspInfoField* info) {
  return info != nullptr && info->ErrorID != 0;
}

// What the callbacks have seen, read by the main thread under the mutex.
struct TState {
  // disconnections also serves as the session number in WaitFor: any increase ends waits begun
  // before it.
  int connections = 0;     // OnFrontConnected so far
  int disconnections = 0;  // OnFrontDisconnected so far
  bool authenticated = false;
  bool loggedIn = false;
  bool loggedOut = false;
  std::string maxOrderRef;
  // Compared with OrderRef in each order, trade and error notice, so only this run's order counts
  // toward the state.
  std::string orderRef;  // of the order this run placed
  bool orderAnswered = false;
  bool orderNoticed = false;
  int tradedVolume = 0;
  bool queryDone = false;
  int queryRecords = 0;
  // Once non-empty it ends every WaitFor at once, and Run gives up rather than waiting for another
  // session.
  std::string failure;  // set once the exchange cannot complete
};

// The callbacks run on the library's threads; each prints its line and then records what it saw
// through Update, which wakes every waiter in WaitFor.
class CClientSpi : public CVorelQdxcUserSpi {
 public:
  // Waits until pred holds, a failure is recorded, the session in which
  // the wait began is lost, or the deadline passes. True when pred held.
  bool WaitFor(const std::function<bool(const TState&)>& pred, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The session is taken when the wait starts, so a loss during the wait ends it even if the
    // library reconnects before the waiter wakes.
    const int session = m_state.disconnections;
    m_changed.wait_until(lock, deadline, [&] {
      return pred(m_state) || !m_state.failure.empty() || m_state.disconnections != session;
    });
    // The predicate is checked again on return, so a failure, a lost session or the deadline all
    // give false unless pred happens to hold.
    return pred(m_state);
  }
  // Returns a copy, so the caller may read it after the lock is released.
  TState State() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
  }
  void Update(const std::function<void(TState&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    change(m_state);
    m_changed.notify_all();
  }

  void OnFrontConnected() override {
    Line("OnFrontConnected");
    Update([](TState& s) { ++s.connections; });
  }
  void OnFrontDisconnected(int nReason) override {
    Line("OnFrontDisconnected reason=0x%04x", static_cast<unsigned>(nReason));
    Update([](TState& s) {
      ++s.disconnections;
      // Clearing these makes the next session's waits need fresh responses rather than the old
      // session's.
      s.authenticated = s.loggedIn = false;
    });
  }
  void OnHeartBeatWarning(int nTimeLapse) override {
    Line("OnHeartBeatWarning seconds=%d", nTimeLapse);
  }

  void OnRspError(kvq_vemi::CVorelQdxcRspInfoField* pRspInfo, int nRequestID,
                  bool bIsLast) override {
    Line("OnRspError %s RequestID=%d IsLast=%d", Info(pRspInfo).c_str(), nRequestID, bIsLast);
  }
  void OnRspAuthenticate(kvq_vemi::CVorelQdxcRspAuthenticateField* p,
                         kvq_vemi::CVorelQdxcRspInfoField* pRspInfo, int nRequestID,
                         bool bIsLast) override {
    Line("OnRspAuthenticate BrokerID=%s UserID=%s %s RequestID=%d IsLast=%d",
         p ? Text(p->BrokerID).c_str() : "", p ? Text(p->UserID).c_str() : "",
         Info(pRspInfo).c_str(), nRequestID, bIsLast);
    Update([&](TState& s) {
      // A refusal is recorded from any part of the response; success only once the last part has
      // come.
      if (Failed(pRspInfo))
        s.failure = "authentication refused";
      else if (bIsLast)
        s.authenticated = true;
    });
  }
  void OnRspUserLogin(kvq_vemi::CVorelQdxcRspUserLoginField* p,
                      kvq_vemi::CVorelQdxcRspInfoField* pRspInfo, int nRequestID,
                      bool bIsLast) override {
    Line(
        "OnRspUserLogin TradingDay=%s LoginTime=%s FrontID=%d SessionID=%d MaxOrderRef=%s %s "
        "RequestID=%d IsLast=%d",
        p ? Text(p->TradingDay).c_str() : "", p ? Text(p->LoginTime).c_str() : "",
        p ? p->FrontID : 0, p ? p->SessionID : 0, p ? Text(p->MaxOrderRef).c_str() : "",
        Info(pRspInfo).c_str(), nRequestID, bIsLast);
    Update([&](TState& s) {
      if (Failed(pRspInfo)) {
        s.failure = "login refused";
        return;
      }
      // Kept for PlaceOrder, which numbers the order after it; a missing login field leaves it as
      // it was.
      if (p != nullptr) s.maxOrderRef = Text(p->MaxOrderRef);
      s.loggedIn = true;
    });
  }
  void OnRspUserLogout(kvq_vemi::CVorelQdxcUserLogoutField* p,
                       kvq_vemi::CVorelQdxcRspInfoField* pRspInfo, int nRequestID,
                       bool bIsLast) override {
    Line("OnRspUserLogout BrokerID=%s UserID=%s %s RequestID=%d IsLast=%d",
         p ? Text(p->BrokerID).c_str() : "", p ? Text(p->UserID).c_str() : "",
         Info(pRspInfo).c_str(), nRequestID, bIsLast);
    Update([&](TState& s) {
      if (Failed(pRspInfo))
        s.failure = "logout refused";
      else
        s.loggedOut = true;
    });
  }

  void OnRspOrderInsert(kvq_vemi::CVorelQdxcInputOrderField* p,
                        kvq_vemi::CVorelQdxcRspInfoField* pRspInfo, int nRequestID,
                        bool bIsLast) override {
    Line("OnRspOrderInsert OrderRef=%s InstrumentID=%s %s RequestID=%d IsLast=%d",
         p ? Text(p->OrderRef).c_str() : "", p ? Text(p->InstrumentID).c_str() : "",
         Info(pRspInfo).c_str(), nRequestID, bIsLast);
    Update([&](TState& s) {
      if (Failed(pRspInfo))
        s.failure = "order refused";
      else
        s.orderAnswered = true;
    });
  }
  void OnErrRtnOrderInsert(kvq_vemi::CVorelQdxcInputOrderField* p,
                           kvq_vemi::CVorelQdxcRspInfoField* pRspInfo) override {
    Line("OnErrRtnOrderInsert OrderRef=%s %s", p ? Text(p->OrderRef).c_str() : "",
         Info(pRspInfo).c_str());
    Update([&](TState& s) {
      // Errors about other orders are printed but leave the state alone.
      if (p != nullptr && Text(p->OrderRef) == s.orderRef)
        s.failure = "order refused by the exchange";
    });
  }
  void OnRtnOrder(kvq_vemi::CVorelQdxcOrderField* p) override {
    if (p == nullptr) return;
    Line(
        "OnRtnOrder OrderRef=%s OrderSysID=%s InstrumentID=%s Direction=%s LimitPrice=%.2f "
        "VolumeTotalOriginal=%d VolumeTraded=%d OrderStatus=%s StatusMsg=\"%s\"",
        Text(p->OrderRef).c_str(), Text(p->OrderSysID).c_str(), Text(p->InstrumentID).c_str(),
        Char(p->Direction).c_str(), p->LimitPrice, p->VolumeTotalOriginal, p->VolumeTraded,
        Char(p->OrderStatus).c_str(), Text(p->StatusMsg).c_str());
    Update([&](TState& s) {
      if (Text(p->OrderRef) == s.orderRef) s.orderNoticed = true;
    });
  }
  void OnRtnTrade(kvq_vemi::CVorelQdxcTradeField* p) override {
    if (p == nullptr) return;
    Line("OnRtnTrade OrderRef=%s TradeID=%s OrderSysID=%s InstrumentID=%s Price=%.2f Volume=%d",
         Text(p->OrderRef).c_str(), Text(p->TradeID).c_str(), Text(p->OrderSysID).c_str(),
         Text(p->InstrumentID).c_str(), p->Price, p->Volume);
    Update([&](TState& s) {
      // Volumes add up across trades: an order of 2 filled by two trades of 1 reaches 2 and
      // satisfies the fill wait.
      if (Text(p->OrderRef) == s.orderRef) s.tradedVolume += p->Volume;
    });
  }
  void OnRspQryOrder(kvq_vemi::CVorelQdxcOrderField* p, kvq_vemi::CVorelQdxcRspInfoField* pRspInfo,
                     int nRequestID, bool bIsLast) override {
    if (p != nullptr) {
      Line(
          "OnRspQryOrder OrderRef=%s OrderSysID=%s InstrumentID=%s VolumeTotalOriginal=%d "
          "VolumeTraded=%d "
          "OrderStatus=%s %s RequestID=%d IsLast=%d",
          Text(p->OrderRef).c_str(), Text(p->OrderSysID).c_str(), Text(p->InstrumentID).c_str(),
          p->VolumeTotalOriginal, p->VolumeTraded, Char(p->OrderStatus).c_str(),
          Info(pRspInfo).c_str(), nRequestID, bIsLast);
    } else {
      Line("OnRspQryOrder (no record) %s RequestID=%d IsLast=%d", Info(pRspInfo).c_str(),
           nRequestID, bIsLast);
    }
    Update([&](TState& s) {
      // Every non-null record counts, including one carried by the last response; a reply with no
      // record and IsLast set completes the query with 0 records.
      if (p != nullptr) ++s.queryRecords;
      if (Failed(pRspInfo))
        s.failure = "query refused";
      else if (bIsLast)
        s.queryDone = true;
    });
  }

  // Public topic notices.
  void OnRtnInstrumentStatus(kvq_vemi::CVorelQdxcInstrumentStatusField* p) override {
    if (p == nullptr) return;
    Line("OnRtnInstrumentStatus ExchangeID=%s InstrumentID=%s InstrumentStatus=%s EnterTime=%s",
         Text(p->ExchangeID).c_str(), Text(p->InstrumentID).c_str(),
         Char(p->InstrumentStatus).c_str(), Text(p->EnterTime).c_str());
  }
  void OnRtnBulletin(kvq_vemi::CVorelQdxcBulletinField* p) override {
    if (p == nullptr) return;
    Line("OnRtnBulletin ExchangeID=%s BulletinID=%d SendTime=%s Abstract=\"%s\"",
         Text(p->ExchangeID).c_str(), p->BulletinID, Text(p->SendTime).c_str(),
         Text(p->Abstract).c_str());
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  TState m_state;
};

// Creates the directory that a flow path ending in '/' names (one level).
bool PrepareFlowPath(const std::string& flowPath) {
  // A flow path not ending in '/' is a file-name prefix, so nothing is created; only the last
  // directory level is made, mode 0700, and an existing one is accepted.
  if (flowPath.empty() || flowPath.back() != '/') return true;
  if (mkdir(flowPath.c_str(), 0700) == 0 || errno == EEXIST) return true;
  std::perror(flowPath.c_str());
  return false;
}

// Calls a request operation until it is accepted (0); a query refused by
// the flow control (-2, -3) is tried again a little later.
bool Request(const char* name, const std::function<int()>& call, Clock::time_point deadline) {
  for (;;) {
    const int result = call();
    if (result == 0) return true;
    // Only -2 and -3 are retried, every 200 ms until the deadline; any other nonzero result, or
    // either of them after the deadline, fails at once with the code printed.
    if ((result != -2 && result != -3) || Clock::now() >= deadline) {
      Line("%s returned %d", name, result);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

class CClient {
 public:
  CClient(const TOptions& options, CVorelQdxcUserApi* api, CClientSpi* spi)
      : m_o(options), m_api(api), m_spi(spi) {}

  // The whole exchange; true when it completed.
  bool Run() {
    // A single deadline for every session, retry and wait of the run.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(m_o.timeoutSeconds);
    // The connection count the next session waits for: 1 at first, then one more than the count
    // when the previous session started, so a session needs a connection it has not used yet.
    int nextSession = 1;
    while (Clock::now() < deadline) {
      // Each new session (the library reconnects by itself after a loss)
      // starts with authentication and login; a placed order is not placed
      // again, its notices come with the resumed private topic.
      if (!m_spi->WaitFor([&](const TState& s) { return s.connections >= nextSession; }, deadline))
        break;
      nextSession = m_spi->State().connections + 1;
      // A session that ends without a recorded failure returns false, and the loop waits for the
      // next connection until the deadline.
      if (Session(deadline)) return true;
      if (!m_spi->State().failure.empty()) break;
    }
    const TState s = m_spi->State();
    if (s.failure.empty())
      Line("exchange not completed: time limit reached, %s", Progress(s).c_str());
    else
      Line("exchange not completed: %s", s.failure.c_str());
    return false;
  }

 private:
  bool Session(Clock::time_point deadline) {
    kvq_vemi::CVorelQdxcReqAuthenticateField authenticate{};
    SetText(authenticate.BrokerID, m_o.broker);
    SetText(authenticate.UserID, m_o.user);
    SetText(authenticate.AuthCode, m_o.authCode);
    SetText(authenticate.AppID, m_o.appId);
    // Reset before asking so that only a response to this request can satisfy the wait below.
    m_spi->Update([](TState& s) { s.authenticated = false; });
    // Each retry inside Request gets a new request ID, as the increment is inside the lambda.
    if (!Request(
            "ReqAuthenticate", [&] { return m_api->ReqAuthenticate(&authenticate, ++m_requestId); },
            deadline) ||
        !m_spi->WaitFor([](const TState& s) { return s.authenticated; }, deadline)) {
      return false;
    }

    kvq_vemi::CVorelQdxcReqUserLoginField login{};
    SetText(login.BrokerID, m_o.broker);
    SetText(login.UserID, m_o.user);
    SetText(login.Password, m_o.password);
    const bool sent = Request(
        "ReqUserLogin", [&] { return m_api->ReqUserLogin(&login, ++m_requestId); }, deadline);
    // Zeroed whether or not the request was accepted, so the password does not stay in this stack
    // copy.
    std::memset(&login, 0, sizeof login);
    if (!sent || !m_spi->WaitFor([](const TState& s) { return s.loggedIn; }, deadline))
      return false;

    // An order placed in an earlier session is not placed again; its notices and trades are
    // awaited through the resumed private topic.
    if (!m_orderPlaced && !PlaceOrder(deadline)) return false;
    if (!m_spi->WaitFor(
            [&](const TState& s) {
              // All three are needed: the insert response, at least one order notice, and traded
              // volume reaching the requested volume.
              return s.orderAnswered && s.orderNoticed && s.tradedVolume >= m_o.volume;
            },
            deadline)) {
      return false;
    }

    kvq_vemi::CVorelQdxcQryOrderField query{};
    SetText(query.BrokerID, m_o.broker);
    SetText(query.InvestorID, m_o.investor);
    // Reset so a query repeated in a later session counts its records afresh and cannot end on an
    // earlier IsLast.
    m_spi->Update([](TState& s) {
      s.queryDone = false;
      s.queryRecords = 0;
    });
    if (!Request(
            "ReqQryOrder", [&] { return m_api->ReqQryOrder(&query, ++m_requestId); }, deadline) ||
        !m_spi->WaitFor([](const TState& s) { return s.queryDone; }, deadline)) {
      return false;
    }

    kvq_vemi::CVorelQdxcUserLogoutField logout{};
    SetText(logout.BrokerID, m_o.broker);
    SetText(logout.UserID, m_o.user);
    if (!Request(
            "ReqUserLogout", [&] { return m_api->ReqUserLogout(&logout, ++m_requestId); },
            deadline) ||
        !m_spi->WaitFor([](const TState& s) { return s.loggedOut; }, deadline)) {
      return false;
    }
    const TState s = m_spi->State();
    Line("exchange completed: order %s filled (%d), %d orders queried", s.orderRef.c_str(),
         s.tradedVolume, s.queryRecords);
    return true;
  }

  // How far the exchange got, for a run that ran out of time.
  std::string Progress(const TState& s) const {
    // The checks follow the stages of Session in order and report the first one not reached.
    if (s.connections == 0) return "never connected (tried " + Locations() + ")";
    // At least as many losses as connections means the last event seen was a loss.
    if (s.disconnections >= s.connections) return "disconnected and not connected again";
    if (!s.authenticated) return "connected but not authenticated";
    if (!s.loggedIn) return "authenticated but not logged in";
    if (!m_orderPlaced) return "logged in, order not placed";
    if (s.tradedVolume < m_o.volume || !s.orderAnswered || !s.orderNoticed) {
      return "logged in, order " + s.orderRef + " not filled (" + std::to_string(s.tradedVolume) +
             " of " + std::to_string(m_o.volume) + " traded)";
    }
    if (!s.queryDone) return "order filled, order query not answered";
    return "order filled and queried, not logged out";
  }

  // The fronts and name servers given, as the library was told them.
  std::string Locations() const {
    std::string text;
    // Fronts come first, then name servers, joined with commas; no locations give an empty text.
    for (const std::string& front : m_o.fronts) text += (text.empty() ? "" : ", ") + front;
    for (const std::string& server : m_o.nameServers)
      text += (text.empty() ? "name server " : ", name server ") + server;
    return text;
  }

  bool PlaceOrder(Clock::time_point deadline) {
    // The next order reference after the greatest the front has seen.
    const std::string orderRef = std::to_string(std::atoll(m_spi->State().maxOrderRef.c_str()) + 1);
    // Stored before the request is sent, so notices that arrive before Request returns already
    // match this order.
    m_spi->Update([&](TState& s) { s.orderRef = orderRef; });
    kvq_vemi::CVorelQdxcInputOrderField order{};
    SetText(order.BrokerID, m_o.broker);
    SetText(order.InvestorID, m_o.investor);
    SetText(order.UserID, m_o.user);
    SetText(order.InstrumentID, m_o.instrument);
    SetText(order.OrderRef, orderRef);
    order.OrderPriceType = '2';          // limit price
    order.Direction = '0';               // buy
    SetText(order.CombOffsetFlag, "0");  // open
    SetText(order.CombHedgeFlag, "1");   // speculation
    order.LimitPrice = m_o.price;
    order.VolumeTotalOriginal = m_o.volume;
    order.TimeCondition = '3';    // good for the day
    order.VolumeCondition = '1';  // any volume
    order.MinVolume = 1;
    order.ContingentCondition = '1';  // at once
    order.ForceCloseReason = '0';     // not a forced close
    // Incremented once here: retries inside Request reuse this ID, unlike the other requests.
    order.RequestID = ++m_requestId;
    if (!Request(
            "ReqOrderInsert", [&] { return m_api->ReqOrderInsert(&order, order.RequestID); },
            deadline)) {
      return false;
    }
    // Set only after the insert was accepted, so a failed placement is tried again in the next
    // session.
    m_orderPlaced = true;
    return true;
  }

  const TOptions& m_o;
  CVorelQdxcUserApi* m_api;
  CClientSpi* m_spi;
  int m_requestId = 0;
  bool m_orderPlaced = false;
};

// The API takes locations as writable C strings.
std::vector<char> Writable(const std::string& text) {
  // The copy includes the terminating NUL; the temporary lives until the end of the full call
  // expression that uses its data.
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

// Entries of a /proc directory of this process (descriptors, threads).
int CountEntries(const char* directory) {
  DIR* dir = opendir(directory);
  if (dir == nullptr) return -1;
  int count = 0;
  // Names starting with '.' are skipped, which drops the . and .. entries.
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  // Listing /proc/self/fd opens a descriptor of its own, which appears in the listing and is
  // subtracted; -1 above means the directory could not be opened.
  return count - (std::strcmp(directory, "/proc/self/fd") == 0 ? 1 : 0);  // the listing's own
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  if (!PrepareFlowPath(options.flowPath)) return 2;
  Line("trading_client %s: user %s of broker %s, flow path %s", CVorelQdxcUserApi::GetApiVersion(),
       options.user.c_str(), options.broker.c_str(), options.flowPath.c_str());

  // Taken before the API exists, to be compared with the counts after Release.
  const int descriptors = CountEntries("/proc/self/fd");
  const int threads = CountEntries("/proc/self/task");
  CClientSpi spi;
  // The flow path goes to the library as given; PrepareFlowPath has already made its directory
  // when it ends in '/'.
  CVorelQdxcUserApi* api = CVorelQdxcUserApi::CreateQdxcUserApi(options.flowPath.c_str());
  if (api == nullptr) {
    Line("CreateQdxcUserApi failed");
    return 1;
  }
  // Everything is registered and subscribed before Init; Run then begins by waiting for
  // OnFrontConnected.
  api->RegisterSpi(&spi);
  for (const std::string& front : options.fronts) api->RegisterFront(Writable(front).data());
  if (!options.nameServers.empty()) {
    // User information is given only when name servers are used.
    kvq_vemi::CVorelQdxcLirnUserInfoField user{};
    SetText(user.BrokerID, options.broker);
    SetText(user.UserID, options.user);
    api->RegisterLirnUserInfo(&user);
    for (const std::string& server : options.nameServers)
      api->RegisterNameServer(Writable(server).data());
  }
  api->SubscribePrivateTopic(options.resume);
  api->SubscribePublicTopic(options.resume);
  api->Init();

  // The spi outlives the API: Release runs before spi leaves scope at the end of main.
  const bool completed = CClient(options, api, &spi).Run();
  api->Release();
  // Release ends the library's threads and closes its descriptors.
  Line("released: descriptors %d -> %d, threads %d -> %d", descriptors,
       CountEntries("/proc/self/fd"), threads, CountEntries("/proc/self/task"));
  // 0 only for a completed exchange; 1 for a failed one or a failed API creation, while bad
  // options and flow paths give 2.
  return completed ? 0 : 1;
}
