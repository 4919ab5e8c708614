// Splits one line of separated text into tokens: a token in double quotes
// may hold the separator, and two double quotes inside it stand for one.
#ifndef QDXC_DATASTRUCT_CSVPARSER_H
#define QDXC_DATASTRUCT_CSVPARSER_H

// Status after a token.
enum : int {
  CSV_MORE_TOKENS = 0,      // a separator follows
  CSV_LAST_TOKEN = 1,       // the line has ended (also without a line)
  CSV_OPEN_QUOTE = 2,       // a quoted token is not closed on the line
  CSV_AFTER_TOKEN = 3,      // something other than a separator follows a token
};

class CCSVParser {
 public:
  // The longest token; a longer one is a token error.
  static const int kMaxTokenLength = 8192;

  CCSVParser();
  explicit CCSVParser(const char* line);
  virtual ~CCSVParser() = default;
  CCSVParser(const CCSVParser&) = delete;
  CCSVParser& operator=(const CCSVParser&) = delete;

  // Starts on a new line (not copied: it must outlive the parsing); the
  // separator stays. The line ends at its first NUL, CR or LF.
  void Parse(const char* line);
  void SetSeparator(char separator) { m_separator[0] = separator; }
  // The next token (held by the parser until the next call), or null on a
  // token error; GetStatus() tells what follows. Once the line has ended,
  // every call gives an empty token with status 1.
  const char* GetNextToken();
  int GetStatus() const { return m_status; }

 private:
  // Moves to the next character of the line.
  void Advance();
  // Collects a quoted token; false on a token error (status set).
  bool CollectQuoted(int& length);
  // Collects up to the separator or the end of the line; false when the
  // token is longer than the limit.
  bool CollectPlain(int& length);

  int m_status;
  const char* m_line;
  char m_token[kMaxTokenLength + 1];
  const char* m_cursor;
  char m_current;
  char m_lookahead;
  char m_separator[2];
};

#endif
