#include "datastruct/Flow.h"

CReadOnlyFlow::~CReadOnlyFlow() = default;
