// Root of the foundation classes that describe themselves, with the
// run-time type check by class name.
#ifndef QDXC_UTILITY_BASEOBJECT_H
#define QDXC_UTILITY_BASEOBJECT_H

#include <cstdio>

class CLogger;

// The library's error stream; standard error from load time on.
extern FILE* errorOutput;

class CBaseObject {
 public:
  virtual ~CBaseObject() = default;
  // True for "CBaseObject"; subclasses answer for their own name and then
  // ask their base.
  virtual bool isA(const char* typeName) const;
  // Writes the object's state through the logger's indented output.
  virtual void output(CLogger* logger, int indent = 0) = 0;
  virtual const char* getType() const;

  // Throws a CDesignError* "Invalid Object" with file and line when the
  // object does not answer to typeName.
  void checkType(const char* typeName, const char* file, int line) const;
};

#endif
