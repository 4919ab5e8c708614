#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datastruct/CSVParser.h"

namespace {

// One token: its text ("<null>" for none) and the status after it.
struct Token {
  std::string text;
  int status;
  bool operator==(const Token& o) const { return text == o.text && status == o.status; }
};

std::ostream& operator<<(std::ostream& out, const Token& t) {
  return out << "[" << t.text << "]/" << t.status;
}

// Tokens up to and including the first whose status is not 0, then one more
// call to show what follows.
std::vector<Token> Tokens(const char* line, char separator = ',') {
  CCSVParser parser;
  parser.SetSeparator(separator);
  parser.Parse(line);
  std::vector<Token> tokens;
  for (int i = 0; i < 20; i++) {
    const char* token = parser.GetNextToken();
    tokens.push_back({token != nullptr ? token : "<null>", parser.GetStatus()});
    if (parser.GetStatus() != 0) break;
  }
  const char* after = parser.GetNextToken();
  tokens.push_back({after != nullptr ? after : "<null>", parser.GetStatus()});
  return tokens;
}

TEST(CSVParserTest, TokensAndStatus) {
  struct Case {
    const char* line;
    char separator;
    std::vector<Token> tokens;
  } cases[] = {
      {"a,,b", ',', {{"a", 0}, {"", 0}, {"b", 1}, {"", 1}}},
      {"a,", ',', {{"a", 0}, {"", 1}, {"", 1}}},
      {"", ',', {{"", 1}, {"", 1}}},
      {" a , b ", ',', {{" a ", 0}, {" b ", 1}, {"", 1}}},
      {"\"x,\"\"y\"\"\",z", ',', {{"x,\"y\"", 0}, {"z", 1}, {"", 1}}},
      {"\"\"", ',', {{"", 1}, {"", 1}}},
      {"\"a\"x,b", ',', {{"<null>", 3}, {"x", 0}}},
      {"\"open,b", ',', {{"<null>", 2}, {"", 1}}},
      {"a\"b,c", ',', {{"a\"b", 0}, {"c", 1}, {"", 1}}},  // a quote inside is a character
      {"a\"\"b,c", ',', {{"a\"\"b", 0}, {"c", 1}, {"", 1}}},
      {"a\r\nb,c", ',', {{"a", 1}, {"", 1}}},
      {"a,b\nc", ',', {{"a", 0}, {"b", 1}, {"", 1}}},
      {"\"a\r\"", ',', {{"<null>", 2}, {"", 1}}},  // CR ends the line inside quotes
      {"\r\n", ',', {{"", 1}, {"", 1}}},
      {"a;b,c", ';', {{"a", 0}, {"b,c", 1}, {"", 1}}},
      {"a\"\"b\"c", '"', {{"a\"b", 0}, {"c", 1}, {"", 1}}},  // the quote as separator
      {"a\tb", '\t', {{"a", 0}, {"b", 1}, {"", 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokens(c.line, c.separator), c.tokens) << c.line;
  }
}

TEST(CSVParserTest, ALineEndsAtItsFirstNul) {
  const char line[] = {'a', ',', 'b', '\0', ',', 'c', '\0'};
  EXPECT_EQ(Tokens(line), (std::vector<Token>{{"a", 0}, {"b", 1}, {"", 1}}));
}

TEST(CSVParserTest, WithoutALineEveryTokenIsEmptyAndLast) {
  CCSVParser parser;
  EXPECT_EQ(parser.GetStatus(), 1);
  EXPECT_STREQ(parser.GetNextToken(), "");
  EXPECT_EQ(parser.GetStatus(), 1);
  CCSVParser nullLine(nullptr);
  EXPECT_STREQ(nullLine.GetNextToken(), "");
  EXPECT_EQ(nullLine.GetStatus(), 1);
}

TEST(CSVParserTest, TheLineConstructorStartsAtTheFirstToken) {
  CCSVParser parser("p,q");
  EXPECT_EQ(parser.GetStatus(), 0);
  EXPECT_STREQ(parser.GetNextToken(), "p");
  parser.Parse("r");  // a new line keeps the separator and starts over
  EXPECT_EQ(parser.GetStatus(), 0);
  EXPECT_STREQ(parser.GetNextToken(), "r");
  EXPECT_EQ(parser.GetStatus(), 1);
}

TEST(CSVParserTest, TokensUpToTheLimitAndNoLonger) {
  std::string fits(CCSVParser::kMaxTokenLength, 'x');
  std::string line = fits + ",y";
  EXPECT_EQ(Tokens(line.c_str()), (std::vector<Token>{{fits, 0}, {"y", 1}, {"", 1}}));
  std::string quoted = "\"" + fits + "\",y";
  EXPECT_EQ(Tokens(quoted.c_str()), (std::vector<Token>{{fits, 0}, {"y", 1}, {"", 1}}));

  std::string longer = fits + "z,y";
  EXPECT_EQ(Tokens(longer.c_str()).front(), (Token{"<null>", 3}));
  // Inside quotes the separator after the limit belongs to the token too.
  std::string quotedLonger = "\"" + fits + ",z\",y";
  EXPECT_EQ(Tokens(quotedLonger.c_str()).front(), (Token{"<null>", 3}));
}

}  // namespace
