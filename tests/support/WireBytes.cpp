/*
 * Builds the test's wire bytes by hand and takes them apart again, with every multi-byte number
 * big-endian: BigEndian writes them and GetBig reads them back. A message is a 20-byte header plus
 * its field set, and MessageFrame wraps it in a compression header (1, method) inside a type-2
 * link frame with no extension. SplitFrames cuts whole frames off a stream, and ParseMessage
 * undoes MessageFrame on one of them.
 */
#include "support/WireBytes.h"

namespace {

// Reads size bytes starting at at, most significant first, so bytes 01 02 give 0x0102; size must
// stay within 4 to fit, and at + size must lie inside bytes.
unsigned int GetBig(const std::string& bytes, size_t at, int size) {
  unsigned int value = 0;
  for (int i = 0; i < size; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  }
  return value;
}

}  // namespace

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// Fills from the last byte backwards, so bits above 8 x size are dropped: 0x12345 with size 2
// gives 23 45.
std::string BigEndian(unsigned int value, int size) {
  std::string out(static_cast<size_t>(size), '\0');
  for (int i = size - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return out;
}

std::string Field(unsigned short id, const std::string& bytes) {
  return BigEndian(id, 2) + BigEndian(static_cast<unsigned int>(bytes.size()), 2) + bytes;
}

// Numbered(3, 7) gives tid 0x3007 and the body 00 10 00 04 00 00 00 07.
TMessage Numbered(unsigned short series, unsigned int number) {
  TMessage m;
  m.series = series;
  m.number = number;
  m.tid = 0x3000 + number;
  m.fieldCount = 1;
  m.body = Field(0x0010, BigEndian(number, 4));
  return m;
}

// The header fields add up to 20 bytes, and the content length comes from body.size(), while
// fieldCount is written as given rather than counted.
std::string MessageBytes(const TMessage& m) {
  return std::string(1, static_cast<char>(m.version)) + std::string(1, static_cast<char>(m.chain)) +
         BigEndian(m.series, 2) + BigEndian(m.tid, 4) + BigEndian(m.number, 4) +
         BigEndian(m.fieldCount, 2) + BigEndian(static_cast<unsigned int>(m.body.size()), 2) +
         BigEndian(m.requestId, 4) + m.body;
}

std::string CompressedFrame(unsigned char method, const std::string& data) {
  const std::string body = Bytes({1, method}) + data;
  // The body length counts the two compression bytes, so 28 data bytes give the header 02 00 00
  // 1E.
  return Bytes({2, 0}) + BigEndian(static_cast<unsigned int>(body.size()), 2) + body;
}

std::string MessageFrame(const TMessage& message) {
  return CompressedFrame(0, MessageBytes(message));
}

// A partial frame at the end stays in stream for the next call, and so does an invalid one, since
// at never moves past it.
TFrameSplit SplitFrames(std::string* stream) {
  TFrameSplit split;
  size_t at = 0;
  while (stream->size() - at >= 4) {
    const int extension = static_cast<unsigned char>((*stream)[at + 1]);
    const size_t bodyLength = GetBig(*stream, at + 2, 2);
    // A one-byte extension could not hold both the tag and the length byte read below.
    if (extension == 1 || extension >= 128 || bodyLength > 4096) {
      split.ok = false;
      break;
    }
    const size_t total = 4 + static_cast<size_t>(extension) + bodyLength;
    if (stream->size() - at < total) {
      break;
    }
    TFrame frame;
    frame.type = static_cast<unsigned char>((*stream)[at]);
    if (extension > 0) {
      frame.tag = static_cast<unsigned char>((*stream)[at + 4]);
      const size_t dataLength = static_cast<unsigned char>((*stream)[at + 5]);
      frame.extensionData = stream->substr(at + 6, dataLength);
    }
    frame.body = stream->substr(at + 4 + static_cast<size_t>(extension), bodyLength);
    split.frames.push_back(frame);
    at += total;
  }
  stream->erase(0, at);
  return split;
}

bool ParseMessage(const TFrame& frame, TMessage* m) {
  const std::string& b = frame.body;
  // Needs a type-2 frame without an extension, a method-0 compression header and at least 2 + 20
  // header bytes.
  if (frame.type != 2 || frame.tag != -1 || b.size() < 22 || b[0] != 1 || b[1] != 0) {
    return false;
  }
  m->version = static_cast<unsigned char>(b[2]);
  m->chain = static_cast<unsigned char>(b[3]);
  m->series = static_cast<unsigned short>(GetBig(b, 4, 2));
  m->tid = GetBig(b, 6, 4);
  m->number = GetBig(b, 10, 4);
  m->fieldCount = static_cast<unsigned short>(GetBig(b, 14, 2));
  const size_t contentLength = GetBig(b, 16, 2);
  m->requestId = GetBig(b, 18, 4);
  m->body = b.substr(22);
  // A body that disagrees with the header's length fails, even though m is already filled.
  return m->body.size() == contentLength;
}
