#include "datastruct/FieldCodec.h"

#include <cstdint>
#include <cstring>

#include "datastruct/FieldDescribe.h"
#include "utility/Stop.h"

namespace {

// Offsets and sizes of the steps are 16-bit.
const int kMaxOffset = 0xFFFF;

// The operations, in the order in which their groups run.
enum : unsigned char {
  kSwap8,       // one 64-bit number
  kSwap4,       // one 32-bit number (int or float)
  kSwap2,       // one 16-bit number
  kCopy1,       // text of 1 byte
  kCopy4,       // text of 4 to 7 bytes
  kCopy8,       // text of 8 to 16 bytes
  kCopy17,      // text of 17 to 32 bytes
  kCopyAny,     // text of other sizes
  kSwap8s,      // several numbers back to back
  kSwap4s,
  kSwap2s,
  kOpCount,
  kNoOp = 0xFF  // a member of unknown type
};

template <class T>
T Load(const char* p) {
  T value;
  memcpy(&value, p, sizeof(T));
  return value;
}

template <class T>
void Store(char* p, T value) {
  memcpy(p, &value, sizeof(T));
}

uint16_t Swap(uint16_t v) { return __builtin_bswap16(v); }
uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }
uint64_t Swap(uint64_t v) { return __builtin_bswap64(v); }

// The byte-order change is its own inverse: each operation encodes and
// decodes alike.
template <class T>
inline void SwapOne(char* dst, const char* src) {
  Store(dst, Swap(Load<T>(src)));
}

template <class T>
inline void SwapMany(char* dst, const char* src, int size) {
  for (int at = 0; at < size; at += static_cast<int>(sizeof(T))) {
    SwapOne<T>(dst + at, src + at);
  }
}

// Two overlapping moves of the block's first and last n bytes cover every
// size from n to 2n.
template <class T>
inline void CopyEnds(char* dst, const char* src, int size) {
  const T head = Load<T>(src);
  const T tail = Load<T>(src + size - static_cast<int>(sizeof(T)));
  Store(dst, head);
  Store(dst + size - static_cast<int>(sizeof(T)), tail);
}

struct TBytes16 {
  char bytes[16];
};

template <unsigned char Op>
inline __attribute__((always_inline)) void Move(char* dst, const char* src, int size) {
  switch (Op) {
    case kSwap8:
      SwapOne<uint64_t>(dst, src);
      break;
    case kSwap4:
      SwapOne<uint32_t>(dst, src);
      break;
    case kSwap2:
      SwapOne<uint16_t>(dst, src);
      break;
    case kCopy1:
      *dst = *src;
      break;
    case kCopy4:
      CopyEnds<uint32_t>(dst, src, size);
      break;
    case kCopy8:
      CopyEnds<uint64_t>(dst, src, size);
      break;
    case kCopy17:
      CopyEnds<TBytes16>(dst, src, size);
      break;
    case kCopyAny:
      memcpy(dst, src, static_cast<size_t>(size));
      break;
    case kSwap8s:
      SwapMany<uint64_t>(dst, src, size);
      break;
    case kSwap4s:
      SwapMany<uint32_t>(dst, src, size);
      break;
    case kSwap2s:
      SwapMany<uint16_t>(dst, src, size);
      break;
    default:
      break;
  }
}

// Moves one step, whatever its operation (record order only).
void MoveAny(unsigned char op, char* dst, const char* src, int size) {
  switch (op) {
    case kSwap8:
    case kSwap8s:
      SwapMany<uint64_t>(dst, src, size);
      break;
    case kSwap4:
    case kSwap4s:
      SwapMany<uint32_t>(dst, src, size);
      break;
    case kSwap2:
    case kSwap2s:
      SwapMany<uint16_t>(dst, src, size);
      break;
    case kNoOp:
      break;
    default:
      memcpy(dst, src, static_cast<size_t>(size));
      break;
  }
}

// The number type's operations: one, and several; the text's by size.
unsigned char OpOf(int type, int size) {
  switch (type) {
    case MEMBER_TYPE_CHAR:
      if (size == 1) return kCopy1;
      if (size >= 4 && size < 8) return kCopy4;
      if (size >= 8 && size <= 16) return kCopy8;
      if (size > 16 && size <= 32) return kCopy17;
      return kCopyAny;
    case MEMBER_TYPE_SHORT:
      return size == 2 ? kSwap2 : kSwap2s;
    case MEMBER_TYPE_INT:
    case MEMBER_TYPE_FLOAT:
      return size == 4 ? kSwap4 : kSwap4s;
    case MEMBER_TYPE_DOUBLE:
      return size == 8 ? kSwap8 : kSwap8s;
    default:
      return kNoOp;
  }
}

// The member type whose bytes a step moves (ints and floats alike).
int KindOf(unsigned char op) {
  switch (op) {
    case kSwap8:
    case kSwap8s:
      return MEMBER_TYPE_DOUBLE;
    case kSwap4:
    case kSwap4s:
      return MEMBER_TYPE_INT;
    case kSwap2:
    case kSwap2s:
      return MEMBER_TYPE_SHORT;
    default:
      return MEMBER_TYPE_CHAR;
  }
}

}  // namespace

CFieldCodec::CFieldCodec()
    : m_nStepCount(0), m_bRecordOrder(false), m_Steps(), m_Grouped(), m_GroupEnd() {}

bool CFieldCodec::Overlaps(int structOffset, int size) const {
  for (int i = 0; i < m_nStepCount; i++) {
    const TStep& step = m_Steps[i];
    if (structOffset < step.m_nStructOffset + step.m_nSize &&
        step.m_nStructOffset < structOffset + size) {
      return true;
    }
  }
  return false;
}

void CFieldCodec::AddMember(int type, int structOffset, int streamOffset, int size) {
  unsigned char op = OpOf(type, size);
  if (op == kNoOp || size <= 0) {
    return;
  }
  if (structOffset < 0 || streamOffset < 0 || structOffset + size > kMaxOffset ||
      streamOffset + size > kMaxOffset || m_nStepCount >= kMaxSteps) {
    QDXC_DESIGN_ERROR("field too large for its codec");
  }
  if (Overlaps(structOffset, size)) {
    m_bRecordOrder = true;
  }
  if (m_nStepCount > 0) {
    TStep& last = m_Steps[m_nStepCount - 1];
    if (KindOf(last.m_nOp) == KindOf(op) &&
        last.m_nStructOffset + last.m_nSize == structOffset &&
        last.m_nStreamOffset + last.m_nSize == streamOffset) {
      last.m_nSize = static_cast<unsigned short>(last.m_nSize + size);
      last.m_nOp = OpOf(KindOf(op), last.m_nSize);
      Regroup();
      return;
    }
  }
  m_Steps[m_nStepCount++] = TStep{static_cast<unsigned short>(structOffset),
                                  static_cast<unsigned short>(streamOffset),
                                  static_cast<unsigned short>(size), op};
  Regroup();
}

// A stable sort of the steps by operation; done on every append (at load),
// so the codec is complete whenever the description is.
void CFieldCodec::Regroup() {
  int at = 0;
  for (unsigned char op = 0; op < kOpCount; op++) {
    for (int i = 0; i < m_nStepCount; i++) {
      if (m_Steps[i].m_nOp == op) {
        m_Grouped[at++] = m_Steps[i];
      }
    }
    m_GroupEnd[op] = static_cast<unsigned char>(at);
  }
}

namespace {

template <unsigned char Op, bool ToStream, class TStepT>
inline const TStepT* Run(const TStepT* step, const TStepT* end, char* structData, char* stream) {
#pragma GCC unroll 4
  for (; step < end; ++step) {
    char* inStruct = structData + step->m_nStructOffset;
    char* inStream = stream + step->m_nStreamOffset;
    if (ToStream) {
      Move<Op>(inStream, inStruct, step->m_nSize);
    } else {
      Move<Op>(inStruct, inStream, step->m_nSize);
    }
  }
  return step;
}

}  // namespace

template <bool ToStream>
void CFieldCodec::Convert(char* structData, char* stream) const {
  if (m_bRecordOrder) {
    for (int i = 0; i < m_nStepCount; i++) {
      const TStep& step = m_Steps[i];
      char* inStruct = structData + step.m_nStructOffset;
      char* inStream = stream + step.m_nStreamOffset;
      MoveAny(step.m_nOp, ToStream ? inStream : inStruct, ToStream ? inStruct : inStream,
              step.m_nSize);
    }
    return;
  }
  const TStep* step = m_Grouped;
  const TStep* group = m_Grouped;
  step = Run<kSwap8, ToStream>(step, group + m_GroupEnd[kSwap8], structData, stream);
  step = Run<kSwap4, ToStream>(step, group + m_GroupEnd[kSwap4], structData, stream);
  step = Run<kSwap2, ToStream>(step, group + m_GroupEnd[kSwap2], structData, stream);
  step = Run<kCopy1, ToStream>(step, group + m_GroupEnd[kCopy1], structData, stream);
  step = Run<kCopy4, ToStream>(step, group + m_GroupEnd[kCopy4], structData, stream);
  step = Run<kCopy8, ToStream>(step, group + m_GroupEnd[kCopy8], structData, stream);
  step = Run<kCopy17, ToStream>(step, group + m_GroupEnd[kCopy17], structData, stream);
  step = Run<kCopyAny, ToStream>(step, group + m_GroupEnd[kCopyAny], structData, stream);
  step = Run<kSwap8s, ToStream>(step, group + m_GroupEnd[kSwap8s], structData, stream);
  step = Run<kSwap4s, ToStream>(step, group + m_GroupEnd[kSwap4s], structData, stream);
  Run<kSwap2s, ToStream>(step, group + m_GroupEnd[kSwap2s], structData, stream);
}

void CFieldCodec::Encode(const char* structData, char* stream) const {
  // The structure is only read in this direction.
  Convert<true>(const_cast<char*>(structData), stream);
}

void CFieldCodec::Decode(char* structData, const char* stream) const {
  // The stream is only read in this direction.
  Convert<false>(structData, const_cast<char*>(stream));
}
