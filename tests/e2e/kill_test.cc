// kill -9 of the real program at random moments of scripted door runs that
// use every command that writes a file: deposit and withdrawal, transfer,
// robbery, lottery, the log viewer's seen marks, and the day's maintenance
// at the door's start. After each kill every file is whole, the books (all
// balances, the jackpot, the caller's time handed to the BBS) hold no more
// minutes than before the run, and the next run takes over the dead run's
// marker and leaves whole files and honest books behind it too.
//
// The moments come from a fixed seed, printed with any failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/harness/door_books.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/typing.h"

namespace {

using harness::Program;
using harness::ScratchDir;
using harness::Side;

constexpr uint32_t SEED = 1996;

bool on_row(Program& door, int row, const std::string& text, double timeout = 0) {
  return door.wait_for_row(Side::line, row, text, timeout);
}

// Types `key` until `done` holds; false once the door is gone.
bool press(Program& door, const std::string& key, const std::function<bool()>& done) {
  return harness::type_until(door, key, done);
}

// Types an answer key by key, each until echoed, then Enter until
// `accepted`; false once the door is gone.
bool type_answer(Program& door, const std::string& text, const std::function<bool()>& accepted) {
  for (char key : text) {
    const size_t before = door.raw(Side::line).size();
    if (!press(door, std::string(1, key), [&] {
          const std::string& sent = door.raw(Side::line);
          return sent.size() > before && sent.back() == key;
        }))
      return false;
  }
  return press(door, "\r", accepted);
}

bool title(Program& door) {
  return door.wait_for_text(Side::line, "ZELLMOOR v0.9");
}

bool menu(Program& door, double timeout = 10) {
  return on_row(door, 24, "Select Command [", timeout);
}

// A key typed during a pause ends it and is the next command, as a quick
// caller's is.
bool quit(Program& door) {
  return press(door, "q", [&] { return !door.running(); });
}

struct Script {
  const char* name;
  bool maintenance_due;
  bool editor;  // zelmor CONFIG on the local console instead of a door run
  int trials;
  std::function<bool(Program&)> run;
};

const Script SCRIPTS[] = {
    {"deposit_and_withdraw", false, false, 40,
     [](Program& door) {
       return title(door) &&
              press(door, "d", [&] { return on_row(door, 24, "Deposit How Much"); }) &&
              type_answer(door, "10", [&] { return on_row(door, 24, "Done!"); }) &&
              press(door, "w", [&] { return on_row(door, 24, "Withdraw How Much"); }) &&
              type_answer(door, "5", [&] { return on_row(door, 24, "Done!"); }) && quit(door);
     }},
    {"transfer", false, false, 40,
     [](Program& door) {
       return title(door) &&
              press(door, "x", [&] { return on_row(door, 24, "Transfer How Much"); }) &&
              type_answer(door, "7", [&] { return on_row(door, 24, "Transfer To"); }) &&
              type_answer(door, "MAR", [&] { return on_row(door, 24, "[Y/N]"); }) &&
              press(door, "y", [&] { return on_row(door, 24, "Done!"); }) && quit(door);
     }},
    {"robbery", false, false, 20,
     [](Program& door) {
       if (!title(door) ||
           !press(door, "r", [&] { return on_row(door, 24, "Rob Specific Or Random User"); }) ||
           !press(door, "s", [&] { return on_row(door, 24, "Rob Who"); }) ||
           !type_answer(door, "MAR", [&] { return on_row(door, 24, "[Y/N]"); }) ||
           !press(door, "y", [&] { return !on_row(door, 24, "[Y/N]"); }))
         return false;
       // An arrest brings the jail's offer, which is taken.
       if (!door.wait_until(
               [&] {
                 return on_row(door, 24, "Select Command [") || on_row(door, 24, "pay up now");
               },
               60))
         return false;
       if (on_row(door, 24, "pay up now")) press(door, "y", [&] { return menu(door, 0); });
       return quit(door);
     }},
    {"lottery", false, false, 40,
     [](Program& door) {
       return title(door) &&
              press(door, "b", [&] { return on_row(door, 24, "Enter Your 4 Digit Number"); }) &&
              type_answer(door, "1234", [&] { return on_row(door, 24, "My Number:"); }) &&
              quit(door);
     }},
    {"log_viewer", false, false, 40,
     [](Program& door) {
       return title(door) &&
              press(door, "s",
                    [&] { return door.screen(Side::line).contains("Press A Key To Continue"); }) &&
              press(door, " ", [&] { return menu(door, 0); }) && quit(door);
     }},
    {"maintenance", true, false, 40, [](Program& door) { return title(door) && quit(door); }},
    {"editor_save", false, true, 40,
     [](Program& editor) {
       if (!editor.wait_for_text(Side::local, "[S] Save and Exit")) return false;
       editor.type(Side::local, "s");
       return editor.wait_until([&] { return !editor.running(); });
     }},
};

std::string config(bool maintenance_due) {
  reset_game_state();
  set_default_config();
  game.drop_file_path.set(harness::DROP_FILE);
  game.last_maintenance_date.set(maintenance_due ? "01-01-1990" : harness::today());
  config_value(CV_ACCOUNT_COUNT) = 3;
  config_value(CV_CURRENT_JACKPOT) = 400;  // above the floor: nothing raises it
  config_value(CV_SANDMAN_CHANCE) = 0;     // his gifts are minutes from nowhere
  return encode_config();
}

std::string accounts() {
  std::string file;
  for (const auto& [name, balance, cops] :
       {std::tuple{"JOHN", 200, 4}, {"MARY", 300, 0}, {"PETE", 2990, 9}}) {
    UserRecord record;
    record.name.set(name);
    record.balance = static_cast<int16_t>(balance);
    record.time_cops = static_cast<int16_t>(cops);
    file += encode_user_record(record);
  }
  return file;
}

std::string notices() {
  std::string file;
  for (int owner : {1, 2, 1}) {
    LogRecord record;
    record.owner = static_cast<int16_t>(owner);
    record.date.set(harness::today());
    record.time.set("12:00");
    record.text = wrap_log_text("MARY transfered 5 minutes to your account.");
    file += encode_log_record(record);
  }
  return file;
}

// Sends SIGKILL after `delay` through a pidfd, so a program that has ended
// and been reaped meanwhile (its number perhaps reused) is never hit.
class Killer {
 public:
  Killer(pid_t pid, std::chrono::milliseconds delay)
      : pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))), thread_([this, delay] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!stop_.wait_for(lock, delay, [this] { return done_; }))
            syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
        }) {}
  ~Killer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    stop_.notify_one();
    thread_.join();
    if (pidfd_ >= 0) close(pidfd_);
  }

 private:
  int pidfd_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool done_ = false;
  std::thread thread_;
};

void expect_whole_and_honest(const ScratchDir& dir, const harness::DoorBooks& before) {
  const std::vector<std::string> damage = harness::damaged_files(dir, harness::DROP_FILE);
  for (const std::string& what : damage) ADD_FAILURE() << what;
  if (!damage.empty()) return;
  const harness::DoorBooks after = harness::read_books(dir, harness::DROP_FILE);
  EXPECT_LE(after.seconds(), before.seconds())
      << "minutes were created: accounts " << before.account_minutes << " -> "
      << after.account_minutes << ", jackpot " << before.jackpot << " -> " << after.jackpot
      << ", the BBS's seconds " << before.bbs_seconds << " -> " << after.bbs_seconds;
}

class KillDuring : public ::testing::TestWithParam<Script> {};

void prepare(const ScratchDir& dir, const Script& script) {
  harness::prepare_door(dir, harness::caller_lines("JOHN", true));
  dir.write_file(CONFIG_FILE_NAME, config(script.maintenance_due));
  dir.write_file(ACCOUNT_FILE_NAME, accounts());
  dir.write_file(LOG_FILE_NAME, notices());
}

harness::LaunchOptions launch(const Script& script) {
  harness::LaunchOptions options = harness::door_options(true);
  if (script.editor) options.args = {"CONFIG"};
  return options;
}

// How long the script takes on this machine from the start to the exit, so
// the kills spread over the whole run however fast or slow the machine is.
int run_milliseconds(const Script& script) {
  ScratchDir dir;
  prepare(dir, script);
  const auto start = std::chrono::steady_clock::now();
  Program door(dir, launch(script));
  EXPECT_TRUE(script.run(door)) << door.report();
  EXPECT_TRUE(door.wait_for_exit());
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
}

TEST_P(KillDuring, FilesStayWholeAndNoMinutesAreCreated) {
  const Script& script = GetParam();
  const int span = run_milliseconds(script) + 5;
  if (::testing::Test::HasFailure()) return;
  std::mt19937 moments(SEED + static_cast<uint32_t>(std::string(script.name).size()));
  for (int trial = 0; trial < script.trials; ++trial) {
    const int delay = std::uniform_int_distribution<int>(0, span)(moments);
    SCOPED_TRACE("seed " + std::to_string(SEED) + ", trial " + std::to_string(trial) +
                 ", killed after " + std::to_string(delay) + " of " + std::to_string(span) + " ms");
    ScratchDir dir;
    prepare(dir, script);
    const harness::DoorBooks before = harness::read_books(dir, harness::DROP_FILE);
    {
      Program door(dir, launch(script));
      {
        Killer killer(door.pid(), std::chrono::milliseconds(delay));
        script.run(door);
      }
      ASSERT_TRUE(door.wait_for_exit());
    }
    expect_whole_and_honest(dir, before);

    // The next caller gets in: a dead run's marker is taken over.
    Program next(dir, harness::door_options(true));
    ASSERT_TRUE(title(next) && quit(next));
    ASSERT_TRUE(next.wait_for_exit());
    EXPECT_FALSE(next.screen(Side::line).contains("in use on another node"));
    EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
    expect_whole_and_honest(dir, before);
    if (::testing::Test::HasFailure()) return;
  }
}

std::string script_name(const ::testing::TestParamInfo<Script>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, KillDuring, ::testing::ValuesIn(SCRIPTS), script_name);

}  // namespace
