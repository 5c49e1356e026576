// The real program against the host's clock and limits: a daylight-saving
// switch or midnight a few seconds into a door run (a made-up time zone, so
// the test need not wait for a real one), a file-size limit on the door's
// process, and fatal signals with the sysop's terminal in raw mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/test_names.h"

namespace {

using harness::Program;
using harness::ScratchDir;
using harness::Side;

constexpr time_t SWITCH_AFTER_SECONDS = 4;

// "day/hh:mm:ss" of a POSIX TZ rule (day of the year from 0) for the moment
// `at`, read on a clock `offset` seconds ahead of UTC.
std::string rule_time(time_t at, time_t offset) {
  const time_t local = at + offset;
  std::tm fields{};
  gmtime_r(&local, &fields);
  char text[32];
  std::snprintf(text, sizeof text, "%d/%02d:%02d:%02d", fields.tm_yday, fields.tm_hour,
                fields.tm_min, fields.tm_sec);
  return text;
}

int day_of_year(time_t at) {
  std::tm fields{};
  gmtime_r(&at, &fields);
  return fields.tm_yday;
}

enum class ClockChange { summer_time_begins, summer_time_ends, midnight };

// A zone in which the change comes at `at`. For summer time: a zone at UTC
// whose summer time is an hour ahead, with the other switch half a year
// away. For midnight: a zone just far enough ahead of UTC.
std::string zone_changing_at(time_t at, ClockChange change) {
  const int other_day = (day_of_year(at) + 180) % 365;
  switch (change) {
    case ClockChange::summer_time_begins:
      return "ZST0ZDT-1," + rule_time(at, 0) + "," + std::to_string(other_day) + "/0";
    case ClockChange::summer_time_ends:
      return "ZST0ZDT-1," + std::to_string(other_day) + "/0," + rule_time(at, 3600);
    case ClockChange::midnight:
      break;
  }
  const long ahead = (86400 - at % 86400) % 86400;
  char zone[32];
  std::snprintf(zone, sizeof zone, "ZMT-%02ld:%02ld:%02ld", ahead / 3600, ahead / 60 % 60,
                ahead % 60);
  return zone;
}

int count_of(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++count;
  return count;
}

class WallClockChange : public ::testing::TestWithParam<ClockChange> {};

TEST_P(WallClockChange, NeitherTakesTimeNorEndsTheRun) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  const time_t switch_at = time(nullptr) + SWITCH_AFTER_SECONDS;
  auto options = harness::door_options(true);
  options.env.push_back({"TZ", zone_changing_at(switch_at, GetParam())});
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command [59 min]"));
  ASSERT_TRUE(door.wait_until([&] { return time(nullptr) > switch_at; }, 30));
  const int prompts = count_of(door.raw(Side::line), "Select Command [");
  door.type(Side::line, "L");
  ASSERT_TRUE(door.wait_until(
      [&] { return count_of(door.raw(Side::line), "Select Command [") > prompts; }));
  EXPECT_TRUE(door.wait_for_row(Side::line, 24, "Select Command [59 min]"));
  EXPECT_EQ(door.raw(Side::line).find("expired"), std::string::npos);
  door.type(Side::line, "Q");
  ASSERT_TRUE(door.wait_for_exit());
  const auto lines = harness::split_crlf_lines(dir.read_file(harness::DROP_FILE).value_or(""));
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[15], "0");
}

void PrintTo(ClockChange change, std::ostream* os) {
  switch (change) {
    case ClockChange::summer_time_begins:
      *os << "SummerTimeBegins";
      return;
    case ClockChange::summer_time_ends:
      *os << "SummerTimeEnds";
      return;
    case ClockChange::midnight:
      break;
  }
  *os << "Midnight";
}

INSTANTIATE_TEST_SUITE_P(Changes, WallClockChange,
                         ::testing::Values(ClockChange::summer_time_begins,
                                           ClockChange::summer_time_ends, ClockChange::midnight),
                         harness::PrintedName());

bool raw_mode(const termios& settings) {
  return (settings.c_lflag & (ICANON | ECHO)) == 0;
}

// Under a file-size limit the write that passes it fails; the door must not
// die of SIGXFSZ (leaving the sysop's terminal raw) nor leave part of the
// new caller's account at the end of the file. With no account to book on,
// the run ends before the menu.
TEST(FileSizeLimit, IsAFailedWriteAndLeavesNoTornRecord) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  auto options = harness::door_options(true);
  options.file_size_limit = 38;  // room for 38 of the new account's 58 bytes
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_NE(door.raw(Side::line).find("Sorry, no new account can be opened"), std::string::npos);
  EXPECT_EQ(door.exit_signal(), 0);
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_EQ(dir.read_file("ZLMRUSER.DAT"), "");
  EXPECT_FALSE(raw_mode(door.local_terminal_settings()));
}

class FatalSignal : public ::testing::TestWithParam<int> {};

TEST_P(FatalSignal, LeavesTheSysopsTerminalAsItWas) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  ASSERT_TRUE(raw_mode(door.local_terminal_settings()));
  door.send_signal(GetParam());
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_signal(), GetParam());
  EXPECT_FALSE(raw_mode(door.local_terminal_settings()));
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal, ::testing::Values(SIGUSR1, SIGALRM),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(param_info.param == SIGUSR1 ? "SIGUSR1" : "SIGALRM");
                         });

}  // namespace
