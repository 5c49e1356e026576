// The real program against the host's clock and limits: a daylight-saving
// switch a few seconds into a door run (a made-up time zone rule, so the
// test need not wait for a real one), a file-size limit on the door's
// process, and fatal signals with the sysop's terminal in raw mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"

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

// A zone at UTC with a summer time one hour ahead. `forward`: summer time
// begins at `at`; otherwise it ends then. The other switch is half a year
// away.
std::string zone_switching_at(time_t at, bool forward) {
  const int other_day = (day_of_year(at) + 180) % 365;
  if (forward) return "ZST0ZDT-1," + rule_time(at, 0) + "," + std::to_string(other_day) + "/0";
  return "ZST0ZDT-1," + std::to_string(other_day) + "/0," + rule_time(at, 3600);
}

int count_of(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++count;
  return count;
}

class DaylightSavingSwitch : public ::testing::TestWithParam<bool> {};

TEST_P(DaylightSavingSwitch, NeitherTakesTimeNorEndsTheRun) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  const time_t switch_at = time(nullptr) + SWITCH_AFTER_SECONDS;
  auto options = harness::door_options(true);
  options.env.push_back({"TZ", zone_switching_at(switch_at, GetParam())});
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

INSTANTIATE_TEST_SUITE_P(Directions, DaylightSavingSwitch, ::testing::Bool(),
                         [](const auto& case_info) {
                           return std::string(case_info.param ? "Forward" : "Back");
                         });

bool raw_mode(const termios& settings) {
  return (settings.c_lflag & (ICANON | ECHO)) == 0;
}

// Under a file-size limit the write that passes it fails; the door must not
// die of SIGXFSZ (leaving the sysop's terminal raw) nor leave part of the
// new caller's account at the end of the file.
TEST(FileSizeLimit, IsAFailedWriteAndLeavesNoTornRecord) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  auto options = harness::door_options(true);
  options.file_size_limit = 38;  // room for 38 of the new account's 58 bytes
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "Q");
  ASSERT_TRUE(door.wait_for_exit());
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

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal, ::testing::Values(SIGSEGV, SIGUSR1, SIGXCPU));

}  // namespace
