// The command word and what CONFIG and MAINT do with the files before their
// own screens and passes exist.
#include "startup/startup.h"

#include <gtest/gtest.h>

#include "data/config_file.h"
#include "data/game_state.h"
#include "tests/fakes/fake_env.h"

namespace {

// Only the outer blanks go: "RUN extra" keeps its inner one and becomes "RUN EXTRA", which is a
// different word from "RUN".
TEST(CommandWord, TrimsAndUpperCases) {
  EXPECT_EQ(command_word("  run "), "RUN");
  EXPECT_EQ(command_word("Maint"), "MAINT");
  EXPECT_EQ(command_word("RUN extra"), "RUN EXTRA");
  EXPECT_EQ(command_word(""), "");
}

// encode_config reads the global game state, so that state is reset first; otherwise values left
// by an earlier test would end up in the expected bytes.
std::string default_config_bytes() {
  reset_game_state();
  set_default_config();
  return encode_config();
}

TEST(ConfigCommand, CreatesTheDefaultSettingsAndAnEmptyAccountFile) {
  FakeEnv env;
  const std::string expected = default_config_bytes();
  EXPECT_EQ(run_program("config"), 0);
  EXPECT_EQ(env.files.files["ZELMOR.CFG"], expected);
  EXPECT_EQ(env.files.files.at("ZLMRUSER.DAT"), "");
}

TEST(ConfigCommand, LeavesExistingFilesAlone) {
  FakeEnv env;
  // The count agrees with the account file below: 116 bytes are two records of 58.
  config_value(CV_ACCOUNT_COUNT) = 2;
  env.files.files["ZELMOR.CFG"] = encode_config();
  env.files.files["ZLMRUSER.DAT"] = std::string(116, 'a');
  const auto before = env.files.files;
  run_program("CONFIG");
  EXPECT_EQ(without_sysop_log(env.files.files), before);
}

TEST(ConfigCommand, NeverReplacesADamagedSettingsFile) {
  FakeEnv env;
  // One byte short of the 268 a settings file must have, so the size alone marks it as damaged.
  env.files.files["ZELMOR.CFG"] = std::string(267, '\0');
  run_program("CONFIG");
  EXPECT_EQ(env.files.files["ZELMOR.CFG"], std::string(267, '\0'));
  EXPECT_FALSE(env.files.readable("ZLMRUSER.DAT"));
  EXPECT_NE(env.console.written.find("267 bytes, 268 expected"), std::string::npos);
}

TEST(MaintCommand, LoadsAndSavesTheSettingsUnchangedWhenTheDayIsDone) {
  FakeEnv env;
  // With the last maintenance date equal to the clock's, the day counts as done and no daily pass
  // may alter the settings.
  game.last_maintenance_date.set(env.clock.date);
  config_value(CV_CURRENT_JACKPOT) = -1;
  game.jail_cells(3).prisoner = 7;
  const std::string bytes = encode_config();
  env.files.files["ZELMOR.CFG"] = bytes;
  // Equal bytes cannot tell a rewrite from no write at all, so the fake's count of changes is
  // compared as well.
  const int writes_before = env.files.mutations;
  EXPECT_EQ(run_program("MAINT"), 0);
  EXPECT_EQ(env.files.files["ZELMOR.CFG"], bytes);
  EXPECT_GT(env.files.mutations, writes_before);  // it was written back
}

// The day's statistics and date reach ZELMOR.CFG with the accounts and the
// log in one commit; nothing writes the settings file itself afterwards.
TEST(MaintCommand, AMaintainedDayReachesTheSettingsThroughItsCommitAlone) {
  FakeEnv env;
  game.last_maintenance_date.set("03-14-1996");
  config_value(CV_TOTAL_CRIMES_TODAY) = 9;
  env.files.files["ZELMOR.CFG"] = encode_config();
  // Direct writes to the settings file fail from here on, so the new statistics and date can
  // arrive only through the commit.
  env.files.fail_writes_to("ZELMOR.CFG");
  EXPECT_EQ(run_program("MAINT"), 0);
  // The expected image is encoded from the state the run left behind, with the date and the day's
  // count set by hand.
  game.last_maintenance_date.set(env.clock.date);
  config_value(CV_TOTAL_CRIMES_TODAY) = 0;
  EXPECT_EQ(env.files.files["ZELMOR.CFG"], encode_config());
  EXPECT_EQ(env.console.written.find("could not be saved"), std::string::npos)
      << env.console.written;
}

TEST(MaintCommand, WithoutSettingsSaysSoAndCreatesNothing) {
  FakeEnv env;
  EXPECT_EQ(run_program("MAINT"), 1);
  EXPECT_TRUE(without_sysop_log(env.files.files).empty());
  EXPECT_EQ(env.console.written,
            "ZELMOR.CFG file not found, terminating program.\r\n"
            "Use the ZELMOR CONFIG command to create.\r\n");
}

TEST(UsageScreen, StandsInVideoMemoryWithTheCursorOnRow13) {
  FakeEnv env;
  EXPECT_EQ(run_program("HELP"), 2);
  // The string from video_row counts columns from 0 and cells counts them from 1, so offset 33
  // here and cell 34 below are the same character.
  EXPECT_EQ(env.console.video_row(1).substr(33, 13), "ZELLMOOR v0.9");
  EXPECT_EQ(env.console.cells[1][34].attribute, 14);
  EXPECT_EQ(env.console.video_row(5).substr(4, 22), "Useage: ZELMOR command");
  EXPECT_EQ(env.console.cells[5][5].attribute, 7);
  EXPECT_EQ(env.console.video_row(6), std::string(80, ' '));
  EXPECT_EQ(env.console.cursor_row, 13);
  EXPECT_EQ(env.console.written, "");  // nothing through the caller's channel
}

}  // namespace
