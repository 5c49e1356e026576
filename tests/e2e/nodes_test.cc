// Several callers inside at once (ZELMOR_NODES=many), each the real program
// on a pty of its own in one door directory, as the nodes of a BBS: a
// transfer reaches a caller who is inside, the same caller is let in on one
// node only, MAINT waits until nobody is inside, and three nodes that start
// on a new day, rob each other, buy tickets and give minutes away while one
// of them is killed at a random moment leave every file whole and the books
// no larger.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/harness/crash_trials.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/typing.h"

namespace {

using harness::DoorStep;
using harness::Program;
using harness::ScratchDir;
using harness::Side;

struct Caller {
  const char* name;
  const char* drop_file;
};
constexpr Caller JOHN{"JOHN", "NODE1.DAT"};
constexpr Caller MARY{"MARY", "NODE2.DAT"};
constexpr Caller PETE{"PETE", "NODE3.DAT"};
constexpr Caller CALLERS[] = {JOHN, MARY, PETE};
constexpr Caller JOHN_AGAIN{"JOHN", "NODE4.DAT"};  // on a fourth node

constexpr double FIGHT_TIMEOUT = 60;

void set_value(std::string& config, int index, int value) {
  const auto at = static_cast<std::size_t>(42 + 2 * (index - 1));
  config[at] = static_cast<char>(value & 0xff);
  config[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

// JOHN, MARY and PETE with a cop or a trap; the jackpot far above its
// floor, so that no win takes it below and no rule lifts it; no Sandman,
// whose minutes come from nowhere.
// Each caller logs on at his node's console with his own drop file.
void prepare(const ScratchDir& dir, bool maintenance_due) {
  std::string config =
      harness::default_config(harness::DROP_FILE, maintenance_due ? "" : harness::today());
  set_value(config, CV_ACCOUNT_COUNT, 3);
  set_value(config, CV_CURRENT_JACKPOT, 400);
  set_value(config, CV_MIN_JACKPOT, 5);
  set_value(config, CV_SANDMAN_CHANCE, 0);
  set_value(config, CV_SANDMAN_PERIOD, 180);
  dir.write_file("ZELMOR.CFG", config);
  std::string accounts;
  for (const auto& [name, balance, cops, traps] :
       {std::tuple{"JOHN", 200, 1, 0}, {"MARY", 300, 0, 1}, {"PETE", 500, 1, 0}}) {
    UserRecord record;
    record.name.set(name);
    record.balance = static_cast<int16_t>(balance);
    record.time_cops = static_cast<int16_t>(cops);
    record.booby_traps = static_cast<int16_t>(traps);
    accounts += encode_user_record(record);
  }
  dir.write_file("ZLMRUSER.DAT", accounts);
  for (const Caller& caller : CALLERS)
    dir.write_drop_file(caller.drop_file, harness::caller_lines(caller.name, false));
  dir.write_drop_file(JOHN_AGAIN.drop_file, harness::caller_lines(JOHN_AGAIN.name, false));
}

std::unique_ptr<Program> node(const ScratchDir& dir, const Caller& caller,
                              const char* nodes = "many") {
  harness::LaunchOptions options = harness::door_options(false);
  options.args = {"RUN", caller.drop_file};
  options.env = {{"ZELMOR_NODES", nodes}};
  return std::make_unique<Program>(dir, options);
}

UserRecord account(const ScratchDir& dir, int record_number) {
  return decode_user_record(
      dir.read_file("ZLMRUSER.DAT")
          .value_or("")
          .substr(static_cast<std::size_t>(record_number - 1) * ACCOUNT_RECORD_SIZE,
                  ACCOUNT_RECORD_SIZE));
}

int line_16(const ScratchDir& dir, const Caller& caller) {
  const auto lines = harness::split_crlf_lines(dir.read_file(caller.drop_file).value_or(""));
  return lines.size() >= 16 ? std::stoi(lines[15]) : 0;
}

// Every account, the jackpot and every node's time handed back, in seconds.
int64_t books(const ScratchDir& dir) {
  int64_t seconds = harness::books_with_jackpot_in([&](const std::string& name) {
    return name == harness::DROP_FILE ? std::nullopt : dir.read_file(name);
  });
  for (const Caller& caller : CALLERS) seconds += line_16(dir, caller);
  return seconds;
}

std::string torn(const ScratchDir& dir) {
  std::string found;
  for (const Caller& caller : CALLERS)
    found += harness::torn_files_in([&](const std::string& name) {
      return dir.read_file(name == harness::DROP_FILE ? caller.drop_file : name);
    });
  return found;
}

bool run_steps(Program& door, const std::vector<DoorStep>& steps) {
  for (const DoorStep& step : steps)
    if (!step.run(door)) {
      ADD_FAILURE() << "step failed: " << step.what << "\n" << door.report();
      return false;
    }
  return true;
}

std::vector<DoorStep> transfer(const std::string& to, const std::string& whom,
                               const std::string& minutes) {
  return {harness::key_step("x", "Transfer How Much"), harness::answer_step(minutes, "Transfer To"),
          harness::answer_step(to, "Do You Mean " + whom),
          harness::key_step("y", "Select Command")};
}

TEST(Nodes, ATransferReachesACallerWhoIsInsideAndSurvivesHisExit) {
  ScratchDir dir;
  prepare(dir, false);
  const int64_t before = books(dir);
  auto john = node(dir, JOHN);
  auto mary = node(dir, MARY);
  ASSERT_TRUE(harness::reach_menu(*john)) << john->report();
  ASSERT_TRUE(harness::reach_menu(*mary)) << mary->report();

  ASSERT_TRUE(run_steps(*john, transfer("mar", "MARY", "20")));
  // Her next command's prompt shows the credit.
  ASSERT_TRUE(harness::type_locally(*mary, "l", [&] {
    return mary->screen(Side::local).text_at(5, 30, 21) == "Account Balance: 320 ";
  })) << mary->report();
  ASSERT_TRUE(run_steps(*mary, {harness::key_step("d", "Deposit How Much"),
                                harness::answer_step("10", "Done!"), harness::quit_step()}));
  ASSERT_TRUE(mary->wait_for_exit());
  ASSERT_TRUE(run_steps(*john, {harness::quit_step()}));
  ASSERT_TRUE(john->wait_for_exit());

  EXPECT_EQ(account(dir, 1).balance, 180);
  EXPECT_EQ(account(dir, 2).balance, 330);
  EXPECT_EQ(line_16(dir, MARY), -600);
  EXPECT_EQ(books(dir), before);
  EXPECT_EQ(torn(dir), "");
  EXPECT_FALSE(dir.exists("ZLM00001.USE") || dir.exists("ZLM00002.USE"));
}

TEST(Nodes, TheSameCallerIsLetInOnOneNodeOnly) {
  ScratchDir dir;
  prepare(dir, false);
  auto first = node(dir, JOHN);
  ASSERT_TRUE(harness::reach_menu(*first)) << first->report();
  auto second = node(dir, JOHN_AGAIN);
  ASSERT_TRUE(second->wait_for_exit()) << second->report();
  // Shown, then cleared by the exit as every refusal is.
  EXPECT_NE(second->raw(Side::local).find("Sorry, you are already in the program on another node."),
            std::string::npos)
      << second->report();
  EXPECT_EQ(dir.read_file(JOHN_AGAIN.drop_file),
            dir.read_file(JOHN.drop_file));  // untouched, as the first one's so far

  // The first node goes on as if nothing had happened.
  ASSERT_TRUE(run_steps(*first, {harness::key_step("d", "Deposit How Much"),
                                 harness::answer_step("10", "Done!"), harness::quit_step()}));
  ASSERT_TRUE(first->wait_for_exit());
  EXPECT_EQ(account(dir, 1).balance, 210);
  EXPECT_EQ(line_16(dir, JOHN), -600);
  EXPECT_FALSE(dir.exists("ZLM00001.USE"));
}

TEST(Nodes, MaintenanceWaitsUntilNobodyIsInside) {
  ScratchDir dir;
  prepare(dir, true);
  auto john = node(dir, JOHN);
  // His own entry did the day: nobody else was inside.
  ASSERT_TRUE(harness::reach_menu(*john)) << john->report();
  ASSERT_TRUE(john->screen(Side::local).contains("Welcomes JOHN"));
  EXPECT_EQ(account(dir, 1).balance, 200 - 1);

  harness::LaunchOptions maint;
  maint.args = {"MAINT"};
  Program refused(dir, maint);
  ASSERT_TRUE(refused.wait_for_exit());
  EXPECT_TRUE(refused.screen(Side::local).contains("A caller is inside the door on another node"))
      << refused.report();
  // A door run with one node is kept out too.
  auto single = node(dir, MARY, "one");
  ASSERT_TRUE(single->wait_for_exit());
  EXPECT_NE(single->raw(Side::local).find("Sorry, program is currently in use on another node."),
            std::string::npos)
      << single->report();
  ASSERT_TRUE(run_steps(*john, {harness::quit_step()}));
  ASSERT_TRUE(john->wait_for_exit());
  EXPECT_EQ(account(dir, 1).balance, 200 - 1) << "the day's fee was charged twice";
}

// A step of the three nodes' scripts: keys for the sysop's keyboard, which
// never throws one away, and what shows when they have taken.
struct Step {
  std::string what;
  std::function<std::string(Program&)> keys;
  std::function<bool(Program&)> done;
};

bool menu_shows(Program& door) {
  return door.screen(Side::local).row_text(24).find("Select Command [") != std::string::npos;
}

Step key(const std::string& keys, const std::string& question) {
  return {keys + " for " + question, [=](Program&) { return keys; },
          [=](Program& door) {
            return door.screen(Side::local).row_text(24).find(question) != std::string::npos;
          }};
}

Step answer(const std::string& text, const std::string& next) {
  return {"answer " + text, [=](Program&) { return text + "\r"; },
          [=](Program& door) { return door.screen(Side::local).contains(next); }};
}

const Step ENTER{"past the title",
                 [](Program& door) {
                   door.wait_for_text(Side::local, "ZELLMOOR v0.9");
                   return std::string("\r");
                 },
                 menu_shows};
const Step QUIT{"quit", [](Program&) { return std::string("q"); },
                [](Program& door) { return !door.running(); }};

std::vector<Step> give(const std::string& to, const std::string& whom, const std::string& minutes) {
  return {key("x", "Transfer How Much"),
          answer(minutes, "Transfer To"),
          answer(to, "Do You Mean " + whom),
          {"yes", [](Program&) { return "y"; }, menu_shows}};
}

std::vector<Step> ticket() {
  return {key("b", "Enter Your 4 Digit Number"),
          answer("1234", "My Number:"),
          {"past the draw", [](Program&) { return "\r"; }, menu_shows}};
}

// The victim, the fight, then the menu or the jail's offer, which is taken.
std::vector<Step> rob(const std::string& whom) {
  const auto pays_up = [](Program& door) {
    return door.screen(Side::local).row_text(24).find("pay up now") != std::string::npos;
  };
  return {key("r", "Rob Specific Or Random User"),
          key("s", "Rob Who"),
          answer(whom.substr(0, 3), "Do You Mean " + whom),
          {"the fight", [](Program&) { return "y"; },
           [=](Program& door) { return menu_shows(door) || pays_up(door); }},
          {"out of jail", [=](Program& door) { return pays_up(door) ? "y" : ""; }, menu_shows}};
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Three nodes on a new day, taking turns step by step; in each trial one
// node is killed at a random moment after the keys of a random step, and the
// others play on to the end.
class ThreeNodes : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ThreeNodes, AKilledNodeCreatesNoMinuteAndTheOthersPlayOn) {
  std::mt19937 chance(GetParam());
  ScratchDir dir;
  prepare(dir, true);
  const int64_t before = books(dir);
  const std::vector<std::vector<Step>> scripts = {
      std::vector{ENTER} + give("mar", "MARY", "20") + ticket() + rob("PETE") + std::vector{QUIT},
      std::vector{ENTER} + rob("JOHN") + give("pet", "PETE", "5") + ticket() + std::vector{QUIT},
      std::vector{ENTER} + ticket() + rob("MARY") + give("joh", "JOHN", "7") + std::vector{QUIT},
  };
  std::vector<std::unique_ptr<Program>> doors;
  for (const Caller& caller : CALLERS) doors.push_back(node(dir, caller));

  const std::size_t victim = chance() % doors.size();
  const std::size_t fatal = chance() % scripts[victim].size();
  const double into_step = (chance() % 1000) / 10000.0;  // up to a tenth of a second
  SCOPED_TRACE("seed " + std::to_string(GetParam()) + ": node " + std::to_string(victim + 1) +
               " killed " + std::to_string(into_step) + " s into " + scripts[victim][fatal].what);
  std::vector<std::size_t> next(doors.size(), 0);
  for (bool any = true; any;) {
    any = false;
    for (std::size_t n = 0; n < doors.size(); ++n) {
      if (next[n] >= scripts[n].size()) continue;
      any = true;
      Program& door = *doors[n];
      const Step& step = scripts[n][next[n]++];
      door.type(Side::local, step.keys(door));
      if (n == victim && next[n] - 1 == fatal) {
        door.wait_until([] { return false; }, into_step);
        door.send_signal(SIGKILL);
        EXPECT_TRUE(door.wait_for_exit());
        next[n] = scripts[n].size();
        continue;
      }
      ASSERT_TRUE(door.wait_until([&] { return step.done(door); }, FIGHT_TIMEOUT))
          << step.what << "\n"
          << door.report();
    }
  }

  EXPECT_EQ(torn(dir), "");
  EXPECT_LE(books(dir), before) << "minutes were created";
  // The killed node's caller comes back.
  auto again = node(dir, CALLERS[victim]);
  EXPECT_TRUE(harness::reach_menu(*again) && run_steps(*again, {harness::quit_step()}))
      << again->report();
  EXPECT_TRUE(again->wait_for_exit());
  EXPECT_EQ(torn(dir), "");
  EXPECT_LE(books(dir), before) << "minutes were created after the kill";
  EXPECT_EQ(maintenance_date_in_file(dir.read_file("ZELMOR.CFG").value_or("")), harness::today());
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThreeNodes, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
