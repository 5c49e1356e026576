// The main screen's fields and panels, byte for byte.
#include "screens/main_screen.h"

#include <gtest/gtest.h>

#include "data/game_state.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"

namespace {

// Checks the text and cursor codes the main screen sends, by setting the caller's slot and the
// config values and then reading what FakeEnv captured. Some tests ask field_value_text() for a
// bare value, others draw a field, a panel or the whole screen. The panel tests depend on
// game.screen, which remembers the lower panel on show; they draw the full screen first and then
// clear the captured output, so what remains comes from the call under test.
class MainScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_value(CV_MAX_ROBBERY_ATTEMPTS) = 3;
    config_value(CV_TIME_COP_DAILY_FEE) = 1;
  }
  FakeEnv env;
};

struct FieldCase {
  int field;
  int balance;
  const char* expected;
};

// GoogleTest finds this by argument lookup in the struct's own namespace and uses it to print a
// case in place of its raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << "field " << c.field << " balance " << c.balance;
}

class ShowFieldPadding : public MainScreenTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(ShowFieldPadding, PadsToFiveAndNeverCuts) {
  user_slot(1).balance = static_cast<int16_t>(GetParam().balance);
  show_field(GetParam().field);
  EXPECT_EQ(env.console.written, GetParam().expected);
}

// The width of five includes the sign position, which is a blank for 0 and above and a minus
// below. So 7 gets three trailing blanks, -3 has no blank in front, and 12345 runs to six
// characters because nothing is cut. The trailing blanks wipe out a longer value shown earlier.
INSTANTIATE_TEST_SUITE_P(Values, ShowFieldPadding,
                         ::testing::Values(FieldCase{1, 7, "\x1b[5;46f 7   "},
                                           FieldCase{1, 120, "\x1b[5;46f 120 "},
                                           FieldCase{1, 1234, "\x1b[5;46f 1234"},
                                           FieldCase{1, 12345, "\x1b[5;46f 12345"},
                                           FieldCase{1, -3, "\x1b[5;46f-3   "},
                                           FieldCase{10, 0, "\x1b[9;74f 3   "}),
                         harness::PrintedName());

// With the limit of 3 from SetUp, 3 - 5 gives -2; the count is not held at 0.
TEST_F(MainScreenTest, CrimesRemainingGoesNegative) {
  user_slot(1).robberies_today = 5;
  EXPECT_EQ(field_value_text(5), "-2");
}

TEST_F(MainScreenTest, DailyCopFeeFollowsTheCops) {
  user_slot(1).time_cops = 4;
  config_value(CV_TIME_COP_DAILY_FEE) = 2;
  EXPECT_EQ(field_value_text(4), " 8");
}

// The flags are set one after another and none is cleared, so each check proves that the newer
// status wins over those before it. Every text is eight characters long, so a short one covers a
// longer one.
TEST_F(MainScreenTest, StatusShowsTheLastThatApplies) {
  UserSlot& caller = user_slot(1);
  EXPECT_EQ(field_value_text(7), " OK     ");
  caller.in_jail = 1;
  EXPECT_EQ(field_value_text(7), " IN JAIL");
  caller.paroled = 1;
  EXPECT_EQ(field_value_text(7), " PAROLED");
  caller.wounded = 1;
  EXPECT_EQ(field_value_text(7), " WOUNDED");
}

TEST_F(MainScreenTest, MenuLabelsHaveTheirKeyLetterInGreen) {
  draw_panel(MENU);
  // 25 is the length of the heading: two colour codes and one cursor move of seven bytes each,
  // plus the four letters of MENU.
  EXPECT_EQ(env.console.written.substr(0, 25), "\x1b[1;37m\x1b[3;12fMENU\x1b[0;37m");
  EXPECT_NE(env.console.written.find("\x1b[5;3f[\x1b[1;32mW\x1b[0;37m]ithdraw Time"),
            std::string::npos);
  EXPECT_NE(env.console.written.find("\x1b[18;3f[\x1b[1;32m?\x1b[0;37m] Help Me!"),
            std::string::npos);
}

TEST_F(MainScreenTest, MainScreenEndsWithTheLotteryPanel) {
  draw_main_screen();
  EXPECT_EQ(game.screen.lower_panel, LOTTERY_INFORMATION);
  EXPECT_FALSE(game.screen.panels_need_redraw);
  const std::string& out = env.console.written;
  EXPECT_EQ(out.substr(0, 4), "\x1b[2J");
  EXPECT_NE(out.find("\x1b[1;37m\x1b[3;46fYOUR INFORMATION"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;37m\x1b[12;45fLOTTERY INFORMATION"), std::string::npos);
  // Both lower panels use the same area, so the full draw must send just one of them.
  EXPECT_EQ(out.find("CRIME INFORMATION"), std::string::npos);
}

TEST_F(MainScreenTest, SwitchingPanelsSendsOnlyWhatChanged) {
  draw_main_screen();
  // Without this the searches below would find text left over from the full draw.
  env.console.written.clear();
  show_lottery_info();
  EXPECT_EQ(env.console.written, "");  // already showing
  show_crime_info();
  EXPECT_NE(env.console.written.find("\x1b[12;46fCRIME INFORMATION"), std::string::npos);
  EXPECT_NE(env.console.written.find("\x1b[1;31m\x1b[14;39f"),
            std::string::npos);  // Cop Cost value
  EXPECT_EQ(env.console.written.find("YOUR INFORMATION"), std::string::npos);
  EXPECT_EQ(game.screen.lower_panel, CRIME_INFORMATION);
}

// Unlike show_lottery_info(), which sends nothing when its panel is already up, this has to redraw
// regardless of what the screen state says is showing.
TEST_F(MainScreenTest, RestoreRedrawsBothRightHandBoxes) {
  draw_main_screen();
  env.console.written.clear();
  restore_lower_panel();
  EXPECT_NE(env.console.written.find("YOUR INFORMATION"), std::string::npos);
  EXPECT_NE(env.console.written.find("LOTTERY INFORMATION"), std::string::npos);
  EXPECT_FALSE(game.screen.panels_need_redraw);
}

}  // namespace
