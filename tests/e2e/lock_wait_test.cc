// The settings lock between real processes: a door run never waits for a
// holder that is stopped (a stopped job, a stalled disk). A MAINT stopped
// in the middle of its commit still holds the in-use marker, so the caller
// is turned away at once; a lock held past the wait, or a hang-up during
// it, ends the run cleanly with every file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "maintenance/maintenance_commit.h"
#include "platform/posix_files.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"

namespace {

using harness::Program;
using harness::ScratchDir;
using harness::Side;

constexpr double SLOW = 30;  // generous, for a busy machine

// A door directory with one account, JOHN, and the day's maintenance done.
void prepare(const ScratchDir& dir) {
  harness::prepare_door(dir, harness::caller_lines("JOHN", true));
  reset_game_state();
  decode_config(harness::default_config(harness::DROP_FILE));
  config_value(CV_ACCOUNT_COUNT) = 1;
  dir.write_file(CONFIG_FILE_NAME, encode_config());
  UserRecord john;
  john.name.set("JOHN");
  john.balance = 10;
  dir.write_file(ACCOUNT_FILE_NAME, encode_user_record(john));
}

// A child process that takes the settings lock (and the in-use marker, for
// a MAINT) and then stops itself, keeping both, until it is killed.
class StoppedHolder {
 public:
  StoppedHolder(const ScratchDir& dir, bool holds_marker) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      PosixFileSystem files;
      const bool marker = !holds_marker || files.take_marker(dir.path_of("ZELMORIN.USE")).state ==
                                               FileSystem::MarkerState::created;
      const bool locked =
          files.try_lock(dir.path_of(CONFIG_LOCK_FILE_NAME)).state == FileSystem::LockState::locked;
      const char answer = marker && locked ? 'y' : 'n';
      [[maybe_unused]] const ssize_t sent = write(ready[1], &answer, 1);
      raise(SIGSTOP);
      _exit(0);
    }
    close(ready[1]);
    char answer = 'n';
    holding_ = pid_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
  }
  ~StoppedHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  StoppedHolder(const StoppedHolder&) = delete;
  StoppedHolder& operator=(const StoppedHolder&) = delete;

  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(LockWait, AMaintStoppedInItsCommitTurnsTheCallerAwayAtOnce) {
  ScratchDir dir;
  prepare(dir);
  StoppedHolder maint(dir, true);
  ASSERT_TRUE(maint.holding());
  dir.write_file(COMMIT_MARKER_NAME, "");  // its commit is half done
  const auto before = dir.data_files();

  const auto start = std::chrono::steady_clock::now();
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_exit(SLOW)) << "the door run waited for the stopped MAINT";
  EXPECT_LT(seconds_since(start), CONFIG_LOCK_WAIT_SECONDS - 1) << "it waited for the lock";
  EXPECT_EQ(door.raw(Side::local).find("ZELMOR.LCK"), std::string::npos);
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_NE(door.raw(Side::line).find("Sorry, program is currently in use on another node."),
            std::string::npos);
  EXPECT_EQ(dir.data_files(), before);
}

// A stopped holder without the marker (a settings save stopped mid-way)
// while a maintenance's commit waits to be finished.
TEST(LockWait, ALockHeldByAStoppedProcessIsWaitedForABoundedTime) {
  ScratchDir dir;
  prepare(dir);
  StoppedHolder editor(dir, false);
  ASSERT_TRUE(editor.holding());
  dir.write_file(COMMIT_MARKER_NAME, "");
  const auto before = dir.data_files();

  const auto start = std::chrono::steady_clock::now();
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_exit(SLOW)) << "the door run waited for ever";
  const double took = seconds_since(start);
  EXPECT_GE(took, CONFIG_LOCK_WAIT_SECONDS - 0.5);
  EXPECT_LT(took, CONFIG_LOCK_WAIT_SECONDS + 10);
  EXPECT_EQ(door.exit_code(), 0);
  const std::string local = door.raw(Side::local);
  EXPECT_NE(local.find("ZELMOR.LCK is held by another program; gave up waiting after 5 seconds."),
            std::string::npos)
      << local;
  EXPECT_NE(local.find("What a maintenance left unfinished was not settled; nothing was changed."),
            std::string::npos);
  EXPECT_NE(door.raw(Side::line).find("Exiting To BBS..."), std::string::npos);
  EXPECT_EQ(dir.data_files(), before);
}

TEST(LockWait, AHangUpEndsALockWaitAtOnce) {
  for (const int signal_number : {SIGHUP, SIGTERM}) {
    ScratchDir dir;
    prepare(dir);
    StoppedHolder editor(dir, false);
    ASSERT_TRUE(editor.holding());
    dir.write_file(COMMIT_MARKER_NAME, "");
    const auto before = dir.data_files();

    Program door(dir, harness::door_options(true));
    ASSERT_TRUE(door.wait_until([&] { return dir.exists("ZELMORIN.USE"); }, SLOW));
    usleep(300 * 1000);  // into the wait for the lock
    ASSERT_TRUE(door.running());
    const auto signalled = std::chrono::steady_clock::now();
    door.send_signal(signal_number);
    ASSERT_TRUE(door.wait_for_exit(SLOW));
    EXPECT_LT(seconds_since(signalled), 2.0) << signal_number;
    EXPECT_EQ(door.exit_code(), 0);
    EXPECT_NE(door.raw(Side::local).find("A stop signal ended the wait for ZELMOR.LCK."),
              std::string::npos)
        << signal_number;
    EXPECT_EQ(dir.data_files(), before) << signal_number;
  }
}

}  // namespace
