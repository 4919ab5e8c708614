// The sub-trader callback interface's default bodies, virtual table and type
// information are inline, so the library holds them only where something
// needs the virtual table. This object makes the library emit them all, as
// weak exported symbols that an application's own copies may take the place
// of.
#include "vorelqdxc/VorelQdxcSubTraderSpi.h"

namespace {

[[gnu::used]] const kvq_vemi::CVorelQdxcSubTraderSpi kDefaultSubTraderCallbacks;

}  // namespace
