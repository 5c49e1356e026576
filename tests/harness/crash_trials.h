// Crash trials: a scripted door run of the real program killed with SIGKILL
// at a random moment, as a power loss or an impatient sysop would end it,
// and the door directory checked afterwards: every file whole, and the
// books (the minutes in the accounts plus the BBS's time) not grown.
//
// A scenario is a door directory and a script of steps. One run without a
// kill times every step; each trial then picks a step at random and a
// moment within that step's timed length, and kills the program there. So
// every step, the exit included, gets its share of kills however short it
// is. The generator's seed is printed with every failure, and the same seed
// replays the same trials.
//
// Usage:
//
//   harness::CrashScenario deposit{"Deposit", prepare_bank, harness::door_options(false),
//                                  {enter(), key("d", "Deposit How Much"), ...}};
//   harness::run_crash_trials(deposit, 100, 1996);
//
// or, for trials that take seconds each, shared out among parallel cases:
//
//   INSTANTIATE_TEST_SUITE_P(Bank, CrashTrials, ::testing::ValuesIn(harness::in_groups({deposit},
//   4)),
//                            [](const auto& info) { return harness::trial_group_name(info.param);
//                            });
//   TEST_P(CrashTrials, ...) { harness::run_trial_group(GetParam(), 1996); }
//
// Steps typed at the sysop's keyboard (a local log-on) are never thrown away
// by the line editor, so a trial needs no second try and takes milliseconds.
//
// Other parts of the game extend the scenario: steps of their own, and a
// `books` or `torn_files` of their own when their files hold minutes too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/program.h"
#include "tests/harness/scratch_dir.h"

namespace harness {

// One step of a script: acts on the door and waits for its effect. Returns
// false when the effect never came (the program died or hung).
struct DoorStep {
  std::string what;
  std::function<bool(Program&)> run;
};

// A door directory's file by name, or nothing when it is not there: a
// scratch directory on disk or the in-process tests' files in memory.
using DoorFiles = std::function<std::optional<std::string>(const std::string& name)>;

// The minutes of every whole record in ZLMRUSER.DAT, plus line 16 of the
// drop file (the seconds the BBS adds to its caller's time), in seconds.
int64_t books_in(const DoorFiles& files);
int64_t door_books(const ScratchDir& dir);
// The same with the jackpot of ZELMOR.CFG, which holds the minutes of
// tickets sold and robbery fees.
int64_t books_with_jackpot_in(const DoorFiles& files);
int64_t door_books_with_jackpot(const ScratchDir& dir);

// What is not whole in a door directory, or "" when all is: ZELMOR.CFG is
// 268 bytes with an account count the account file holds, ZLMRUSER.DAT and
// ZELMOR.LOG hold whole records, and the drop file has 34 CR LF lines with a
// number on line 16.
std::string torn_files_in(const DoorFiles& files);
std::string torn_door_files(const ScratchDir& dir);

struct CrashScenario {
  std::string name;
  // Fills a fresh door directory; the drop file is harness::DROP_FILE.
  std::function<void(const ScratchDir&)> prepare;
  LaunchOptions options;
  std::vector<DoorStep> steps;
  std::function<int64_t(const ScratchDir&)> books = door_books;
  std::function<std::string(const ScratchDir&)> torn_files = torn_door_files;
  // Checks the directory once more after each kill's own checks, for what a
  // later program finds there (the next caller taking over the marker).
  std::function<void(const ScratchDir&)> after_kill;
  // How many times the scenario is killed.
  int trials = 40;
};

// Steps typed at the sysop's keyboard, which never throws a key away:
// through the title to the menu; a menu key until its question shows; an
// answer and Enter until `next` shows anywhere; Q until the program ended.
DoorStep enter_step();
DoorStep key_step(const std::string& letter, const std::string& question);
DoorStep answer_step(const std::string& text, const std::string& next);
DoorStep quit_step();

// Runs the scenario once whole (it must complete) and then `trials` times
// killed at a random moment. Each failure is reported with the seed, the
// trial, the step and the moment of the kill.
void run_crash_trials(const CrashScenario& scenario, int trials, uint32_t seed);

// A scenario's trials shared out among `groups` test cases, so that ctest
// runs them side by side: group g (0-based) runs its share with the seed
// seed + g, each after a whole run of its own. No trial is lost: the shares
// add up to the scenario's trials.
struct TrialGroup {
  CrashScenario scenario;
  int group = 0;
  int groups = 1;
};

// Every scenario in `groups` groups, for ::testing::ValuesIn.
std::vector<TrialGroup> in_groups(const std::vector<CrashScenario>& scenarios, int groups);

// "Robbery_3of8": the scenario's name and the group's place.
std::string trial_group_name(const TrialGroup& group);
// The same, for the test's messages.
void PrintTo(const TrialGroup& group, std::ostream* os);

// Runs the group's share of its scenario's trials.
void run_trial_group(const TrialGroup& group, uint32_t seed);

}  // namespace harness
