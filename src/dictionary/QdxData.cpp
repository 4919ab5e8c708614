// The descriptions of the wire field classes, built at load in the order of
// the registry (one translation unit, so definition order is construction
// order; destruction at unload runs in reverse).
#include "dictionary/QdxData.h"

namespace {

// Stream size and member count of each member list, for the registry checks.
#define QDXC_MEMBER_SET QDXC_SIZE
#define QDXC_EACH_FIELD(Stem, Members) constexpr int kStreamSizeOf##Stem = 0 Members;
#define QDXC_EACH_FIELD_SELF(Stem, Members) QDXC_EACH_FIELD(Stem, Members)
#include "dictionary/FieldTables.inc"
#undef QDXC_MEMBER_SET
#undef QDXC_EACH_FIELD
#undef QDXC_EACH_FIELD_SELF

#define QDXC_MEMBER_SET QDXC_COUNT
#define QDXC_EACH_FIELD(Stem, Members) constexpr int kMemberCountOf##Stem = 0 Members;
#define QDXC_EACH_FIELD_SELF(Stem, Members) QDXC_EACH_FIELD(Stem, Members)
#include "dictionary/FieldTables.inc"
#undef QDXC_MEMBER_SET
#undef QDXC_EACH_FIELD
#undef QDXC_EACH_FIELD_SELF

}  // namespace

// The describing functions, called once by each description's constructor.
// Most hold their member list; the others let the class append its own, on a
// scratch instance that is never read.
#define QDXC_MEMBER_SET QDXC_APPEND
#define QDXC_EACH_FIELD(Stem, Members)              \
  static void DescribeMemberOfCQDX##Stem##Field() { \
    using TSelf = CQDX##Stem##Field;                \
    CFieldDescribe& describe = TSelf::m_Describe;   \
    Members                                         \
  }
#define QDXC_EACH_FIELD_SELF(Stem, Members)         \
  static void DescribeMemberOfCQDX##Stem##Field() { \
    CQDX##Stem##Field scratch;                      \
    scratch.DescribeMembers();                      \
  }
#include "dictionary/FieldTables.inc"
#undef QDXC_MEMBER_SET
#undef QDXC_EACH_FIELD
#undef QDXC_EACH_FIELD_SELF

// The registry row must agree with the member list: a mis-transcribed member
// changes one of these.
#define QDXC_FIELD_CLASS(Stem, FieldId, StructSize, StreamSize, MemberCount, Comment)         \
  static_assert(sizeof(CQDX##Stem##Field) == (StructSize), "structure size of " #Stem);       \
  static_assert(kStreamSizeOf##Stem == (StreamSize), "stream size of " #Stem);                \
  static_assert(kMemberCountOf##Stem == (MemberCount), "member count of " #Stem);             \
  CFieldDescribe CQDX##Stem##Field::m_Describe((FieldId), (StructSize), "CQDX" #Stem "Field", \
                                               Comment, DescribeMemberOfCQDX##Stem##Field);
#include "dictionary/FieldRegistry.def"
#undef QDXC_FIELD_CLASS
