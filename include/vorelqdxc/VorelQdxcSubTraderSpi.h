// The callback interface of the sub-trader API. An application derives from
// it, overrides the callbacks it wants and registers one object with
// kvq_vemi::CVorelQdxcSubTraderApi::RegisterSpi; every callback does nothing
// by default. The callbacks run on the library's thread, with the records of
// the user API's callbacks of the same names (see VorelQdxcUserSpi.h).
#ifndef VORELQDXC_SUBTRADERSPI_H
#define VORELQDXC_SUBTRADERSPI_H

#include "vorelqdxc/Export.h"
#include "vorelqdxc/VorelQdxcUserApiStruct.h"

// The virtual table holds exactly the callbacks of the operation table, in
// its order; a destructor would add slots, so the class declares none.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace kvq_vemi {

namespace subtrader_detail {
// Marks the parameters of a default body as used.
template <typename... T>
inline void Unused(const T&...) {}
}  // namespace subtrader_detail

class VORELQDXC_EXPORT CVorelQdxcSubTraderSpi {
 public:
  // Each default body is exported on its own: inline members are otherwise
  // hidden.
#define VORELQDXC_SUBTRADER_SPI(Slot, Name, Parameters, Arguments, AppType) \
  VORELQDXC_EXPORT virtual void Name Parameters { subtrader_detail::Unused Arguments; }
#include "vorelqdxc/VorelQdxcSubTraderOperations.def"
};

}  // namespace kvq_vemi

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#endif
