/*
 * Splits one line into tokens, one per call, by moving a window over the text. m_current is the
 * character being read and m_lookahead is the one after it, so a doubled quote can be told apart
 * from a closing quote. Parse sets the window on the first character. Advance moves it and sets
 * m_current to NUL at the line's end. GetNextToken chooses the quoted or the plain collector by
 * the token's first character, then sets the status from what follows the token.
 */
#include "datastruct/CSVParser.h"

namespace {

bool EndsLine(char c) { return c == '\0' || c == '\r' || c == '\n'; }

}  // namespace

CCSVParser::CCSVParser()
    : m_status(CSV_LAST_TOKEN),
      m_line(nullptr),
      m_token{},
      m_cursor(nullptr),
      m_current('\0'),
      m_lookahead('\0'),
      m_separator{',', '\0'} {}

CCSVParser::CCSVParser(const char* line) : CCSVParser() { Parse(line); }

void CCSVParser::Parse(const char* line) {
  m_line = line;
  m_status = CSV_MORE_TOKENS;
  m_current = '\0';
  m_lookahead = '\0';
  m_cursor = nullptr;
  // A null line, or one that ends at once, leaves m_current NUL, so the first GetNextToken gives
  // an empty token with status CSV_LAST_TOKEN.
  if (line == nullptr || EndsLine(line[0])) {
    return;
  }
  m_current = line[0];
  m_cursor = line + 1;
  m_lookahead = *m_cursor;
}

void CCSVParser::Advance() {
  // Nothing is read once the line has ended.
  if (m_current == '\0') {
    return;
  }
  if (EndsLine(*m_cursor)) {
    m_current = '\0';
    m_lookahead = '\0';
    return;
  }
  m_current = *m_cursor++;
  m_lookahead = *m_cursor;
}

bool CCSVParser::CollectQuoted(int& length) {
  Advance();  // the opening quote
  for (;;) {
    if (m_current == '\0') {
      m_status = CSV_OPEN_QUOTE;
      return false;
    }
    // For the text "b""c" the two quotes after b give one quote, so the token is b"c and the
    // window stops after the closing quote.
    bool doubled = m_current == '"' && m_lookahead == '"';
    if (m_current == '"' && !doubled) {
      Advance();  // the closing quote
      return true;
    }
    if (length == kMaxTokenLength) {
      m_status = CSV_AFTER_TOKEN;
      return false;
    }
    m_token[length++] = m_current;
    Advance();
    if (doubled) {
      Advance();
    }
  }
}

bool CCSVParser::CollectPlain(int& length) {
  const char separator = m_separator[0];
  while (m_current != '\0') {
    // A doubled separator counts only when the separator is itself a double quote; then two quotes
    // in a row give one quote inside a plain token.
    bool doubled = separator == '"' && m_current == '"' && m_lookahead == '"';
    if (m_current == separator && !doubled) {
      return true;
    }
    if (length == kMaxTokenLength) {
      return false;
    }
    m_token[length++] = m_current;
    Advance();
    if (doubled) {
      Advance();
    }
  }
  return true;
}

const char* CCSVParser::GetNextToken() {
  int length = 0;
  // Only a leading quote makes a token quoted; a quote later in a plain token is copied as it is.
  bool collected = m_current == '"' ? CollectQuoted(length) : CollectPlain(length);
  m_token[length] = '\0';
  if (!collected) {
    // The rest of an overlong token stays unread: no separator follows it.
    if (m_status != CSV_OPEN_QUOTE) {
      m_status = CSV_AFTER_TOKEN;
    }
    return nullptr;
  }
  if (m_current == '\0') {
    m_status = CSV_LAST_TOKEN;
    return m_token;
  }
  if (m_current == m_separator[0]) {
    m_status = CSV_MORE_TOKENS;
    Advance();
    return m_token;
  }
  // For "ab"x the closing quote is followed by x rather than a separator, so the token is refused.
  m_status = CSV_AFTER_TOKEN;
  return nullptr;
}
