// A stream channel that hands out fuzz input in reads of varying sizes, so
// the layers above see every way a stream can be cut; writes are swallowed.
#ifndef QDXC_FUZZ_SUPPORT_FUZZINPUTCHANNEL_H
#define QDXC_FUZZ_SUPPORT_FUZZINPUTCHANNEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/Channel.h"

class CFuzzInputChannel : public CChannel {
 public:
  // Gives the size of read number `read` (from 0), before the limits of the
  // caller's buffer and of the input left.
  using ReadSize = size_t (*)(unsigned read, unsigned parameter);

  CFuzzInputChannel(const uint8_t* data, size_t size, ReadSize readSize, unsigned parameter)
      : CChannel(CT_STREAM, 900),
        m_data(data),
        m_size(size),
        m_readSize(readSize),
        m_parameter(parameter) {}
  bool InputLeft() const { return m_at < m_size; }

 protected:
  int ReadImp(int size, char* buffer) override {
    if (size <= 0 || m_at >= m_size) {
      return -1;
    }
    size_t count = m_readSize(m_reads++, m_parameter);
    count = count > static_cast<size_t>(size) ? static_cast<size_t>(size) : count;
    count = count > m_size - m_at ? m_size - m_at : count;
    memcpy(buffer, m_data + m_at, count);
    m_at += count;
    return static_cast<int>(count);
  }
  int WriteImp(int length, char* /*data*/) override { return length; }
  bool AvailableImp() override { return true; }
  bool DisconnectImp() override { return false; }
  bool CheckConnectionImp() override { return true; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
  unsigned m_reads = 0;
  ReadSize m_readSize;
  unsigned m_parameter;
};

#endif
