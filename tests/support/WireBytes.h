// The trading stack's wire formats written out by hand for the tests: link
// frames (4-byte header, optional extension, body), the 2-byte compression
// header and the 20-byte message header. They build what a front sends and
// take apart what the library writes, without the library's own codecs.
#ifndef QDXC_TESTS_SUPPORT_WIREBYTES_H
#define QDXC_TESTS_SUPPORT_WIREBYTES_H

#include <string>
#include <vector>

std::string Bytes(std::initializer_list<int> bytes);
std::string BigEndian(unsigned int value, int size);

struct TMessage {
  unsigned char version = 17;
  unsigned char chain = 'L';
  unsigned short series = 0;
  unsigned int tid = 0;
  unsigned int number = 0;
  unsigned short fieldCount = 0;
  unsigned int requestId = 0;
  std::string body;  // the field set; the content length is its size
};

// One field: id, length, bytes.
std::string Field(unsigned short id, const std::string& bytes);
// A package as a front numbers it: transaction 0x3000 + number, one field
// (id 0x0010) holding the number.
TMessage Numbered(unsigned short series, unsigned int number);
// The 20-byte header and the body.
std::string MessageBytes(const TMessage& message);
// A link-layer data frame of type 2 carrying the compression header and data.
std::string CompressedFrame(unsigned char method, const std::string& data);
// A message package in a plain (method 0) frame.
std::string MessageFrame(const TMessage& message);

struct TFrame {
  int type = -1;
  int tag = -1;  // -1 without an extension
  std::string extensionData;
  std::string body;
};

// Takes the whole frames off the front of stream; a frame whose header is
// invalid ends the walk with ok false.
struct TFrameSplit {
  std::vector<TFrame> frames;
  bool ok = true;
};
TFrameSplit SplitFrames(std::string* stream);

// The message package in a frame of type 2 with method 0; false when the
// frame, the compression header or the content length is not as sent by the
// library.
bool ParseMessage(const TFrame& frame, TMessage* message);

#endif
