// What the tests' front answers to an authentication: a result (no
// challenge) reporting the AppType the test chose, written with the
// hand-written layout of the AuthenticationInfo field.
#ifndef QDXC_TESTS_SUBTRADER_AUTHENTICATIONANSWER_H
#define QDXC_TESTS_SUBTRADER_AUTHENTICATIONANSWER_H

#include <functional>
#include <string>
#include <vector>

#include "support/TestFront.h"

constexpr unsigned int kTidAuthenticate = 0x3010;

// text in a fixed array of size bytes, zero-filled.
inline std::string FixedChars(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

// AuthenticationInfo (0x1012, 238 bytes): BrokerID char[11], UserID
// char[16], UserProductInfo char[11], AuthInfo char[129], IsResult int,
// AppID char[33], AppType char, ClientIPAddress char[33].
inline std::string AuthenticationResult(char appType) {
  return Field(0x1012, FixedChars("9999", 11) + FixedChars("trader", 16) + FixedChars("", 11) +
                           FixedChars("", 129) + BigEndian(1, 4) + FixedChars("app", 33) +
                           std::string(1, appType) + FixedChars("", 33));
}

// The front answers every authentication with a result carrying appType()
// and no error.
inline void AnswerAuthentication(CTestFront* front, std::function<char()> appType) {
  front->SetAnswerer(kTidAuthenticate, [appType](const TMessage&) {
    TMessage answer;
    answer.tid = kTidAuthenticate + 1;
    answer.fieldCount = 2;
    answer.body = AuthenticationResult(appType()) + CTestFront::RspInfo(0);
    return std::vector<TMessage>{answer};
  });
}

#endif
