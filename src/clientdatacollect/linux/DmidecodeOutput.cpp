/*
 * Filters program output line by line into a fixed 1024-byte text and picks identifier fields out
 * of that text. AppendMatchingLines passes each matching line to AppendLine, which splits it into
 * pieces of at most 511 characters for AppendPiece. AppendPiece reports when the text passes 512
 * characters, and the gathering then stops.
 */
#include "clientdatacollect/linux/DmidecodeOutput.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// As a line reader with a 512-byte buffer gives them.
constexpr size_t kPieceSize = 511;
constexpr size_t kEnoughText = 512;

bool IsLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }

// Appends one piece up to its first NUL; false once the text holds enough.
bool AppendPiece(std::string_view piece, char (&text)[kCommandTextSize]) {
  size_t used = strlen(text);
  size_t length = strnlen(piece.data(), piece.size());
  // Before this piece the text holds at most 512 characters, or gathering would have stopped, and
  // the piece adds at most 511, so the terminator lands at index 1023 at the latest.
  memcpy(text + used, piece.data(), length);
  used += length;
  text[used] = '\0';
  return used <= kEnoughText;
}

// Appends line (its line feed included) in pieces; false once enough.
bool AppendLine(std::string_view line, char (&text)[kCommandTextSize]) {
  while (!line.empty()) {
    std::string_view piece = line.substr(0, kPieceSize);
    line.remove_prefix(piece.size());
    if (!AppendPiece(piece, text)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void AppendMatchingLines(const char* output, size_t size, const char* pattern,
                         char (&text)[kCommandTextSize]) {
  // Text already past the limit, for example from an earlier call, takes nothing more.
  if (strlen(text) > kEnoughText) {
    return;
  }
  std::string_view rest(output, size);
  std::string_view wanted(pattern);
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // With no line feed left, the whole rest is the last line, and it still gets a line feed
    // appended below.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.find(wanted) == std::string_view::npos) {
      continue;
    }
    std::string withEnd(line);
    withEnd += '\n';
    if (!AppendLine(withEnd, text)) {
      return;
    }
  }
}

void ParseCpuId(const char* text, char* id, size_t room) {
  size_t length = 0;
  const char* label = strstr(text, "ID:");
  if (label != nullptr) {
    // Blanks are dropped anywhere in the value, not only at its ends.
    for (const char* at = label + 3; !IsLineEnd(*at) && length + 1 < room; ++at) {
      if (*at != ' ') {
        id[length++] = *at;
      }
    }
  }
  id[length] = '\0';
}

void ParseBiosSerial(const char* text, char* serial, size_t room) {
  static const char kLabel[] = "Serial Number:";
  size_t length = 0;
  const char* label = strstr(text, kLabel);
  // sizeof kLabel - 1 is the label's length, so this tests the character right after the colon;
  // the copy starts one further, skipping that character.
  if (label != nullptr && !IsLineEnd(label[sizeof kLabel - 1])) {
    for (const char* at = label + sizeof kLabel; !IsLineEnd(*at) && *at != ' ' && length + 1 < room;
         ++at) {
      serial[length++] = *at;
    }
  }
  serial[length] = '\0';
}
