// Crash trials; see crash_trials.h. The kill comes from a second thread that
// waits for its moment on a condition variable, so a trial whose script ends
// first cancels it at once instead of sleeping it out.
#include "tests/harness/crash_trials.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/typing.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// SIGKILL for the program at `moment` unless cancelled first.
class Killer {
 public:
  Killer(pid_t pid, Clock::time_point moment)
      : thread_([this, pid, moment] {
          // With the predicate, wait_until returns false only when the moment has come without a
          // cancel; an early wake-up goes back to waiting. A moment already past kills at once.
          std::unique_lock lock(mutex_);
          if (!cancelled_.wait_until(lock, moment, [this] { return cancel_; })) kill(pid, SIGKILL);
        }) {}
  ~Killer() {
    {
      // Setting the flag under the lock keeps the wake-up from falling between the thread's check
      // and its sleep. After the join below no signal can follow.
      std::lock_guard lock(mutex_);
      cancel_ = true;
    }
    cancelled_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cancelled_;
  bool cancel_ = false;
  // Must stay the last member: the thread starts while the constructor initializes it and uses the
  // other three straight away.
  std::thread thread_;
};

// Runs the steps in order; before step `kill_step` starts, arms a kill
// `kill_after` into it. Returns each step's length.
std::vector<Clock::duration> run_script(const CrashScenario& scenario, Program& door,
                                        std::size_t kill_step, Clock::duration kill_after,
                                        bool& completed) {
  std::vector<Clock::duration> lengths;
  // Declared outside the loop so that a kill outlasts its step: if the step runs faster than when
  // it was measured, the kill lands in a later one.
  std::unique_ptr<Killer> killer;
  completed = true;
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Clock::time_point start = Clock::now();
    if (i == kill_step) killer = std::make_unique<Killer>(door.pid(), start + kill_after);
    if (!scenario.steps[i].run(door)) {
      completed = false;
      break;
    }
    lengths.push_back(Clock::now() - start);
  }
  // A kill still due comes now or never: the script is over either way.
  door.wait_for_exit();
  return lengths;
}

}  // namespace

DoorStep enter_step() {
  return {"past the title", [](Program& door) { return reach_menu(door); }};
}

DoorStep key_step(const std::string& letter, const std::string& question) {
  // Captures copies of the strings, since the step runs after this function has returned.
  return {letter + " for " + question, [=](Program& door) {
            return type_locally(door, letter, prompt_shows(door, Side::local, question));
          }};
}

DoorStep answer_step(const std::string& text, const std::string& next) {
  return {"answer " + text, [=](Program& door) {
            return type_locally(door, text + "\r",
                                [&] { return door.screen(Side::local).contains(next); });
          }};
}

DoorStep quit_step() {
  // Waits for the process to end rather than for a screen, so the step's length includes the
  // program's way out and kills can fall there.
  return {"quit and exit",
          [](Program& door) { return type_locally(door, "q", [&] { return !door.running(); }); }};
}

namespace {

DoorFiles files_of(const ScratchDir& dir) {
  // Holds a reference, so the returned reader must not outlive the directory.
  return [&dir](const std::string& name) { return dir.read_file(name); };
}

}  // namespace

int64_t books_in(const DoorFiles& files) {
  int64_t seconds = 0;
  const std::string accounts = files(ACCOUNT_FILE_NAME).value_or("");
  for (std::size_t at = 0; at + ACCOUNT_RECORD_SIZE <= accounts.size(); at += ACCOUNT_RECORD_SIZE)
    seconds += 60 * decode_user_record(accounts.substr(at, ACCOUNT_RECORD_SIZE)).balance;
  const auto lines = split_crlf_lines(files(DROP_FILE).value_or(""));
  if (lines.size() >= 16) seconds += std::strtoll(lines[15].c_str(), nullptr, 10);
  return seconds;
}

int64_t door_books(const ScratchDir& dir) {
  return books_in(files_of(dir));
}

int64_t books_with_jackpot_in(const DoorFiles& files) {
  // decode_config fills the global game state, so it is cleared first; whatever the calling test
  // had there is lost.
  reset_game_state();
  decode_config(files(CONFIG_FILE_NAME).value_or(""));
  return books_in(files) + 60LL * config_value(CV_CURRENT_JACKPOT);
}

int64_t door_books_with_jackpot(const ScratchDir& dir) {
  return books_with_jackpot_in(files_of(dir));
}

std::string torn_files_in(const DoorFiles& files) {
  std::string torn;
  const std::string config = files(CONFIG_FILE_NAME).value_or("");
  const std::string accounts = files(ACCOUNT_FILE_NAME).value_or("");
  // The size is tested first because the count is read out only from a file of full length.
  // Accounts beyond the count pass; a count beyond the accounts does not.
  if (config.size() != CONFIG_FILE_SIZE) {
    torn += "ZELMOR.CFG holds " + std::to_string(config.size()) + " bytes. ";
  } else if (*config_value_in_file(config, CV_ACCOUNT_COUNT) * ACCOUNT_RECORD_SIZE >
             static_cast<int64_t>(accounts.size())) {
    torn += "ZELMOR.CFG counts accounts the account file does not hold. ";
  }
  if (accounts.size() % ACCOUNT_RECORD_SIZE != 0) torn += "ZLMRUSER.DAT ends in a torn record. ";
  if (files(LOG_FILE_NAME).value_or("").size() % LOG_RECORD_SIZE != 0)
    torn += "ZELMOR.LOG ends in a torn record. ";
  const std::string drop = files(DROP_FILE).value_or("");
  const auto lines = split_crlf_lines(drop);
  if (lines.size() != 34 || !drop.ends_with("\r\n") ||
      lines[15].find_first_not_of("-0123456789") != std::string::npos || lines[15].empty())
    torn += "The drop file is torn. ";
  return torn;
}

std::string torn_door_files(const ScratchDir& dir) {
  return torn_files_in(files_of(dir));
}

void run_crash_trials(const CrashScenario& scenario, int trials, uint32_t seed) {
  std::vector<Clock::duration> lengths;
  {
    ScratchDir dir;
    scenario.prepare(dir);
    Program door(dir, scenario.options);
    bool completed = false;
    // A kill step one past the last arms no kill: this run only measures the steps, and each needs
    // a length for the draws below.
    lengths = run_script(scenario, door, scenario.steps.size(), {}, completed);
    ASSERT_TRUE(completed) << scenario.name << ": the script does not run to its end";
    ASSERT_EQ(scenario.torn_files(dir), "") << scenario.name << " without a kill";
  }
  std::mt19937 random(seed);
  for (int trial = 1; trial <= trials; ++trial) {
    // Draws a step first and then a moment within it, so a short step is chosen as often as a long
    // one. The bounds are inclusive, hence size - 1, and a scenario needs at least one step. The
    // moment depends on the measured length, so the seed alone does not fix it.
    const std::size_t step =
        std::uniform_int_distribution<std::size_t>(0, lengths.size() - 1)(random);
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(lengths[step]);
    const std::chrono::microseconds kill_after(
        std::uniform_int_distribution<int64_t>(0, length.count())(random));
    SCOPED_TRACE(scenario.name + ", seed " + std::to_string(seed) + ", trial " +
                 std::to_string(trial) + ": killed " + std::to_string(kill_after.count()) +
                 " us after step " + std::to_string(step + 1) + " (" + scenario.steps[step].what +
                 ") began");
    ScratchDir dir;
    scenario.prepare(dir);
    const int64_t before = scenario.books(dir);
    {
      Program door(dir, scenario.options);
      bool completed = false;
      run_script(scenario, door, step, kill_after, completed);
    }
    EXPECT_EQ(scenario.torn_files(dir), "");
    // A kill may lose minutes but must not create them, hence "at most" and not "equal".
    EXPECT_LE(scenario.books(dir), before) << "minutes were created";
    if (scenario.after_kill && !::testing::Test::HasFailure()) {
      scenario.after_kill(dir);
      EXPECT_EQ(scenario.torn_files(dir), "") << "after the next program";
      EXPECT_LE(scenario.books(dir), before) << "minutes were created by the next program";
    }
    // HasFailure covers the whole test, so a failure from before this call also ends the trials
    // after the first.
    if (::testing::Test::HasFailure()) return;
  }
}

std::vector<TrialGroup> in_groups(const std::vector<CrashScenario>& scenarios, int groups) {
  std::vector<TrialGroup> all;
  for (const CrashScenario& scenario : scenarios)
    for (int group = 0; group < groups; ++group) all.push_back({scenario, group, groups});
  return all;
}

std::string trial_group_name(const TrialGroup& group) {
  return group.scenario.name + "_" + std::to_string(group.group + 1) + "of" +
         std::to_string(group.groups);
}

void PrintTo(const TrialGroup& group, std::ostream* os) {
  *os << trial_group_name(group);
}

// Ten trials in four groups are shared out as 3, 3, 2 and 2. Adding the group number to the seed
// gives each group its own draws.
void run_trial_group(const TrialGroup& group, uint32_t seed) {
  const int trials = group.scenario.trials;
  // The first trials % groups groups take one trial more.
  const int share = trials / group.groups + (group.group < trials % group.groups ? 1 : 0);
  run_crash_trials(group.scenario, share, seed + static_cast<uint32_t>(group.group));
}

}  // namespace harness
