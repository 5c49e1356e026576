// The configuration editor on the fakes: what CONFIG does with the files
// before its menus, the field editor key by key, and edits through the
// menus down to the bytes S writes. The sysop's keys are scripted; once they
// run out the recorded console hangs up, which ends the editor without a
// save and leaves the screen as it stood, for the checks.
#include "screens/config_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codecs/key_decoder.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "screens/local_editing.h"
#include "startup/startup.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"

namespace {

// A run of keys: text (one key per byte) or a BIOS key code.
struct Keys {
  Keys(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) codes.push_back(static_cast<unsigned char>(*c));
  }
  Keys(int code) : codes{code} {}
  std::vector<int> codes;
};

// Presses the keys one after another, a tenth of a second apart.
void press(FakeEnv& env, std::initializer_list<Keys> keys) {
  double after = 0;
  for (const Keys& run : keys)
    for (int code : run.codes) env.console.press({code}, after += 0.1);
}

// A settings file with counters, jail and Great Orb that the editor does not
// show, so a save that lost them would show.
std::string busy_config() {
  reset_game_state();
  set_default_config();
  config_value(CV_ACCOUNT_COUNT) = 7;
  config_value(CV_CURRENT_JACKPOT) = 444;
  game.last_maintenance_date.set("03-14-1996");
  game.jail_cells(2).prisoner = 3;
  game.great_orb.wins(1).winner = 2;
  game.great_orb.wins(1).minutes = 90;
  const std::string bytes = encode_config();
  reset_game_state();
  return bytes;
}

std::string default_config() {
  reset_game_state();
  set_default_config();
  const std::string bytes = encode_config();
  reset_game_state();
  return bytes;
}

// The cells from `column` on show `text` in `attribute`.
void expect_cells(const RecordedConsole& console, int row, int column, const std::string& text,
                  int attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const RecordedConsole::Cell& cell = console.cells[row][column + static_cast<int>(i)];
    EXPECT_EQ(cell.ch, text[i]) << "row " << row << " column " << column + i;
    EXPECT_EQ(cell.attribute, attribute) << "row " << row << " column " << column + i;
  }
}

constexpr int ESC = KEY_ESCAPE;
constexpr int CTRL_C = KEY_CTRL_C;
constexpr int BACKSPACE = 8;

// ---- The start: which files CONFIG creates and which it leaves alone.

struct StartCase {
  const char* name;
  std::map<std::string, std::string> files;
  std::set<std::string> unreadable;
  std::map<std::string, std::string> expected;
  const char* message;  // on the local screen, or "" for none
  bool menu_shown;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

class ConfigStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ConfigStart, CreatesOnlyMissingFilesAndNeverReplacesOne) {
  const StartCase& c = GetParam();
  FakeEnv env;
  env.files.files = c.files;
  env.files.unreadable = c.unreadable;
  press(env, {"X"});
  // Settings it may not use end CONFIG before the menu, with a status that
  // says it failed.
  EXPECT_EQ(run_program("CONFIG"), c.menu_shown ? 0 : 1);
  EXPECT_EQ(without_sysop_log(env.files.files), c.expected);
  if (*c.message != '\0') {
    EXPECT_NE(env.console.written.find(c.message), std::string::npos) << env.console.written;
  } else {
    EXPECT_EQ(env.console.written, "");
  }
  // The menu clears the screen as it opens; the start-up clear is the first.
  EXPECT_EQ(env.console.clears > 1, c.menu_shown);
}

const std::string ACCOUNTS(116, 'a');

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigStart,
    ::testing::Values(
        StartCase{
            "Missing", {}, {}, {{"ZELMOR.CFG", default_config()}, {"ZLMRUSER.DAT", ""}}, "", true},
        StartCase{"BothThere",
                  {{"ZELMOR.CFG", busy_config()}, {"ZLMRUSER.DAT", ACCOUNTS}},
                  {},
                  {{"ZELMOR.CFG", busy_config()}, {"ZLMRUSER.DAT", ACCOUNTS}},
                  "",
                  true},
        StartCase{"AccountsMissing",
                  {{"ZELMOR.CFG", busy_config()}},
                  {},
                  {{"ZELMOR.CFG", busy_config()}, {"ZLMRUSER.DAT", ""}},
                  "",
                  true},
        // A settings file this process may not read holds the account
        // count all the same: the defaults would let new callers overwrite
        // paid accounts.
        StartCase{"SettingsUnreadable",
                  {{"ZELMOR.CFG", busy_config()}},
                  {"ZELMOR.CFG"},
                  {{"ZELMOR.CFG", busy_config()}},
                  "ZELMOR.CFG cannot be read",
                  false},
        StartCase{"AccountsUnreadable",
                  {{"ZELMOR.CFG", busy_config()}, {"ZLMRUSER.DAT", ACCOUNTS}},
                  {"ZLMRUSER.DAT"},
                  {{"ZELMOR.CFG", busy_config()}, {"ZLMRUSER.DAT", ACCOUNTS}},
                  "",
                  true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(ConfigWithoutTerminal, CreatesTheMissingFilesAndSaysWhyItEnds) {
  FakeEnv env;
  env.console.sysop_present = false;
  press(env, {"BC5\rXS"});
  EXPECT_EQ(run_program("CONFIG"), 0);
  EXPECT_EQ(env.files.files.at("ZELMOR.CFG"), default_config());
  EXPECT_EQ(env.files.files.at("ZLMRUSER.DAT"), "");
  EXPECT_EQ(env.console.written,
            "ZELMOR CONFIG needs the sysop's terminal; the data files are in place.\r\n");
  EXPECT_EQ(env.console.video_row(9), std::string(80, ' '));  // no menu
}

// ---- The field editor, key by key.

struct FieldCase {
  const char* name;
  std::string text;
  bool digits_only;
  std::vector<Keys> keys;
  std::string expected;
  int ended_by;
  int cursor_column;  // where the cursor stood at the end (field at 10)
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class EditField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(EditField, EditsInPlaceAtItsWidth) {
  const FieldCase& c = GetParam();
  FakeEnv env;
  double after = 0;
  for (const Keys& run : c.keys)
    for (int code : run.codes) env.console.press({code}, after += 0.1);
  std::string text = c.text;
  EXPECT_EQ(edit_field(text, 5, 10, 12, c.digits_only), c.ended_by);
  EXPECT_EQ(text, c.expected);
  expect_cells(env.console, 5, 10, c.expected, 12);
  EXPECT_EQ(env.console.cells[5][10 + static_cast<int>(text.size())].ch, ' ');  // nothing beyond
  EXPECT_EQ(env.console.cursor_row, 5);
  EXPECT_EQ(env.console.cursor_column, c.cursor_column);
  EXPECT_FALSE(env.console.cursor_hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditField,
    ::testing::Values(
        FieldCase{"FirstCharacterReplacesTheOldText", "180 ", true, {"5\r"}, "5   ", KEY_ENTER, 11},
        FieldCase{
            "NoFifthDigitInAFourDigitField", "3000", true, {"10000\r"}, "1000", KEY_ENTER, 14},
        FieldCase{"DigitsOnly", "30  ", true, {"a-5 ", ESC}, "5   ", KEY_ESCAPE, 11},
        FieldCase{"TypingOverwritesAfterAMove",
                  "180 ",
                  true,
                  {KEY_CODE_RIGHT, "5\r"},
                  "150 ",
                  KEY_ENTER,
                  12},
        FieldCase{"EndJumpsAfterTheText",
                  "180 ",
                  true,
                  {KEY_CODE_END, "5", CTRL_C},
                  "1805",
                  KEY_CTRL_C,
                  14},
        FieldCase{"HomeAndLeftStopAtTheStart",
                  "180 ",
                  true,
                  {KEY_CODE_END, KEY_CODE_HOME, KEY_CODE_LEFT, "9\r"},
                  "980 ",
                  KEY_ENTER,
                  11},
        FieldCase{"RightStopsAtTheEnd",
                  "12",
                  true,
                  {KEY_CODE_RIGHT, KEY_CODE_RIGHT, KEY_CODE_RIGHT, "3\r"},
                  "12",
                  KEY_ENTER,
                  12},
        FieldCase{"BackspaceRemovesBeforeTheCursor",
                  "180 ",
                  true,
                  {KEY_CODE_RIGHT, BACKSPACE, BACKSPACE, "\r"},
                  "80  ",
                  KEY_ENTER,
                  10},
        FieldCase{"DeleteRemovesAtTheCursor",
                  "180 ",
                  true,
                  {KEY_CODE_DELETE, KEY_CODE_DELETE, "\r"},
                  "0   ",
                  KEY_ENTER,
                  10},
        FieldCase{
            "InsertPushesRight", "180 ", true, {KEY_CODE_INSERT, "5\r"}, "5180", KEY_ENTER, 11},
        FieldCase{"InsertNeverPushesACharacterOut",
                  "1805",
                  true,
                  {KEY_CODE_INSERT, "5\r"},
                  "1805",
                  KEY_ENTER,
                  10},
        FieldCase{"OtherExtendedKeysAreIgnored",
                  "180 ",
                  true,
                  {KEY_CODE_UP, KEY_CODE_F1, "5\r"},
                  "5   ",
                  KEY_ENTER,
                  11},
        FieldCase{"AnyCharacterInAPath",
                  "D:\\SF\\SFMAIN.DAT    ",
                  false,
                  {KEY_CODE_END, "/x y\r"},
                  "D:\\SF\\SFMAIN.DAT/x y",
                  KEY_ENTER,
                  30}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(WaitLocalKey, SleepsUntilTheKeyComes) {
  FakeEnv env;
  env.console.press({'a'}, 1000);
  EXPECT_EQ(wait_local_key(), 'a');
  EXPECT_EQ(env.clock.wait_calls, 1);  // one wait, no spinning
}

TEST(WaitLocalKey, AStopSignalEndsTheWait) {
  FakeEnv env;
  env.console.press({'a'}, 1000);
  env.process.stop = true;
  EXPECT_EQ(wait_local_key(), 0);
  env.process.stop = false;
}

// ---- Edits through the menus, down to the bytes S writes.

struct EditCase {
  const char* name;
  std::vector<Keys> keys;  // from the main menu; "XS" follows
  std::function<void()> change;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class MenuEdit : public ::testing::TestWithParam<EditCase> {};

// The file S writes is the loaded one with the edited settings and nothing
// else changed: counters, jail and Great Orb stay as they were.
TEST_P(MenuEdit, SaveWritesTheEditedSettingsOnly) {
  const EditCase& c = GetParam();
  FakeEnv env;
  env.files.files = {{"ZELMOR.CFG", busy_config()}, {"ZLMRUSER.DAT", ""}};
  double after = 0;
  for (const Keys& run : c.keys)
    for (int code : run.codes) env.console.press({code}, after += 0.1);
  env.console.press({'X'}, after + 0.1);
  env.console.press({'S'}, after + 0.2);
  EXPECT_EQ(run_program("CONFIG"), 0);
  decode_config(busy_config());
  c.change();
  EXPECT_EQ(env.files.files.at("ZELMOR.CFG"), encode_config());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MenuEdit,
    ::testing::Values(
        EditCase{"InRange", {"bc5\r"}, [] { config_value(CV_MIN_JACKPOT) = 5; }},
        EditCase{"UpperCaseLetters", {"BC5\r"}, [] { config_value(CV_MIN_JACKPOT) = 5; }},
        EditCase{"RefusedThenAccepted", {"bc0\r5\r"}, [] { config_value(CV_MIN_JACKPOT) = 5; }},
        EditCase{"RefusedThenEscapeKeepsTheOldValue", {"bb0020\r", ESC}, [] {}},
        EditCase{"CtrlCKeepsTheOldValue", {"bc7", CTRL_C}, [] {}},
        EditCase{"AtTheMaximum", {"bb9999\r"}, [] { config_value(CV_MAX_ACCOUNT_BALANCE) = 9999; }},
        EditCase{"AnEmptyFieldIsZero",
                 {"ab", KEY_CODE_DELETE, KEY_CODE_DELETE, "\r"},
                 [] { config_value(2) = 0; }},
        EditCase{"TheLastTier", {"at360\r"}, [] { config_value(20) = 360; }},
        EditCase{"TheFirstTier", {"aa999\r"}, [] { config_value(1) = 999; }},
        EditCase{"TheReservedRow", {"cg100\r"}, [] { config_value(CV_RESERVED) = 100; }},
        EditCase{"TheLastRobberySetting", {"dh46\r45\r"}, [] { config_value(CV_JAIL_FEE) = 45; }},
        EditCase{"LettersPastTheGroupAreIgnored",
                 {"czx", "da1\r"},
                 [] { config_value(CV_MAX_ROBBERY_ATTEMPTS) = 1; }},
        EditCase{"TwoGroups",
                 {"bd20\rx", "ca1\r"},
                 [] {
                   config_value(CV_LOTTO_TICKET_COST) = 20;
                   config_value(CV_TIME_COP_COST) = 1;
                 }},
        EditCase{"ThePath",
                 {"ba", KEY_CODE_END, "/X\r"},
                 [] { game.drop_file_path.set("D:\\SF\\SFMAIN.DAT/X"); }},
        EditCase{"ANewPath",
                 {"baC:\\DOOR\\DROP.SYS\r"},
                 [] { game.drop_file_path.set("C:\\DOOR\\DROP.SYS"); }},
        EditCase{"EscapeKeepsThePath", {"baC:\\X", ESC}, [] {}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

class ConfigEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { env.files.files = {{"ZELMOR.CFG", busy_config()}, {"ZLMRUSER.DAT", ""}}; }
  FakeEnv env;
};

TEST_F(ConfigEditorTest, ARefusedValueIsOfferedAgainAsTyped) {
  press(env, {"bb0020\r"});
  run_program("CONFIG");
  // Maximum Account Balance is entry B, row 4; its label is 37 long.
  expect_cells(env.console, 4, 60, "0020", 12);
  EXPECT_EQ(env.console.cursor_row, 4);
  EXPECT_EQ(env.console.cursor_column, 60);
  EXPECT_FALSE(env.console.cursor_hidden);
  EXPECT_EQ(env.files.files.at("ZELMOR.CFG"), busy_config());  // the hang-up saved nothing
}

TEST_F(ConfigEditorTest, EscapeShowsTheOldValueAgain) {
  press(env, {"bb0020\r", ESC});
  run_program("CONFIG");
  expect_cells(env.console, 4, 60, "3000" + std::string(17, ' '), 2);
  EXPECT_TRUE(env.console.cursor_hidden);
}

TEST_F(ConfigEditorTest, AbortLeavesTheFilesUntouched) {
  press(env, {"bc5\ra", KEY_CODE_END, "X\rxX"});
  EXPECT_EQ(run_program("CONFIG"), 0);
  EXPECT_EQ(env.files.mutations, 0);
  EXPECT_EQ(env.files.files.at("ZELMOR.CFG"), busy_config());
  EXPECT_EQ(env.console.video_row(9), std::string(80, ' '));  // cleared on the way out
}

TEST_F(ConfigEditorTest, XLeavesTheSecuritiesGroup) {
  press(env, {"ax"});
  run_program("CONFIG");
  EXPECT_EQ(env.console.video_row(9).substr(28, 23), "Main Configuration Menu");
}

TEST_F(ConfigEditorTest, AFailedSaveKeepsTheMenuAndTheFile) {
  env.files.fail_from(1);
  press(env, {"bc5\rxs"});
  EXPECT_EQ(run_program("CONFIG"), 1);         // the sysop left with the edit unsaved
  EXPECT_EQ(config_value(CV_MIN_JACKPOT), 5);  // the edit is still there to save
  EXPECT_NE(env.console.written.find("ZELMOR.CFG could not be saved"), std::string::npos);
  EXPECT_EQ(env.console.video_row(9).substr(28, 23), "Main Configuration Menu");
  EXPECT_EQ(env.files.files.at("ZELMOR.CFG"), busy_config());
}

}  // namespace
