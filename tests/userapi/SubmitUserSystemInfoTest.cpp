// Submission of the client system information at the loopback front: the
// check's refusal, the route without a session, and the package sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ApiWithFront.h"
#include "vorelqdxc/VorelQdxcSystemInfo.h"

namespace {

constexpr unsigned int kTidSubmit = 0x18657;

std::string Padded(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

// A record that passes the check, with the machine's encrypted record in it.
kvq_vemi::CVorelQdxcUserSystemInfoField Record() {
  kvq_vemi::CVorelQdxcUserSystemInfoField record;
  memset(&record, 0, sizeof record);
  strcpy(record.BrokerID, "9999");
  strcpy(record.UserID, "trader01");
  KVQ_GetSystemInfo(record.ClientSystemInfo, record.ClientSystemInfoLen);
  strcpy(record.OldClientPublicIP, "198.51.100.1");
  record.ClientIPPort = 50123;
  strcpy(record.ClientLoginTime, "09:07:02");
  strcpy(record.ClientAppID, "client_app_1.0");
  strcpy(record.ClientPublicIP, "203.0.113.7");
  strcpy(record.ClientLoginRemark, "remark");
  return record;
}

// The field as the layout of UserSystemInfo (0x442A) puts it on the wire.
std::string WireField(const kvq_vemi::CVorelQdxcUserSystemInfoField& r) {
  std::string bytes = Padded(r.BrokerID, 11) + Padded(r.UserID, 16) +
                      BigEndian(static_cast<unsigned>(r.ClientSystemInfoLen), 4) +
                      std::string(r.ClientSystemInfo, 273) + Padded(r.OldClientPublicIP, 16) +
                      BigEndian(static_cast<unsigned>(r.ClientIPPort), 4) +
                      Padded(r.ClientLoginTime, 9) + Padded(r.ClientAppID, 33) +
                      Padded(r.ClientPublicIP, 33) + Padded(r.ClientLoginRemark, 151);
  EXPECT_EQ(bytes.size(), 550u);
  return Field(0x442A, bytes);
}

class SubmitUserSystemInfoTest : public ApiWithFront {
 protected:
  int Sent() {
    int n = 0;
    for (const TReceived& r : m_front.Received()) n += r.message.tid == kTidSubmit;
    return n;
  }
};

TEST_F(SubmitUserSystemInfoTest, WithoutASessionTheCheckComesFirst) {
  ASSERT_TRUE(m_front.Ready());
  m_api = CTestUserApi::Create(m_dir.c_str());
  kvq_vemi::CVorelQdxcUserSystemInfoField record = Record();
  EXPECT_EQ(m_api->SubmitUserSystemInfo(&record), CVorelQdxcUserApiImplBase::kNoSession);
  record.ClientSystemInfoLen = 0;
  EXPECT_EQ(m_api->SubmitUserSystemInfo(&record), -5);
}

TEST_F(SubmitUserSystemInfoTest, SendsTheRecordDirectlyWithRequestId1000) {
  Start();
  kvq_vemi::CVorelQdxcUserSystemInfoField record = Record();
  ASSERT_EQ(record.ClientSystemInfoLen, 264);
  EXPECT_EQ(m_api->SubmitUserSystemInfo(&record), 0);
  TReceived sent;
  ASSERT_TRUE(m_front.WaitForTid(kTidSubmit, 5000, &sent));
  EXPECT_EQ(sent.message.series, 0);
  EXPECT_EQ(sent.message.requestId, 1000u);
  EXPECT_EQ(sent.message.chain, 'L');
  EXPECT_EQ(sent.message.version, 17);
  EXPECT_EQ(sent.message.fieldCount, 1);
  EXPECT_EQ(sent.message.body, WireField(record));
}

TEST_F(SubmitUserSystemInfoTest, RefusedRecordsSendNothing) {
  Start();
  const struct {
    const char* what;
    void (*change)(kvq_vemi::CVorelQdxcUserSystemInfoField&);
  } cases[] = {
      {"length 273", [](kvq_vemi::CVorelQdxcUserSystemInfoField& r) { r.ClientSystemInfoLen = 273; }},
      {"port 65536", [](kvq_vemi::CVorelQdxcUserSystemInfoField& r) { r.ClientIPPort = 65536; }},
      {"@ in ClientAppID", [](kvq_vemi::CVorelQdxcUserSystemInfoField& r) { r.ClientAppID[3] = '@'; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kvq_vemi::CVorelQdxcUserSystemInfoField record = Record();
    c.change(record);
    EXPECT_EQ(m_api->SubmitUserSystemInfo(&record), -5);
  }
  // A passing record after them is the only one that arrives.
  kvq_vemi::CVorelQdxcUserSystemInfoField record = Record();
  record.ClientIPPort = 0;
  EXPECT_EQ(m_api->SubmitUserSystemInfo(&record), 0);
  // It arrives after the refused ones would have on the same connection.
  ASSERT_TRUE(m_front.WaitForTid(kTidSubmit, 5000));
  EXPECT_EQ(Sent(), 1);
}

}  // namespace
