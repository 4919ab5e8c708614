/*
 * Checks that convertPath turns every backslash and dollar into a slash and leaves every other
 * character as it is. It accepts paths up to kMaxPathSize - 1 characters and refuses longer ones,
 * leaving the output empty. mfopen opens the converted path and returns null with ENAMETOOLONG
 * when the path is too long. checkSystem returns 1.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "utility/Path.h"
#include "utility/System.h"

namespace {

TEST(PathTest, ConvertPathTurnsSeparatorsIntoSlashes) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a\\b$c/d", "a/b/c/d"},
      {"", ""},
      {"flow/", "flow/"},
      {"C:\\data\\Private.con", "C:/data/Private.con"},
      {"$$", "//"},
      {"name with spaces.con", "name with spaces.con"},
  };
  for (const Case& c : cases) {
    char out[kMaxPathSize];
    EXPECT_TRUE(convertPath(out, c.in)) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST(PathTest, LongPathsAreKeptWholeUpToTheSystemLimit) {
  // kMaxPathSize - 1 characters plus the terminator fill the output buffer exactly, which is the
  // longest path accepted.
  for (int length : {200, 250, kMaxPathSize - 1}) {
    std::string in(static_cast<size_t>(length), 'x');
    in[100] = '\\';
    in[length - 1] = '$';
    std::string expected = in;
    expected[100] = '/';
    expected[length - 1] = '/';
    char out[kMaxPathSize];
    EXPECT_TRUE(convertPath(out, in.c_str())) << length;
    EXPECT_EQ(std::string(out), expected) << length;
  }
}

TEST(PathTest, PathBeyondTheLimitIsRefusedNotCut) {
  // Exactly kMaxPathSize characters, one more than fits. out[0] is set to 'z' so that the empty
  // result proves the output was cleared.
  std::string in(static_cast<size_t>(kMaxPathSize), 'y');
  char out[kMaxPathSize];
  out[0] = 'z';
  EXPECT_FALSE(convertPath(out, in.c_str()));
  EXPECT_STREQ(out, "");
  errno = 0;
  EXPECT_EQ(mfopen(in.c_str(), "w+b"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(PathTest, MfopenOpensTheConvertedPath) {
  // mkdtemp replaces the X's to make a new directory, which is removed at the end.
  char dir[] = "/tmp/qdxc-path-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string written = std::string(dir) + "/file.con";
  std::string given = std::string(dir) + "\\file.con";
  FILE* f = mfopen(given.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  fputs("ok", f);
  fclose(f);
  FILE* back = fopen(written.c_str(), "rb");
  ASSERT_NE(back, nullptr);
  char text[4] = {0};
  // Three bytes are asked for but only the two written ones exist.
  EXPECT_EQ(fread(text, 1, 3, back), 2u);
  EXPECT_STREQ(text, "ok");
  fclose(back);
  // Opening in r+b does not create the file, so a missing directory gives null.
  EXPECT_EQ(mfopen((std::string(dir) + "/missing/x").c_str(), "r+b"), nullptr);
  unlink(written.c_str());
  rmdir(dir);
}

TEST(PathTest, CheckSystemAlwaysPasses) { EXPECT_EQ(checkSystem(), 1); }

}  // namespace
