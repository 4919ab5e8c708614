// A header line of column names paired with one content line: values by
// column name as text, integer or double, and a described structure filled
// member by member from the columns of the members' names.
#ifndef QDXC_DATASTRUCT_CSVRECORD_H
#define QDXC_DATASTRUCT_CSVRECORD_H

#include <cstring>
#include <map>
#include <vector>

class CFieldDescribe;

struct TCSVField {
  const char* name;   // in the name store
  const char* value;  // in the content store; null until a content line gives one
};

// Byte-wise order of texts.
struct ltstr {
  bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

class CCSVRecord {
 public:
  // Bytes for the names of a header line, and for the tokens of a content
  // line, each with its terminating NUL.
  static const int kStoreSize = 4096;

  CCSVRecord();
  virtual ~CCSVRecord() = default;
  CCSVRecord(const CCSVRecord&) = delete;
  CCSVRecord& operator=(const CCSVRecord&) = delete;

  // The separator of both lines; ',' by default.
  void SetSeparator(char separator) { m_separator = separator; }
  // AnalysisFieldName(header), then AnalysisFieldContent(content); true.
  bool Analysis(const char* header, const char* content);
  // The header's tokens become the columns. A token error, or a name that no
  // longer fits the name store, ends the header there. True.
  bool AnalysisFieldName(const char* header);
  // The content's tokens become the columns' values in order (a later
  // column of the same name wins). A token error, or a token that no longer
  // fits the content store, ends the line there: the columns from there on
  // are absent. Columns beyond a short line get empty values. True.
  bool AnalysisFieldContent(const char* content);

  // Null when there is no such column or it has no value.
  const char* GetFieldAsString(const char* name);
  // 0 when absent; else a decimal prefix, cut to 32 bits.
  int GetFieldAsInt(const char* name);
  // The largest finite double when absent or empty.
  double GetFieldAsDouble(const char* name);

  // Fills structData member by member from the column of each member's
  // name; false at the first member without a column (earlier members are
  // written).
  bool TransToStruct(CFieldDescribe* describe, char* structData);
  // The same, but a member without a column is zeroed; true.
  bool TransToStructWithNoCheck(CFieldDescribe* describe, char* structData);

  // Copy a token behind the used part of its store; null when it does not
  // fit.
  const char* AppendNameToken(const char* text);
  const char* AppendContentToken(const char* text);

  int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
  const TCSVField& GetField(int index) const { return m_fields[static_cast<size_t>(index)]; }

 private:
  static const char* AppendToken(char* store, int& used, const char* text);
  bool Fill(CFieldDescribe* describe, char* structData, bool check);

  std::vector<TCSVField> m_fields;
  std::map<const char*, const char*, ltstr> m_values;
  char m_nameStore[kStoreSize];
  int m_nameStoreUsed;
  char m_contentStore[kStoreSize];
  int m_contentStoreUsed;
  char m_separator;
};

#endif
