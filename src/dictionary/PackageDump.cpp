/*
 * Dumps a package by looking up its kind's definition, then decoding and logging each field that
 * the definition names.
 */
#include "dictionary/PackageDump.h"

#include <cstddef>

#include "datastruct/FieldDescribe.h"
#include "datastruct/FieldIterator.h"
#include "datastruct/FieldSet.h"
#include "dictionary/PackageDefineMap.h"
#include "dictionary/SecretMember.h"
#include "utility/Logger.h"

namespace {

// The first use whose stored id equals the wire id (widened without sign).
const TFieldUse* FindFieldUse(const TPackageDefine& define, unsigned short fieldId) {
  for (int i = 0; i < define.FieldUseCount; ++i) {
    const TFieldUse& use = define.FieldUses[i];
    // Uses stored with 0x10000 added exceed any 16-bit wire id, so they never match here.
    if (static_cast<unsigned int>(use.FieldID) == fieldId) return &use;
  }
  return nullptr;
}

}  // namespace

void QDXC_DEBUG_BODY(unsigned int tid, CFieldSet* fieldSet, CLogger* logger) {
  logger->output("\tQDXC PACKAGE CONTENT START\n");
  // Find yields a pointer to the stored value, itself a pointer to the definition, hence the
  // double dereference below.
  const TPackageDefine* const* found = g_QDXCPackageDefineMap.Find(tid);
  if (found == nullptr) {
    logger->output("\tCan't find package define [0x%08x]\n", tid);
    return;
  }
  // Aligned for any type so that Retrieve can lay out any field structure in it.
  alignas(std::max_align_t) char record[QDXC_DUMP_BUFFER_SIZE];
  const char* begin = fieldSet->Address();
  for (CFieldTypeIterator it(begin, begin + fieldSet->Length()); !it.IsEnd(); it.Next()) {
    const TFieldUse* use = FindFieldUse(**found, it.GetFieldID());
    if (use == nullptr) continue;
    it.Retrieve(use->FieldDescribe, record);
    MaskSecretMembers(record, use->FieldDescribe);
    FIELD_DEBUG(record, use->FieldDescribe, logger);
  }
  logger->output("\tQDXC PACKAGE CONTENT END\n");
}
