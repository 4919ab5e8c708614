/*
 * Byte-level tests of CQDXCPackage. They build a header into head room, parse one with
 * ValidPackage and check its results on short or mismatched input. They also remake a parsed
 * package, refuse to make one without head room, clear a parsed answer with PreparePackage, check
 * the defaults of a new package and check the header text OutputHeader logs. Packages come from
 * CreatePackage with a given head room, to be released afterwards, or are stack objects filled by
 * FillPackage.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/WireBytes.h"
#include "messageprotocol/QDXCPackage.h"
#include "support/CaptureLogger.h"
#include "support/PackageBytes.h"

namespace {

TEST(QDXCPackageTest, HeaderOfARequestByteForByte) {
  // 155 bytes of head room in front of the body.
  CQDXCPackage* package = CQDXCPackage::CreatePackage(155);
  package->PreparePackage(0x100A, 'L', 17);
  package->SetSequenceSeries(1);
  package->SetSequenceNumber(5);
  package->SetRequestId(3);
  char* body = package->AllocField(0x0102, 10);
  ASSERT_NE(body, nullptr);
  memset(body, 0x5A, 10);

  ASSERT_EQ(package->MakePackage(), 0);
  // In order: version 17, chain 'L', series 1, two zero bytes, transaction 0x100A, number 5, field
  // count 1, content length 14 (a 4-byte field header plus 10 body bytes), request id 3.
  const std::string header = Bytes({0x11, 0x4C, 0x00, 0x01, 0x00, 0x00, 0x10, 0x0A, 0x00, 0x00,
                                    0x00, 0x05, 0x00, 0x01, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x03});
  const std::string field = Bytes({0x01, 0x02, 0x00, 0x0A}) + std::string(10, 0x5A);
  EXPECT_EQ(WindowOf(*package), header + field);
  // Making the package moved the window start back over the 20-byte header: 155 - 20 = 135.
  EXPECT_EQ(package->HeadRoom(), 135);
  package->Release();
}

TEST(QDXCPackageTest, ParsesAHeaderAndLeavesTheBody) {
  const std::string body = Bytes({0x00, 0x07, 0x00, 0x02, 0xAB, 0xCD});
  CQDXCPackage parsed;
  FillPackage(parsed, Bytes({0x0C, 0x4C, 0x00, 0x03, 0x12, 0x34, 0x56, 0x78, 0x80, 0x00,
                             0x00, 0x01, 0x00, 0x01, 0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFE}) +
                          body);
  // 20 header bytes plus 6 body bytes; afterwards the window shows only the body.
  ASSERT_EQ(parsed.ValidPackage(), 26);
  EXPECT_EQ(WindowOf(parsed), body);
  EXPECT_EQ(parsed.GetVersion(), 0x0C);
  EXPECT_EQ(parsed.GetChain(), 'L');
  EXPECT_EQ(parsed.GetSequenceSeries(), 3);
  EXPECT_EQ(parsed.GetActiveID(), 3);
  EXPECT_EQ(parsed.GetTransactionId(), 0x12345678u);
  // The top bit is set, so the number is read as unsigned, just like the request id 0xFFFFFFFE.
  EXPECT_EQ(parsed.GetSequenceNumber(), 0x80000001u);
  EXPECT_EQ(parsed.GetFieldCount(), 1);
  EXPECT_EQ(parsed.GetQDXCContentLength(), 6);
  EXPECT_EQ(parsed.GetRequestId(), 0xFFFFFFFEu);
}

// A header announcing 100 content bytes, followed by the given count.
std::string Announcing100(int following) {
  // Content length bytes 00 64 announce 100.
  return Bytes({17, 'L', 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0x00, 0x64, 0, 0, 0, 0}) +
         std::string(static_cast<size_t>(following), '\x01');
}

struct ValidCase {
  std::string bytes;
  int result;
  int windowAfter;  // the window's length afterwards
};

TEST(QDXCPackageTest, ValidPackageResults) {
  // Under 20 bytes gives -1; a body that does not match the announced length gives -2. Both leave
  // the window as it was, and only a match consumes the header.
  const ValidCase cases[] = {
      {"", -1, 0},
      {std::string(19, '\0'), -1, 19},
      {std::string(20, '\0'), 20, 0},  // empty body
      {Announcing100(100), 120, 100},
      {Announcing100(99), -2, 119},
      {Announcing100(101), -2, 121},
  };
  for (const ValidCase& c : cases) {
    CQDXCPackage parsed;
    FillPackage(parsed, c.bytes);
    EXPECT_EQ(parsed.ValidPackage(), c.result) << c.bytes.size();
    EXPECT_EQ(parsed.Length(), c.windowAfter) << c.bytes.size();
  }
  CQDXCPackage rejected;
  FillPackage(rejected, Announcing100(99));
  rejected.ValidPackage();
  // The announced length is kept even though the package was rejected.
  EXPECT_EQ(rejected.GetQDXCContentLength(), 100);  // what was read
}

TEST(QDXCPackageTest, EmptyBodyMakesAndParsesBack) {
  CQDXCPackage* made = CQDXCPackage::CreatePackage(20);
  made->PreparePackage(0x3001, 'L', 17);
  ASSERT_EQ(made->MakePackage(), 0);
  EXPECT_EQ(WindowOf(*made),
            Bytes({17, 'L', 0, 0, 0, 0, 0x30, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  CQDXCPackage parsed;
  FillPackage(parsed, WindowOf(*made));
  EXPECT_EQ(parsed.ValidPackage(), 20);
  EXPECT_EQ(parsed.Length(), 0);
  made->Release();
}

TEST(QDXCPackageTest, MakingAgainRebuildsTheHeaderFromFieldsAndBody) {
  CQDXCPackage* package = CQDXCPackage::CreatePackage(40);
  package->PreparePackage(0x10, 'L', 17);
  ASSERT_NE(package->AllocField(1, 2), nullptr);
  ASSERT_EQ(package->MakePackage(), 0);
  // As a published flow record: parsed, renumbered and made once more.
  ASSERT_EQ(package->ValidPackage(), 26);
  ASSERT_NE(package->AllocField(2, 0), nullptr);
  package->SetSequenceSeries(4);
  package->SetSequenceNumber(9);
  // The header is rebuilt from the current fields: field count 2 and content length 6 + 4 = 10,
  // for a window of 30.
  ASSERT_EQ(package->MakePackage(), 0);
  const std::string header =
      Bytes({17, 'L', 0, 4, 0, 0, 0, 0x10, 0, 0, 0, 9, 0, 2, 0, 10, 0, 0, 0, 0});
  EXPECT_EQ(WindowOf(*package).substr(0, 20), header);
  EXPECT_EQ(package->Length(), 30);
  package->Release();
}

TEST(QDXCPackageTest, MakeRefusesWithoutHeadRoom) {
  CQDXCPackage* package = CQDXCPackage::CreatePackage(19);
  package->PreparePackage(1, 'L', 17);
  // 19 bytes of head room cannot hold the 20-byte header, so making fails.
  EXPECT_EQ(package->MakePackage(), -1);
  EXPECT_EQ(package->HeadRoom(), 19);  // the window did not move
  package->Release();
}

TEST(QDXCPackageTest, PrepareClearsAParsedAnswer) {
  CQDXCPackage* package = CQDXCPackage::CreatePackage(0);
  package->AllocateMax();
  const std::string answer =
      Bytes({9, 'C', 0, 2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 1, 0, 4, 0, 0, 0, 77, 0, 1, 0, 0});
  memcpy(package->Address(), answer.data(), answer.size());
  package->Truncate(static_cast<int>(answer.size()));
  // 20 header bytes plus one 4-byte field with an empty body; the request id is 77.
  ASSERT_EQ(package->ValidPackage(), 24);

  CQDXCPackage* response = CQDXCPackage::CreatePackage(20);
  // The response takes its request id from the parsed request, together with its own transaction
  // id.
  response->PrepareResponse(package, 0x4002, 'L', 17);
  EXPECT_EQ(response->GetRequestId(), 77u);
  EXPECT_EQ(response->GetTransactionId(), 0x4002u);

  package->PreparePackage(0x4001, 'L', 17);
  EXPECT_EQ(package->Length(), 0);
  // Head room is 0 because the package was created with none.
  EXPECT_EQ(package->HeadRoom(), 0);  // directly behind the (empty) head room
  EXPECT_EQ(package->GetSequenceSeries(), 0);
  EXPECT_EQ(package->GetSequenceNumber(), 0u);
  EXPECT_EQ(package->GetRequestId(), 0u);
  EXPECT_EQ(package->GetFieldCount(), 0);
  EXPECT_EQ(package->GetQDXCContentLength(), 0);
  EXPECT_EQ(package->GetVersion(), 17);
  EXPECT_EQ(package->GetChain(), 'L');
  package->Release();
  response->Release();
}

TEST(QDXCPackageTest, NewPackageHasVersion0ChainLAndA4000ByteBody) {
  CQDXCPackage empty;
  EXPECT_EQ(empty.GetVersion(), 0);
  EXPECT_EQ(empty.GetChain(), 'L');
  EXPECT_EQ(empty.GetPackageBuffer(), nullptr);
  CQDXCPackage* created = CQDXCPackage::CreatePackage(155);
  // 155 bytes of head room plus a body of 4000.
  EXPECT_EQ(created->GetPackageBuffer()->Length(), 4155);
  EXPECT_EQ(created->GetVersion(), 0);
  created->Release();
}

TEST(QDXCPackageTest, OutputHeaderWritesFourTextsAtLevel7) {
  CQDXCPackage parsed;
  FillPackage(parsed,
              Bytes({17, 'L', 0, 4, 0, 0, 0x10, 0x0A, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 3}));
  ASSERT_EQ(parsed.ValidPackage(), 20);
  CCaptureLogger logger;
  parsed.OutputHeader(&logger);
  ASSERT_EQ(logger.m_entries.size(), 4u);
  for (const CCaptureLogger::TEntry& e : logger.m_entries) EXPECT_EQ(e.level, 7);
  // Version, chain and transaction id are printed in hex, the other values in decimal.
  EXPECT_EQ(logger.Text(),
            "\tQDXC PACKAGE HEADER\n"
            "\tVersion[0X11],Chain[0X4C],SequenceSeries[4],"
            "TransactionId[0X0000100A],SequenceNumber[12]\n"
            "\tFieldCount[0],QDXCContentLength[0],RequestId[3]\n");
}

}  // namespace
