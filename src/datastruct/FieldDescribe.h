// Field descriptions: the static description of one wire field class (id,
// names, sizes and member records) and the one codec between a field
// structure in host form and its packed big-endian stream.
#ifndef QDXC_DATASTRUCT_FIELDDESCRIBE_H
#define QDXC_DATASTRUCT_FIELDDESCRIBE_H

#include "datastruct/FieldCodec.h"

class CLogger;

// Member type codes.
enum : int {
  MEMBER_TYPE_CHAR = 0,    // char or char[N]: the bytes as they are, all N
  MEMBER_TYPE_SHORT = 1,   // 16-bit integer, big-endian in the stream
  MEMBER_TYPE_INT = 2,     // 32-bit signed integer, big-endian
  MEMBER_TYPE_FLOAT = 3,   // IEEE single, big-endian
  MEMBER_TYPE_DOUBLE = 4,  // IEEE double, big-endian
};

const int MAX_MEMBER_COUNT = 100;
const int MAX_MEMBER_NAME = 60;
const int MAX_CLASS_NAME = 100;
const int MAX_FIELD_COMMENT = 102;

// The record of one member; its size is the same in structure and stream.
struct TMemberDescribe {
  int m_nType;
  int m_nStructOffset;
  int m_nStreamOffset;
  int m_nSize;
  char m_szName[MAX_MEMBER_NAME];
};

class CFieldDescribe {
 public:
  typedef void (*TDescribeFunc)();

  // Stores id, struct size and (truncated to their arrays) the class name and
  // comment, then calls describe, which appends the members with AddMember.
  CFieldDescribe(unsigned short fieldId, int structSize, const char* className, const char* comment,
                 TDescribeFunc describe);
  ~CFieldDescribe() {}
  CFieldDescribe(const CFieldDescribe&) = delete;
  CFieldDescribe& operator=(const CFieldDescribe&) = delete;

  // Appends the next member: its stream offset is the current stream size,
  // which then grows by size. A member outside the structure, a negative
  // size or a 101st member is a design-error stop; longer names are cut.
  void AddMember(int type, int structOffset, int size, const char* name);

  // Writes the stream of structData: GetStreamSize() bytes at stream.
  void StructToStream(const void* structData, void* stream) const;
  // Fills structData (GetStructSize() bytes) from streamLength stream bytes.
  // The first member that does not lie wholly within the stream and all
  // behind it are zeroed, up to the struct size; nothing is read beyond
  // streamLength. With every member present, padding keeps its contents.
  void StreamToStruct(void* structData, const void* stream, int streamLength) const;

  unsigned short GetFieldID() const { return m_FieldID; }
  const char* GetComment() const { return m_szComment; }
  int GetStructSize() const { return m_nStructSize; }
  int GetStreamSize() const { return m_nStreamSize; }
  int GetMemberCount() const { return m_nTotalMember; }
  const char* GetClassName() const { return m_szClassName; }
  const TMemberDescribe& GetMember(int index) const { return m_MemberDesc[index]; }

 private:
  unsigned short m_FieldID;
  char m_szComment[MAX_FIELD_COMMENT];
  int m_nStructSize;
  int m_nStreamSize;
  int m_nTotalMember;
  char m_szClassName[MAX_CLASS_NAME];
  TMemberDescribe m_MemberDesc[MAX_MEMBER_COUNT];
  // The same members compiled for converting whole records fast.
  CFieldCodec m_Codec;
};

// Copy 2, 4 or 8 bytes in reverse byte order (dst[0] = src[n - 1], ...).
inline void ChangeEndianCopy2(char* dst, const char* src) {
  dst[0] = src[1];
  dst[1] = src[0];
}
inline void ChangeEndianCopy4(char* dst, const char* src) {
  for (int i = 0; i < 4; i++) dst[i] = src[3 - i];
}
inline void ChangeEndianCopy8(char* dst, const char* src) {
  for (int i = 0; i < 8; i++) dst[i] = src[7 - i];
}

// Writes a readable dump of one structure through logger at level 7.
void FIELD_DEBUG(const void* structData, const CFieldDescribe* describe, CLogger* logger);

#endif
