// The log viewer against prepared logs: pages of three, the caller's notices
// only and in file order, each marked seen on disk as it is shown (also when
// a hang-up cuts the view short), a torn last record left alone, and the
// right-hand panels given back.
#include "screens/log_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "screens/main_screen.h"
#include "terminal/input.h"
#include "tests/fakes/fake_env.h"
#include "tests/rendered_console.h"

namespace {

constexpr int CALLER = 4;
constexpr int OTHER = 7;

std::string notice(int owner, const std::string& date, const std::string& text) {
  LogRecord record;
  record.owner = static_cast<int16_t>(owner);
  record.date.set(date);
  record.time.set("09:30");
  record.text = wrap_log_text(text);
  return encode_log_record(record);
}

class LogViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_config();
    user_slot(1).record_number = CALLER;
    game.run.start_time_of_day = static_cast<int32_t>(env.clock.now);
    game.run.time_budget = 3600;
    draw_main_screen();
  }
  std::string& log() { return env.files.files[LOG_FILE_NAME]; }
  // The caller's notices numbered 1..n, other owners' notices in between.
  void post_interleaved(int n) {
    for (int i = 1; i <= n; ++i) {
      log() += notice(OTHER, "03-14-1996", "Not yours " + std::to_string(i) + ".");
      log() += notice(CALLER, "03-1" + std::to_string(i) + "-1996",
                      "Notice " + std::to_string(i) + " for you.");
    }
  }
  std::vector<int> seen_flags() {
    std::vector<int> flags;
    for (std::size_t at = 0; at + LOG_RECORD_SIZE <= log().size(); at += LOG_RECORD_SIZE)
      flags.push_back(decode_log_record(std::string_view(log()).substr(at)).seen);
    return flags;
  }
  // One key for each wait, then the view.
  void view(int keys) {
    for (int i = 0; i < keys; ++i) env.console.type(" ", i + 1);
    show_logs();
  }
  RenderedConsole at_wait(int n) {
    return RenderedConsole(shown_at_key_wait(env.console.written, n));
  }
  int key_waits() const {
    int waits = 0;
    for (std::size_t at = 0;
         (at = env.console.written.find("Press A Key", at)) != std::string::npos; ++at)
      ++waits;
    return waits;
  }

  FakeEnv env;
};

// The text of the tall box's rows 5-19 from column 30 (49 cells), rows not
// listed blank.
void expect_page(const harness::VirtualScreen& s,
                 const std::vector<std::pair<int, std::string>>& rows) {
  for (int row = 5; row <= 19; ++row) {
    std::string expected;
    for (const auto& [r, text] : rows)
      if (r == row) expected = text;
    EXPECT_EQ(s.text_at(row, 30, 49), expected + std::string(49 - expected.size(), ' '))
        << "row " << row;
  }
}

std::vector<std::pair<int, std::string>> entry(int place, int i) {
  const int row = 5 + 5 * (place - 1);
  return {{row, "Date: 03-1" + std::to_string(i) + "-1996   Time: 09:30"},
          {row + 1, "Notice " + std::to_string(i) + " for you."}};
}

std::vector<std::pair<int, std::string>> page(
    std::vector<std::vector<std::pair<int, std::string>>> entries, bool end_of_logs) {
  std::vector<std::pair<int, std::string>> rows;
  for (auto& e : entries) rows.insert(rows.end(), e.begin(), e.end());
  if (end_of_logs) rows.push_back({19, std::string(19, ' ') + "End Of Logs"});
  return rows;
}

TEST_F(LogViewerTest, NoNoticesShowsEndOfLogsAtOnce) {
  log() += notice(OTHER, "03-14-1996", "Not yours.");
  view(1);
  EXPECT_EQ(key_waits(), 1);
  const RenderedConsole shown = at_wait(1);
  EXPECT_EQ(shown.screen.text_at(3, 47, 14), "LOGS & REPORTS");
  expect_page(shown.screen, page({}, true));
  EXPECT_EQ(shown.screen.text_at(20, 43, 23), "Press A Key To Continue");
  EXPECT_EQ(seen_flags(), (std::vector<int>{0}));
}

TEST_F(LogViewerTest, AMissingLogIsCreatedEmptyAndShowsNothing) {
  env.files.files.erase(LOG_FILE_NAME);
  view(1);
  EXPECT_EQ(key_waits(), 1);
  EXPECT_EQ(log(), "");
}

TEST_F(LogViewerTest, ThreeNoticesFillOnePageThenAnEmptyOne) {
  post_interleaved(3);
  view(2);
  ASSERT_EQ(key_waits(), 2);
  const RenderedConsole first = at_wait(1);
  expect_page(first.screen, page({entry(1, 1), entry(2, 2), entry(3, 3)}, false));
  const harness::Cell date = first.screen.cell(5, 30);
  EXPECT_EQ(date.fg, 3);
  EXPECT_TRUE(date.bright);
  expect_page(at_wait(2).screen, page({}, true));
  EXPECT_EQ(seen_flags(), (std::vector<int>{0, 1, 0, 1, 0, 1}));
}

TEST_F(LogViewerTest, AFourthNoticeStandsAloneOnTheSecondPage) {
  post_interleaved(4);
  view(2);
  ASSERT_EQ(key_waits(), 2);
  expect_page(at_wait(1).screen, page({entry(1, 1), entry(2, 2), entry(3, 3)}, false));
  const RenderedConsole second = at_wait(2);
  expect_page(second.screen, page({entry(1, 4)}, true));
  const harness::Cell end = second.screen.cell(19, 49);
  EXPECT_EQ(end.fg, 7);
  EXPECT_TRUE(end.bright);
  EXPECT_EQ(seen_flags(), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
}

TEST_F(LogViewerTest, ASeenNoticeIsShownAgainByTheNextView) {
  post_interleaved(1);
  view(1);
  env.console.written.clear();
  view(1);
  expect_page(at_wait(1).screen, page({entry(1, 1)}, true));
}

TEST_F(LogViewerTest, AHangUpAtThePageKeyLeavesTheShownNoticesMarked) {
  post_interleaved(4);
  game.run.comm_port = 1;
  env.line.drop_carrier(5);
  EXPECT_THROW(show_logs(), EndRun);
  EXPECT_EQ(seen_flags(), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 0}));
}

TEST_F(LogViewerTest, ATornLastRecordIsNeitherShownNorTouched) {
  post_interleaved(1);
  const std::string torn = notice(CALLER, "03-15-1996", "Torn.").substr(0, 60);
  log() += torn;
  view(1);
  expect_page(at_wait(1).screen, page({entry(1, 1)}, true));
  ASSERT_EQ(log().size(), 2u * LOG_RECORD_SIZE + torn.size());
  EXPECT_EQ(log().substr(2 * LOG_RECORD_SIZE), torn);
}

TEST_F(LogViewerTest, ThePanelsComeBackAfterTheLastKey) {
  show_crime_info();
  view(1);
  const RenderedConsole after(env.console.written);
  EXPECT_EQ(after.screen.text_at(3, 46, 16), "YOUR INFORMATION");
  EXPECT_EQ(after.screen.text_at(12, 46, 17), "CRIME INFORMATION");
  EXPECT_EQ(after.screen.text_at(19, 49, 11), "           ");
  EXPECT_EQ(game.screen.lower_panel, CRIME_INFORMATION);
  EXPECT_FALSE(game.screen.panels_need_redraw);
}

}  // namespace

// Seven of the caller's notices in a log of 3,000 records, several at the
// seams where a search reads its next block: every notice on its page in
// file order, exactly those marked, the log opened and read once, not once
// per notice found or per block, and its marks flushed once.
TEST_F(LogViewerTest, NoticesAcrossAManyBlockLogAreShownInOrderAndTheLogIsReadOnce) {
  const std::vector<int> mine = {0, 1023, 1024, 1500, 2047, 2048, 2999};
  std::vector<int> expected_flags(3000, 0);
  for (int index = 0, i = 0; index < 3000; ++index) {
    const bool caller = i < static_cast<int>(mine.size()) && mine[i] == index;
    if (caller) {
      ++i;
      expected_flags[index] = 1;
      log() += notice(CALLER, "03-1" + std::to_string(i) + "-1996",
                      "Notice " + std::to_string(i) + " for you.");
    } else {
      log() += notice(OTHER, "03-14-1996", "Not yours.");
    }
  }
  env.files.bytes_read = 0;
  env.files.opens = 0;
  env.files.syncs = 0;
  view(3);
  ASSERT_EQ(key_waits(), 3);
  expect_page(at_wait(1).screen, page({entry(1, 1), entry(2, 2), entry(3, 3)}, false));
  expect_page(at_wait(2).screen, page({entry(1, 4), entry(2, 5), entry(3, 6)}, false));
  expect_page(at_wait(3).screen, page({entry(1, 7)}, true));
  EXPECT_EQ(seen_flags(), expected_flags);
  // Each mark reads back the two bytes it overwrites, to undo a write cut
  // short; the log itself is read once.
  const auto marks = static_cast<int64_t>(mine.size());
  EXPECT_LE(env.files.bytes_read, static_cast<int64_t>(log().size()) + 2 * marks);
  EXPECT_EQ(env.files.opens, 1);
  EXPECT_EQ(env.files.syncs, 1);
}

// The marks are flushed when the view ends, also when the run ends at one
// of its key waits: once the run is over, a crash of the whole system loses
// none of them, whether the caller read to the end or hung up at the first
// page.
TEST_F(LogViewerTest, MarksShownOutliveASystemCrashOnceTheRunHasEnded) {
  post_interleaved(4);
  view(2);
  env.files.lose_unsynced();
  EXPECT_EQ(seen_flags(), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));

  log().clear();
  post_interleaved(4);
  game.run.comm_port = 1;
  env.line.drop_carrier(5);
  EXPECT_THROW(show_logs(), EndRun);
  env.files.lose_unsynced();
  EXPECT_EQ(seen_flags(), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 0}));
}
