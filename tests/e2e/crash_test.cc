// The real program killed with SIGKILL at random moments of scripted door
// runs: deposits, withdrawals, transfers and the exit itself. Whatever the
// moment, every file must be whole and the minutes in the accounts plus the
// BBS's time must not have grown. The seed is fixed, so a failure replays.
#include <gtest/gtest.h>

#include <string>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "tests/harness/crash_trials.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/typing.h"

namespace {

using harness::DoorStep;
using harness::Program;
using harness::ScratchDir;
using harness::Side;

constexpr uint32_t SEED = 1996;
constexpr int TRIALS_PER_SCENARIO = 100;

// JOHN (the caller, 60 minutes left, at the BBS's console) and MARY, who
// can receive.
void prepare_bank(const ScratchDir& dir) {
  harness::prepare_door(dir, harness::caller_lines("JOHN", false));
  std::string config = dir.read_file(CONFIG_FILE_NAME).value();
  config[42 + 2 * (CV_ACCOUNT_COUNT - 1)] = 2;  // low byte of the account count
  dir.write_file(CONFIG_FILE_NAME, config);
  UserRecord john, mary;
  john.name.set("JOHN");
  john.balance = 100;
  mary.name.set("MARY");
  mary.balance = 50;
  dir.write_file(ACCOUNT_FILE_NAME, encode_user_record(john) + encode_user_record(mary));
}

// Every step types at the sysop's keyboard, once: no key is thrown away
// there, so no step needs a second try.
DoorStep enter() {
  return harness::enter_step();
}

DoorStep key(const std::string& letter, const std::string& question) {
  return harness::key_step(letter, question);
}

DoorStep answer(const std::string& text, const std::string& next) {
  return harness::answer_step(text, next);
}

DoorStep quit() {
  return harness::quit_step();
}

harness::CrashScenario scenario(const std::string& name, std::vector<DoorStep> steps) {
  return {name,
          prepare_bank,
          harness::door_options(false),
          std::move(steps),
          harness::door_books,
          harness::torn_door_files,
          nullptr};
}

// Each scenario's trials in four groups, which ctest runs side by side.
constexpr int GROUPS = 4;

class CrashTrials : public ::testing::TestWithParam<harness::TrialGroup> {};

TEST_P(CrashTrials, NeitherTearAFileNorCreateAMinute) {
  harness::run_trial_group(GetParam(), TRIALS_PER_SCENARIO, SEED);
}

INSTANTIATE_TEST_SUITE_P(
    Bank, CrashTrials,
    ::testing::ValuesIn(harness::in_groups(
        {scenario("Deposit",
                  {enter(), key("d", "Deposit How Much"), answer("10", "Done!"), quit()}),
         scenario("Withdrawal",
                  {enter(), key("w", "Withdraw How Much"), answer("10", "Done!"), quit()}),
         scenario("DepositThenTransfer",
                  {enter(), key("d", "Deposit How Much"), answer("10", "Done!"),
                   key("x", "Transfer How Much"), answer("20", "Transfer To"),
                   answer("mar", "Do You Mean MARY"), key("y", "Done!"), quit()}),
         scenario("WithdrawalTransferDeposit",
                  {enter(), key("w", "Withdraw How Much"), answer("5", "Done!"),
                   key("x", "Transfer How Much"), answer("30", "Transfer To"),
                   answer("mar", "Do You Mean MARY"), key("y", "Done!"),
                   key("d", "Deposit How Much"), answer("20", "Done!"), quit()})},
        GROUPS)),
    [](const auto& case_info) { return harness::trial_group_name(case_info.param); });

}  // namespace
