// The zero-run codec of the compression layer: runs of 1 to 15 zero bytes
// become one byte 0xE1..0xEF, bytes 0xE0..0xEF are escaped by 0xE0, every
// other byte stands for itself.
#ifndef QDXC_COMPRESSPROTOCOL_COMPRESSUTIL_H
#define QDXC_COMPRESSPROTOCOL_COMPRESSUTIL_H

class CompressUtil {
 public:
  virtual ~CompressUtil() = default;

  // outputLength holds the output capacity on entry and the bytes written on
  // return. The output needs room for twice the input; too little room, or a
  // null output, stops the process with an assertion. Returns 0.
  static int Zerocompress(const unsigned char* input, unsigned long inputLength,
                          unsigned char* output, unsigned long& outputLength);

  // Same shape. Never writes past the capacity: decompression ends at the
  // first run or escape that does not fit. Returns 0.
  static int Zerodecompress(const unsigned char* input, unsigned long inputLength,
                            unsigned char* output, unsigned long& outputLength);
};

#endif
