// The hosts' drop files read into one caller record, the settings that
// choose the name and the way back, and DOOR.SYS rewritten byte for byte.
#include "data/drop_file_formats.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/harness/test_names.h"

namespace {

struct FormatCase {
  const char* path;
  DropFileFormat format;
};

TEST(DropFileFormat, FollowsTheBaseNameWhateverItsCase) {
  const FormatCase cases[] = {
      {"DOOR32.SYS", DropFileFormat::door32_sys},
      {"/bbs/node3/door32.sys", DropFileFormat::door32_sys},
      {"node1/Door.Sys", DropFileFormat::door_sys},
      {"DOOR.SYS.OLD", DropFileFormat::lines34},
      {"DOOR32.SYS/SFMAIN.DAT", DropFileFormat::lines34},
      {"XDOOR.SYS", DropFileFormat::lines34},
      {"D:\\SF\\SFMAIN.DAT", DropFileFormat::lines34},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(drop_file_format(c.path), c.format) << c.path;
}

std::string crlf(std::initializer_list<const char*> lines) {
  std::string content;
  for (const char* line : lines) content += std::string(line) + "\r\n";
  return content;
}

const std::string DOOR32 =
    crlf({"2", "7", "38400", "Some BBS", "12", "Arthur Dent", "Zaphod", "55", "42", "1", "3"});

std::string door_sys_lines(int count) {
  std::string content;
  for (int n = 1; n <= count; ++n) {
    std::string line = "line " + std::to_string(n);
    if (n == 1) line = "COM2:";
    if (n == 4) line = "5";
    if (n == 10) line = "Arthur Dent";
    if (n == 15) line = "80";
    if (n == 18) line = "1830";
    if (n == 19) line = "30";
    if (n == 20) line = "GR";
    if (n == 36) line = "zaphod";
    content += line + (n % 2 ? "\r\n" : "\n");  // hosts mix their line ends
  }
  return content;
}

struct CallerCase {
  const char* name;
  DropFileFormat format;
  std::string content;
  NameChoice names;
  DropFileCaller expected;
};

void PrintTo(const CallerCase& c, std::ostream* os) {
  *os << c.name;
}

DropFileCaller caller(std::string name, bool remote, int port, int socket, int32_t seconds,
                      bool ansi, double level, double adjustment = 0, int node = 0) {
  return {std::move(name), remote, port, socket, seconds, ansi, level, adjustment, node};
}

class DropFileCallerRead : public ::testing::TestWithParam<CallerCase> {};

TEST_P(DropFileCallerRead, GivesWhatTheFileSays) {
  const CallerCase& c = GetParam();
  const DropFileCaller got = read_drop_file_caller(c.format, c.content, c.names);
  const DropFileCaller& want = c.expected;
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.remote, want.remote);
  EXPECT_EQ(got.port, want.port);
  EXPECT_EQ(got.socket, want.socket);
  EXPECT_EQ(got.seconds_left, want.seconds_left);
  EXPECT_EQ(got.ansi, want.ansi);
  EXPECT_EQ(got.security_level, want.security_level);
  EXPECT_EQ(got.time_adjustment, want.time_adjustment);
  EXPECT_EQ(got.node, want.node);
}

const DropFileFormat D32 = DropFileFormat::door32_sys;
const DropFileFormat DS = DropFileFormat::door_sys;

INSTANTIATE_TEST_SUITE_P(
    Files, DropFileCallerRead,
    ::testing::Values(
        CallerCase{"Door32Telnet", D32, DOOR32, NameChoice::handle,
                   caller("ZAPHOD", true, 1, 7, 42 * 60, true, 55, 0, 3)},
        CallerCase{"Door32RealName", D32, DOOR32, NameChoice::real,
                   caller("ARTHUR DENT", true, 1, 7, 42 * 60, true, 55, 0, 3)},
        CallerCase{"Door32Local", D32,
                   crlf({"0", "0", "0", "B", "1", "Sysop", "", "255", "600", "0", "1"}),
                   NameChoice::handle, caller("SYSOP", false, 0, -1, 600 * 60, false, 255, 0, 1)},
        CallerCase{"Door32SerialHasNoSocket", D32,
                   crlf({"1", "3", "2400", "B", "1", "A", "B", "10", "5", "4", "1"}),
                   NameChoice::handle, caller("B", true, 1, -1, 300, true, 10, 0, 1)},
        CallerCase{"Door32ShortFileDefaults", D32, crlf({"2", "4"}), NameChoice::handle,
                   caller("", true, 1, 4, 0, true, 0)},
        CallerCase{"DoorSys52", DS, door_sys_lines(52), NameChoice::handle,
                   caller("ZAPHOD", true, 2, -1, 1830, true, 80, 0, 5)},
        CallerCase{"DoorSys52RealName", DS, door_sys_lines(52), NameChoice::real,
                   caller("ARTHUR DENT", true, 2, -1, 1830, true, 80, 0, 5)},
        CallerCase{"DoorSys31HasNoAlias", DS, door_sys_lines(31), NameChoice::handle,
                   caller("ARTHUR DENT", true, 2, -1, 1830, true, 80, 0, 5)},
        CallerCase{"DoorSysLocalNoGraphicsMinutesOnly", DS,
                   crlf({"COM0:", "", "", "", "", "", "", "",  "",   "Sysop",
                         "",      "", "", "", "", "", "", "0", "25", "NG"}),
                   NameChoice::handle, caller("SYSOP", false, 0, -1, 1500, false, 0)},
        CallerCase{"Lines34AsBefore", DropFileFormat::lines34,
                   crlf({"", "John Smith", "", "", "1", "2", "60", "", "", "TRUE ", "100", "", "",
                         "", "", "-300"}),
                   NameChoice::real, caller("John Smith", true, 2, -1, 3600, true, 100, -300)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DropFileSettings, NameAndTimeReturnAcceptOnlyWhatFits) {
  EXPECT_EQ(name_choice_setting(nullptr), NameChoice::handle);
  EXPECT_EQ(name_choice_setting(""), NameChoice::handle);
  EXPECT_EQ(name_choice_setting("Real"), NameChoice::real);
  EXPECT_EQ(name_choice_setting("alias"), std::nullopt);

  const DropFileFormat L34 = DropFileFormat::lines34;
  EXPECT_EQ(time_return_setting(nullptr, L34), TimeReturn::line16);
  EXPECT_EQ(time_return_setting(nullptr, DS), TimeReturn::none);
  EXPECT_EQ(time_return_setting("", D32), TimeReturn::none);
  EXPECT_EQ(time_return_setting("DoorSys", DS), TimeReturn::doorsys);
  EXPECT_EQ(time_return_setting("none", L34), TimeReturn::none);
  EXPECT_EQ(time_return_setting("LINE16", L34), TimeReturn::line16);
  // A way back the file cannot carry would write its numbers into lines
  // that mean something else to the host.
  EXPECT_EQ(time_return_setting("doorsys", D32), std::nullopt);
  EXPECT_EQ(time_return_setting("doorsys", L34), std::nullopt);
  EXPECT_EQ(time_return_setting("line16", DS), std::nullopt);
  EXPECT_EQ(time_return_setting("yes", L34), std::nullopt);
}

struct WriteBackCase {
  const char* name;
  std::string before;
  int32_t seconds_left;
  std::string after;
};

void PrintTo(const WriteBackCase& c, std::ostream* os) {
  *os << c.name;
}

class DoorSysWriteBack : public ::testing::TestWithParam<WriteBackCase> {};

TEST_P(DoorSysWriteBack, ChangesOnlyLines18And19) {
  EXPECT_EQ(door_sys_with_time_left(GetParam().before, GetParam().seconds_left), GetParam().after);
}

std::string lines_1_to_17() {
  std::string content;
  for (int n = 1; n <= 17; ++n) content += "L" + std::to_string(n) + "\r\n";
  return content;
}

std::string empty_lines(int count) {
  std::string content;
  for (int n = 0; n < count; ++n) content += "\r\n";
  return content;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DoorSysWriteBack,
    ::testing::Values(WriteBackCase{"CrLf", lines_1_to_17() + "3600\r\n60\r\nGR\r\n", 1234,
                                    lines_1_to_17() + "1234\r\n20\r\nGR\r\n"},
                      WriteBackCase{"MixedEndsAndBlanksKept", lines_1_to_17() + " 99 \n1\r\nGR \nx",
                                    59, lines_1_to_17() + "59\n0\r\nGR \nx"},
                      WriteBackCase{"NothingBelowZero", lines_1_to_17() + "10\r\n0\r\n", -30,
                                    lines_1_to_17() + "0\r\n0\r\n"},
                      WriteBackCase{"ALoneCrAtTheEndBecomesALineEnd", "COM1:\r", 60,
                                    "COM1:\r\n" + empty_lines(16) + "60\r\n1\r\n"},
                      WriteBackCase{"ShortFileGetsTheTwoLines", "COM1:\nL2", 120,
                                    "COM1:\nL2\r\n" + empty_lines(15) + "120\r\n2\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DoorSysWriteBack, FiftyTwoLinesStayFiftyTwo) {
  const std::string before = door_sys_lines(52);
  const std::string after = door_sys_with_time_left(before, 4000);
  const auto was = drop_file_text_lines(before);
  const auto now = drop_file_text_lines(after);
  ASSERT_EQ(now.size(), 52u);
  EXPECT_EQ(now[17], "4000");
  EXPECT_EQ(now[18], "66");
  EXPECT_EQ(after.size(), before.size());  // both figures kept their width
  for (size_t i = 0; i < 52; ++i) {
    if (i != 17 && i != 18) {
      EXPECT_EQ(now[i], was[i]) << "line " << i + 1;
    }
  }
}

}  // namespace
