// ZELMOR.LOG byte for byte: the word wrap, the record an append writes, the
// search and the seen mark across owners, the purge's date rule and order,
// and a purge that fails without touching the old log.
#include "data/event_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/game_state.h"
#include "tests/fakes/fake_env.h"
#include "tests/support/event_log_support.h"

namespace {

std::string le(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::string pad(const std::string& text, std::size_t width = 48) {
  return text + std::string(width - text.size(), ' ');
}

// A record spelled out field by field; the text is one line.
std::string log_record(int owner, int seen, const std::string& date, const std::string& text) {
  return le(owner) + le(seen) + date + "12:00" + pad(text) + pad("") + pad("");
}

struct WrapCase {
  const char* name;
  std::string text;
  std::string line1, line2, line3;
};

TEST(EventLogWrap, BreaksAfterTheLastBlankWithin48) {
  const std::string x48(48, 'x');
  const std::string fits = "Someone transferred 100 minutes to your account";  // 47
  const WrapCase cases[] = {
      {"empty", "", "", "", ""},
      {"exactly 48 fill line 1", fits + ".", fits + ".", "", ""},
      {"fee of 9", "A Cop daily fee of 9 was deducted from your account.",
       "A Cop daily fee of 9 was deducted from your ", "account.", ""},
      {"blank at 48 stays on line 1", std::string(47, 'a') + " b", std::string(47, 'a') + " ", "b",
       ""},
      {"48-letter word then more", x48 + " next", x48, "next", ""},
      {"three full lines", x48 + " " + x48 + " " + x48, x48, x48, x48},
      {"fourth line is dropped", "aaa " + x48 + " " + x48 + " " + x48 + " lost", "aaa ", x48, x48},
      {"long word is cut at 48", std::string(60, 'y') + " tail", std::string(48, 'y'), "tail", ""},
      {"long word mid-text", "short " + std::string(60, 'y') + " tail", "short ",
       std::string(48, 'y'), "tail"},
      {"long word at the end", "short " + std::string(60, 'y'), "short ", std::string(48, 'y'), ""},
  };
  for (const WrapCase& c : cases) {
    const auto lines = wrap_log_text(c.text);
    EXPECT_EQ(lines(1).full(), pad(c.line1)) << c.name;
    EXPECT_EQ(lines(2).full(), pad(c.line2)) << c.name;
    EXPECT_EQ(lines(3).full(), pad(c.line3)) << c.name;
  }
}

TEST(EventLogDateKey, MonthsCount32AndYears65536) {
  EXPECT_EQ(log_date_key("03-15-1996"), 1996 * 65536 + 2 * 32 + 14);
  EXPECT_EQ(log_date_key("01-01-1997"), 1997 * 65536);
  EXPECT_EQ(log_date_key("12-31-1996"), 1996 * 65536 + 11 * 32 + 30);
  // A never-set date: month and day 0 wrap to 15 and 31, no crash.
  EXPECT_EQ(log_date_key("          "), 15 * 32 + 31);
  EXPECT_EQ(log_date_key(""), 15 * 32 + 31);
}

class EventLogTest : public ::testing::Test {
 protected:
  std::string& log() { return env.files.files[LOG_FILE_NAME]; }
  FakeEnv env;
};

TEST_F(EventLogTest, PostAppendsAStampedUnseenRecord) {
  env.clock.date = "03-15-1996";
  env.clock.now = 9 * 3600 + 5 * 60 + 59;  // 09:05:59
  log_post_message("A Cop daily fee of 9 was deducted from your account.", 3);
  const std::string first = le(3) + le(0) + "03-15-1996" + "09:05" +
                            pad("A Cop daily fee of 9 was deducted from your ") + pad("account.") +
                            pad("");
  ASSERT_EQ(first.size(), 163u);
  EXPECT_EQ(log(), first);  // the missing log was created
  EXPECT_EQ(game.current_log.owner, 3);
  EXPECT_EQ(game.current_log.time.full(), "09:05");

  env.clock.date = "03-16-1996";
  log_post_message("Hi", -1);
  EXPECT_EQ(log(), first + le(-1) + le(0) + "03-16-1996" + "09:05" + pad("Hi") + pad("") + pad(""));
}

TEST_F(EventLogTest, PostAfterATornAppendStaysOnTheRecordGrid) {
  log() = log_record(1, 0, "03-15-1996", "kept") + std::string(50, 'z');
  log_post_message("next", 2);
  ASSERT_EQ(log().size(), 2u * 163);
  int index = 0;
  ASSERT_TRUE(log_find_next(2, index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(game.current_log.text(1).trimmed(), "next");
}

TEST_F(EventLogTest, FindAndMarkSeenAcrossInterleavedOwners) {
  const int owners[] = {1, 2, 1, 3, 1};
  for (int i = 0; i < 5; ++i)
    log() += log_record(owners[i], 0, "03-15-1996", "note " + std::to_string(i));
  const std::string before = log();

  std::vector<int> found;
  for (int index = 0; log_find_next(1, index); ++index) {
    found.push_back(index);
    EXPECT_EQ(game.current_log.text(1).trimmed(), "note " + std::to_string(index));
  }
  EXPECT_EQ(found, (std::vector<int>{0, 2, 4}));
  int index = 0;
  ASSERT_TRUE(log_find_next(2, index));
  EXPECT_EQ(index, 1);
  index = 2;
  EXPECT_FALSE(log_find_next(2, index));
  EXPECT_FALSE(log_find_next(7, index = 0));
  EXPECT_EQ(log(), before);

  index = 3;
  ASSERT_TRUE(log_find_next(3, index));
  log_mark_seen(index);
  EXPECT_EQ(game.current_log.seen, 1);
  std::string expected = before;
  expected.replace(3 * 163 + 2, 2, le(1));
  EXPECT_EQ(log(), expected);  // only the two seen bytes changed
  log_mark_seen(5);            // past the end: nothing to mark, nothing grows
  EXPECT_EQ(log(), expected);
}

TEST_F(EventLogTest, FindAndMarkCreateAMissingLogEmpty) {
  int index = 0;
  EXPECT_FALSE(log_find_next(1, index));
  EXPECT_TRUE(env.files.readable(LOG_FILE_NAME));
  EXPECT_EQ(log(), "");
  env.files.files.clear();
  log_mark_seen(0);
  EXPECT_TRUE(env.files.readable(LOG_FILE_NAME));
  EXPECT_EQ(log(), "");
}

struct AgeCase {
  const char* today;
  const char* written;
  bool kept;
};

TEST_F(EventLogTest, PurgeKeepsUnseenNoticesLessThanAMonthOld) {
  const AgeCase cases[] = {
      {"03-15-1996", "02-17-1996", true},                                       // difference 30
      {"03-15-1996", "02-16-1996", false},                                      // 31
      {"03-01-1996", "02-28-1996", true},                                       // 5
      {"01-02-1997", "12-30-1996", false},                                      // another year
      {"03-15-1996", "03-15-1996", true},  {"03-15-1996", "04-13-1996", true},  // ahead by 30
      {"03-15-1996", "04-14-1996", false},                                      // ahead by 31
      {"03-15-1996", "01-31-1996", false},                                      // two months back
  };
  for (const AgeCase& c : cases) {
    env.clock.date = c.today;
    const std::string notice = log_record(1, 0, c.written, "notice");
    log() = notice;
    log_purge();
    EXPECT_EQ(log(), c.kept ? notice : "") << c.today << " / " << c.written;
    EXPECT_EQ(env.files.files.size(), 1u) << "a temporary file was left behind";
  }
}

TEST_F(EventLogTest, PurgeDropsSeenNoticesAndKeepsTheOrder) {
  env.clock.date = "03-15-1996";
  const std::string a = log_record(1, 0, "03-10-1996", "a");
  const std::string seen_today = log_record(2, 1, "03-15-1996", "seen");
  const std::string b = log_record(2, 0, "03-14-1996", "b");
  const std::string old = log_record(1, 0, "01-01-1996", "old");
  const std::string c = log_record(1, 0, "03-15-1996", "c");
  log() = a + seen_today + b + old + c + std::string(20, 'z');  // and a torn tail
  log_purge();
  EXPECT_EQ(log(), a + b + c);

  // A log view started after the purge finds the same notices, renumbered.
  std::vector<std::string> texts;
  for (int index = 0; log_find_next(1, index); ++index)
    texts.push_back(game.current_log.text(1).trimmed());
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "c"}));
}

TEST_F(EventLogTest, PurgeCreatesAMissingLogEmpty) {
  log_purge();
  EXPECT_TRUE(env.files.readable(LOG_FILE_NAME));
  EXPECT_EQ(log(), "");
}

// Fail the N-th file operation of a purge and every later one, for N = 1,
// 2, ... until it goes through: the log is always all old or all new.
TEST_F(EventLogTest, PurgeThatFailsAnywhereLeavesTheOldLog) {
  env.clock.date = "03-15-1996";
  const std::string kept = log_record(1, 0, "03-15-1996", "kept");
  const std::string old_log = kept + log_record(1, 1, "03-15-1996", "seen");
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 20) << "purge never went through";
    log() = old_log;
    env.files.fail_from(n);
    log_purge();
    env.files.stop_failing();
    if (log() == kept) break;
    EXPECT_EQ(log(), old_log) << "torn log after failure " << n;
  }
}

// A file system on which only the replacement's rename fails, as when the
// log is held open elsewhere: the old log stays and nothing else is left.
class ReplaceFails : public MemFileSystem {
 public:
  bool rename(const std::string&, const std::string&) override { return false; }
};

TEST_F(EventLogTest, PurgeWhoseReplacementFailsKeepsTheOldLogAndLeavesNothingElse) {
  ReplaceFails files;
  install_env(
      Env{&env.clock, &env.console, &env.line, &files, &env.random, &env.clock, &env.process});
  const std::string old_log = log_record(1, 1, "03-15-1996", "seen");
  files.files[LOG_FILE_NAME] = old_log;
  log_purge();
  EXPECT_EQ(files.files[LOG_FILE_NAME], old_log);
  EXPECT_EQ(files.files.size(), 1u);
}

}  // namespace
