// Entries of the API object whose work comes with later pieces: the
// market-data snapshot store. Until then each does only what is stated
// here.
#include <cstring>

#include "datastruct/FieldIterator.h"
#include "dictionary/QdxData.h"
#include "userapi/VorelQdxcUserApiImplBase.h"

// The snapshot store is not built: nothing is merged.
void CVorelQdxcUserApiImplBase::OnIntlRtnDepthMarketData(CQDXCPackage* /*package*/,
                                                         unsigned short /*series*/) {}

void CVorelQdxcUserApiImplBase::OnRtnDepthMarketData(CQDXDepthMarketDataField* /*field*/) {}
