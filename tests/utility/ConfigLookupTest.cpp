/*
 * Tests GetConfigString, GetConfigInt and splitItemsToVec against small settings files written
 * into a temporary directory. Lookup fills its buffer with a marker first, so a test can tell a
 * buffer that was never written from an empty value. StopLine builds the exact text a runtime
 * error prints, taking the line number from SourceLineOf for a snippet of the library source.
 * Calls that abort run in a child process, and the test compares its signal and captured output.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SourceLine.h"
#include "support/TempDirectory.h"
#include "utility/ConfigLookup.h"

namespace {

const char kSource[] = "src/utility/ConfigLookup.cpp";

class ConfigLookupTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    std::string path = m_dir.File("settings.ini");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The value, or "<untouched>" when the buffer was not written.
  std::string Lookup(const std::string& path, const char* name, int length = 64) {
    // Sized one byte past length, so the marker is cut to length characters; with length 5 the
    // buffer holds "<unto" until the lookup writes.
    std::vector<char> out(static_cast<size_t>(length) + 1, '\0');
    snprintf(out.data(), out.size(), "%s", "<untouched>");
    GetConfigString(path.c_str(), name, out.data(), length, false);
    return out.data();
  }
  std::string StopLine(const std::string& message, const std::string& needle) {
    // The expected line number comes from SourceLineOf(kSource, needle), so the text follows the
    // library source rather than a fixed number.
    return "RuntimeError:" + message + " in line " + std::to_string(SourceLineOf(kSource, needle)) +
           " of file " + kSource + "\n";
  }

  TempDirectory m_dir;
};

TEST_F(ConfigLookupTest, LineSyntax) {
  std::string path = Write(
      "a=1\n#a=2\na=3\n"
      "x==y\n"
      "=z\n"
      "  b=blank\n"
      "k = v \n"
      " #h=hash after a blank\n"
      "noequals\n"
      "e=\n"
      "\r\n"
      "crlf=value\r\n"
      "cr=one\rtwo\n"
      "case=lower\n");
  // The first matching line wins, so a=1 hides a=3. Names keep their spaces: "  b" matches but "b"
  // does not, and "k " gives " v " unchanged. Only the first '=' splits, so x==y gives "=y"; "=z"
  // reads like the bare name z. A line without '=' gives an empty value, and '#' only hides a line
  // when it is the first character. A '\r' ends the value, names are case-sensitive, and an empty
  // name finds nothing.
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"a", "1"},          {"x", "=y"},     {"z", ""},           {"  b", "blank"},
      {"b", "<untouched>"}, {"k ", " v "},  {" #h", "hash after a blank"},
      {"noequals", ""},    {"e", ""},       {"crlf", "value"},   {"cr", "one"},
      {"CASE", "<untouched>"}, {"", "<untouched>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lookup(path, c.name), c.value) << "name [" << c.name << "]";
  }
}

TEST_F(ConfigLookupTest, ValueIsCutToTheBuffer) {
  std::string path = Write("long=abcdefgh\n");
  // The length counts the terminator: 5 leaves four characters and 1 leaves none.
  EXPECT_EQ(Lookup(path, "long", 5), "abcd");
  EXPECT_EQ(Lookup(path, "long", 1), "");
}

TEST_F(ConfigLookupTest, ALineLongerThanAPieceIsReadAsTwo) {
  // The first 12,799 characters are one piece, the rest another line.
  std::string path = Write(std::string(12799, 'n') + "tail=found\n");
  EXPECT_EQ(Lookup(path, "tail"), "found");
  // The cut-off piece has no '=', so it counts as a bare name with an empty value.
  EXPECT_EQ(Lookup(path, std::string(12799, 'n').c_str()), "");
}

// A line made of "==" stops the search before the later match. A non-fatal lookup leaves the
// buffer alone, and a fatal one aborts with a message naming the file and key.
TEST_F(ConfigLookupTest, AMalformedLineEndsTheSearch) {
  std::string path = Write("==\nafter=1\n");
  EXPECT_EQ(Lookup(path, "after"), "<untouched>");
  ChildResult r = RunInChild([&] {
    char out[16];
    GetConfigString(path.c_str(), "after", out, sizeof out, true);
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_EQ(r.out, StopLine("error in config file:[" + path + "]-[after]", "QDXC_RUNTIME_ERROR(message"));
}

// A missing key leaves the buffer untouched unless the lookup is fatal, which aborts.
TEST_F(ConfigLookupTest, AMissingNameStopsOnlyWhenFatal) {
  std::string path = Write("a=1\n");
  EXPECT_EQ(Lookup(path, "b"), "<untouched>");
  ChildResult r = RunInChild([&] {
    char out[16];
    GetConfigString(path.c_str(), "b", out, sizeof out, true);
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out, StopLine("can not get this config:[" + path + "]-[b]", "QDXC_RUNTIME_ERROR(message"));
}

// A missing file aborts even though the lookup is not fatal.
TEST_F(ConfigLookupTest, AMissingFileAlwaysStops) {
  std::string path = m_dir.File("absent.ini");
  ChildResult r = RunInChild([&] {
    char out[16];
    GetConfigString(path.c_str(), "a", out, sizeof out, false);
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_EQ(r.out, StopLine("config file [" + path + "] not found", "not found"));
}

// Leading blanks are skipped and the number ends at the first non-digit, so " 42abc" gives 42 and
// "abc" gives 0; a missing key aborts.
TEST_F(ConfigLookupTest, GetConfigIntReadsADecimalPrefix) {
  std::string path = Write("n= 42abc\nx=abc\nneg=-7\n");
  EXPECT_EQ(GetConfigInt(path.c_str(), "n"), 42);
  EXPECT_EQ(GetConfigInt(path.c_str(), "x"), 0);
  EXPECT_EQ(GetConfigInt(path.c_str(), "neg"), -7);
  ChildResult r = RunInChild([&] { GetConfigInt(path.c_str(), "missing"); });
  EXPECT_TRUE(r.signaled);
}

// Pieces are appended after what the vector already holds. A trailing separator adds no empty
// piece, empty text adds nothing, and "," adds one empty piece.
TEST(SplitItemsToVec, PiecesAsGetlineGivesThem) {
  struct Case {
    const char* text;
    char separator;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b,", ',', {"a", "", "b"}},
      {",a", ',', {"", "a"}},
      {"", ',', {}},
      {",", ',', {""}},
      {"a b", ' ', {"a", "b"}},
      {"abc", ',', {"abc"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> items{"kept"};
    splitItemsToVec(c.text, c.separator, items);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(items, expected) << c.text;
  }
}

}  // namespace
