// The package definitions by transaction id, filled from the catalogue when
// the library is loaded and only read afterwards.
#ifndef QDXC_DICTIONARY_PACKAGEDEFINEMAP_H
#define QDXC_DICTIONARY_PACKAGEDEFINEMAP_H

#include "datastruct/HashMap.h"
#include "dictionary/PackageDefine.h"
#include "vorelqdxc/Export.h"

// Every row of QDXPackageDefines is inserted in row order, with no test for a
// transaction id already present: where two rows share an id, a lookup finds
// the later one.
class CQDXCPackageDefineMap : public CHashMap<unsigned int, const TPackageDefine*, HashInt> {
 public:
  CQDXCPackageDefineMap();
  ~CQDXCPackageDefineMap() override;
};

extern VORELQDXC_EXPORT CQDXCPackageDefineMap g_QDXCPackageDefineMap;

#endif
