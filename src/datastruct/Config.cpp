/*
 * Reads a settings file into memory and answers lookups by name. The constructor reads the file
 * with fgets, and ParseConfigLine sorts each piece into an item, a malformed line or something to
 * skip. Each item becomes a heap CConfigItem kept in file order; the config owns these and deletes
 * them in its destructor. getConfig scans the items in order from an optional cursor, so repeated
 * calls with the same cursor visit every item of one name in turn.
 */
#include "datastruct/Config.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "datastruct/Memory.h"
#include "utility/ConfigLine.h"
#include "utility/EventMonitor.h"
#include "utility/Logger.h"
#include "utility/Path.h"

CConfig* currentConfig = nullptr;

namespace {

// Writable, so it can sit in the char* value member; it is shared by every item without a value
// and by every failed lookup.
char g_emptyText[] = "";
const int kPieceBufferSize = 100;

}  // namespace

CConfigItem::CConfigItem(const char* name, const char* value)
    : m_name(stringMemory.dup(name)),
      m_value(value == nullptr ? g_emptyText : stringMemory.dup(value)) {}

CConfigItem::~CConfigItem() { checkType("CConfigItem", __FILE__, __LINE__); }

bool CConfigItem::isA(const char* typeName) const {
  return strcmp(typeName, "CConfigItem") == 0 || CBaseObject::isA(typeName);
}

const char* CConfigItem::getType() const { return "CConfigItem"; }

void CConfigItem::output(CLogger* logger, int indent) {
  checkType("CConfigItem", __FILE__, __LINE__);
  logger->output(indent, 0, "CConfigItem:%s=%s", m_name, m_value);
}

CConfig::CConfig(const char* path) {
  FILE* file = mfopen(path, "rt");
  if (file == nullptr) {
    // The item list stays empty, so every later getConfig call returns the empty text.
    stdEventMonitor.report(2, "EnvError", "can not open config file %s", path);
    return;
  }
  char piece[kPieceBufferSize];
  while (fgets(piece, sizeof piece, file) != nullptr) {
    char* name;
    char* value;
    // The item copies both texts, so they need not outlive piece, which the next fgets overwrites;
    // kinds other than Malformed and Item add nothing.
    TConfigLine kind = ParseConfigLine(piece, &name, &value);
    if (kind == TConfigLine::Malformed) {
      stdEventMonitor.report(2, "EnvError", "error in config file %s", path);
    } else if (kind == TConfigLine::Item) {
      m_items.push_back(new CConfigItem(name, value));
    }
  }
  fclose(file);
}

CConfig::~CConfig() {
  checkType("CConfig", __FILE__, __LINE__);
  // Only the items are freed; their texts stay in string memory.
  for (CConfigItem* item : m_items) {
    delete item;
  }
}

bool CConfig::isA(const char* typeName) const {
  return strcmp(typeName, "CConfig") == 0 || CBaseObject::isA(typeName);
}

const char* CConfig::getType() const { return "CConfig"; }

void CConfig::output(CLogger* logger, int indent) {
  checkType("CConfig", __FILE__, __LINE__);
  logger->output(indent, 0, "CConfig");
  logger->output(indent, 0, "{");
  for (CConfigItem* item : m_items) {
    item->output(logger, indent + 1);
  }
  logger->output(indent, 0, "}");
}

const char* CConfig::getConfig(const char* name, int* index) {
  // A null or negative cursor starts at 0. With items x, a, y, a: cursor 0 returns the item at 1
  // and sets 2, then returns the one at 3 and sets 4, then scans nothing and sets 5.
  int position = index != nullptr && *index > 0 ? *index : 0;
  int count = getItemCount();
  for (; position < count; position++) {
    if (strcmp(m_items[static_cast<size_t>(position)]->getName(), name) == 0) {
      if (index != nullptr) {
        *index = position + 1;
      }
      return m_items[static_cast<size_t>(position)]->getValue();
    }
  }
  // Capping at INT_MAX keeps a cursor passed in as INT_MAX from overflowing when incremented.
  if (index != nullptr) {
    *index = position < INT_MAX ? position + 1 : INT_MAX;
  }
  // A miss cannot be told apart from an item whose value is empty.
  return g_emptyText;
}
