/*
 * Checks that CConfig reads a settings file line by line into name/value items, keeps them in file
 * order, and lets lookups walk repeated names through an index. Each test writes its file into a
 * temporary directory and builds a config from that path. The fixture sends monitor events to a
 * capturing probe logger, so the error events raised while opening or parsing can be compared
 * exactly. The remaining tests cover indented output, type queries, copying of item texts and the
 * initial null currentConfig.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "datastruct/Config.h"
#include "support/CaptureLogger.h"
#include "support/CaptureProbeLogger.h"
#include "support/TempDirectory.h"
#include "utility/EventMonitor.h"
#include "utility/Error.h"

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Pairs each item's name and value in index order, 0 to getItemCount() - 1, so a whole parse can
// be checked with one comparison.
Items ItemsOf(const CConfig& config) {
  Items items;
  for (int i = 0; i < config.getItemCount(); i++) {
    items.emplace_back(config.getItem(i)->getName(), config.getItem(i)->getValue());
  }
  return items;
}

// Events of level 2 reach a capturing probe logger during the test.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The monitor index is set up from its own config file before the probe logger is attached.
    // Every test reuses the same file name, so its own Write replaces this text.
    CConfig levels(Write("LogLevel=critical\n").c_str());
    CMonitorIndex::init(nullptr, &levels);
    CMonitorIndex::setProbeLogger(&m_events);
  }
  // Detaching here means the monitor holds no pointer to m_events once the fixture is gone.
  void TearDown() override { CMonitorIndex::setProbeLogger(nullptr); }
  std::string Write(const std::string& text) {
    std::string path = m_dir.File("settings.ini");
    // Binary mode keeps "\r\n" byte for byte, so the CRLF lines reach the parser unchanged.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  TempDirectory m_dir;
  CCaptureProbeLogger m_events;
};

// A '#' in column 0 drops the line, but " #h" keeps its space and becomes a name. Only the first
// '=' splits, so "x==y" gives "x" and "=y". Spaces stay on both sides of the '='. A line without
// '=' is a name with an empty value. Empty lines, a lone "\r\n" and "===" give no item. A trailing
// '\r' is removed. The last line needs no newline. The whole file raises exactly one error event
// naming the path.
TEST_F(ConfigTest, EveryLineBecomesAnItemInFileOrder) {
  std::string path = Write(
      "a=1\n#a=2\na=3\n"
      "x==y\n=z\n  b=blank\nk = v \n #h=x\nnoequals\ne=\n\r\n\ncrlf=value\r\n===\nlast=1");
  CConfig config(path.c_str());
  EXPECT_EQ(ItemsOf(config), (Items{{"a", "1"},
                                    {"a", "3"},
                                    {"x", "=y"},
                                    {"z", ""},
                                    {"  b", "blank"},
                                    {"k ", " v "},
                                    {" #h", "x"},
                                    {"noequals", ""},
                                    {"e", ""},
                                    {"crlf", "value"},
                                    {"last", "1"}}));
  EXPECT_EQ(m_events.ValuesOf("event"),
            std::vector<std::string>{"EnvError 2 error in config file " + path});
}

// Items are a=1, b=x, a=3, because the commented line is dropped. Each lookup starts at *index and
// stores the match position + 1: from 0 it finds item 0 (index 1), from 1 it finds item 2 (index
// 3), and from 3 it finds nothing and returns "" with index 4. A null index searches from the
// start. Names match case-sensitively, and the same lookup is reached through a CParameterMap
// pointer.
TEST_F(ConfigTest, RepeatedNamesAreWalkedByIndex) {
  CConfig config(Write("a=1\n#a=2\nb=x\na=3\n").c_str());
  int index = 0;
  EXPECT_STREQ(config.getConfig("a", &index), "1");
  EXPECT_EQ(index, 1);
  EXPECT_STREQ(config.getConfig("a", &index), "3");
  EXPECT_EQ(index, 3);
  EXPECT_STREQ(config.getConfig("a", &index), "");
  EXPECT_EQ(index, 4);  // the item count plus 1
  EXPECT_STREQ(config.getConfig("a", nullptr), "1");
  EXPECT_STREQ(config.getConfig("A", nullptr), "");
  CParameterMap* map = &config;
  EXPECT_STREQ(map->getConfig("b", nullptr), "x");
}

// A 150-character line with no '=' is split into its first 99 characters and the remaining 51,
// each an item with an empty value. The 'r' at position 120 falls in the second piece, so swapped
// pieces would show.
TEST_F(ConfigTest, ALineLongerThanAPieceBecomesTwoItems) {
  std::string line(150, 'q');
  line[120] = 'r';
  CConfig config(Write(line + "\n").c_str());
  EXPECT_EQ(ItemsOf(config), (Items{{line.substr(0, 99), ""}, {line.substr(99), ""}}));
}

// An unopenable file yields zero items and one "can not open" event. A lookup returns "" and sets
// the index to the item count plus 1, here 1.
TEST_F(ConfigTest, AMissingFileGivesAnEmptyConfig) {
  std::string path = m_dir.File("absent.ini");
  CConfig config(path.c_str());
  EXPECT_EQ(config.getItemCount(), 0);
  int index = 0;
  EXPECT_STREQ(config.getConfig("a", &index), "");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(m_events.ValuesOf("event"),
            std::vector<std::string>{"EnvError 2 can not open config file " + path});
}

TEST_F(ConfigTest, OutputWritesTheItemsIndented) {
  CConfig config(Write("a=1\nb=2\n").c_str());
  CCaptureLogger logger;
  // At level 1 the output starts with a newline and one tab. The items sit one tab deeper inside
  // the braces.
  config.output(&logger, 1);
  EXPECT_EQ(logger.Text(), "\n\tCConfig\n\t{\n\t\tCConfigItem:a=1\n\t\tCConfigItem:b=2\n\t}");
  EXPECT_TRUE(config.isA("CConfig"));
  EXPECT_TRUE(config.isA("CBaseObject"));
  EXPECT_FALSE(config.isA("CConfigItem"));
  EXPECT_STREQ(config.getType(), "CConfig");
}

// Changing the source arrays after construction leaves the item's texts unchanged, so the item
// holds its own copies. A null value reads back as "".
TEST(ConfigItemTest, CopiesItsTextsAndKeepsANullValueEmpty) {
  char name[] = "name";
  char value[] = "value";
  CConfigItem item(name, value);
  name[0] = 'X';
  value[0] = 'X';
  EXPECT_STREQ(item.getName(), "name");
  EXPECT_STREQ(item.getValue(), "value");
  CConfigItem empty("n", nullptr);
  EXPECT_STREQ(empty.getValue(), "");
  EXPECT_STREQ(item.getType(), "CConfigItem");
}

// Expects the global to be null; the CConfig objects built in the tests above must not assign it.
TEST(CurrentConfigTest, IsNullUntilSet) { EXPECT_EQ(currentConfig, nullptr); }

}  // namespace
