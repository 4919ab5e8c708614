/*
 * Fills the global transaction-id map at load with the address of every catalogue row.
 */
#include "dictionary/PackageDefineMap.h"

CQDXCPackageDefineMap::CQDXCPackageDefineMap() {
  for (const TPackageDefine& define : QDXPackageDefines) {
    Insert(define.TransactionID, &define);
  }
}

CQDXCPackageDefineMap::~CQDXCPackageDefineMap() = default;

CQDXCPackageDefineMap g_QDXCPackageDefineMap;
