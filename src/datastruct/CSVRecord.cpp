/*
 * Turns a header line and a content line into columns. Each token is copied into one of two fixed
 * stores; m_fields keeps the columns in header order, and m_values maps each name to its value for
 * lookup. AnalysisFieldName must run before the content, because content tokens are matched to the
 * columns by position. Fill then looks up each member of a CFieldDescribe by name, converts the
 * text by the member's type and writes the result at the member's offset.
 */
#include "datastruct/CSVRecord.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "datastruct/CSVParser.h"
#include "datastruct/FieldDescribe.h"

namespace {

// A double narrowed to float; finite values beyond the float range become
// the largest float of their sign instead of an undefined conversion.
float NarrowToFloat(double value) {
  // For example, an empty field reads as DBL_MAX through GetFieldAsDouble, and this turns it into
  // FLT_MAX.
  if (value > FLT_MAX && std::isfinite(value)) return FLT_MAX;
  if (value < -FLT_MAX && std::isfinite(value)) return -FLT_MAX;
  return static_cast<float>(value);
}

// The value cut to size - 1 characters, without trailing spaces, into a
// zeroed character array.
void CopyText(char* member, int size, const char* value) {
  memset(member, 0, static_cast<size_t>(size));
  // With size 8 and the value "abcdefghij", at most 7 bytes are copied and the zeroed eighth byte
  // ends the text; the value "ab  " becomes "ab".
  size_t length = strnlen(value, static_cast<size_t>(size - 1));
  memcpy(member, value, length);
  while (length > 0 && member[length - 1] == ' ') {
    member[--length] = '\0';
  }
}

}  // namespace

CCSVRecord::CCSVRecord() : m_nameStoreUsed(0), m_contentStoreUsed(0), m_separator(',') {}

const char* CCSVRecord::AppendToken(char* store, int& used, const char* text) {
  size_t length = strlen(text) + 1;
  // The length counts the NUL: with 4090 bytes used, "abcdef" needs 7 bytes and is refused, since
  // only 6 remain.
  if (length > static_cast<size_t>(kStoreSize - used)) {
    return nullptr;
  }
  char* copy = store + used;
  memcpy(copy, text, length);
  used += static_cast<int>(length);
  return copy;
}

const char* CCSVRecord::AppendNameToken(const char* text) {
  return AppendToken(m_nameStore, m_nameStoreUsed, text);
}

const char* CCSVRecord::AppendContentToken(const char* text) {
  return AppendToken(m_contentStore, m_contentStoreUsed, text);
}

bool CCSVRecord::Analysis(const char* header, const char* content) {
  AnalysisFieldName(header);
  AnalysisFieldContent(content);
  return true;
}

bool CCSVRecord::AnalysisFieldName(const char* header) {
  // Map keys point into the name store and values point into the content store, so a new header
  // drops the values too.
  m_nameStoreUsed = 0;
  m_fields.clear();
  m_values.clear();
  m_contentStoreUsed = 0;
  CCSVParser parser(header);
  parser.SetSeparator(m_separator);
  for (;;) {
    const char* token = parser.GetNextToken();
    // A refused token or a full store ends the header, and the columns read so far are kept.
    const char* name = token != nullptr ? AppendNameToken(token) : nullptr;
    if (name == nullptr) {
      break;
    }
    // The value stays null until a content line supplies one.
    m_fields.push_back({name, nullptr});
    if (parser.GetStatus() != CSV_MORE_TOKENS) {
      break;
    }
  }
  return true;
}

bool CCSVRecord::AnalysisFieldContent(const char* content) {
  // The old values lie in the store that is emptied here.
  m_contentStoreUsed = 0;
  m_values.clear();
  // Clearing every value first means a column the new line does not reach reads as absent rather
  // than keeping an old pointer.
  for (TCSVField& field : m_fields) {
    field.value = nullptr;
  }
  CCSVParser parser(content);
  parser.SetSeparator(m_separator);
  for (TCSVField& field : m_fields) {
    const char* token = parser.GetNextToken();
    const char* value = token != nullptr ? AppendContentToken(token) : nullptr;
    if (value == nullptr) {
      break;
    }
    field.value = value;
    // Keys are compared as text, so a second column with the same name overwrites the first one's
    // entry.
    m_values[field.name] = value;
  }
  return true;
}

const char* CCSVRecord::GetFieldAsString(const char* name) {
  auto found = m_values.find(name);
  return found == m_values.end() ? nullptr : found->second;
}

int CCSVRecord::GetFieldAsInt(const char* name) {
  const char* value = GetFieldAsString(name);
  if (value == nullptr) {
    return 0;
  }
  // The number is cut to 32 bits: 4294967297 parses as that number and becomes 1.
  return static_cast<int>(static_cast<uint32_t>(strtoll(value, nullptr, 10)));
}

double CCSVRecord::GetFieldAsDouble(const char* name) {
  const char* value = GetFieldAsString(name);
  if (value == nullptr || value[0] == '\0') {
    return DBL_MAX;
  }
  return strtod(value, nullptr);
}

bool CCSVRecord::TransToStruct(CFieldDescribe* describe, char* structData) {
  return Fill(describe, structData, true);
}

bool CCSVRecord::TransToStructWithNoCheck(CFieldDescribe* describe, char* structData) {
  return Fill(describe, structData, false);
}

bool CCSVRecord::Fill(CFieldDescribe* describe, char* structData, bool check) {
  // Members are handled in the describer's order; with check set, a missing column returns at once
  // and the members before it stay written.
  for (int i = 0; i < describe->GetMemberCount(); i++) {
    const TMemberDescribe& member = describe->GetMember(i);
    char* at = structData + member.m_nStructOffset;
    const char* value = GetFieldAsString(member.m_szName);
    if (value == nullptr) {
      if (check) {
        return false;
      }
      memset(at, 0, static_cast<size_t>(member.m_nSize));
      continue;
    }
    switch (member.m_nType) {
      case MEMBER_TYPE_SHORT: {
        short number = static_cast<short>(GetFieldAsInt(member.m_szName));
        memcpy(at, &number, sizeof number);
        break;
      }
      case MEMBER_TYPE_INT: {
        int number = GetFieldAsInt(member.m_szName);
        memcpy(at, &number, sizeof number);
        break;
      }
      case MEMBER_TYPE_FLOAT: {
        float number = NarrowToFloat(GetFieldAsDouble(member.m_szName));
        memcpy(at, &number, sizeof number);
        break;
      }
      case MEMBER_TYPE_DOUBLE: {
        double number = GetFieldAsDouble(member.m_szName);
        memcpy(at, &number, sizeof number);
        break;
      }
      // A one-byte member takes the first character, which is NUL for an empty value; a longer
      // member takes a trimmed copy that ends in NUL.
      case MEMBER_TYPE_CHAR:
        if (member.m_nSize == 1) {
          *at = value[0];
        } else if (member.m_nSize > 1) {
          CopyText(at, member.m_nSize, value);
        }
        break;
      default:
        break;
    }
  }
  return true;
}
