// The crime game through the real program: an arrest the settings make
// certain, the jail offer at once, paying out of this call's time, and what
// the victim, the jail and the BBS find on disk afterwards.
#include <gtest/gtest.h>

#include <string>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/typing.h"

namespace {

using harness::Program;
using harness::ScratchDir;
using harness::Side;

constexpr double FIGHT_TIMEOUT = 60;  // pauses and flashes of real seconds

int16_t int16_at(const std::string& bytes, std::size_t offset) {
  return static_cast<int16_t>(static_cast<unsigned char>(bytes[offset]) |
                              static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

std::string account_bytes(const char* name, int balance, int traps = 0, int in_jail = 0) {
  UserRecord record;
  record.name.set(name);
  record.balance = static_cast<int16_t>(balance);
  record.booby_traps = static_cast<int16_t>(traps);
  record.in_jail = static_cast<int16_t>(in_jail);
  return encode_user_record(record);
}

TEST(Crime, AnArrestedCallerPaysHisWayOutOfThisCallsTime) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN", true));
  // A trap that always goes off, an arrest that always succeeds, and no
  // Sandman to hand out a vest. Two prisoners are in the cells already.
  reset_game_state();
  set_default_config();
  game.drop_file_path.set(harness::DROP_FILE);
  game.last_maintenance_date.set(harness::today());
  config_value(CV_ACCOUNT_COUNT) = 4;
  config_value(CV_BOOBY_TRAP_TRIGGER_CHANCE) = 100;
  config_value(CV_ARREST_SUCCESS_RATE) = 100;
  config_value(CV_SANDMAN_CHANCE) = 0;
  config_value(CV_CURRENT_JACKPOT) = 180;
  game.jail_cells(1) = {3, 4, 1};
  game.jail_cells(2) = {4, 3, 0};
  dir.write_file(CONFIG_FILE_NAME, encode_config());
  dir.write_file(ACCOUNT_FILE_NAME, account_bytes("JOHN", 100) + account_bytes("MARY", 100, 1) +
                                        account_bytes("PETE", 0, 0, 1) +
                                        account_bytes("SUE", 0, 0, 1));

  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command [59 min]"));
  door.type(Side::line, "r");
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Rob Specific Or Random User [S/R]?"));
  door.type(Side::line, "s");
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Rob Who [Full or Partial Name]?"));
  harness::answer(door, "mary",
                  [&] { return door.screen(Side::line).contains("Do You Mean MARY [Y/N]?"); });
  door.type(Side::line, "y");
  ASSERT_TRUE(door.wait_for_row(Side::line, 22, "Trap 1:", FIGHT_TIMEOUT));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "You Are Under Arrest!", FIGHT_TIMEOUT));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Do you want to pay up now and get out? [Y/N]",
                                FIGHT_TIMEOUT));
  EXPECT_EQ(door.screen(Side::line).text_at(22, 2, 52),
            "You are in jail. It will cost you 15 min to get out.");
  EXPECT_EQ(door.screen(Side::line).text_at(23, 2, 38), "Or, you can hope for an early release.");
  EXPECT_EQ(door.screen(Side::line).text_at(6, 53, 23), "Current Status: IN JAIL");

  // The victim's record and notice are on disk before the caller goes on.
  const UserRecord mary =
      decode_user_record(dir.read_file(ACCOUNT_FILE_NAME).value().substr(ACCOUNT_RECORD_SIZE));
  EXPECT_EQ(mary.balance, 100);
  EXPECT_EQ(mary.booby_traps, 1);  // a trap that went off stays
  const std::string log = dir.read_file(LOG_FILE_NAME).value_or("");
  ASSERT_EQ(log.size(), 163u);
  const LogRecord notice = decode_log_record(log);
  EXPECT_EQ(notice.owner, 2);
  EXPECT_EQ(notice.seen, 0);
  EXPECT_EQ(notice.text(1).full(), "JOHN was arrested for attempted robbery upon    ");
  EXPECT_EQ(notice.text(2).trimmed(), "you. 0 cops and 0 booby traps were lost.");
  EXPECT_EQ(notice.text(3).trimmed(), "");

  door.type(Side::line, "y");
  ASSERT_TRUE(door.wait_for_row(Side::line, 24,
                                "You are released, however, you are on probation until tomarrow."));
  EXPECT_EQ(door.screen(Side::line).text_at(6, 53, 23), "Current Status: PAROLED");
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command [", FIGHT_TIMEOUT));
  door.type(Side::line, "q");
  ASSERT_TRUE(door.wait_for_exit());

  const auto lines = harness::split_crlf_lines(dir.read_file(harness::DROP_FILE).value_or(""));
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[15], "-900");  // the 15-minute fee, from this call's time

  const UserRecord john = decode_user_record(dir.read_file(ACCOUNT_FILE_NAME).value());
  EXPECT_EQ(john.balance, 95);  // the attempt's fee
  EXPECT_EQ(john.robberies_today, 1);
  EXPECT_EQ(john.in_jail, 0);
  EXPECT_EQ(john.paroled, 1);

  const std::string config = dir.read_file(CONFIG_FILE_NAME).value();
  ASSERT_EQ(config.size(), static_cast<std::size_t>(CONFIG_FILE_SIZE));
  const auto value = [&](int index) {
    return int16_at(config, 42 + 2 * static_cast<std::size_t>(index - 1));
  };
  EXPECT_EQ(value(CV_CURRENT_JACKPOT), 185);
  EXPECT_EQ(value(CV_TOTAL_CRIMES_TODAY), 1);
  EXPECT_EQ(value(CV_ARRESTS_TODAY), 1);
  // The payer left cell 1; the two before him moved back up.
  const std::size_t cells = 250;
  EXPECT_EQ(int16_at(config, cells + 0), 3);
  EXPECT_EQ(int16_at(config, cells + 2), 4);
  EXPECT_EQ(int16_at(config, cells + 4), 1);
  EXPECT_EQ(int16_at(config, cells + 6), 4);
  EXPECT_EQ(int16_at(config, cells + 8), 3);
  EXPECT_EQ(int16_at(config, cells + 10), 0);
  EXPECT_EQ(config.substr(cells + 12, 6), std::string(6, '\0'));
}

}  // namespace
