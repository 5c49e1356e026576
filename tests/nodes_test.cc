// One door run with ZELMOR_NODES=many while "another node" changes the
// files at a chosen moment, as the test writes them itself: a robbery of
// the caller while he is inside, a release from a full jail while he thinks
// about paying his way out, a notice while he reads his log. And the
// setting itself: "one" is today's door, anything else is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "startup/startup.h"
#include "tests/fakes/fake_env.h"
#include "tests/fakes/scripted_caller.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/scratch_dir.h"

namespace {

constexpr const char* DROP = "NODE1.DAT";

class ManyNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    env.process.variables["ZELMOR_NODES"] = "many";
    set_default_config();
    game.last_maintenance_date.set(env.clock.date);
    config_value(CV_SANDMAN_CHANCE) = 0;
    config_value(CV_ACCOUNT_COUNT) = 2;
    config_value(CV_CURRENT_JACKPOT) = 400;
    john.name.set("JOHN");
    john.balance = 200;
    john.time_cops = 2;
    UserRecord mary;
    mary.name.set("MARY");
    mary.balance = 300;
    accounts = {john, mary};
    config = encode_config();
  }

  // JOHN's run of `steps`; `meanwhile` writes the files once `when` has
  // shown on his line.
  void run(std::vector<CallerStep> steps, const std::string& when = "",
           const std::function<void()>& meanwhile = nullptr) {
    files()[CONFIG_FILE_NAME] = config;
    files()[ACCOUNT_FILE_NAME] = "";
    for (const UserRecord& record : accounts)
      files()[ACCOUNT_FILE_NAME] += encode_user_record(record);
    files()[DROP] = harness::caller_drop_file("JOHN", true);
    ScriptedCaller caller(env, std::move(steps));
    const auto scripted = env.clock.before_wait;
    bool done = false;
    env.clock.before_wait = [&](double seconds) {
      if (meanwhile && !done && env.line.sent.find(when) != std::string::npos) {
        done = true;
        meanwhile();
      }
      scripted(seconds);
    };
    run_program("RUN", DROP);
    env.clock.before_wait = nullptr;
    ASSERT_TRUE(caller.finished()) << env.line.sent;
  }

  std::map<std::string, std::string>& files() { return env.files.files; }
  UserRecord record(int number) {
    return decode_user_record(
        files()[ACCOUNT_FILE_NAME].substr((number - 1) * ACCOUNT_RECORD_SIZE, ACCOUNT_RECORD_SIZE));
  }
  void write_record(int number, const UserRecord& account) {
    files()[ACCOUNT_FILE_NAME].replace((number - 1) * ACCOUNT_RECORD_SIZE, ACCOUNT_RECORD_SIZE,
                                       encode_user_record(account));
  }
  void post(const std::string& text, int owner) {
    files()[LOG_FILE_NAME] += encode_log_record(new_log_record(text, owner));
  }
  int line_16() { return std::stoi(harness::split_crlf_lines(files()[DROP])[15]); }

  FakeEnv env;
  std::string config;  // ZELMOR.CFG as the run starts
  UserRecord john;
  std::vector<UserRecord> accounts;
};

TEST_F(ManyNodes, ARobberyWhileHeIsInsideStaysOnHisRecordBesideHisOwnMoves) {
  run({{"Select Command [", "d"},
       {"Deposit How Much", "10\r"},
       {"Select Command [", "d"},
       {"Deposit How Much", "5\r"},
       {"Select Command [", "q"}},
      "Deposit How Much [", [&] {
        // MARY's node: 50 minutes and a cop gone, as her run wrote them.
        UserRecord robbed = record(1);
        robbed.balance = static_cast<int16_t>(robbed.balance - 50);
        robbed.time_cops = static_cast<int16_t>(robbed.time_cops - 1);
        write_record(1, robbed);
        post("Someone stold 50 minutes from your account. 1 cops and 0 booby traps were also lost.",
             1);
      });
  EXPECT_EQ(record(1).balance, 200 - 50 + 10 + 5);
  EXPECT_EQ(record(1).time_cops, 1);
  EXPECT_EQ(line_16(), -15 * 60);
  // His screen showed the loss at the next prompt.
  EXPECT_NE(env.line.sent.find("160"), std::string::npos);
}

TEST_F(ManyNodes, ARobberyWhileHeTypesAWithdrawalLeavesHimNoLessThanNothing) {
  accounts[0].balance = 40;
  run({{"Select Command [", "w"}, {"Withdraw How Much", "30\r"}, {"Select Command [", "q"}},
      "Withdraw How Much [", [&] {
        UserRecord robbed = record(1);
        robbed.balance = 15;
        write_record(1, robbed);
      });
  EXPECT_NE(env.line.sent.find("You Can't Withdraw That Amount!"), std::string::npos);
  EXPECT_EQ(record(1).balance, 15);
  EXPECT_EQ(line_16(), 0);
}

TEST_F(ManyNodes, AReleaseFromAFullJailWhileHeThinksItOverCostsHimNothing) {
  accounts[0].in_jail = 1;
  game.jail_cells(1) = {1, 2, 0};
  config = encode_config();
  run({{"pay up now", "y"}, {"Select Command [", "q"}}, "pay up now", [&] {
    // Another node's arrest let him out to make room.
    UserRecord released = record(1);
    released.in_jail = 0;
    released.paroled = 1;
    write_record(1, released);
    std::string& settings = files()[CONFIG_FILE_NAME];
    game.jail_cells(1) = {2, 1, 0};
    settings.replace(250, 18, encode_config().substr(250));
    post("You were released from jail due to overcrowded conditions.", 1);
  });
  EXPECT_NE(env.line.sent.find("You were released from jail due to overcrowded conditions."),
            std::string::npos);
  EXPECT_EQ(line_16(), 0) << "he paid a fee for a release he had had";
  EXPECT_EQ(record(1).in_jail, 0);
  EXPECT_EQ(record(1).paroled, 1);
  // The other node's jail stands.
  decode_config(files()[CONFIG_FILE_NAME]);
  EXPECT_EQ(game.jail_cells(1).prisoner, 2);
}

TEST_F(ManyNodes, ANoticePostedWhileHeReadsHisLogIsShownAndMarkedSeen) {
  // A page of three; the fourth comes while he reads it.
  for (int i = 1; i <= 3; ++i)
    post("MARY transfered " + std::to_string(i) + " minutes to your account.", 1);
  run({{"Select Command [", "s"},
       {"Press A Key To Continue", "x"},
       {"Press A Key To Continue", "x"},
       {"Select Command [", "q"}},
      "Press A Key To Continue", [&] { post("MARY transfered 9 minutes to your account.", 1); });
  EXPECT_NE(env.line.sent.find("MARY transfered 9 minutes"), std::string::npos);
  const std::string& log = files()[LOG_FILE_NAME];
  ASSERT_EQ(log.size(), 4u * LOG_RECORD_SIZE);
  for (std::size_t at = 0; at < log.size(); at += LOG_RECORD_SIZE)
    EXPECT_EQ(decode_log_record(log.substr(at, LOG_RECORD_SIZE)).seen, 1);
}

TEST_F(ManyNodes, OneIsTheDoorOfOneNodeAndAnythingElseIsRefused) {
  const std::vector<CallerStep> deposit = {
      {"Select Command [", "d"}, {"Deposit How Much", "10\r"}, {"Select Command [", "q"}};
  env.process.variables.erase("ZELMOR_NODES");
  run(deposit);
  const auto unset = without_sysop_log(files());
  files().clear();
  env.process.variables["ZELMOR_NODES"] = "One";
  run(deposit);
  EXPECT_EQ(without_sysop_log(files()), unset);

  files().clear();
  env.process.variables["ZELMOR_NODES"] = "two";
  run({});
  EXPECT_NE(
      env.console.written.find("ZELMOR_NODES=two is neither one nor many. Terminating program."),
      std::string::npos);
  EXPECT_EQ(line_16(), 0);
  EXPECT_EQ(files().count("ZELMORIN.USE") + files().count("ZLM00001.USE"), 0u);
  EXPECT_EQ(record(1), john);
}

}  // namespace
