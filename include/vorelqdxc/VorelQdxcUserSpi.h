// The callback interface of the user API. An application derives from it,
// overrides the callbacks it wants and registers one object with
// CVorelQdxcUserApi::RegisterSpi; every callback does nothing by default.
//
// Records passed to a callback live only until it returns. A null record
// reports an answer or error notice that carried none; a null response
// information a package without one. bIsLast is true on the last record of
// an answer and on the call without a record.
#ifndef VORELQDXC_USERSPI_H
#define VORELQDXC_USERSPI_H

#include "vorelqdxc/Export.h"
#include "vorelqdxc/VorelQdxcUserApiStruct.h"

// The virtual table holds exactly the callbacks of the operation table, in
// its order; a destructor would add slots, so the class declares none.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

class VORELQDXC_EXPORT CVorelQdxcUserSpi {
 public:
  // Each default body is exported on its own: inline members are otherwise
  // hidden.
#define VORELQDXC_SPI_DEFAULT(Name, Parameters) VORELQDXC_EXPORT virtual void Name Parameters {}
#define VORELQDXC_SPI_CONNECTION(Slot, Name, Parameters, Trigger) \
  VORELQDXC_SPI_DEFAULT(Name, Parameters)
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler) \
  VORELQDXC_SPI_DEFAULT(Name, (kvq_vemi::CVorelQdxc##Stem##Field*,  \
                               kvq_vemi::CVorelQdxcRspInfoField*, int, bool))
#define VORELQDXC_SPI_ERROR_ANSWER(Slot, Name, Tid, Handler) \
  VORELQDXC_SPI_DEFAULT(Name, (kvq_vemi::CVorelQdxcRspInfoField*, int, bool))
#define VORELQDXC_SPI_NOTICE(Slot, Name, Stem, Tid, Handler) \
  VORELQDXC_SPI_DEFAULT(Name, (kvq_vemi::CVorelQdxc##Stem##Field*))
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, Name, Stem, Tid, Handler) \
  VORELQDXC_SPI_DEFAULT(Name,                                      \
                        (kvq_vemi::CVorelQdxc##Stem##Field*, kvq_vemi::CVorelQdxcRspInfoField*))
#include "vorelqdxc/VorelQdxcOperations.def"
#undef VORELQDXC_SPI_DEFAULT
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#endif
