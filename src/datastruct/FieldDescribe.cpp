/*
 * Builds and uses the static description of one wire field class. The constructor stores the names
 * and runs the describe callback, which appends members through AddMember. AddMember checks each
 * member, gives it the next stream offset and passes the same record to the codec. Whole records
 * go through the codec; a stream shorter than the description is decoded member by member instead.
 * FIELD_DEBUG prints a structure's host-form values member by member.
 */
#include "datastruct/FieldDescribe.h"

#include <cfloat>
#include <cstring>

#include "utility/Logger.h"
#include "utility/Stop.h"

namespace {

// Copies text into a fixed array, cut to fit, always NUL-terminated.
void CopyText(char* dst, int capacity, const char* text) {
  // strnlen never looks past capacity - 1 bytes, which leaves room for the NUL; a null text gives
  // an empty string. With capacity 60 and an 80-character name, 59 bytes are copied and dst[59]
  // becomes the terminator.
  size_t length = text == nullptr ? 0 : strnlen(text, static_cast<size_t>(capacity - 1));
  if (length > 0) {
    memcpy(dst, text, length);
  }
  dst[length] = '\0';
}

template <class T>
T ReadValue(const char* p) {
  T value;
  // Copying through memcpy reads the value whatever the alignment of p.
  memcpy(&value, p, sizeof(T));
  return value;
}

// The byte-order change is its own inverse: one routine encodes and decodes.
void ConvertMember(const TMemberDescribe& member, char* dst, const char* src) {
  // Number members are swapped by the byte count of their type, not by m_nSize; AddMember has
  // already made the two agree. Unknown types write nothing.
  switch (member.m_nType) {
    case MEMBER_TYPE_CHAR:
      memcpy(dst, src, static_cast<size_t>(member.m_nSize));
      break;
    case MEMBER_TYPE_SHORT:
      ChangeEndianCopy2(dst, src);
      break;
    case MEMBER_TYPE_INT:
    case MEMBER_TYPE_FLOAT:
      ChangeEndianCopy4(dst, src);
      break;
    case MEMBER_TYPE_DOUBLE:
      ChangeEndianCopy8(dst, src);
      break;
    default:
      break;
  }
}

// The size that a number type demands; -1 for the others.
int NumberSize(int type) {
  // AddMember uses this to refuse a number member whose size differs from its type's size; text
  // members accept any size.
  switch (type) {
    case MEMBER_TYPE_SHORT:
      return 2;
    case MEMBER_TYPE_INT:
    case MEMBER_TYPE_FLOAT:
      return 4;
    case MEMBER_TYPE_DOUBLE:
      return 8;
    default:
      return -1;
  }
}

void DumpMember(const TMemberDescribe& member, const char* p, CLogger* logger) {
  logger->output(7, "\t\t\t[%s][%d]", member.m_szName, member.m_nType);
  switch (member.m_nType) {
    case MEMBER_TYPE_CHAR:
      if (member.m_nSize == 1) {
        // A one-byte text member is printed as a number, because it may hold a code rather than a
        // printable character.
        logger->output(7, "[%d]\n", static_cast<unsigned char>(*p));
      } else {
        // %.*s prints at most m_nSize bytes and stops earlier at a NUL, so an unterminated array
        // is never read past its end.
        logger->output(7, "[%.*s]\n", member.m_nSize, p);
      }
      break;
    case MEMBER_TYPE_SHORT:
      // Read as unsigned, so 0xFFFF prints as 65535.
      logger->output(7, "[%d]\n", ReadValue<unsigned short>(p));
      break;
    case MEMBER_TYPE_INT:
      logger->output(7, "[%d]\n", ReadValue<int>(p));
      break;
    case MEMBER_TYPE_FLOAT:
      logger->output(7, "[%f]\n", static_cast<double>(ReadValue<float>(p)));
      break;
    case MEMBER_TYPE_DOUBLE: {
      double value = ReadValue<double>(p);
      if (value == DBL_MAX) {
        logger->output(7, "[]\n");  // the value that stands for an empty number
      } else {
        logger->output(7, "[%lf]\n", value);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// m_Codec is a member and is constructed before this body runs, so the AddMember calls made by
// describe find it ready.
CFieldDescribe::CFieldDescribe(unsigned short fieldId, int structSize, const char* className,
                               const char* comment, TDescribeFunc describe)
    : m_FieldID(fieldId), m_nStructSize(structSize), m_nStreamSize(0), m_nTotalMember(0) {
  CopyText(m_szClassName, MAX_CLASS_NAME, className);
  CopyText(m_szComment, MAX_FIELD_COMMENT, comment);
  memset(m_MemberDesc, 0, sizeof(m_MemberDesc));
  if (describe != nullptr) {
    describe();
  }
}

void CFieldDescribe::AddMember(int type, int structOffset, int size, const char* name) {
  // Checked before the array slot m_MemberDesc[m_nTotalMember] is written.
  if (m_nTotalMember >= MAX_MEMBER_COUNT) {
    QDXC_DESIGN_ERROR("too many members in a field description");
  }
  // Written as structOffset > structSize - size so the sum offset + size cannot overflow. With a
  // 16-byte structure and an 8-byte member, offsets 0 to 8 pass and 9 stops.
  if (size < 0 || structOffset < 0 || structOffset > m_nStructSize - size) {
    QDXC_DESIGN_ERROR("member outside its field structure");
  }
  if (NumberSize(type) >= 0 && NumberSize(type) != size) {
    QDXC_DESIGN_ERROR("member size does not fit its type");
  }
  TMemberDescribe& member = m_MemberDesc[m_nTotalMember];
  member.m_nType = type;
  member.m_nStructOffset = structOffset;
  // Stream offsets are a running sum, so the stream carries no padding. An int at struct offset 0
  // and a double at struct offset 8 get stream offsets 0 and 4, for a stream size of 12.
  member.m_nStreamOffset = m_nStreamSize;
  member.m_nSize = size;
  CopyText(member.m_szName, MAX_MEMBER_NAME, name);
  // The codec receives the same record, so the fast path and the member-by-member path agree on
  // the layout.
  m_Codec.AddMember(type, structOffset, member.m_nStreamOffset, size);
  m_nStreamSize += size;
  m_nTotalMember++;
}

void CFieldDescribe::StructToStream(const void* structData, void* stream) const {
  m_Codec.Encode(static_cast<const char*>(structData), static_cast<char*>(stream));
}

void CFieldDescribe::StreamToStruct(void* structData, const void* stream, int streamLength) const {
  char* to = static_cast<char*>(structData);
  const char* from = static_cast<const char*>(stream);
  // Bytes beyond the description's stream size are ignored.
  if (streamLength >= m_nStreamSize) {
    m_Codec.Decode(to, from);
    return;
  }
  // A short stream: member by member up to the first one it lacks.
  for (int i = 0; i < m_nTotalMember; i++) {
    const TMemberDescribe& member = m_MemberDesc[i];
    char* dst = to + member.m_nStructOffset;
    // The sum is formed in long long so it cannot overflow. With the 12-byte stream above and
    // streamLength 10, the int (bytes 0 to 4) is converted; the double needs 12 > 10, so the
    // structure is zeroed from offset 8 on.
    if (static_cast<long long>(member.m_nStreamOffset) + member.m_nSize > streamLength) {
      // This clears everything from this member's structure offset to the end of the structure,
      // padding included, and then stops the walk.
      memset(dst, 0, static_cast<size_t>(m_nStructSize - member.m_nStructOffset));
      return;
    }
    // This is the same routine that encodes, because the byte swap undoes itself.
    ConvertMember(member, dst, from + member.m_nStreamOffset);
  }
}

// Reads the structure in host form, at each member's structure offset; the stream layout plays no
// part.
void FIELD_DEBUG(const void* structData, const CFieldDescribe* describe, CLogger* logger) {
  const char* data = static_cast<const char*>(structData);
  logger->output(7, "\tFIELD [%s] START\n", describe->GetClassName());
  for (int i = 0; i < describe->GetMemberCount(); i++) {
    const TMemberDescribe& member = describe->GetMember(i);
    DumpMember(member, data + member.m_nStructOffset, logger);
  }
  logger->output(7, "\tFIELD [%s] END\n", describe->GetClassName());
}
