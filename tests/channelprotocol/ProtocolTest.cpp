/*
 * Tests the CProtocol layer machinery with a toy two-byte header format. CTlvPackage parses and
 * frames packages, CTlvLayer is the middle layer under test, and CProbeLayer stands above or below
 * it and records what reaches it. Incoming bytes go into layer.HandlePackage, which parses whole
 * packages one after another and routes each body by id to the upper layer attached with that id
 * or to a package handler. Partial or malformed bytes are left in the input window. Outgoing
 * bodies go through layer.Push, which writes the header into reserved room and pushes the framed
 * bytes to each lower layer in turn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channelprotocol/Protocol.h"
#include "datastruct/Package.h"
#include "event/SelectReactor.h"
#include "support/PackageBytes.h"
#include "support/StackRecorders.h"

namespace {

// A toy layer format: id (1), body length (1), body. A length of 0xFF is
// malformed.
class CTlvPackage : public CPackage {
 public:
  int GetActiveID() override { return m_id; }
  int ValidPackage() override {
    ++validCalls;
    // Fewer than two bytes cannot hold the header yet, and -1 tells the caller to wait for more
    // input.
    if (Length() < 2) {
      return -1;
    }
    const unsigned char* header = reinterpret_cast<unsigned char*>(Address());
    // m_id is set before the malformed and length checks, so GetActiveID reports the id even of a
    // package that is then rejected or left waiting.
    m_id = header[0];
    if (header[1] == 0xFF) {
      return -2;
    }
    // For example, the header "\x01\x03" gives a total of 5: the two header bytes plus "abc".
    const int total = 2 + header[1];
    if (Length() < total) {
      return -1;
    }
    // Truncate drops any following packages and Pop drops the header, so the window holds the body
    // alone, while the returned total says how many input bytes this package used.
    Truncate(total);
    Pop(2);
    return total;
  }
  int MakePackage() override {
    // The length is read before Push(2) grows the window, so it counts the body only, not the
    // header.
    const int length = Length();
    char* header = Push(2);
    // Push returns null when the package has fewer than two bytes of room in front of its data;
    // MakePackage then reports -1 and nothing is framed.
    if (header == nullptr) {
      return -1;
    }
    header[0] = static_cast<char>(m_id);
    header[1] = static_cast<char>(length);
    return 0;
  }
  unsigned char m_id = 0;
  int validCalls = 0;
};

class CTlvLayer : public CProtocol {
 public:
  // The reserve of 2 is this layer's header size; the receive and send parsers are separate
  // packages.
  explicit CTlvLayer(CReactor* reactor) : CProtocol(reactor, 2, new CTlvPackage, new CTlvPackage) {}
  int Push(CPackage* package, CProtocol* upper) override {
    // The send header's id is the upper layer's active id, which is the id it attached with. For
    // example, upper attached with 6 yields a header starting "\x06".
    static_cast<CTlvPackage*>(m_sendPackage)->m_id =
        static_cast<unsigned char>(upper->GetActiveID());
    return CProtocol::Push(package, upper);
  }
  int OnRecvErrorPackage(CPackage* package) override {
    // Malformed packages are only recorded here, so a test can check that each was reported
    // exactly once and with which package.
    errorPackages.push_back(package);
    return 0;
  }
  CTlvPackage* Parser() { return static_cast<CTlvPackage*>(m_receivePackage); }
  std::vector<CPackage*> errorPackages;
};

// A layer that only records: what comes up to it and what is pushed to it.
class CProbeLayer : public CProtocol {
 public:
  explicit CProbeLayer(CReactor* reactor, int reserve = 0)
      : CProtocol(reactor, reserve, nullptr, nullptr) {}
  int HandlePackage(CPackage* package, CProtocol* lower) override {
    return recorder.HandlePackage(package, lower);
  }
  int Push(CPackage* package, CProtocol* /*upper*/) override {
    pushed.emplace_back(package->Address(), package->Length());
    // pushResult lets a test make this lower layer fail a push with a chosen code.
    return pushResult;
  }
  CPackageRecorder recorder;
  std::vector<std::string> pushed;
  int pushResult = 0;
};

class ProtocolTest : public ::testing::Test {
 protected:
  CSelectReactor reactor;
  // Lower layers outlive the layers attached to them.
  CProbeLayer first{&reactor};
  CProbeLayer second{&reactor};
  CProbeLayer bottom{&reactor, 10};
  CTlvLayer layer{&reactor};
  CProbeLayer upper{&reactor};
  // The bytes as they arrive from below; tests read what is left in its window afterwards.
  CPackage input;
};

TEST_F(ProtocolTest, PassesWholePackagesUpAndKeepsTheHalfOne) {
  upper.AttachLower(&layer, 1);
  // The upper layer answers 0 to "abc" and 5 to "de". HandlePackage returns the last answer. The
  // third package needs 6 bytes but only 4 are present, so it stays in the window.
  upper.recorder.results = {0, 5};
  FillPackage(input, std::string("\x01\x03"
                                 "abc"
                                 "\x01\x02"
                                 "de"
                                 "\x01\x04"
                                 "fg",
                                 13));

  EXPECT_EQ(5, layer.HandlePackage(&input, nullptr));
  EXPECT_EQ((std::vector<std::string>{"abc", "de"}), upper.recorder.bodies);
  EXPECT_EQ(std::string("\x01\x04"
                        "fg",
                        4),
            WindowOf(input));
}

TEST_F(ProtocolTest, ARefusalFromAboveConsumesNothing) {
  upper.AttachLower(&layer, 1);
  // A negative answer stops the pass, and the input keeps every byte, including the refused
  // package.
  upper.recorder.results = {-7};
  const std::string bytes(
      "\x01\x01"
      "a"
      "\x01\x01"
      "b",
      6);
  FillPackage(input, bytes);

  EXPECT_EQ(-7, layer.HandlePackage(&input, nullptr));
  EXPECT_EQ(bytes, WindowOf(input));
  // Presented again, the same package comes up first.
  upper.recorder.results = {0, 0};
  // The second pass hands "a" up again and then "b", so the bodies read a, a, b and the window
  // empties.
  EXPECT_EQ(0, layer.HandlePackage(&input, nullptr));
  EXPECT_EQ((std::vector<std::string>{"a", "a", "b"}), upper.recorder.bodies);
  EXPECT_EQ(0, input.Length());
}

TEST_F(ProtocolTest, APackageForAnUnknownIdIsConsumedAndDropped) {
  upper.AttachLower(&layer, 1);
  FillPackage(input, std::string("\x03\x01"
                                 "x"
                                 "\x01\x01"
                                 "y",
                                 6));

  // Id 3 has no upper layer and no handler, yet its three bytes are still consumed without an
  // error.
  EXPECT_EQ(0, layer.HandlePackage(&input, nullptr));
  EXPECT_EQ(std::vector<std::string>{"y"}, upper.recorder.bodies);
  EXPECT_EQ(0, input.Length());
}

TEST_F(ProtocolTest, ThePackageHandlerTakesWhatNoUpperLayerTakes) {
  upper.AttachLower(&layer, 1);
  CPackageRecorder handler;
  handler.results = {3};
  // The handler receives what no upper layer takes, together with its id: "x" on id 3. "y" still
  // goes to the upper layer on id 1.
  layer.SetPackageHandler(&handler);
  FillPackage(input, std::string("\x03\x01"
                                 "x"
                                 "\x01\x01"
                                 "y",
                                 6));

  EXPECT_EQ(0, layer.HandlePackage(&input, nullptr));
  EXPECT_EQ(std::vector<std::string>{"x"}, handler.bodies);
  EXPECT_EQ(std::vector<int>{3}, handler.ids);
  EXPECT_EQ(std::vector<std::string>{"y"}, upper.recorder.bodies);
}

TEST_F(ProtocolTest, AnEmptyWindowIsNotParsed) {
  FillPackage(input, "");
  // With an empty window, ValidPackage is never called and the result is 0.
  EXPECT_EQ(0, layer.HandlePackage(&input, nullptr));
  EXPECT_EQ(0, layer.Parser()->validCalls);
}

TEST_F(ProtocolTest, AnIncompletePackageWaitsWithTheLastResult) {
  upper.AttachLower(&layer, 1);
  upper.recorder.results = {4};
  // "a" is handled with the answer 4. The lone "\x01" fails the two-byte header check and waits,
  // and the call returns that last answer, 4.
  FillPackage(input, std::string("\x01\x01"
                                 "a"
                                 "\x01",
                                 4));
  EXPECT_EQ(4, layer.HandlePackage(&input, nullptr));
  EXPECT_EQ(std::string("\x01", 1), WindowOf(input));
}

TEST_F(ProtocolTest, MalformedBytesAreReportedOnceAndKept) {
  upper.AttachLower(&layer, 1);
  FillPackage(input, std::string("\x01\x01"
                                 "a"
                                 "\x02\xFF"
                                 "zz",
                                 7));

  // "\x02\xFF" is malformed. The -2 from ValidPackage is returned after OnRecvErrorPackage is
  // called once with the input, and the bytes from that point on are kept.
  EXPECT_EQ(-2, layer.HandlePackage(&input, nullptr));
  EXPECT_EQ(std::vector<std::string>{"a"}, upper.recorder.bodies);
  EXPECT_EQ(std::vector<CPackage*>{&input}, layer.errorPackages);
  EXPECT_EQ(std::string("\x02\xFF"
                        "zz",
                        4),
            WindowOf(input));
}

TEST_F(ProtocolTest, AttachingAddsReservesAndDetachingUnlinks) {
  CProbeLayer other(&reactor);
  layer.AttachLower(&bottom, 0);
  // The layer's own 2 plus bottom's 10 gives 12.
  EXPECT_EQ(12, layer.GetHeaderReserve());
  upper.AttachLower(&layer, 1);
  other.AttachLower(&layer, 2);
  // upper's own reserve of 0 plus the layer's 12 gives 12.
  EXPECT_EQ(12, upper.GetHeaderReserve());

  // Attaching again changes the id and adds the reserve, not the links.
  upper.AttachLower(&layer, 3);
  EXPECT_EQ(3u, upper.GetActiveID());
  // The layer's 12 is added a second time: 12 + 12 = 24.
  EXPECT_EQ(24, upper.GetHeaderReserve());
  FillPackage(input, std::string("\x03\x01"
                                 "p"
                                 "\x02\x01"
                                 "q",
                                 6));
  layer.HandlePackage(&input, nullptr);
  EXPECT_EQ(std::vector<std::string>{"p"}, upper.recorder.bodies);
  EXPECT_EQ(std::vector<std::string>{"q"}, other.recorder.bodies);

  upper.DetachLower(&layer);
  upper.DetachLower(&bottom);  // never attached: nothing happens
  FillPackage(input, std::string("\x03\x01"
                                 "r"
                                 "\x02\x01"
                                 "s",
                                 6));
  layer.HandlePackage(&input, nullptr);
  // After the detach, id 3 has no upper layer, so "r" is dropped while "s" still reaches other.
  EXPECT_EQ(std::vector<std::string>{"p"}, upper.recorder.bodies);
  EXPECT_EQ((std::vector<std::string>{"q", "s"}), other.recorder.bodies);
}

TEST_F(ProtocolTest, SendWritesTheHeaderAndPushesToEveryLowerLayer) {
  layer.AttachLower(&first, 0);
  layer.AttachLower(&second, 0);
  upper.AttachLower(&layer, 6);
  CPackage body;
  // Two bytes of room in front of "hello" fit the two-byte header exactly.
  FillPackage(body, "hello", 2);

  EXPECT_EQ(0, layer.Push(&body, &upper));
  // "\x06" is upper's attach id, and "\x05" is the length of "hello".
  const std::string framed(
      "\x06\x05"
      "hello",
      7);
  EXPECT_EQ(std::vector<std::string>{framed}, first.pushed);
  EXPECT_EQ(std::vector<std::string>{framed}, second.pushed);
  // The caller's package is untouched and nothing was copied into it.
  EXPECT_EQ("hello", WindowOf(body));
}

TEST_F(ProtocolTest, SendStopsAtTheFirstFailure) {
  layer.AttachLower(&first, 0);
  layer.AttachLower(&second, 0);
  upper.AttachLower(&layer, 6);

  CPackage noRoom;
  // noRoom gets 1 byte of room where the header needs 2, so framing fails with -1 before any lower
  // layer is called.
  FillPackage(noRoom, "hello", 1);
  EXPECT_EQ(-1, layer.Push(&noRoom, &upper));
  EXPECT_TRUE(first.pushed.empty());

  CPackage body;
  FillPackage(body, "hello", 2);
  // When the first lower layer fails, its code is returned and the second lower layer is never
  // pushed to.
  first.pushResult = -9;
  EXPECT_EQ(-9, layer.Push(&body, &upper));
  EXPECT_EQ(1u, first.pushed.size());
  EXPECT_TRUE(second.pushed.empty());
}

}  // namespace
