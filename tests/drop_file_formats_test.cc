// The hosts' drop files read into one caller record, the settings that
// choose the name and the way back, and DOOR.SYS rewritten byte for byte.
#include "data/drop_file_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/test_names.h"

namespace {

// Drives the drop file functions with literal file contents and compares whole results, with no
// door program running and no file on disk. Small builders put together DOOR32.SYS, DOOR.SYS and
// 34-line contents, with known values on the lines the reader uses. Parameterised tables pass
// those contents to `read_drop_file_caller`, one table for the record it returns and one for
// refusals and socket faults, while a further table feeds `door_sys_with_time_left`. Plain tests
// cover the choice of format by path, the settings and a complete 52-line rewrite. Line numbers in
// names and messages count from 1, but indexes into the split lines count from 0.
struct FormatCase {
  const char* path;
  DropFileFormat format;
};

// The part after the last separator decides, and it has to match in full. `DOOR32.SYS/SFMAIN.DAT`
// has the name only as a directory, `XDOOR.SYS` only ends with it and `DOOR.SYS.OLD` only begins
// with it, so these three fall back to `lines34`, the answer for any name not recognised here.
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

// Each entry gets its own line end, the last one included, so the number of entries is the number
// of lines in the file.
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
    // Odd lines end in CR LF and even ones in a bare LF, so every test built on this content also
    // checks that both ends are accepted.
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

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter, which would otherwise appear as raw bytes.
void PrintTo(const CallerCase& c, std::ostream* os) {
  *os << c.name;
}

// The values fill `DropFileCaller` by position, so the order here must follow the order of its
// fields. The two empty strings at the end mean that a row expects no refusal and no socket fault
// unless it is wrapped in `refused`.
DropFileCaller caller(std::string name, bool remote, int port, int socket, int32_t seconds,
                      bool ansi, double level, double adjustment = 0, int node = 0) {
  return {std::move(name), remote, port, socket, seconds, ansi, level, adjustment, node, "", ""};
}

// Only the refusal changes in the copy. The other fields are still compared, so a refused file
// must also give the record the row describes.
DropFileCaller refused(DropFileCaller caller, std::string refusal) {
  caller.refusal = std::move(refusal);
  return caller;
}

class DropFileCallerRead : public ::testing::TestWithParam<CallerCase> {};

// These are EXPECT checks throughout, so one run reports every field that differs. Levels and
// adjustments are doubles compared exactly, which works because the rows use whole numbers.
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
  EXPECT_EQ(got.refusal, want.refusal);
  EXPECT_EQ(got.socket_fault, want.socket_fault);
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
        // A node number no BBS has names none, rather than one of its own.
        CallerCase{"Door32NodeTooLarge", D32,
                   crlf({"0", "0", "0", "B", "1", "Sysop", "", "255", "600", "0",
                         "1000000000000000000000000000000"}),
                   NameChoice::handle, caller("SYSOP", false, 0, -1, 600 * 60, false, 255, 0, 0)},
        CallerCase{"Door32ShortFileDefaultsButNamesNobody", D32, crlf({"2", "4"}),
                   NameChoice::handle,
                   refused(caller("", true, 1, 4, 0, true, 0), "it names no caller")},
        CallerCase{"DoorSys52", DS, door_sys_lines(52), NameChoice::handle,
                   caller("ZAPHOD", true, 2, -1, 1830, true, 80, 0, 5)},
        CallerCase{"DoorSys52RealName", DS, door_sys_lines(52), NameChoice::real,
                   caller("ARTHUR DENT", true, 2, -1, 1830, true, 80, 0, 5)},
        CallerCase{"DoorSys31HasNoAlias", DS, door_sys_lines(31), NameChoice::handle,
                   caller("ARTHUR DENT", true, 2, -1, 1830, true, 80, 0, 5)},
        // Line 36 is a chat handle a caller may change on some hosts: only
        // the sysop's explicit choice takes it, a DOOR32.SYS's handle is
        // its unique user name.
        CallerCase{"DoorSysDefaultIsLine10", DS, door_sys_lines(52), NameChoice::format_default,
                   caller("ARTHUR DENT", true, 2, -1, 1830, true, 80, 0, 5)},
        CallerCase{"Door32DefaultIsTheHandle", D32, DOOR32, NameChoice::format_default,
                   caller("ZAPHOD", true, 1, 7, 42 * 60, true, 55, 0, 3)},
        // 32767 seconds is where some hosts stop counting: the minutes
        // then tell the time, unless they say less.
        CallerCase{
            "DoorSysSecondsAtTheirCap", DS,
            crlf({"COM1:", "",      "",    "",   "", "", "", "", "", "A", "", "", "", "", "", "",
                  "",      "32767", "600", "GR", "", "", "", "", "", "",  "", "", "", "", ""}),
            NameChoice::format_default, caller("A", true, 1, -1, 36000, true, 0)},
        CallerCase{
            "DoorSysSecondsAtTheirCapMinutesLess", DS,
            crlf({"COM1:", "",      "",   "",   "", "", "", "", "", "A", "", "", "", "", "", "",
                  "",      "32767", "20", "GR", "", "", "", "", "", "",  "", "", "", "", ""}),
            NameChoice::format_default, caller("A", true, 1, -1, 32767, true, 0)},
        CallerCase{
            "DoorSysLocalNoGraphicsMinutesOnly", DS,
            crlf({"COM0:", "",  "",   "",   "", "", "", "", "", "Sysop", "", "", "", "", "", "",
                  "",      "0", "25", "NG", "", "", "", "", "", "",      "", "", "", "", ""}),
            NameChoice::handle, caller("SYSOP", false, 0, -1, 1500, false, 0)},
        CallerCase{"Lines34AsBefore", DropFileFormat::lines34,
                   crlf({"", "John Smith", "", "", "1", "2", "60", "", "", "TRUE ", "100", "", "",
                         "", "", "-300"}),
                   NameChoice::real, caller("John Smith", true, 2, -1, 3600, true, 100, -300)}),
    [](const auto& test) { return std::string(test.param.name); });

// The door32 file with line `n` replaced.
std::string door32_with(int n, const char* text) {
  // Splitting drops the line ends, and the loop below puts CR LF back on each line, so only the
  // chosen line differs from `DOOR32`.
  std::vector<std::string> lines = drop_file_text_lines(DOOR32);
  // `n` counts from 1 and has to be between 1 and 11, because the index is not checked. For
  // example, 9 replaces `lines[8]`, the minutes.
  lines[static_cast<std::size_t>(n - 1)] = text;
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return content;
}

// A DOOR.SYS of 52 lines with lines 18 and 19 as given.
std::string door_sys_time(const char* seconds, const char* minutes) {
  // The mixed line ends of `door_sys_lines` all come out as CR LF here. That makes no difference
  // to the reader, and the two time figures are the only text that changes.
  std::vector<std::string> lines = drop_file_text_lines(door_sys_lines(52));
  lines[17] = seconds;
  lines[18] = minutes;
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return content;
}

// A refusal and a socket fault are separate results: a row may expect a fault with an empty
// refusal, and then the rest of the file is still read and its time is checked.
struct HostileCase {
  const char* name;
  DropFileFormat format;
  std::string content;
  std::string refusal;       // "" when the file may be used
  std::string socket_fault;  // ""
  // It stands last and has a default, so rows that expect a refusal can leave it out.
  int32_t seconds_left = 0;  // checked when the file may be used
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

class HostileDropFile : public ::testing::TestWithParam<HostileCase> {};

// What no BBS writes is refused whole at entry, and a time figure goes back
// only as the file's own: nothing is clamped into a figure it never held.
TEST_P(HostileDropFile, IsRefusedOrReadAsItStands) {
  const HostileCase& c = GetParam();
  const DropFileCaller got = read_drop_file_caller(c.format, c.content, NameChoice::handle);
  EXPECT_EQ(got.refusal, c.refusal);
  EXPECT_EQ(got.socket_fault, c.socket_fault);
  // The time of a refused file is not compared, so these rows make no promise about what it holds.
  if (got.refusal.empty()) {
    EXPECT_EQ(got.seconds_left, c.seconds_left);
  }
}

const DropFileFormat L34 = DropFileFormat::lines34;

std::string lines34(const char* name, const char* minutes, const char* adjustment) {
  return crlf(
      {"", name, "", "", "1", "2", minutes, "", "", "TRUE", "100", "", "", "", "", adjustment});
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileDropFile,
    ::testing::Values(
        HostileCase{"DoorSysEmpty", DS, "", "it has 0 lines, where a DOOR.SYS has 31 or more", ""},
        HostileCase{"DoorSys17Lines", DS, door_sys_lines(17),
                    "it has 17 lines, where a DOOR.SYS has 31 or more", ""},
        HostileCase{"DoorSysCrOnly", DS, "COM1:\r1\r2\r3\r4\r5\r6\r7\r8\rJOHN\r",
                    "it has 1 lines, where a DOOR.SYS has 31 or more", ""},
        HostileCase{"Door32NamedDoorSys", DS, DOOR32,
                    "it has 11 lines, where a DOOR.SYS has 31 or more", ""},
        HostileCase{"DoorSysNamesNobody", DS,
                    [] {
                      std::vector<std::string> lines = drop_file_text_lines(door_sys_lines(52));
                      lines[9] = "  ";
                      lines[35] = "";
                      std::string content;
                      for (const std::string& line : lines) content += line + "\r\n";
                      return content;
                    }(),
                    "it names no caller", ""},
        HostileCase{"DoorSysNegativeSecondsPositiveMinutes", DS, door_sys_time("-3600", "60"),
                    "line 18 gives -3600 seconds but line 19 60 minutes", ""},
        HostileCase{"DoorSysPositiveSecondsNegativeMinutes", DS, door_sys_time("30", "-1"),
                    "line 18 gives 30 seconds but line 19 -1 minutes", ""},
        HostileCase{"DoorSysMinutesWhenSecondsAreZero", DS, door_sys_time("0", "-5"), "", "", -300},
        HostileCase{"DoorSysNegativeSecondsAsTheyStand", DS, door_sys_time("-30", "0"), "", "",
                    -30},
        HostileCase{"DoorSysSecondsTooLarge", DS, door_sys_time("99999999999", "5"),
                    "line 18 gives 99999999999 seconds, more than the door can carry", ""},
        HostileCase{"Lines34AdjustmentTooLarge", L34, lines34("JOHN", "60", "-2147483000"),
                    "line 16 gives -2147483000 seconds, more than the door can carry", ""},
        HostileCase{"Lines34MinutesTooLarge", L34, lines34("JOHN", "20000000", "0"),
                    "line 7 gives 1200000000 seconds, more than the door can carry", ""},
        HostileCase{"Lines34NamesNobody", L34, lines34("   ", "60", "0"), "it names no caller", ""},
        HostileCase{"Lines34ShortStillRead", L34, crlf({"", "JOHN"}), "", "", 0},
        HostileCase{"Door32MinutesTooLarge", D32, door32_with(9, "-20000000"),
                    "line 9 gives -1200000000 seconds, more than the door can carry", ""},
        HostileCase{"Door32SocketNotANumber", D32, door32_with(2, "abc"), "",
                    "DOOR32.SYS line 2 (\"abc\") names no socket", 42 * 60},
        HostileCase{"Door32SocketNegative", D32, door32_with(2, "-1"), "",
                    "DOOR32.SYS line 2 (\"-1\") names no socket", 42 * 60},
        HostileCase{"Door32SocketEmpty", D32, door32_with(2, ""), "",
                    "DOOR32.SYS line 2 (\"\") names no socket", 42 * 60},
        HostileCase{"Door32SocketWithBlanks", D32, door32_with(2, " 7 "), "", "", 42 * 60},
        HostileCase{"Door32SerialHandleIsNoSocket", D32,
                    crlf({"1", "x", "2400", "B", "1", "A", "B", "10", "5", "4", "1"}), "", "",
                    300}),
    [](const auto& test) { return std::string(test.param.name); });

// An unset or empty setting means the default, while an unknown word gives `nullopt`, so a caller
// can tell a typing mistake from no choice. The default way back depends on the format: `line16`
// for `lines34` and `none` for the other two.
TEST(DropFileSettings, NameAndTimeReturnAcceptOnlyWhatFits) {
  EXPECT_EQ(name_choice_setting(nullptr), NameChoice::format_default);
  EXPECT_EQ(name_choice_setting(""), NameChoice::format_default);
  EXPECT_EQ(name_choice_setting("HANDLE"), NameChoice::handle);
  EXPECT_EQ(name_choice_setting("Real"), NameChoice::real);
  EXPECT_EQ(name_choice_setting("alias"), std::nullopt);

  EXPECT_EQ(time_return_setting(nullptr, L34), TimeReturn::line16);
  EXPECT_EQ(time_return_setting(nullptr, DS), TimeReturn::none);
  EXPECT_EQ(time_return_setting("", D32), TimeReturn::none);
  EXPECT_EQ(time_return_setting("DoorSys", DS), TimeReturn::doorsys);
  EXPECT_EQ(time_return_setting("none", L34), TimeReturn::none);
  EXPECT_EQ(time_return_setting("LINE16", L34), TimeReturn::line16);
  EXPECT_EQ(time_return_setting("ModUser", D32), TimeReturn::moduser);
  // A way back the file cannot carry would write its numbers into lines
  // that mean something else to the host.
  EXPECT_EQ(time_return_setting("doorsys", D32), std::nullopt);
  // Each way back belongs to a single format: `doorsys` to DOOR.SYS, `line16` to `lines34` and
  // `moduser` to DOOR32.SYS. The pairs from here on cross them, and the last line tries a word
  // that names no way back at all.
  EXPECT_EQ(time_return_setting("doorsys", L34), std::nullopt);
  EXPECT_EQ(time_return_setting("line16", DS), std::nullopt);
  EXPECT_EQ(time_return_setting("moduser", DS), std::nullopt);
  EXPECT_EQ(time_return_setting("moduser", L34), std::nullopt);
  EXPECT_EQ(time_return_setting("yes", L34), std::nullopt);
}

struct WriteBackCase {
  const char* name;
  std::string before;
  int64_t seconds_left;
  std::string after;
};

void PrintTo(const WriteBackCase& c, std::ostream* os) {
  *os << c.name;
}

class DoorSysWriteBack : public ::testing::TestWithParam<WriteBackCase> {};

// The whole content is compared, so a changed line end or a lost blank outside the two lines fails
// as surely as a wrong figure.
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
                      // The BBS's own figure below zero goes back as it is, its
                      // minutes rounded down.
                      WriteBackCase{"BelowZeroStaysBelowZero", lines_1_to_17() + "10\r\n0\r\n",
                                    -301, lines_1_to_17() + "-301\r\n-6\r\n"},
                      WriteBackCase{"ALoneCrAtTheEndBecomesALineEnd", "COM1:\r", 60,
                                    "COM1:\r\n" + empty_lines(16) + "60\r\n1\r\n"},
                      WriteBackCase{"ShortFileGetsTheTwoLines", "COM1:\nL2", 120,
                                    "COM1:\nL2\r\n" + empty_lines(15) + "120\r\n2\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// The parameterised tests of this name are registered with the prefix "Files/", so this plain test
// forms a suite of its own and does not clash with their fixture.
TEST(DoorSysWriteBack, FiftyTwoLinesStayFiftyTwo) {
  const std::string before = door_sys_lines(52);
  const std::string after = door_sys_with_time_left(before, 4000);
  const auto was = drop_file_text_lines(before);
  const auto now = drop_file_text_lines(after);
  // This has to stop the test on failure, since the lines after it index up to 51 without a check.
  ASSERT_EQ(now.size(), 52u);
  EXPECT_EQ(now[17], "4000");
  // 4000 seconds are 66 minutes and 40 seconds, and the remainder is dropped.
  EXPECT_EQ(now[18], "66");
  // Splitting hides the line ends, so the comparison by line cannot see a changed one. An LF
  // turned into CR LF would show here as an extra byte.
  EXPECT_EQ(after.size(), before.size());  // both figures kept their width
  for (size_t i = 0; i < 52; ++i) {
    if (i != 17 && i != 18) {
      EXPECT_EQ(now[i], was[i]) << "line " << i + 1;
    }
  }
}

}  // namespace
