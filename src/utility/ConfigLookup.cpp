/*
 * Looks a setting up by scanning the file with fgets and parsing each line through
 * ParseConfigLine. The scan stops at the first matching name or the first malformed line, and the
 * file is closed before any result or failure is reported. Messages are built with Format, which
 * sizes the text with a first snprintf call.
 */
#include "utility/ConfigLookup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "utility/ConfigLine.h"
#include "utility/Path.h"
#include "utility/Stop.h"

namespace {

const int kLineBufferSize = 12800;

std::string Format(const char* format, const char* path, const char* name) {
  int length = snprintf(nullptr, 0, format, path, name);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // size + 1 lets snprintf write its terminator into the string's own trailing null slot.
  snprintf(&text[0], text.size() + 1, format, path, name);
  return text;
}

}  // namespace

void GetConfigString(const char* path, const char* name, char* out, int length, bool fatal) {
  FILE* file = mfopen(path, "r");
  if (file == nullptr) {
    QDXC_RUNTIME_ERROR(Format("config file [%s] not found", path, "").c_str());
  }
  static_assert(kLineBufferSize > 1, "line buffer");
  std::string buffer(kLineBufferSize, '\0');
  const char* failure = "can not get this config:[%s]-[%s]";
  while (fgets(&buffer[0], kLineBufferSize, file) != nullptr) {
    char* itemName;
    char* value;
    TConfigLine kind = ParseConfigLine(&buffer[0], &itemName, &value);
    // A malformed line ends the search even when the name follows later; the only effect is a
    // different message.
    if (kind == TConfigLine::Malformed) {
      failure = "error in config file:[%s]-[%s]";
      break;
    }
    if (kind == TConfigLine::Item && strcmp(itemName, name) == 0) {
      fclose(file);
      if (length > 0) {
        snprintf(out, static_cast<size_t>(length), "%s", value);
      }
      return;
    }
  }
  fclose(file);
  std::string message = Format(failure, path, name);
  if (fatal) {
    QDXC_RUNTIME_ERROR(message.c_str());
  }
}

int GetConfigInt(const char* path, const char* name) {
  std::string value(kLineBufferSize, '\0');
  GetConfigString(path, name, &value[0], kLineBufferSize, true);
  // strtol stops at the first non-digit, so "42ms" gives 42.
  return static_cast<int>(strtol(value.c_str(), nullptr, 10));
}

void splitItemsToVec(const std::string& text, char separator, std::vector<std::string>& items) {
  std::istringstream stream(text);
  std::string item;
  while (std::getline(stream, item, separator)) {
    items.push_back(item);
  }
}
