/*
 * Checks the text helpers. trim cuts trailing spaces in place. trimstring cuts spaces at both ends
 * of a std::string. isValidNumber and isValidTime accept only the formats listed in their case
 * tables.
 */
#include <gtest/gtest.h>

#include <string>

#include "utility/Trim.h"
#include "utility/Validity.h"

namespace {

TEST(TextTest, TrimRemovesTrailingSpacesOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only spaces are removed, and only at the end. Tabs and leading spaces stay, and trim returns
  // the pointer it was given.
  const Case cases[] = {
      {"word  ", "word"}, {"  ", ""},         {"", ""},
      {" lead", " lead"}, {"tab\t", "tab\t"}, {"a b ", "a b"},
  };
  for (const Case& c : cases) {
    std::string buffer(c.in);
    char* text = &buffer[0];
    EXPECT_EQ(trim(text), text) << c.in;
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

TEST(TextTest, TrimstringRemovesBothEnds) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Spaces go from both ends but tabs stay, and trimstring returns a reference to its own
  // argument.
  const Case cases[] = {{"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\tx ", "\tx"}};
  for (const Case& c : cases) {
    std::string text(c.in);
    EXPECT_EQ(&trimstring(text), &text) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(TextTest, ValidNumbers) {
  struct Case {
    const char* text;
    bool valid;
  };
  // An optional leading sign, digits with at most one dot, and at least one digit. Trailing spaces
  // are allowed, but leading spaces, exponents and commas are not.
  const Case cases[] = {
      {"-.5", true}, {"5.", true},   {"+12", true},    {"0", true},
      {"12 ", true}, {"3.25", true}, {"1.2.3", false}, {"+", false},
      {"-", false},  {".", false},   {" 1", false},    {"1e5", false},
      {"", false},   {"1-2", false}, {"--1", false},   {"1,5", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidNumber(c.text), c.valid) << c.text;
  }
  // 111 characters are accepted and 112 refused, which is the length limit.
  EXPECT_TRUE(isValidNumber(std::string(111, '7').c_str()));
  EXPECT_FALSE(isValidNumber(std::string(112, '7').c_str()));
  EXPECT_FALSE(isValidNumber(nullptr));
}

TEST(TextTest, ValidTimes) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Exactly six digits in the form HHMMSS, with the hour below 24 and the minutes and seconds
  // below 60.
  const Case cases[] = {
      {"235959", true}, {"000000", true},   {"240000", false}, {"236000", false}, {"235960", false},
      {"12345", false}, {"1234567", false}, {"12a000", false}, {"12000 ", false}, {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidTime(c.text), c.valid) << c.text;
  }
}

}  // namespace
