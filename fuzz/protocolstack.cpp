// Arbitrary bytes from a front through the framing of the trading stack:
// channel protocol, XMP link layer and compression layer, cut into reads of
// arbitrary sizes; what comes out of the compression layer is parsed as a
// message package and its fields are walked. The first input byte chooses
// the read sizes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "channelprotocol/ProtocolCallback.h"
#include "compressprotocol/CompressProtocol.h"
#include "datastruct/FieldIterator.h"
#include "event/SelectReactor.h"
#include "linkprotocol/XMPProtocol.h"
#include "linkprotocol/XMPSession.h"
#include "messageprotocol/QDXCPackage.h"
#include "network/Channel.h"
#include "support/FuzzInputChannel.h"

namespace {

// Read sizes from 1 byte up to a few thousand, varying per read.
size_t PatternReadSize(unsigned read, unsigned pattern) {
  return 1 + (pattern * 131u + read * 29u) % (1u + pattern * 23u);
}

// Takes what the compression layer passes up as a message package: checks
// its framing, walks its fields, and refuses packages of series 0x7F7F, as
// a subscriber refuses one out of sequence.
class CTopLayer : public CProtocolCallback {
 public:
  int HandlePackage(CPackage* package, CProtocol* /*protocol*/) override {
    if (package->Length() > CCompressProtocol::kWorkSize) {
      __builtin_trap();
    }
    CQDXCPackage message;
    message.BufAddRef(package);
    if (message.ValidPackage() < 0) {
      return 0;
    }
    if (message.Length() != message.GetQDXCContentLength()) {
      __builtin_trap();
    }
    const char* body = message.Address();
    for (CFieldTypeIterator it(body, body + message.Length()); !it.IsEnd(); it.Next()) {
      const char* end = it.GetFieldBody() + it.GetFieldLength();
      if (it.GetFieldBody() < body || end > body + message.Length()) {
        __builtin_trap();
      }
    }
    return message.GetSequenceSeries() == 0x7F7F ? -1 : 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  // A reactor per input, so no timer of an earlier session stays queued.
  CSelectReactor reactor;
  CFuzzInputChannel* channel = new CFuzzInputChannel(data + 1, size - 1, PatternReadSize, data[0]);
  CXMPSession* session = new CXMPSession(&reactor, channel);
  CCompressProtocol* compress = new CCompressProtocol(&reactor);
  compress->AttachLower(session->GetXMPProtocol(), 2);
  CTopLayer top;
  compress->SetPackageHandler(&top);

  while (channel->InputLeft() && !session->IsDisconnected()) {
    session->HandleInput();
  }
  session->GetXMPProtocol()->OnTimer(1);

  delete compress;
  if (session->IsDisconnected()) {
    reactor.DispatchEvents();  // the session deletes itself
  } else {
    delete session;
  }
  return 0;
}
