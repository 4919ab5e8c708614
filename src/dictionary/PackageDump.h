// The package dump: writes the fields of a package to a logger, each decoded
// with the descriptor that the package kind's definition names. For
// applications' diagnosis; the library itself never calls it.
#ifndef QDXC_DICTIONARY_PACKAGEDUMP_H
#define QDXC_DICTIONARY_PACKAGEDUMP_H

#include "vorelqdxc/Export.h"

class CFieldSet;
class CLogger;

// Room for one decoded field; every field class of the dictionary fits.
constexpr int QDXC_DUMP_BUFFER_SIZE = 10000;

// Writes "\tQDXC PACKAGE CONTENT START\n", then each field of the set whose id
// the definition of tid names (through FIELD_DEBUG, with secret members
// masked), then "\tQDXC PACKAGE CONTENT END\n". A tid without a definition
// gives the start line and "\tCan't find package define [0x%08x]\n" only.
// The walk ends at the first truncated field. The set must not change while
// it is dumped.
VORELQDXC_EXPORT void QDXC_DEBUG_BODY(unsigned int tid, CFieldSet* fieldSet, CLogger* logger);

#endif
