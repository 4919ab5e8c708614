// A name=value settings file read once into memory: one item per line, in
// file order, looked up by name occurrence by occurrence.
#ifndef QDXC_DATASTRUCT_CONFIG_H
#define QDXC_DATASTRUCT_CONFIG_H

#include <vector>

#include "utility/BaseObject.h"
#include "utility/ParameterMap.h"

class CConfigItem : public CBaseObject {
 public:
  // Copies both texts into the process string memory, which keeps them for
  // good; a null value becomes the empty text.
  CConfigItem(const char* name, const char* value);
  ~CConfigItem() override;

  bool isA(const char* typeName) const override;
  const char* getType() const override;
  // "CConfigItem:%s=%s" at level 0.
  void output(CLogger* logger, int indent = 0) override;

  const char* getName() const { return m_name; }
  const char* getValue() const { return m_value; }
  // The new texts are referred to, not copied.
  void setName(char* name) { m_name = name; }
  void setValue(char* value) { m_value = value; }

 private:
  char* m_name;
  char* m_value;
};

class CConfig : public CBaseObject, public CParameterMap {
 public:
  // Reads the file (pieces of up to 99 characters, each parsed as a line).
  // A file that cannot be opened, and each malformed line, is reported to
  // the event monitor as an "EnvError" at level 2; the object stays usable.
  explicit CConfig(const char* path);
  ~CConfig() override;
  CConfig(const CConfig&) = delete;
  CConfig& operator=(const CConfig&) = delete;

  bool isA(const char* typeName) const override;
  const char* getType() const override;
  void output(CLogger* logger, int indent = 0) override;

  // The value of the first item named name at position *index or later (0
  // when index is null); *index becomes the position behind it. Without a
  // further match: the empty text, and *index one past where the scan
  // ended. The text belongs to the item.
  const char* getConfig(const char* name, int* index) override;

  int getItemCount() const { return static_cast<int>(m_items.size()); }
  CConfigItem* getItem(int position) const { return m_items[static_cast<size_t>(position)]; }

 private:
  std::vector<CConfigItem*> m_items;
};

// The process's configuration, null unless the application sets it; the
// memory allocators take their sizes from it.
extern CConfig* currentConfig;

#endif
