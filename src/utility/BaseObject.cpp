/*
 * Defines the library's error stream and the base answers of the type check, which subclasses
 * extend by name.
 */
#include "utility/BaseObject.h"

#include <cstring>

#include "utility/Error.h"

FILE* errorOutput = stderr;

bool CBaseObject::isA(const char* typeName) const { return strcmp(typeName, "CBaseObject") == 0; }

const char* CBaseObject::getType() const { return "CBaseObject"; }

void CBaseObject::checkType(const char* typeName, const char* file, int line) const {
  if (!isA(typeName)) {
    throw new CDesignError("Invalid Object", file, line);
  }
}
