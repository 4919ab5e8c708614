/*
 * Defines the reader base destructor and names flows by id.
 */
#include "datastruct/Flow.h"

#include <cstdio>

CReadOnlyFlow::~CReadOnlyFlow() = default;

std::string FlowNameOfId(int id) {
  char name[9];
  snprintf(name, sizeof name, "%08x", static_cast<unsigned int>(id));
  return name;
}
