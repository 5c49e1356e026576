// ZELMOR.CFG byte for byte: the default file, the round trip, the offset of
// every region, the damaged and missing file, and a save that fails at each
// file operation in turn without ever leaving a torn file behind.
#include "data/config_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/coding.h"
#include "data/config_items.h"
#include "data/game_state.h"
#include "tests/fakes/fake_env.h"

namespace {

// A 16-bit value as it must stand in the file, low byte first.
std::string le(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// The file a fresh program writes after set_default_config, spelled out.
std::string expected_default_file() {
  std::string file = "D:\\SF\\SFMAIN.DAT" + blanks(26);
  for (int tier = 0; tier < 10; ++tier) file += le(0) + le(30);
  file += le(0);  // account count
  for (int value :
       {3000, 50, 25, 3, 180, 5, 5, 15, 1, 2, 5, 25, 25, 30, 40, 35, 15, 15, 42, 0, 15, 25, 50})
    file += le(value);
  for (int counter = 45; counter <= 51; ++counter) file += le(0);
  file += blanks(10);  // never-set maintenance date
  for (int row = 0; row < 3; ++row) file += le(0) + blanks(10) + le(0);
  for (int row = 0; row < 3; ++row) file += le(0) + blanks(10) + le(0) + le(0) + le(0);
  file += std::string(18, '\0');  // jail
  return file;
}

// 268 bytes of every value, including zero bytes in text fields.
std::string arbitrary_file() {
  std::string file;
  uint32_t x = 12345;
  for (int i = 0; i < CONFIG_FILE_SIZE; ++i) {
    x = x * 1103515245 + 12345;
    file += static_cast<char>(x >> 16);
  }
  return file;
}

class ConfigFileTest : public ::testing::Test {
 protected:
  std::string& cfg() { return env.files.files[CONFIG_FILE_NAME]; }
  FakeEnv env;
};

TEST_F(ConfigFileTest, DefaultFileIsByteExact) {
  set_default_config();
  ASSERT_TRUE(save_config());
  ASSERT_EQ(expected_default_file().size(), 268u);
  EXPECT_EQ(cfg(), expected_default_file());
  EXPECT_EQ(env.files.files.size(), 1u) << "a temporary file was left behind";
  EXPECT_EQ(env.console.written, "");
}

TEST_F(ConfigFileTest, LoadThenSaveGivesIdenticalBytes) {
  for (const std::string& original : {expected_default_file(), arbitrary_file()}) {
    cfg() = original;
    reset_game_state();
    ASSERT_TRUE(load_config());
    reset_game_state();  // the second load must rebuild every field
    ASSERT_TRUE(load_config());
    ASSERT_TRUE(save_config());
    EXPECT_EQ(cfg(), original);
  }
}

TEST_F(ConfigFileTest, MinusOneIsStoredAsFFFF) {
  config_value(CV_CURRENT_JACKPOT) = -1;
  config_value(1) = -32768;
  const std::string bytes = encode_config();
  EXPECT_EQ(bytes.substr(42 + 50 * 2, 2), "\xFF\xFF");
  EXPECT_EQ(bytes.substr(42, 2), std::string("\x00\x80", 2));
  decode_config(bytes);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), -1);
  EXPECT_EQ(config_value(1), -32768);
}

struct FieldAt {
  const char* name;
  std::function<void()> set;
  std::size_t offset;
  std::string bytes;
};

TEST_F(ConfigFileTest, EachRegionLandsAtItsOffset) {
  const FieldAt fields[] = {
      {"drop path", [] { game.drop_file_path.set("C:\\BBS\\DOOR.SYS"); }, 0, "C:\\BBS\\DOOR.SYS"},
      {"ConfigValues(1)", [] { config_value(1) = 0x0102; }, 42, "\x02\x01"},
      {"account count", [] { config_value(CV_ACCOUNT_COUNT) = 7; }, 82, le(7)},
      {"jackpot", [] { config_value(CV_CURRENT_JACKPOT) = 0x1234; }, 142, "\x34\x12"},
      {"maintenance date", [] { game.last_maintenance_date.set("03-15-1996"); }, 144, "03-15-1996"},
      {"win 1 winner", [] { game.great_orb.wins(1).winner = 9; }, 154, le(9)},
      {"win 2 date", [] { game.great_orb.wins(2).date.set("01-02-1997"); }, 170, "01-02-1997"},
      {"win 3 minutes", [] { game.great_orb.wins(3).minutes = 500; }, 194, le(500)},
      {"robbery 1 victim", [] { game.great_orb.robberies(1).victim = 4; }, 196, le(4)},
      {"robbery 2 minutes", [] { game.great_orb.robberies(2).minutes_lost = 77; }, 226, le(77)},
      {"robbery 3 traps", [] { game.great_orb.robberies(3).traps_lost = 3; }, 248, le(3)},
      {"cell 1 prisoner", [] { game.jail_cells(1).prisoner = 11; }, 250, le(11)},
      {"cell 2 victim", [] { game.jail_cells(2).victim = 12; }, 258, le(12)},
      {"cell 3 cop kills", [] { game.jail_cells(3).cop_kills = 2; }, 266, le(2)},
  };
  for (const FieldAt& field : fields) {
    reset_game_state();
    const std::string before = encode_config();
    field.set();
    const std::string after = encode_config();
    ASSERT_EQ(after.size(), 268u) << field.name;
    EXPECT_EQ(after.substr(field.offset, field.bytes.size()), field.bytes) << field.name;
    // Nothing outside the field moved.
    EXPECT_EQ(after.substr(0, field.offset), before.substr(0, field.offset)) << field.name;
    const std::size_t end = field.offset + field.bytes.size();
    EXPECT_EQ(after.substr(end), before.substr(end)) << field.name;
  }
}

// A hand-edited file with prices and fees below 0: each is used as 0 and
// named once on the local screen, every other value is used as the file
// holds it, and the file itself is never rewritten for it.
TEST_F(ConfigFileTest, NegativePricesAreUsedAsZeroAndNamedOnce) {
  set_default_config();
  const int prices[] = {CV_MIN_JACKPOT,          CV_LOTTO_TICKET_COST,
                        CV_TIME_COP_COST,        CV_BOOBY_TRAP_COST,
                        CV_TIME_COP_DAILY_FEE,   CV_TIME_COP_RESALE_VALUE,
                        CV_ROBBERY_ATTEMPT_COST, CV_JAIL_FEE,
                        CV_LOTTO_MATCH_1_PAYOFF, CV_LOTTO_MATCH_2_PAYOFF,
                        CV_LOTTO_MATCH_3_PAYOFF};
  for (int index : prices) config_value(index) = static_cast<int16_t>(-index);
  config_value(CV_TIME_COP_COST) = 0;  // a price of 0 is used as it is, unnamed
  config_value(2) = -30;               // a withdrawal limit is no price
  config_value(CV_MAX_ACCOUNT_BALANCE) = -5;
  config_value(CV_CURRENT_JACKPOT) = -7;
  config_value(CV_TIME_STOLEN_TODAY) = -9;
  const std::string file = encode_config();
  cfg() = file;
  reset_game_state();

  ASSERT_TRUE(load_config());
  for (int index : prices) EXPECT_EQ(config_value(index), 0) << index;
  EXPECT_EQ(config_value(2), -30);
  EXPECT_EQ(config_value(CV_MAX_ACCOUNT_BALANCE), -5);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), -7);
  EXPECT_EQ(config_value(CV_TIME_STOLEN_TODAY), -9);
  EXPECT_EQ(env.console.written,
            "ZELMOR.CFG: Minimum Jackpot (5-5000 Min) is -26; used as 0.\r\n"
            "ZELMOR.CFG: Lotto Ticket Cost (1-20 Min) is -27; used as 0.\r\n"
            "ZELMOR.CFG: Booby Trap Cost (1-30 Min) is -29; used as 0.\r\n"
            "ZELMOR.CFG: Time Cop Daily Fee (0-10 Min) is -30; used as 0.\r\n"
            "ZELMOR.CFG: Time Cop Resale Value (0-30 Min) is -31; used as 0.\r\n"
            "ZELMOR.CFG: Cost per Robbery Attempt (0-20 Min) is -32; used as 0.\r\n"
            "ZELMOR.CFG: Get Out of Jail Fee (1-45 Min) is -38; used as 0.\r\n"
            "ZELMOR.CFG: Lotto Match 1 of 4 Payoff (0-60) is -42; used as 0.\r\n"
            "ZELMOR.CFG: Lotto Match 2 of 4 Payoff (0-180) is -43; used as 0.\r\n"
            "ZELMOR.CFG: Lotto Match 3 of 4 Payoff (0-360) is -44; used as 0.\r\n");

  // A door run loads the file again once the in-use marker is its own.
  env.console.written.clear();
  ASSERT_TRUE(load_config());
  EXPECT_EQ(config_value(CV_LOTTO_TICKET_COST), 0);
  EXPECT_EQ(env.console.written, "");
  EXPECT_EQ(cfg(), file);
  // The door run's own save keeps the file's settings as they were.
  ASSERT_TRUE(save_config());
  EXPECT_EQ(cfg(), file);
}

TEST_F(ConfigFileTest, MissingFileSaysSoInTwoLines) {
  config_value(22) = 1234;
  EXPECT_FALSE(config_file_exists());
  EXPECT_FALSE(load_config());
  EXPECT_EQ(env.console.written,
            "ZELMOR.CFG file not found, terminating program.\r\n"
            "Use the ZELMOR CONFIG command to create.\r\n");
  EXPECT_EQ(config_value(22), 1234);
  EXPECT_FALSE(env.files.readable(CONFIG_FILE_NAME));
}

TEST_F(ConfigFileTest, FileOfTheWrongSizeIsNotUsedAndKept) {
  for (int size : {0, 100, 267, 269}) {
    env.console.written.clear();
    const std::string damaged(static_cast<std::size_t>(size), '\x07');
    cfg() = damaged;
    config_value(22) = 1234;
    EXPECT_FALSE(load_config()) << size;
    EXPECT_EQ(config_value(22), 1234) << size;
    EXPECT_EQ(cfg(), damaged) << size;
    EXPECT_EQ(env.console.written.substr(0, env.console.written.find("\r\n")),
              "ZELMOR.CFG is damaged: " + std::to_string(size) + " bytes, 268 expected.");
    EXPECT_EQ(env.console.written.find("Use the ZELMOR CONFIG command"), std::string::npos);
  }
}

// Fail the N-th file operation of a save and every one after it, for N = 1,
// 2, ... until the save goes through: ZELMOR.CFG is always all old or all new.
TEST_F(ConfigFileTest, SaveThatFailsAnywhereLeavesOldOrNewFile) {
  set_default_config();
  const std::string old_file = encode_config();
  cfg() = old_file;
  config_value(CV_CURRENT_JACKPOT) = 999;
  const std::string new_file = encode_config();
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 20) << "save never succeeded";
    env.console.written.clear();
    env.files.fail_from(n);
    const bool saved = save_config();
    env.files.stop_failing();
    const std::string& on_disk = cfg();
    EXPECT_TRUE(on_disk == old_file || on_disk == new_file) << "torn file after failure " << n;
    if (saved) {
      EXPECT_EQ(on_disk, new_file);
      break;
    }
    EXPECT_EQ(on_disk, old_file) << n;
    EXPECT_EQ(env.console.written,
              "ZELMOR.CFG could not be saved; the file on disk is unchanged.\r\n");
  }
}

// A save that cannot have the lock changes nothing and says why: another
// holder is waited for a bounded time, a stop signal ends the wait at once,
// and a lock file that cannot be opened is never replaced by a lock on
// ZELMOR.CFG (which every save replaces by a rename) or by no lock at all.
TEST_F(ConfigFileTest, ASaveWithoutTheLockChangesNothing) {
  struct Case {
    const char* name;
    bool held_elsewhere;
    bool stop_signal;
    std::optional<std::string> lock_failure;
    double waited;
    const char* said;
  };
  const Case cases[] = {
      {"held", true, false, std::nullopt, CONFIG_LOCK_WAIT_SECONDS,
       "ZELMOR.LCK is held by another program; gave up waiting after 5 seconds.\r\n"},
      {"signal", true, true, std::nullopt, 0, "A stop signal ended the wait for ZELMOR.LCK.\r\n"},
      {"unopenable", false, false, "Permission denied", 0,
       "ZELMOR.LCK could not be opened: Permission denied.\r\n"},
  };
  for (const Case& c : cases) {
    set_default_config();
    const std::string old_file = encode_config();
    cfg() = old_file;
    config_value(CV_CURRENT_JACKPOT) = 999;
    env.console.written.clear();
    env.clock.total_waited = 0;
    if (c.held_elsewhere) env.files.live_locks.insert(CONFIG_LOCK_FILE_NAME);
    env.files.lock_failure = c.lock_failure;
    env.process.stop = c.stop_signal;
    const bool saved = save_config();
    env.process.stop = false;
    env.files.live_locks.clear();
    env.files.lock_failure.reset();
    EXPECT_FALSE(saved) << c.name;
    EXPECT_EQ(cfg(), old_file) << c.name;
    EXPECT_DOUBLE_EQ(env.clock.total_waited, c.waited) << c.name;
    EXPECT_EQ(env.console.written, std::string(c.said) +
                                       "ZELMOR.CFG could not be saved; the file on disk is "
                                       "unchanged.\r\n")
        << c.name;
    EXPECT_FALSE(env.files.holds_lock(CONFIG_LOCK_FILE_NAME)) << c.name;
  }
  // Let go, the next save goes through.
  ASSERT_TRUE(save_config());
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 999);
}

TEST_F(ConfigFileTest, DefaultsTouchOnlyTheSettings) {
  config_value(CV_ACCOUNT_COUNT) = 4;
  config_value(CV_CURRENT_JACKPOT) = 400;
  config_value(CV_TOTAL_CRIMES_TODAY) = 2;
  game.last_maintenance_date.set("03-14-1996");
  game.jail_cells(1).prisoner = 3;
  game.great_orb.wins(1).minutes = 70;
  config_value(CV_MAX_TIME_COPS) = 1;
  set_default_config();
  EXPECT_EQ(config_value(CV_MAX_TIME_COPS), 50);
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 4);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 400);
  EXPECT_EQ(config_value(CV_TOTAL_CRIMES_TODAY), 2);
  EXPECT_EQ(game.last_maintenance_date.trimmed(), "03-14-1996");
  EXPECT_EQ(game.jail_cells(1).prisoner, 3);
  EXPECT_EQ(game.great_orb.wins(1).minutes, 70);
}

// A sysop edits the settings while a caller is inside: each save keeps what
// the other command owns, in either order.
TEST_F(ConfigFileTest, EditorAndDoorRunSavesKeepEachOthersChanges) {
  set_default_config();
  const std::string start = encode_config();

  // What the door run has in memory when it leaves.
  reset_game_state();
  decode_config(start);
  config_value(CV_ACCOUNT_COUNT) = 5;
  config_value(CV_CURRENT_JACKPOT) = 444;
  config_value(CV_TICKETS_SOLD_TODAY) = 3;
  game.jail_cells(1).prisoner = 4;
  game.great_orb.wins(1).minutes = 90;
  game.last_maintenance_date.set("03-15-1996");
  const std::string door_memory = encode_config();

  // What the editor has in memory when the sysop presses S.
  reset_game_state();
  decode_config(start);
  game.drop_file_path.set("/bbs/node1/DOOR.SYS");
  config_value(1) = 20;
  config_value(CV_MAX_ACCOUNT_BALANCE) = 1000;
  config_value(CV_LOTTO_MATCH_3_PAYOFF) = 99;
  const std::string editor_memory = encode_config();

  for (bool editor_first : {true, false}) {
    cfg() = start;
    for (bool editor_turn : {editor_first, !editor_first}) {
      decode_config(editor_turn ? editor_memory : door_memory);
      ASSERT_TRUE(save_config(editor_turn ? ConfigWriter::editor : ConfigWriter::door_run));
    }
    reset_game_state();
    decode_config(cfg());
    EXPECT_EQ(game.drop_file_path.trimmed(), "/bbs/node1/DOOR.SYS") << editor_first;
    EXPECT_EQ(config_value(1), 20) << editor_first;
    EXPECT_EQ(config_value(CV_MAX_ACCOUNT_BALANCE), 1000) << editor_first;
    EXPECT_EQ(config_value(CV_LOTTO_MATCH_3_PAYOFF), 99) << editor_first;
    EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 5) << editor_first;
    EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 444) << editor_first;
    EXPECT_EQ(config_value(CV_TICKETS_SOLD_TODAY), 3) << editor_first;
    EXPECT_EQ(game.jail_cells(1).prisoner, 4) << editor_first;
    EXPECT_EQ(game.great_orb.wins(1).minutes, 90) << editor_first;
    EXPECT_EQ(game.last_maintenance_date.trimmed(), "03-15-1996") << editor_first;
    EXPECT_FALSE(env.files.holds_lock(CONFIG_LOCK_FILE_NAME));
  }
}

// Each writer puts in exactly its own bytes; maintenance only the day's
// statistics and its date. A missing or damaged file gets the whole image.
TEST_F(ConfigFileTest, EachWriterStoresOnlyWhatItOwns) {
  const std::string on_disk = arbitrary_file();
  decode_config(std::string(CONFIG_FILE_SIZE, '\x11'));
  const std::string memory = encode_config();
  struct Owned {
    ConfigWriter writer;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // [from, to)
  };
  const Owned cases[] = {
      {ConfigWriter::editor, {{0, 82}, {84, 130}}},
      {ConfigWriter::maintenance, {{130, 142}, {144, 154}}},
      {ConfigWriter::door_run, {{82, 84}, {130, 268}}},
  };
  for (const Owned& c : cases) {
    std::string expected = on_disk;
    for (auto [from, to] : c.ranges) expected.replace(from, to - from, memory, from, to - from);
    EXPECT_EQ(merged_config(on_disk, c.writer), expected) << static_cast<int>(c.writer);
    EXPECT_EQ(merged_config(std::nullopt, c.writer), memory);
    EXPECT_EQ(merged_config(on_disk.substr(1), c.writer), memory);
  }
}

TEST(ConfigItemTable, RowsAndMenuFromTheFixedData) {
  FakeEnv env;
  build_config_item_table();
  const auto& items = game.config_items;
  EXPECT_EQ(items(1).label.full(), "Path & Drop File" + blanks(24));
  EXPECT_EQ(items(1).maximum, 0);
  for (int r = 2; r <= 21; ++r) {
    const bool level = r % 2 == 0;
    EXPECT_EQ(items(r).label.trimmed(),
              level ? "Security Level (0-999)" : "Max Daily Withdrawal (0-360 Min)")
        << r;
    EXPECT_EQ(items(r).maximum, level ? 999 : 360) << r;
    EXPECT_EQ(items(r).default_value, level ? 0 : 30) << r;
  }
  EXPECT_EQ(items(22).label.trimmed(), "Maximum Account Balance (30-9999 Min)");
  EXPECT_EQ(items(22).minimum, 30);
  EXPECT_EQ(items(22).maximum, 9999);
  EXPECT_EQ(items(44).label.trimmed(), "Lotto Match 3 of 4 Payoff (0-360)");
  EXPECT_EQ(items(44).default_value, 50);
  // The one label longer than the field keeps its first 40 characters.
  EXPECT_EQ(items(39).label.full(), "Check for 'Sandman' Every (5-180 Seconds");

  const auto& map = game.config_menu_map;
  EXPECT_EQ(map(1), 2);
  EXPECT_EQ(map(20), 21);
  const int rest[] = {1,  22, 26, 27, 42, 43, 44, 23, 24, 28, 29, 30,
                      31, 39, 40, 41, 25, 32, 33, 34, 35, 36, 37, 38};
  for (int p = 21; p <= 44; ++p) EXPECT_EQ(map(p), rest[p - 21]) << p;
}

}  // namespace
