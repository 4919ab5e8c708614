// The API handshake and key verification against the loopback test front,
// which holds the handshake key's private half.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "ApiWithFront.h"
#include "CapturedOutput.h"
#include "support/TestKeys.h"

namespace {

const unsigned int kTidRequest = 0x18658;
const unsigned int kTidRspHandshake = 0x18659;
const unsigned int kTidVerify = 0x1865A;
const unsigned int kTidRspVerify = 0x1865B;
const char kVersion[] = "API_20171207_V1";

std::string Chars(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

// Writes each callback as a line on standard output, so that its order
// against the library's own lines shows.
class CHandshakeSpi : public CVorelQdxcUserSpi {
 public:
  void OnFrontConnected() override {
    ++connected;
    Print("[OnFrontConnected]");
  }
  void OnFrontDisconnected(int) override { ++disconnected; }
  void OnRspError(kvq_vemi::CVorelQdxcRspInfoField* info, int requestId, bool last) override {
    ++errors;
    Print("[OnRspError " + std::to_string(info->ErrorID) + " " + info->ErrorMsg + " " +
          std::to_string(requestId) + " " + std::to_string(last) + "]");
  }
  std::atomic<int> connected{0};
  std::atomic<int> disconnected{0};
  std::atomic<int> errors{0};

 private:
  static void Print(const std::string& line) {
    printf("%s\n", line.c_str());
    fflush(stdout);
  }
};

// The front's handshake field: length, 301 bytes of data, IsApiAuthEnabled.
std::string HandshakeField(int length, const std::string& data) {
  return Field(0x442C, BigEndian(static_cast<unsigned int>(length), 4) + Chars(data, 301) +
                           BigEndian(1, 4));
}

// The block that the front makes of a key with the private half.
std::string FrontBlock(const std::string& key) {
  unsigned char block[128];
  int length = 0;
  EXPECT_EQ(FrontEncryptRcvedApiShakeHandData(reinterpret_cast<const unsigned char*>(key.data()),
                                              static_cast<int>(key.size()), block, &length, kVersion),
            0);
  return std::string(reinterpret_cast<char*>(block), static_cast<size_t>(length));
}

TMessage Answer(unsigned int tid, unsigned short fields, const std::string& body) {
  TMessage m;
  m.tid = tid;
  m.requestId = 31;
  m.fieldCount = fields;
  m.body = body;
  return m;
}

// Follows the answers on the same connection: once it is dispatched, they
// have been handled.
TMessage MarkerMessage() {
  TMessage m;
  m.tid = 0x9999;
  m.requestId = 4242;
  return m;
}

class HandshakeTest : public ApiWithFront {
 protected:
  // Outlives the API object, which TearDown releases.
  CHandshakeSpi spi;
  void StartWith(CHandshakeSpi* callbacks) {
    Start([callbacks](CTestUserApi* api) { api->RegisterSpi(callbacks); });
  }
  bool MarkerHandled() {
    return WaitUntil([&] { return DispatchCount(0x9999) >= 1; });
  }
  int Sent(unsigned int tid) {
    int n = 0;
    for (const TReceived& r : m_front.Received()) n += r.message.tid == tid;
    return n;
  }
};

TEST_F(HandshakeTest, GoodExchangeSendsTheKeyBackAndConnectsOnce) {
  StartWith(&spi);
  ASSERT_TRUE(WaitUntil([&] { return spi.connected == 1; })) << "no OnFrontConnected";
  TReceived verify;
  ASSERT_TRUE(m_front.WaitForTid(kTidVerify, 1000, &verify));
  const std::string bytes = MessageBytes(verify.message);
  // Version 17, chain 'L', series 0, 0x1865A, number 0, one field of 4 + 305
  // bytes, request id 0; the field 0x442D: data length 128, then 301 bytes.
  ASSERT_EQ(bytes.size(), 20u + 309u);
  EXPECT_EQ(bytes.substr(0, 20),
            Bytes({17, 'L', 0, 0, 0, 1, 0x86, 0x5A, 0, 0, 0, 0, 0, 1, 0x01, 0x35, 0, 0, 0, 0}));
  EXPECT_EQ(bytes.substr(20, 8), Bytes({0x44, 0x2D, 0x01, 0x31, 0, 0, 0, 128}));
  EXPECT_EQ(bytes.substr(28 + 128), std::string(301 - 128, '\0'));
  // The front recovers its own key from the 128 bytes.
  unsigned char key[128];
  int keyLength = 0;
  ASSERT_EQ(FrontdecryptRcvedApiShakeHandData(
                reinterpret_cast<const unsigned char*>(bytes.data() + 28), 128, key, &keyLength,
                kVersion),
            0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), static_cast<size_t>(keyLength)),
            m_front.SessionKey());
  EXPECT_EQ(m_front.SessionKey().size(), 16u);
  EXPECT_EQ(spi.errors, 0);

  // A repeated verification answer and a stray handshake answer are ignored:
  // no second connection callback, no second verification.
  m_front.SendMessage(Answer(kTidRspVerify, 1, CTestFront::RspInfo(0)));
  m_front.SendMessage(Answer(kTidRspHandshake, 2, HandshakeField(128, FrontBlock("another key")) +
                                                      CTestFront::RspInfo(0)));
  m_front.SendMessage(MarkerMessage());
  ASSERT_TRUE(MarkerHandled());
  EXPECT_EQ(spi.connected, 1);
  EXPECT_EQ(Sent(kTidVerify), 1);

  // A new session: the exchange again, and one more OnFrontConnected.
  m_front.Drop();
  ASSERT_TRUE(WaitUntil([&] { return spi.connected == 2; }));
  EXPECT_EQ(m_front.Sessions(), 2);
}

TEST_F(HandshakeTest, AnswersBeforeTheirRequestAreIgnored) {
  // The front keeps its handshake answer back and sends a verification
  // answer first: nothing comes of it.
  m_front.SetAnswerer(kTidHandshake, [](const TMessage&) {
    return std::vector<TMessage>{Answer(kTidRspVerify, 1, CTestFront::RspInfo(0)), MarkerMessage()};
  });
  StartWith(&spi);
  ASSERT_TRUE(MarkerHandled());
  EXPECT_EQ(spi.connected, 0);
  EXPECT_EQ(spi.errors, 0);
  EXPECT_EQ(Sent(kTidVerify), 0);
}

// One failure of the exchange: the front's answer (to the handshake, or to
// the verification after a good handshake) and what standard output shows.
struct TFailure {
  const char* name;
  unsigned int answered;  // the request whose answer is replaced
  std::function<TMessage()> answer;
  const char* output;  // the library's lines and the callbacks, in order
  bool verifySent;
};

void PrintTo(const TFailure& failure, std::ostream* out) { *out << failure.name; }

std::string Decode(int length, const std::string& data) {
  return HandshakeField(length, data) + CTestFront::RspInfo(0);
}

const char kDecodeOutput[] =
    "[OnRspError 4040 KVQ:API Front shake hand err: decode err 31 1]\n"
    "Decrypt handshake data failed\n";

// A block of the private half without a valid padding of type 1.
std::string BadPaddingBlock() {
  std::string block(128, '\x5A');
  block[0] = 0;
  block[1] = 2;
  unsigned char out[128];
  EXPECT_EQ(FrontRawPrivateBlock(reinterpret_cast<const unsigned char*>(block.data()), out), 0);
  return std::string(reinterpret_cast<char*>(out), 128);
}

const TFailure kFailures[] = {
    {"NoResponseInformation", kTidRequest,
     [] { return Answer(kTidRspHandshake, 1, HandshakeField(128, FrontBlock("0123456789abcdef"))); },
     "", false},
    {"FrontRefuses", kTidRequest,
     [] { return Answer(kTidRspHandshake, 1, CTestFront::RspInfo(77, "version refused")); },
     "Unsupported API\n[OnRspError 77 version refused 31 1]\n", false},
    {"NoHandshakeField", kTidRequest,
     [] { return Answer(kTidRspHandshake, 1, CTestFront::RspInfo(0)); },
     "API Handshake failed\n[OnRspError 4040 KVQ:API Front shake hand err: no field 31 1]\n", false},
    {"LengthZero", kTidRequest,
     [] { return Answer(kTidRspHandshake, 2, Decode(0, FrontBlock("0123456789abcdef"))); },
     kDecodeOutput, false},
    {"LengthMinusOne", kTidRequest,
     [] { return Answer(kTidRspHandshake, 2, Decode(-1, FrontBlock("0123456789abcdef"))); },
     kDecodeOutput, false},
    {"Length129", kTidRequest,
     [] { return Answer(kTidRspHandshake, 2, Decode(129, FrontBlock("0123456789abcdef"))); },
     kDecodeOutput, false},
    {"Length301", kTidRequest,
     [] {
       return Answer(kTidRspHandshake, 2,
                     Decode(301, FrontBlock("0123456789abcdef") + std::string(173, '\x11')));
     },
     kDecodeOutput, false},
    {"ShortOfABlock", kTidRequest,
     [] { return Answer(kTidRspHandshake, 2, Decode(127, FrontBlock("0123456789abcdef"))); },
     kDecodeOutput, false},
    {"KeyOf40Bytes", kTidRequest,
     [] { return Answer(kTidRspHandshake, 2, Decode(128, FrontBlock(std::string(40, 'k')))); },
     kDecodeOutput, false},
    {"BadPadding", kTidRequest,
     [] { return Answer(kTidRspHandshake, 2, Decode(128, BadPaddingBlock())); }, kDecodeOutput,
     false},
    {"VerificationRefused", kTidVerify,
     [] { return Answer(kTidRspVerify, 1, CTestFront::RspInfo(9, "the front's own text")); },
     "[OnRspError 4040 KVQ:API Front shake hand err 31 1]\n", true},
    {"VerificationWithoutResponseInformation", kTidVerify,
     [] { return Answer(kTidRspVerify, 0, ""); }, "", true},
};

class HandshakeFailureTest : public HandshakeTest,
                             public ::testing::WithParamInterface<TFailure> {};

TEST_P(HandshakeFailureTest, ReportsItsLinesInOrderAndStaysConnectedWithoutFrontConnected) {
  const TFailure& failure = GetParam();
  m_front.SetAnswerer(failure.answered, [&failure](const TMessage&) {
    return std::vector<TMessage>{failure.answer(), MarkerMessage()};
  });
  CCapturedOutput out(STDOUT_FILENO);
  StartWith(&spi);
  ASSERT_TRUE(MarkerHandled());
  EXPECT_EQ(out.Take(), failure.output);
  EXPECT_EQ(spi.connected, 0);
  EXPECT_EQ(Sent(kTidVerify), failure.verifySent ? 1 : 0);
  // The session stays up.
  EXPECT_EQ(spi.disconnected, 0);
  EXPECT_TRUE(m_front.Connected());
  EXPECT_EQ(m_front.Sessions(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, HandshakeFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<TFailure>& info) {
                           return std::string(info.param.name);
                         });

int FailingEncryption(const unsigned char*, int, unsigned char*, int*, const char*) { return -1; }

TEST_F(HandshakeTest, EncryptionFailureIsReportedBeforeItsLine) {
  m_front.SetAnswerer(kTidHandshake, [](const TMessage&) {
    const std::string key = "0123456789abcdef";
    return std::vector<TMessage>{
        Answer(kTidRspHandshake, 2, Decode(128, FrontBlock(key))), MarkerMessage()};
  });
  CCapturedOutput out(STDOUT_FILENO);
  Start([this](CTestUserApi* api) {
    api->RegisterSpi(&spi);
    api->SetKeyEncryption(FailingEncryption);
  });
  ASSERT_TRUE(MarkerHandled());
  EXPECT_EQ(out.Take(),
            "[OnRspError 4040 KVQ:API Front shake hand err: encode err 31 1]\n"
            "Encrypt handshake data failed\n");
  EXPECT_EQ(Sent(kTidVerify), 0);
  EXPECT_EQ(spi.connected, 0);
}

TEST_F(HandshakeTest, FailuresWithoutACallbackObjectPrintTheirLinesAlone) {
  m_front.SetAnswerer(kTidHandshake, [](const TMessage&) {
    return std::vector<TMessage>{Answer(kTidRspHandshake, 1, CTestFront::RspInfo(77, "no")),
                                 MarkerMessage()};
  });
  CCapturedOutput out(STDOUT_FILENO);
  Start([](CTestUserApi* api) { api->RegisterSpi(nullptr); });
  ASSERT_TRUE(MarkerHandled());
  EXPECT_EQ(out.Take(), "Unsupported API\n");
}

}  // namespace
