// Several callers inside at once (ZELMOR_NODES=many), simulated in-process:
// three door runs interleaved one file operation at a time in an order drawn
// from a seed (tests/fakes/interleaved_nodes.h), transferring to each other,
// robbing each other, buying tickets, on a day whose maintenance is due.
// After a whole run no update is lost: every account holds exactly what its
// owner's run lines in ZELMSYS.LOG and the notices in ZELMOR.LOG say
// happened to it, the jackpot and the day's figures what all the runs paid
// in and out, and the books (accounts, jackpot, each node's time handed
// back) lost exactly the jail fees and the day's fees. Then each seed is run
// again killed at every one of its operations: every file stays whole, the
// books never grow, and the next caller gets in; and once more with the disk
// full from each operation on. A failure names its seed
// and its operation; the same seed replays it exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "data/sysop_log.h"
#include "startup/startup.h"
#include "tests/fakes/fake_env.h"
#include "tests/fakes/interleaved_nodes.h"
#include "tests/fakes/scripted_caller.h"
#include "tests/harness/crash_trials.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/scratch_dir.h"

namespace {

using Files = std::map<std::string, std::string>;

constexpr const char* TODAY = "03-15-1996";
constexpr const char* YESTERDAY = "03-14-1996";
constexpr int TICKET_COST = 5;
constexpr int ROBBERY_FEE = 5;

struct Node {
  const char* caller;
  const char* drop_file;
  std::vector<CallerStep> steps;
};

const CallerStep MENU_QUIT{"Select Command [", "q"};

std::vector<CallerStep> transfer(const char* to, const char* amount) {
  return {{"Select Command [", "x"},
          {"Transfer How Much", std::string(amount) + "\r"},
          {"Transfer To", std::string(to) + "\r"},
          {"[Y/N]", "y"}};
}

std::vector<CallerStep> operator+(std::vector<CallerStep> a, const std::vector<CallerStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<CallerStep> DEPOSIT = {{"Select Command [", "d"}, {"Deposit How Much", "10\r"}};
const std::vector<CallerStep> WITHDRAWAL = {{"Select Command [", "w"},
                                            {"Withdraw How Much", "10\r"}};
const std::vector<CallerStep> TICKET = {{"Select Command [", "b"},
                                        {"Enter Your 4 Digit Number", "1234\r"}};
std::vector<CallerStep> rob(const char* whom) {
  return {{"Select Command [", "r"},
          {"Rob Specific Or Random User", "s"},
          {"Rob Who", std::string(whom) + "\r"},
          {"[Y/N]", "y"}};
}
const std::vector<CallerStep> ROB_ANYBODY = {{"Select Command [", "r"},
                                             {"Rob Specific Or Random User", "r"}};
const std::vector<CallerStep> LOG_VIEW = {{"Select Command [", "s"},
                                          {"Press A Key To Continue", "x"}};

// Three callers on three nodes, each a little of everything.
const std::vector<Node> NODES = {
    {"JOHN", "NODE1.DAT", DEPOSIT + transfer("mar", "20") + TICKET + std::vector{MENU_QUIT}},
    {"MARY", "NODE2.DAT",
     WITHDRAWAL + transfer("joh", "5") + rob("PET") + LOG_VIEW + std::vector{MENU_QUIT}},
    {"PETE", "NODE3.DAT", TICKET + ROB_ANYBODY + transfer("mar", "7") + std::vector{MENU_QUIT}},
};

std::string drop_file(const std::string& caller) {
  return harness::caller_drop_file(caller, true);
}

struct Start {
  Files files;
  std::map<std::string, int> balances;
};

// JOHN, MARY and PETE with cops and traps, far below the cap; the jackpot
// far above its floor, which is 0; no Sandman; the day's maintenance due.
Start directory() {
  const FakeEnv env;
  set_default_config();
  game.last_maintenance_date.set(YESTERDAY);
  config_value(CV_MAX_ACCOUNT_BALANCE) = 9999;
  config_value(CV_CURRENT_JACKPOT) = 400;
  config_value(CV_MIN_JACKPOT) = 0;
  config_value(CV_SANDMAN_CHANCE) = 0;
  config_value(CV_SANDMAN_PERIOD) = INT16_MAX;
  config_value(CV_JAIL_FEE) = 10;
  config_value(CV_LOTTO_TICKET_COST) = TICKET_COST;
  config_value(CV_ROBBERY_ATTEMPT_COST) = ROBBERY_FEE;
  Start start;
  for (const auto& [name, balance, cops, traps] :
       {std::tuple{"JOHN", 200, 2, 1}, {"MARY", 300, 0, 2}, {"PETE", 500, 3, 0}}) {
    UserRecord record;
    record.name.set(name);
    record.balance = static_cast<int16_t>(balance);
    record.time_cops = static_cast<int16_t>(cops);
    record.booby_traps = static_cast<int16_t>(traps);
    start.files[ACCOUNT_FILE_NAME] += encode_user_record(record);
    start.balances[name] = balance;
  }
  config_value(CV_ACCOUNT_COUNT) = 3;
  start.files[CONFIG_FILE_NAME] = encode_config();
  start.files[LOG_FILE_NAME] = "";
  for (const Node& node : NODES) start.files[node.drop_file] = drop_file(node.caller);
  reset_game_state();
  return start;
}

struct Outcome {
  Files files;
  int operations = 0;
  int killed = -1;
  std::vector<std::string> sent;  // each node's line
};

// The nodes of `plan` on `files`, interleaved by `seed`, the node at
// operation `kill_at` (0: none) killed there, the disk full from operation
// `disk_full_at` (0: never) on.
Outcome run_nodes(const std::vector<Node>& plan, const Files& files, uint32_t seed, int kill_at = 0,
                  int disk_full_at = 0) {
  Interleaving nodes(seed, static_cast<int>(plan.size()));
  nodes.files = files;
  nodes.kill_at(kill_at);
  nodes.fill_disk_at(disk_full_at);
  Outcome outcome;
  outcome.sent.resize(plan.size());
  nodes.run([&](int n) {
    FakeEnv env;  // this thread's own game state and platform
    NodeFiles node_files(nodes, n);
    install_env(Env{&env.clock, &env.console, &env.line, &node_files, &env.random, &env.clock,
                    &env.process});
    env.clock.date = TODAY;
    env.clock.now += 7.25 * n;  // each node's generator has its own seed
    env.process.variables["ZELMOR_NODES"] = "many";
    ScriptedCaller caller(env, plan[static_cast<std::size_t>(n)].steps);
    run_program("RUN", plan[static_cast<std::size_t>(n)].drop_file);
    outcome.sent[static_cast<std::size_t>(n)] = env.line.sent;
  });
  outcome.files = nodes.files;
  outcome.operations = nodes.operations();
  outcome.killed = nodes.killed();
  return outcome;
}

std::optional<std::string> in(const Files& files, const std::string& name) {
  const auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

int line_16(const Files& files, const std::string& drop) {
  const auto lines = harness::split_crlf_lines(in(files, drop).value_or(""));
  return lines.size() >= 16 ? std::atoi(lines[15].c_str()) : 0;
}

// Seconds in every account, the jackpot and every node's time handed back.
int64_t books(const Files& files) {
  int64_t seconds = harness::books_with_jackpot_in([&](const std::string& name) {
    return name == harness::DROP_FILE ? std::nullopt : in(files, name);
  });
  for (const Node& node : NODES) seconds += line_16(files, node.drop_file);
  return seconds;
}

// Every file whole; the torn-file check of one drop file, each in turn.
std::string torn(const Files& files) {
  std::string found;
  for (const Node& node : NODES)
    found += harness::torn_files_in([&](const std::string& name) {
      return in(files, name == harness::DROP_FILE ? node.drop_file : name);
    });
  return found;
}

// The run lines of ZELMSYS.LOG, each field by name.
std::vector<std::map<std::string, std::string>> run_lines(const Files& files) {
  std::vector<std::map<std::string, std::string>> lines;
  const std::string log = in(files, SYSOP_LOG_FILE_NAME).value_or("");
  std::size_t at = 0;
  while (at < log.size()) {
    const std::size_t end = std::min(log.find('\n', at), log.size());
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    const std::size_t fields_at = line.find(" RUN end=");
    if (fields_at == std::string::npos) continue;
    // name=value pairs apart by blanks; a quoted value may hold blanks.
    std::map<std::string, std::string> fields;
    for (std::size_t pos = fields_at + 5; pos < line.size();) {
      const std::size_t equals = line.find('=', pos);
      if (equals == std::string::npos) break;
      const std::string name = line.substr(pos, equals - pos);
      std::size_t value_end;
      std::string value;
      if (line[equals + 1] == '"') {
        value_end = line.find('"', equals + 2) + 1;
        value = line.substr(equals + 2, value_end - equals - 3);
      } else {
        value_end = std::min(line.find(' ', equals), line.size());
        value = line.substr(equals + 1, value_end - equals - 1);
      }
      fields[name] = value;
      pos = value_end + 1;
    }
    lines.push_back(fields);
  }
  return lines;
}

int number(const std::map<std::string, std::string>& fields, const char* name) {
  const auto it = fields.find(name);
  return it == fields.end() ? 0 : std::atoi(it->second.c_str());
}

// The notices of ZELMOR.LOG as (owner, text) with the lines joined.
std::vector<std::pair<int, std::string>> notices(const Files& files) {
  std::vector<std::pair<int, std::string>> out;
  const std::string log = in(files, LOG_FILE_NAME).value_or("");
  for (std::size_t at = 0; at + LOG_RECORD_SIZE <= log.size(); at += LOG_RECORD_SIZE) {
    const LogRecord record = decode_log_record(log.substr(at, LOG_RECORD_SIZE));
    std::string text;
    for (const auto& line : record.text)
      if (!line.trimmed().empty()) text += (text.empty() ? "" : " ") + line.trimmed();
    out.emplace_back(record.owner, text);
  }
  return out;
}

// The number in `text` right after `before`, when `text` holds `before` and,
// behind the number, `after`; else 0.
int minutes_in(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t at = text.find(before);
  if (at == std::string::npos) return 0;
  std::size_t end = at + before.size();
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (text.compare(end, after.size(), after) != 0) return 0;
  return std::atoi(text.c_str() + at + before.size());
}

UserRecord account(const Files& files, int record_number) {
  return decode_user_record(
      in(files, ACCOUNT_FILE_NAME)
          .value_or("")
          .substr(static_cast<std::size_t>(record_number - 1) * ACCOUNT_RECORD_SIZE,
                  ACCOUNT_RECORD_SIZE));
}

// What a whole run of every node must leave.
void expect_nothing_lost(const Start& start, const Outcome& outcome) {
  const Files& files = outcome.files;
  ASSERT_EQ(torn(files), "");
  for (const auto& [name, content] : files)
    EXPECT_FALSE(name.ends_with(".USE") || name.ends_with(".NEW") || name == "ZELMOR.CMT")
        << name << " was left behind";
  const auto lines = run_lines(files);
  ASSERT_EQ(lines.size(), NODES.size()) << in(files, SYSOP_LOG_FILE_NAME).value_or("");

  // Each account: what its owner's run moved, what the notices say others
  // and the day did to it.
  std::map<int, int64_t> expected;
  for (int record = 1; record <= 3; ++record)
    expected[record] = start.balances.at(account(start.files, record).name.trimmed());
  int64_t jail_fees = 0, day_fees = 0, jackpot_in = 0, tickets = 0, fees = 0, stolen = 0;
  for (const auto& fields : lines) {
    int record = 0;
    for (int r = 1; r <= 3; ++r)
      if (account(files, r).name.trimmed() == fields.at("caller")) record = r;
    ASSERT_NE(record, 0) << fields.at("caller");
    expected[record] +=
        number(fields, "deposited") - number(fields, "withdrawn") - number(fields, "transferred") -
        number(fields, "bought") + number(fields, "sold") - number(fields, "robbery_fees") +
        number(fields, "stolen") - number(fields, "tickets") + number(fields, "won");
    jail_fees += number(fields, "jail_fees");
    day_fees += number(fields, "day_fees");
    jackpot_in +=
        number(fields, "robbery_fees") + number(fields, "tickets") - number(fields, "won");
    tickets += number(fields, "tickets");
    fees += number(fields, "robbery_fees");
    stolen += number(fields, "stolen");
  }
  std::map<int, int> fee_notices;
  for (const auto& [owner, text] : notices(files)) {
    expected[owner] += minutes_in(text, "transfered ", " minutes to your account");
    expected[owner] -= minutes_in(text, "stold ", " minutes from your account");
    const int fee = minutes_in(text, "A Cop daily fee of ", " was deducted");
    expected[owner] -= fee;
    if (text.starts_with("A Cop daily fee")) ++fee_notices[owner];
  }
  for (int record = 1; record <= 3; ++record) {
    EXPECT_EQ(account(files, record).balance, expected[record])
        << account(files, record).name.trimmed() << "'s account lost an update";
    EXPECT_EQ(fee_notices[record], 1) << "the day's fee charged other than once";
    EXPECT_GE(account(files, record).balance, 0);
    EXPECT_GE(account(files, record).time_cops, 0);
    EXPECT_GE(account(files, record).booby_traps, 0);
  }

  const std::string config = in(files, CONFIG_FILE_NAME).value_or("");
  EXPECT_EQ(*config_value_in_file(config, CV_CURRENT_JACKPOT), 400 + jackpot_in);
  EXPECT_EQ(*config_value_in_file(config, CV_TICKETS_SOLD_TODAY), tickets / TICKET_COST);
  EXPECT_EQ(*config_value_in_file(config, CV_TOTAL_CRIMES_TODAY), fees / ROBBERY_FEE);
  EXPECT_EQ(*config_value_in_file(config, CV_TIME_STOLEN_TODAY), stolen);
  EXPECT_EQ(*config_value_in_file(config, CV_ACCOUNT_COUNT), 3);
  EXPECT_EQ(maintenance_date_in_file(config), TODAY);
  EXPECT_EQ(books(files) + 60 * (jail_fees + day_fees), books(start.files));
}

class NodesSimulation : public ::testing::Test {};

TEST_F(NodesSimulation, NoUpdateIsLostInAnyOrderOfTheirFileOperations) {
  const Start start = directory();
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Outcome outcome = run_nodes(NODES, start.files, seed);
    for (std::size_t n = 0; n < NODES.size(); ++n)
      ASSERT_NE(outcome.sent[n].find("Welcomes "), std::string::npos)
          << NODES[n].caller << " did not get in:\n"
          << outcome.sent[n];
    expect_nothing_lost(start, outcome);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_F(NodesSimulation, NewCallersAtOnceGetARecordEachAndTheSameOneOnlyOne) {
  Start start = directory();
  const std::vector<Node> plan = {{"NEWCOMER ONE", "NODE1.DAT", {MENU_QUIT}},
                                  {"NEWCOMER TWO", "NODE2.DAT", {MENU_QUIT}},
                                  {"NEWCOMER ONE", "NODE3.DAT", {MENU_QUIT}}};
  for (const Node& node : plan) start.files[node.drop_file] = drop_file(node.caller);
  int refusals = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Outcome outcome = run_nodes(plan, start.files, seed);
    ASSERT_EQ(torn(outcome.files), "");
    std::map<std::string, int> records;
    const std::string& accounts = outcome.files.at(ACCOUNT_FILE_NAME);
    for (std::size_t at = 0; at < accounts.size(); at += ACCOUNT_RECORD_SIZE)
      ++records[decode_user_record(accounts.substr(at, ACCOUNT_RECORD_SIZE)).name.trimmed()];
    EXPECT_EQ(records["NEWCOMER ONE"], 1);
    EXPECT_EQ(records["NEWCOMER TWO"], 1);
    EXPECT_EQ(accounts.size(), 5u * ACCOUNT_RECORD_SIZE);
    EXPECT_EQ(*config_value_in_file(outcome.files.at(CONFIG_FILE_NAME), CV_ACCOUNT_COUNT), 5);
    for (std::size_t n = 0; n < plan.size(); ++n) {
      const bool refused =
          outcome.sent[n].find("Sorry, you are already in the program on another node.") !=
          std::string::npos;
      refusals += refused;
      EXPECT_TRUE(refused || outcome.sent[n].find("Welcomes ") != std::string::npos)
          << outcome.sent[n];
      EXPECT_FALSE(refused && n == 1) << "NEWCOMER TWO is alone of his name";
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(refusals, 0) << "no seed had the same newcomer inside twice at once";
}

// Each seed on its own, so that the loops run side by side.
class NodesKilled : public NodesSimulation, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(NodesKilled, AKillAtAnyOperationOfAnyNodeCreatesNoMinute) {
  const uint32_t seed = GetParam();
  const Start start = directory();
  const int64_t before = books(start.files);
  const Outcome whole = run_nodes(NODES, start.files, seed);
  for (int n = 1; n <= whole.operations; ++n) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", killed at operation " + std::to_string(n) +
                 " of " + std::to_string(whole.operations));
    const Outcome killed = run_nodes(NODES, start.files, seed, n);
    ASSERT_GE(killed.killed, 0);
    EXPECT_EQ(torn(killed.files), "");
    EXPECT_LE(books(killed.files), before) << "minutes were created";
    // The killed node's caller comes back, alone.
    const Node& again = NODES[static_cast<std::size_t>(killed.killed)];
    const Outcome next =
        run_nodes({{again.caller, again.drop_file, {MENU_QUIT}}}, killed.files, seed);
    EXPECT_NE(next.sent[0].find("Welcomes "), std::string::npos) << next.sent[0];
    EXPECT_EQ(torn(next.files), "");
    EXPECT_LE(books(next.files), before) << "minutes were created by the next caller";
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, NodesKilled, ::testing::Values(7u, 1996u, 2027u));

// Every operation in one of three shares, which ctest runs side by side.
class NodesOnAFullDisk : public NodesSimulation, public ::testing::WithParamInterface<int> {};

TEST_P(NodesOnAFullDisk, AFullDiskAtAnyOperationCreatesNoMinute) {
  const uint32_t seed = 11;
  const Start start = directory();
  const int64_t before = books(start.files);
  const Outcome whole = run_nodes(NODES, start.files, seed);
  for (int n = 1 + GetParam(); n <= whole.operations; n += 3) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", the disk full from operation " +
                 std::to_string(n) + " of " + std::to_string(whole.operations));
    const Outcome full = run_nodes(NODES, start.files, seed, 0, n);
    EXPECT_EQ(torn(full.files), "");
    EXPECT_LE(books(full.files), before) << "minutes were created";
    // Room again: a caller gets in and leaves.
    const Outcome next = run_nodes({{"JOHN", "NODE1.DAT", {MENU_QUIT}}}, full.files, seed);
    EXPECT_NE(next.sent[0].find("Welcomes "), std::string::npos) << next.sent[0];
    EXPECT_LE(books(next.files), before) << "minutes were created by the next caller";
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Shares, NodesOnAFullDisk, ::testing::Values(0, 1, 2));

}  // namespace
