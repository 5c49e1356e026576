// The command line as the sysop meets it: the real program on a pty, its
// local screen read cell by cell. A command line that is not one of the
// three words shows the usage screen; MAINT without a settings file says so
// and leaves the directory as it was. Neither did what was asked, and the
// exit status says so: 2 for the usage screen, 1 for the refused MAINT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/program.h"
#include "tests/harness/test_names.h"

namespace {

using harness::Cell;
using harness::LaunchOptions;
using harness::Program;
using harness::ScratchDir;
using harness::Side;
using harness::VirtualScreen;

LaunchOptions zelmor(std::vector<std::string> args) {
  LaunchOptions options;
  options.args = std::move(args);
  return options;
}

struct UsageLine {
  int row;
  const char* text;
};

const UsageLine USAGE_LINES[] = {
    {5, "Useage: ZELMOR command"},
    {7, "Commands are..."},
    {8, "CONFIG - configure program."},
    {9, "RUN    - execute ZELMOR."},
    {10, "MAINT  - (OPTIONAL) run Maintenance. Perform every day using SFEVENTS."},
    {11, "         Maintenance is automatically checked and performed (if needed)"},
    {12, "         when using the RUN command."},
};

// Every cell from `column` on for `length` cells has the PC attribute's
// colours: ANSI foreground `fg` with or without high intensity, on black.
void expect_colours(const VirtualScreen& screen, int row, int column, int length, int fg,
                    bool bright) {
  for (int c = column; c < column + length; ++c) {
    Cell cell = screen.cell(row, c);
    EXPECT_EQ(cell.fg, fg) << "row " << row << " column " << c;
    EXPECT_EQ(cell.bright, bright) << "row " << row << " column " << c;
    EXPECT_EQ(cell.bg, 0) << "row " << row << " column " << c;
  }
}

void expect_usage_screen(const VirtualScreen& screen) {
  // "ZELLMOOR v0.9" is 13 wide: 0-based column (80 - 13) div 2 = 33.
  EXPECT_EQ(screen.row_text(1), std::string(33, ' ') + "ZELLMOOR v0.9");
  expect_colours(screen, 1, 34, 13, 3, true);  // attribute 14: yellow

  std::vector<bool> used(25, false);
  used[1] = true;
  for (const UsageLine& line : USAGE_LINES) {
    used[line.row] = true;
    EXPECT_EQ(screen.row_text(line.row), std::string(4, ' ') + line.text);
    expect_colours(screen, line.row, 5, static_cast<int>(std::string(line.text).size()), 7,
                   false);  // attribute 7: light grey
  }
  for (int row = 1; row <= 24; ++row) {
    if (!used[row]) {
      EXPECT_TRUE(screen.row_is_empty(row)) << "row " << row;
    }
  }
  EXPECT_EQ(screen.cursor(), (harness::Position{13, 1}));
}

class UsageScreen : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageScreen, ShowsTitleAndCommandsAndEndsWithStatusTwo) {
  ScratchDir dir;
  Program program(dir, zelmor(GetParam()));
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.exit_code(), 2);
  expect_usage_screen(program.screen(Side::local));
  EXPECT_TRUE(dir.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(CommandLines, UsageScreen,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"HELP"},
                                           std::vector<std::string>{"RUN", "DOOR.SYS", "extra"},
                                           std::vector<std::string>{"RUN DOOR.SYS"},
                                           std::vector<std::string>{"MAINT", "DOOR.SYS"},
                                           std::vector<std::string>{"MAINTENANCE"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& param_info) {
                           std::string words;
                           for (const std::string& word : param_info.param) words += word + " ";
                           return words.empty() ? std::string("NoWord") : harness::test_name(words);
                         });

class MaintWithoutConfig : public ::testing::TestWithParam<std::string> {};

TEST_P(MaintWithoutConfig, SaysSoAndCreatesNothing) {
  ScratchDir dir;
  Program program(dir, zelmor({GetParam()}));
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.exit_code(), 1);

  const VirtualScreen& screen = program.screen(Side::local);
  int first = screen.find_row("ZELMOR.CFG file not found, terminating program.");
  ASSERT_NE(first, 0) << screen.dump();
  EXPECT_EQ(screen.row_text(first), "ZELMOR.CFG file not found, terminating program.");
  ASSERT_LT(first, 24);
  EXPECT_EQ(screen.row_text(first + 1), "Use the ZELMOR CONFIG command to create.");
  for (int row = 1; row <= 24; ++row) {
    if (row != first && row != first + 1) {
      EXPECT_TRUE(screen.row_is_empty(row)) << "row " << row;
    }
  }
  // No settings file, and no maintenance: no log, no marker; only the
  // sysop's log, with both lines and the run's end.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"ZELMSYS.LOG"});
  const std::string log = dir.read_file("ZELMSYS.LOG").value_or("");
  EXPECT_NE(log.find(" MAINT ZELMOR.CFG file not found, terminating program.\n"),
            std::string::npos);
  EXPECT_NE(log.find(" MAINT Use the ZELMOR CONFIG command to create.\n"), std::string::npos);
  EXPECT_NE(log.find(" MAINT end=refused "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Spellings, MaintWithoutConfig,
                         ::testing::Values("MAINT", "maint", "Maint", "  maint "),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           return harness::bytes_name(param_info.param);
                         });

}  // namespace
