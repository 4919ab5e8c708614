// Named settings looked up by name, occurrence by occurrence.
#ifndef QDXC_UTILITY_PARAMETERMAP_H
#define QDXC_UTILITY_PARAMETERMAP_H

class CParameterMap {
 public:
  // The value of the first setting named name at position *index or later
  // (0 when index is null), the empty text when there is none; *index then
  // points behind the setting found.
  virtual const char* getConfig(const char* name, int* index) = 0;
  virtual ~CParameterMap() = default;
};

#endif
