// Times one day's maintenance on a full door directory, 32,767 accounts and
// 100,000 notices, against a plain copy of the same bytes (each file read,
// written anew and flushed), on the real file system. Prints figures,
// asserts nothing.
//
//   build/tests/maintenance_bench [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/file_policies.h"
#include "data/game_state.h"
#include "maintenance/daily_maintenance.h"
#include "platform/env.h"
#include "platform/poll_wait.h"
#include "platform/posix_clock.h"
#include "platform/posix_files.h"
#include "platform/posix_process.h"
#include "platform/tty_console.h"
#include "tests/harness/scratch_dir.h"

namespace {

// The largest value an int16_t can hold. It also stays below the 65,536 values the generator in
// full_door can yield, so a notice can be addressed to any account.
constexpr int ACCOUNTS = 32767;
constexpr int NOTICES = 100000;

struct DoorFiles {
  std::string config;
  std::string accounts;
  std::string log;
};

// Accounts with a spread of balances and cops, some short of funds; notices
// of every age, a third of them already read.
DoorFiles full_door(const std::string& today) {
  // Settings go in before encode_config, which takes no argument and so reads them from the global
  // state. That state is left changed on return.
  DoorFiles files;
  reset_game_state();
  set_default_config();
  config_value(CV_ACCOUNT_COUNT) = ACCOUNTS;
  config_value(CV_TIME_COP_DAILY_FEE) = 3;
  game.last_maintenance_date.set("01-01-1990");
  files.config = encode_config();
  // The fixed seed gives the same accounts on every run. Unsigned arithmetic wraps modulo 2^32,
  // and the upper 16 bits are used because the low bits of such a generator repeat quickly.
  uint32_t x = 1;
  auto next = [&x](uint32_t range) {
    x = x * 1103515245 + 12345;
    return static_cast<int>((x >> 16) % range);
  };
  files.accounts.reserve(static_cast<std::size_t>(ACCOUNTS) * ACCOUNT_RECORD_SIZE);
  for (int n = 1; n <= ACCOUNTS; ++n) {
    UserRecord record;
    record.name.set("CALLER " + std::to_string(n));
    // Balances run from -50 to 349. The first draw is 16838, and 16838 % 400 = 38, so account 1
    // starts at -12.
    record.balance = static_cast<int16_t>(next(400) - 50);
    record.time_cops = static_cast<int16_t>(next(60));
    record.robberies_today = static_cast<int16_t>(next(4));
    files.accounts += encode_user_record(record);
  }
  const std::string dates[] = {today, "01-01-1990", "12-30-1989"};
  files.log.reserve(static_cast<std::size_t>(NOTICES) * LOG_RECORD_SIZE);
  for (int n = 0; n < NOTICES; ++n) {
    LogRecord record = new_log_record("Somebody tried to rob you and failed.", 1 + next(ACCOUNTS));
    // One draw in three gives 0, which stores 1; the others store 0.
    record.seen = static_cast<int16_t>(next(3) == 0);
    record.date.set(dates[next(3)]);
    files.log += encode_log_record(record);
  }
  return files;
}

void lay_out(FileSystem& files, const DoorFiles& door) {
  static_cast<void>(replace_file(files, CONFIG_FILE_NAME, door.config));
  static_cast<void>(replace_file(files, ACCOUNT_FILE_NAME, door.accounts));
  static_cast<void>(replace_file(files, LOG_FILE_NAME, door.log));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number reads as 0 and is raised to 1, so at least one round replaces the 1e9
  // starting values below.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  harness::ScratchDir dir;
  // The data files are opened by bare name, so this must come before any are written.
  if (::chdir(dir.path().c_str()) != 0) return 1;
  PosixClock clock;
  PollWait waits(clock);
  PosixProcess process;
  NullConsole console;
  PosixFileSystem files;
  install_env(Env{&clock, &console, nullptr, &files, nullptr, &waits, &process});
  const DoorFiles door = full_door(clock.system_date());

  double best_maintenance = 1e9;
  double best_copy = 1e9;
  for (int round = 0; round < rounds; ++round) {
    lay_out(files, door);
    // full_door and the previous round leave the globals altered; each round starts again from the
    // encoded settings, before the clock starts.
    reset_game_state();
    decode_config(door.config);
    auto start = std::chrono::steady_clock::now();
    const bool done = maintain_day();
    best_maintenance = std::min(best_maintenance, seconds_since(start));
    if (!done) std::printf("maintenance failed in round %d\n", round + 1);

    // Maintenance may have rewritten the files, so the originals are put back and the copy handles
    // the same bytes.
    lay_out(files, door);
    start = std::chrono::steady_clock::now();
    for (const char* name : {CONFIG_FILE_NAME, ACCOUNT_FILE_NAME, LOG_FILE_NAME})
      static_cast<void>(
          replace_file(files, std::string(name) + ".COPY", files.read_file(name).value_or("")));
    best_copy = std::min(best_copy, seconds_since(start));
  }
  std::printf("accounts %d, notices %d, best of %d rounds\n", ACCOUNTS, NOTICES, rounds);
  std::printf("maintenance  %8.1f ms\n", best_maintenance * 1000);
  std::printf("plain copy   %8.1f ms\n", best_copy * 1000);
  // Above 1, maintenance is slower than copying: 30 ms against 20 ms prints 1.50.
  std::printf("ratio        %8.2f\n", best_maintenance / best_copy);
  // The installed pointers refer to locals of main, so they are cleared before those are
  // destroyed.
  install_env(Env{});
  if (::chdir("/") != 0) return 1;
  return 0;
}
