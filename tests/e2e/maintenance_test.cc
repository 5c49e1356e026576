// Daily maintenance and the in-use marker between real processes: MAINT
// while a caller is inside, a door run while MAINT is at work, and a marker
// whose owner was killed, each through the real program on ptys.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <string>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "platform/posix_files.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"

namespace {

using harness::Program;
using harness::ScratchDir;
using harness::Side;

constexpr double SLOW = 30;  // generous, for a busy machine

// A door directory with one account, JOHN, holding 10 minutes and 3 cops;
// the day's maintenance is due when `maintained_on` is not today.
void prepare(const ScratchDir& dir, const std::string& maintained_on) {
  harness::prepare_door(dir, harness::caller_lines("JOHN", true));
  reset_game_state();
  decode_config(harness::default_config(harness::DROP_FILE, maintained_on));
  config_value(CV_ACCOUNT_COUNT) = 1;
  dir.write_file("ZELMOR.CFG", encode_config());
  UserRecord john;
  john.name.set("JOHN");
  john.balance = 10;
  john.time_cops = 3;
  dir.write_file("ZLMRUSER.DAT", encode_user_record(john));
}

UserRecord john_on_disk(const ScratchDir& dir) {
  return decode_user_record(dir.read_file("ZLMRUSER.DAT").value_or(""));
}

harness::LaunchOptions maint_options() {
  harness::LaunchOptions options;
  options.args = {"MAINT"};
  return options;
}

TEST(MaintenanceBetweenProcesses, MaintWhileACallerIsInsideChangesNothing) {
  ScratchDir dir;
  prepare(dir, "");
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command", SLOW));
  EXPECT_EQ(john_on_disk(dir).balance, 7);  // the door run's own maintenance
  const auto inside = dir.data_files();

  Program maint(dir, maint_options());
  ASSERT_TRUE(maint.wait_for_exit(SLOW));
  EXPECT_EQ(maint.exit_code(), 1);  // refused: cron and systemd see it
  EXPECT_TRUE(
      maint.screen(Side::local)
          .contains("A caller is inside the door on another node; maintenance was not run."));
  EXPECT_EQ(dir.data_files(), inside);

  door.type(Side::line, "Q");
  ASSERT_TRUE(door.wait_for_exit(SLOW));
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
  EXPECT_EQ(john_on_disk(dir).balance, 7);
}

// The test holds the settings lock, so MAINT stops inside its run with the
// marker taken: a door run started then is refused as for another node, and
// MAINT, let go, charges the account once.
TEST(MaintenanceBetweenProcesses, ADoorRunWhileMaintIsAtWorkIsRefused) {
  ScratchDir dir;
  prepare(dir, "");
  PosixFileSystem sysop;
  ASSERT_EQ(sysop.try_lock(dir.path_of(CONFIG_LOCK_FILE_NAME)).state,
            FileSystem::LockState::locked);
  Program maint(dir, maint_options());
  ASSERT_TRUE(maint.wait_until([&] { return dir.exists("ZELMORIN.USE"); }, SLOW));
  const std::string drop_file = dir.read_file(harness::DROP_FILE).value();

  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_exit(SLOW));
  EXPECT_NE(door.raw(Side::line).find("Sorry, program is currently in use on another node."),
            std::string::npos);
  EXPECT_EQ(dir.read_file(harness::DROP_FILE), drop_file);

  sysop.unlock(dir.path_of(CONFIG_LOCK_FILE_NAME));
  ASSERT_TRUE(maint.wait_for_exit(SLOW));
  EXPECT_EQ(john_on_disk(dir).balance, 7);
  EXPECT_EQ(dir.read_file(LOG_FILE_NAME).value_or("").size(),
            static_cast<std::size_t>(LOG_RECORD_SIZE));
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
}

// A link to nothing left at a staged name would fail every day's
// maintenance; the sysop is told why, and nothing is made where it points.
TEST(MaintenanceBetweenProcesses, ALinkToNothingAtAStagedNameIsTold) {
  ScratchDir dir;
  prepare(dir, "");
  ASSERT_EQ(::symlink(dir.path_of("nowhere").c_str(), dir.path_of("ZELMLOG.NEW").c_str()), 0);
  Program maint(dir, maint_options());
  ASSERT_TRUE(maint.wait_for_exit(SLOW));
  EXPECT_EQ(maint.exit_code(), 1);  // the day could not be committed
  const std::string local = maint.raw(Side::local);
  EXPECT_NE(local.find("ZELMLOG.NEW was not written: it is a symbolic link to a file that "
                       "does not exist."),
            std::string::npos)
      << local;
  EXPECT_NE(local.find("The day's maintenance could not be saved; it will run again."),
            std::string::npos);
  EXPECT_FALSE(dir.exists("nowhere"));
  EXPECT_EQ(john_on_disk(dir).balance, 10);
  // Told in the sysop's log as well, before the failed day.
  const std::string log = dir.read_file("ZELMSYS.LOG").value_or("");
  const std::size_t told = log.find(
      " MAINT ZELMLOG.NEW was not written: it is a symbolic link to a "
      "file that does not exist.\n");
  EXPECT_NE(told, std::string::npos) << log;
  EXPECT_LT(told, log.find(" MAINT The day's maintenance could not be saved; it will run again."));
}

// The sysop's log itself planted as a link to a file of another owner is
// not written through, and the refusal is told on the local screen.
TEST(MaintenanceBetweenProcesses, ASysopLogPlantedAsALinkIsNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another owner needs root to make";
  ScratchDir dir;
  prepare(dir, "");
  // Another user's link to a file of root's, as anyone may plant one in a
  // directory open to all.
  dir.write_file("victim", "theirs");
  ASSERT_EQ(::symlink(dir.path_of("victim").c_str(), dir.path_of("ZELMSYS.LOG").c_str()), 0);
  ASSERT_EQ(::lchown(dir.path_of("ZELMSYS.LOG").c_str(), 12345, 12345), 0);
  Program maint(dir, maint_options());
  ASSERT_TRUE(maint.wait_for_exit(SLOW));
  EXPECT_EQ(dir.read_file("victim"), "theirs");
  EXPECT_NE(maint.raw(Side::local)
                .find("ZELMSYS.LOG was not written: it is a symbolic link to a "
                      "file of another owner."),
            std::string::npos)
      << maint.raw(Side::local);
  EXPECT_EQ(john_on_disk(dir).balance, 7) << "the day is maintained all the same";
}

TEST(MaintenanceBetweenProcesses, AMarkerWhoseOwnerWasKilledIsTakenOver) {
  ScratchDir dir;
  prepare(dir, harness::today());
  {
    Program killed(dir, harness::door_options(true));
    ASSERT_TRUE(killed.wait_for_row(Side::line, 24, "Select Command", SLOW));
    killed.send_signal(SIGKILL);
    ASSERT_TRUE(killed.wait_for_exit(SLOW));
    EXPECT_EQ(killed.exit_signal(), SIGKILL);
  }
  ASSERT_TRUE(dir.exists("ZELMORIN.USE"));

  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command", SLOW));
  EXPECT_NE(door.raw(Side::local)
                .find("ZELMORIN.USE was left behind by a run that has ended; "
                      "taking it over."),
            std::string::npos);
  door.type(Side::line, "Q");
  ASSERT_TRUE(door.wait_for_exit(SLOW));
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
}

}  // namespace
