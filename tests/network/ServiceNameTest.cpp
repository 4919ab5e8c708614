/*
 * Checks how CServiceName splits a location text into scheme, host, port, proxy type, proxy host,
 * proxy port, user and password. A table of accepted texts lists the value every getter must
 * return. A copy test checks the object keeps its own text. A second table lists refused texts:
 * each is parsed in a child process, which must abort with SIGABRT after printing one error line
 * to stdout. StopText rebuilds that line, finding the line number by searching the source file for
 * the error macro's call text, so the test keeps working when that call moves.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "network/ServiceName.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

// One accepted location with the value each getter must return. An empty string or 0 means the
// part is absent.
struct Parsed {
  const char* location;
  const char* scheme;
  const char* host;
  // The rows show the port text is read as a leading integer. " +42" gives 42, "-5" gives -5,
  // "80abc" gives 80, and "x1" or nothing gives 0.
  int port;
  const char* proxy;
  const char* proxyType;
  const char* proxyHost;
  int proxyPort;
  const char* user;
  const char* password;
  // Expected true only in the tcp6 and ssl6 rows. "socks6" without "://" stays false.
  bool ipv6;
};

// For the 6 schemes, the host ends at the last colon of the remainder. So "::1:41205" gives "::1"
// and 41205, "::1" gives ":" and 1, and "::1:80/a:b" gives host "::1:80/a" and port 0. After
// "user:" the password runs to the '@': "u:p:w/x@proxy:1080/more" gives user "u" and password
// "p:w/x". A proxy part after a non-socks scheme is kept, but its type, host and port stay empty.
const Parsed kAccepted[] = {
    // location, scheme, host, port, proxy part, type, proxy host, port, user, password, ipv6
    {"tcp://127.0.0.1:41205", "tcp", "127.0.0.1", 41205, "", "", "", 0, "", "", false},
    {"tcp://front.example", "tcp", "front.example", 0, "", "", "", 0, "", "", false},
    {"ssl://front.example:443", "ssl", "front.example", 443, "", "", "", 0, "", "", false},
    {"udpp://10.1.2.3:5000", "udpp", "10.1.2.3", 5000, "", "", "", 0, "", "", false},
    {"tcp6://::1:41205", "tcp6", "::1", 41205, "", "", "", 0, "", "", true},
    {"ssl6://fe80::1:2:443", "ssl6", "fe80::1:2", 443, "", "", "", 0, "", "", true},
    {"tcp6://::1", "tcp6", ":", 1, "", "", "", 0, "", "", true},
    {"tcp6://::1:80/x", "tcp6", "::1", 80, "", "", "", 0, "", "", true},
    {"tcp6://::1:80/a:b", "tcp6", "::1:80/a", 0, "", "", "", 0, "", "", true},
    {"socks5://front:41205/user:pass@proxy:1080", "socks5", "front", 41205, "user:pass@proxy:1080",
     "socks5", "proxy", 1080, "user", "pass", false},
    {"socks5://front:41205/proxy:1080", "socks5", "front", 41205, "proxy:1080", "socks5", "proxy",
     1080, "", "", false},
    {"socks4://front:7/user@10.0.0.1:1080", "socks4", "front", 7, "user@10.0.0.1:1080", "socks4",
     "10.0.0.1", 1080, "user", "", false},
    {"socks4a://front:7/u:p:w/x@proxy:1080/more", "socks4a", "front", 7, "u:p:w/x@proxy:1080/more",
     "socks4a", "proxy", 1080, "u", "p:w/x", false},
    {"socks5://front/u:@proxy:1080x", "socks5", "front", 0, "u:@proxy:1080x", "socks5", "proxy",
     1080, "u", "", false},
    {"socks5://front:1/:secret@proxy:9", "socks5", "front", 1, ":secret@proxy:9", "socks5", "proxy",
     9, "", "secret", false},
    {"tcp://host/u:p@proxy:1080", "tcp", "host", 0, "u:p@proxy:1080", "", "", 0, "", "", false},
    {"tcp://host:80/", "tcp", "host", 80, "", "", "", 0, "", "", false},
    {"tcp://host:80abc", "tcp", "host", 80, "", "", "", 0, "", "", false},
    {"tcp://host: +42", "tcp", "host", 42, "", "", "", 0, "", "", false},
    {"tcp://host:-5", "tcp", "host", -5, "", "", "", 0, "", "", false},
    {"tcp://host:", "tcp", "host", 0, "", "", "", 0, "", "", false},
    {"tcp://host:x1/p", "tcp", "host", 0, "p", "", "", 0, "", "", false},
    {"tcp://", "tcp", "", 0, "", "", "", 0, "", "", false},
    {"tcp", "tcp", "", 0, "", "", "", 0, "", "", false},
    {"socks6", "socks6", "", 0, "", "", "", 0, "", "", false},
    {"TCP://Front:1", "TCP", "Front", 1, "", "", "", 0, "", "", false},
};

// Each row gets its own CServiceName. The trace labels any failed expectation with that row's
// location.
TEST(ServiceNameTest, ParsesEveryAcceptedForm) {
  for (const Parsed& c : kAccepted) {
    CServiceName name(c.location);
    SCOPED_TRACE(c.location);
    EXPECT_STREQ(name.GetLocation(), c.location);
    EXPECT_STREQ(name.GetScheme(), c.scheme);
    EXPECT_STREQ(name.GetHost(), c.host);
    EXPECT_EQ(name.GetPort(), c.port);
    EXPECT_STREQ(name.GetProxy(), c.proxy);
    EXPECT_STREQ(name.GetProxyType(), c.proxyType);
    EXPECT_STREQ(name.GetProxyHost(), c.proxyHost);
    EXPECT_EQ(name.GetProxyPort(), c.proxyPort);
    EXPECT_STREQ(name.GetProxyUser(), c.user);
    EXPECT_STREQ(name.GetProxyPassword(), c.password);
    EXPECT_EQ(name.IsIPv6(), c.ipv6);
  }
}

// Index 0 is the scheme's first letter and index 21 is the 'u' of "user". Changing both after
// construction shows the getters do not read from the caller's buffer.
TEST(ServiceNameTest, KeepsItsOwnCopyOfTheText) {
  char text[] = "socks5://front:41205/user:pass@proxy:1080";
  CServiceName name(text);
  text[0] = 'X';
  text[21] = 'X';
  EXPECT_STREQ(name.GetLocation(), "socks5://front:41205/user:pass@proxy:1080");
  EXPECT_STREQ(name.GetScheme(), "socks5");
  EXPECT_STREQ(name.GetProxyUser(), "user");
}

// Kind picks which error macro the expected message names.
struct Refused {
  const char* location;
  const char* kind;  // "DesignError" or "RuntimeError"
  const char* message;
};

// Rows cover a missing "://", a 6 scheme with no colon after it, an unknown socks type, and a
// socks scheme whose proxy part is missing, lacks a colon, or has a port of 0 or a non-number.
const Refused kRefused[] = {
    {"", "DesignError", "empty location for service name"},
    {"tcp:/host:1", "RuntimeError", "Invalid location"},
    {"tcp:host:1", "RuntimeError", "Invalid location"},
    {"socks6:/x", "RuntimeError", "Invalid location"},
    {"tcp6://nocolon", "DesignError", "Invalid ipv6 service name"},
    {"ssl6://", "DesignError", "Invalid ipv6 service name"},
    {"socks6://h:1/p:2", "RuntimeError", "Invalid proxy type"},
    {"socks://h:1/p:2", "RuntimeError", "Invalid proxy type"},
    {"socks5x://h:1/p:2", "RuntimeError", "Invalid proxy type"},
    {"socks5://front:1", "RuntimeError", "Invalid proxy"},
    {"socks5://front:1/", "RuntimeError", "Invalid proxy"},
    {"socks5://front:1/proxy", "RuntimeError", "Invalid proxy"},
    {"socks5://front:1/proxy/1080", "RuntimeError", "Invalid proxy"},
    {"socks4://front:1/u:p@proxy:0", "RuntimeError", "Invalid proxy"},
    {"socks4a://front:1/u:p@proxy:abc", "RuntimeError", "Invalid proxy"},
};

// Gives e.g. "RuntimeError:Invalid proxy in line N of file src/network/ServiceName.cpp\n". N is
// the line where the macro call with exactly this message text appears.
std::string StopText(const char* kind, const char* message) {
  std::string macro =
      std::string(kind) == "DesignError" ? "QDXC_DESIGN_ERROR(\"" : "QDXC_RUNTIME_ERROR(\"";
  int line = SourceLineOf("src/network/ServiceName.cpp", macro + message + "\")");
  return std::string(kind) + ":" + message + " in line " + std::to_string(line) +
         " of file src/network/ServiceName.cpp\n";
}

// Each row runs in a child process, so the abort does not end the test binary. The message must
// reach stdout, and stderr must stay empty.
TEST(ServiceNameTest, MalformedTextsStopWithTheirText) {
  for (const Refused& c : kRefused) {
    ChildResult r = RunInChild([&] { CServiceName name(c.location); });
    SCOPED_TRACE(c.location);
    EXPECT_TRUE(r.signaled);
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.out, StopText(c.kind, c.message));
    EXPECT_EQ(r.err, "");
  }
}

// A null text must stop with the same design error as an empty string.
TEST(ServiceNameTest, NullTextStops) {
  ChildResult r = RunInChild([] { CServiceName name(nullptr); });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out, StopText("DesignError", "empty location for service name"));
}

}  // namespace
