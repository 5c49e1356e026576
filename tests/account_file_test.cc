// ZLMRUSER.DAT byte for byte: where new accounts go, what the two searches
// match, and how a missing, short or over-counted file behaves.
#include "data/account_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/game_state.h"
#include "tests/fakes/fake_env.h"

namespace {

std::string le(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// A record spelled out field by field.
std::string record(const std::string& name, int balance = 0, int cops = 0, int traps = 0,
                   int robberies = 0, int jail = 0, int paroled = 0, int wounded = 0,
                   int withdrawn = 0) {
  return name + std::string(42 - name.size(), ' ') + le(balance) + le(cops) + le(traps) +
         le(robberies) + le(jail) + le(paroled) + le(wounded) + le(withdrawn);
}

class AccountFileTest : public ::testing::Test {
 protected:
  // An account file holding these records, all counted.
  void accounts(const std::vector<std::string>& names) {
    file().clear();
    for (std::size_t i = 0; i < names.size(); ++i)
      file() += record(names[i], static_cast<int>(100 + i));
    config_value(CV_ACCOUNT_COUNT) = static_cast<int16_t>(names.size());
  }
  std::string& file() { return env.files.files[ACCOUNT_FILE_NAME]; }
  FakeEnv env;
};

TEST_F(AccountFileTest, FirstAccountIsRecordOneAtOffsetZero) {
  file() = "";
  EXPECT_TRUE(account_find_or_create(1, "JOHN SMITH"));
  EXPECT_EQ(file(), record("JOHN SMITH"));
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 1);
  EXPECT_EQ(user_slot(1).record_number, 1);
  EXPECT_EQ(user_slot(1).name.trimmed(), "JOHN SMITH");
}

TEST_F(AccountFileTest, NewAccountLeavesTheOthersByteForByte) {
  file() = record("ANN", 5, 1, 2, 3, 1, 0, 1, 7) + record("BOB", -1, 250) + record("CY", 3000);
  config_value(CV_ACCOUNT_COUNT) = 3;
  const std::string before = file();
  ASSERT_TRUE(account_find_or_create(1, "DEE"));
  EXPECT_EQ(file(), before + record("DEE"));
  EXPECT_EQ(user_slot(1).record_number, 4);
  EXPECT_EQ(user_slot(1).balance, 0);
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 4);
}

TEST_F(AccountFileTest, FoundAccountIsReadWhole) {
  file() = record("ANN") + record("BOB", -1, 250, 3, 2, 1, 1, 0, 30);
  config_value(CV_ACCOUNT_COUNT) = 2;
  ASSERT_TRUE(account_find_or_create(2, "BOB"));
  const UserSlot& bob = user_slot(2);
  EXPECT_EQ(bob.record_number, 2);
  EXPECT_EQ(bob.balance, -1);
  EXPECT_EQ(bob.time_cops, 250);
  EXPECT_EQ(bob.booby_traps, 3);
  EXPECT_EQ(bob.robberies_today, 2);
  EXPECT_EQ(bob.in_jail, 1);
  EXPECT_EQ(bob.paroled, 1);
  EXPECT_EQ(bob.wounded, 0);
  EXPECT_EQ(bob.withdrawn_today, 30);
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 2);
}

struct ExactCase {
  const char* stored;
  const char* given;
  bool same;
};

TEST_F(AccountFileTest, ExactSearchCountsCaseAndIgnoresTrailingBlanks) {
  const ExactCase cases[] = {
      {"JOHN SMITH", "JOHN SMITH", true},   {"JOHN SMITH", "John Smith", false},
      {"John Smith", "JOHN SMITH", false},  {"JOHN SMITH", "JOHN SMITH   ", true},
      {"JOHN SMITH", "JOHN", false},        {"JOHN", "JOHN SMITH", false},
      {"JOHN SMITH", " JOHN SMITH", false},
  };
  for (const ExactCase& c : cases) {
    accounts({"ANN", c.stored});
    ASSERT_TRUE(account_find_or_create(1, c.given));
    EXPECT_EQ(user_slot(1).record_number, c.same ? 2 : 3) << c.stored << " / " << c.given;
    EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), c.same ? 2 : 3) << c.stored << " / " << c.given;
  }
}

struct PrefixCase {
  const char* text;
  int found;  // record number, 0 = none
};

TEST_F(AccountFileTest, PrefixSearchIgnoresCaseAndMatchesTheStartOnly) {
  accounts({"Ann Lee", "JOHN SMITH", "john doe", "Johnny"});
  const PrefixCase cases[] = {
      {"ann", 1}, {"ANN L", 1}, {"joh", 2},  {"JOHN D", 3},      {"john s", 2},     {"JOHNN", 4},
      {"ITH", 0}, {"Lee", 0},   {"ANNA", 0}, {"john smith ", 0}, {"JOHN SMITH", 2},
  };
  for (const PrefixCase& c : cases) {
    user_slot(2).record_number = 9;
    ASSERT_TRUE(account_find_by_prefix(2, c.text));
    EXPECT_EQ(user_slot(2).record_number, c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(user_slot(2).balance, 100 + c.found - 1) << c.text;
      // The slot keeps the name as stored, not upper-cased.
      EXPECT_EQ(user_slot(2).name.full(), file().substr((c.found - 1) * 58u, 42)) << c.text;
    }
  }
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 4);
}

TEST_F(AccountFileTest, MissingFileChangesNothing) {
  config_value(CV_ACCOUNT_COUNT) = 2;
  user_slot(1).record_number = 1;
  user_slot(1).balance = 55;
  const UserSlot before = user_slot(1);
  EXPECT_FALSE(account_find_or_create(1, "JOHN"));
  EXPECT_FALSE(account_find_by_prefix(1, "JOH"));
  EXPECT_FALSE(account_read(1));
  EXPECT_FALSE(account_write(1));
  EXPECT_TRUE(env.files.files.empty());
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 2);
  EXPECT_EQ(static_cast<const UserRecord&>(user_slot(1)), before);
  EXPECT_EQ(user_slot(1).record_number, 1);
}

TEST_F(AccountFileTest, RecordsTheFileIsTooShortForReadAsBlanksAndZeros) {
  // Three accounts counted; the file holds one and a half.
  file() = record("ANN", 10) + record("BOBBY", 0x0304).substr(0, 43);
  config_value(CV_ACCOUNT_COUNT) = 3;
  UserSlot& slot = user_slot(2);
  slot.record_number = 2;
  ASSERT_TRUE(account_read(2));
  EXPECT_EQ(slot.name.trimmed(), "BOBBY");
  EXPECT_EQ(slot.balance, 0x04);  // the low byte made it, the high byte did not
  EXPECT_EQ(slot.withdrawn_today, 0);
  slot.record_number = 3;
  slot.time_cops = 8;
  ASSERT_TRUE(account_read(2));
  EXPECT_EQ(slot.name.full(), std::string(42, ' '));
  EXPECT_EQ(slot.time_cops, 0);
  // The searches see the missing records as blank names and go on.
  ASSERT_TRUE(account_find_by_prefix(2, "BOB"));
  EXPECT_EQ(slot.record_number, 2);
  ASSERT_TRUE(account_find_or_create(1, "CARL"));
  EXPECT_EQ(user_slot(1).record_number, 4);
  EXPECT_EQ(file().size(), 4u * 58);
  EXPECT_EQ(file().substr(3 * 58), record("CARL"));
}

// A count lost to a failed save: the records behind it stay invisible to
// the searches, but a new account goes behind the last whole record, so the
// paid record is never overwritten (and a torn tail is not a record).
TEST_F(AccountFileTest, RecordsBehindTheCountAreInvisibleButNeverOverwritten) {
  file() = record("ANN") + record("HIDDEN", 77) + "torn";
  config_value(CV_ACCOUNT_COUNT) = 1;
  ASSERT_TRUE(account_find_by_prefix(2, "HID"));
  EXPECT_EQ(user_slot(2).record_number, 0);
  ASSERT_TRUE(account_find_or_create(1, "NEWCOMER"));
  EXPECT_EQ(user_slot(1).record_number, 3);
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 3);
  EXPECT_EQ(file(), record("ANN") + record("HIDDEN", 77) + record("NEWCOMER"));
}

TEST_F(AccountFileTest, OverlongNameIsCutTo42AndFoundAgain) {
  file() = "";
  const std::string long_name = std::string(40, 'A') + "BCDEFG";  // 46 characters
  ASSERT_TRUE(account_find_or_create(1, long_name));
  EXPECT_EQ(file(), record(long_name.substr(0, 42)));
  ASSERT_TRUE(account_find_or_create(1, long_name));
  EXPECT_EQ(user_slot(1).record_number, 1);
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 1);
  EXPECT_EQ(file().size(), 58u);
}

TEST_F(AccountFileTest, WriteThenReadRoundTripsEveryField) {
  accounts({"ANN", "BOB", "CY"});
  UserSlot& slot = user_slot(2);
  slot.record_number = 2;
  ASSERT_TRUE(account_read(2));
  slot.balance = -32768;
  slot.time_cops = 32767;
  slot.withdrawn_today = -1;
  const std::string before = file();
  ASSERT_TRUE(account_write(2));
  EXPECT_EQ(file().substr(0, 58), before.substr(0, 58));
  EXPECT_EQ(file().substr(58, 58), record("BOB", -32768, 32767, 0, 0, 0, 0, 0, -1));
  EXPECT_EQ(file().substr(116), before.substr(116));
  const UserSlot written = slot;
  slot = UserSlot{};
  slot.record_number = 2;
  ASSERT_TRUE(account_read(2));
  EXPECT_EQ(static_cast<const UserRecord&>(slot), static_cast<const UserRecord&>(written));
}

TEST_F(AccountFileTest, NoRecordNumberReadsAndWritesNothing) {
  accounts({"ANN"});
  const std::string before = file();
  user_slot(1).record_number = 0;
  user_slot(1).balance = 9;
  EXPECT_FALSE(account_write(1));  // nothing stored, and the exit must know it
  EXPECT_TRUE(account_read(1));
  EXPECT_EQ(file(), before);
  EXPECT_EQ(user_slot(1).balance, 9);
}

}  // namespace

namespace {

// With every record number given out, a new caller gets no account, and
// above all not the last account the search read.
TEST_F(AccountFileTest, AFullFileGivesANewCallerAnEmptySlot) {
  file() = std::string(58 * 32766, ' ') + record("LAST", 500);
  config_value(CV_ACCOUNT_COUNT) = 32767;
  const std::string before = file();
  EXPECT_TRUE(account_find_or_create(1, "NEWCOMER"));
  EXPECT_EQ(user_slot(1).record_number, 0);
  EXPECT_EQ(user_slot(1).balance, 0);
  EXPECT_EQ(user_slot(1).name.trimmed(), "");
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 32767);
  EXPECT_EQ(file(), before);
}

}  // namespace

namespace {

// A file of several thousand accounts, so the searches cross the blocks they
// read the file in; the blocks are never seen from here, so the cases sit
// at the usual sizes of such a buffer (powers of two) and around them.
class LargeAccountFileTest : public AccountFileTest {
 protected:
  static constexpr int COUNT = 4 * 1024 + 5;
  static std::string name_of(int n) {
    if (n == 2000 || n == 2100 || n == COUNT - 2) return "TWIN";
    return "CALLER " + std::to_string(n);
  }
  void SetUp() override {
    for (int n = 1; n <= COUNT; ++n) file() += record(name_of(n), n % 3000, n % 7);
    config_value(CV_ACCOUNT_COUNT) = COUNT;
  }
};

struct LargeCase {
  const char* name;
  int found;
};

TEST_F(LargeAccountFileTest, EveryRecordIsFoundWhereItLiesAndDecodedWhole) {
  const std::string before = file();
  const LargeCase cases[] = {
      {"CALLER 1", 1},       {"CALLER 1024", 1024}, {"CALLER 1025", 1025}, {"CALLER 2048", 2048},
      {"CALLER 2049", 2049}, {"CALLER 4096", 4096}, {"CALLER 4097", 4097}, {"CALLER 4101", 4101},
      {"TWIN", 2000},  // the first of the duplicates, also across blocks
  };
  for (const LargeCase& c : cases) {
    user_slot(1) = UserSlot{};
    ASSERT_TRUE(account_find_or_create(1, c.name));
    EXPECT_EQ(user_slot(1).record_number, c.found) << c.name;
    EXPECT_EQ(user_slot(1).name.full(), file().substr((c.found - 1) * 58u, 42)) << c.name;
    EXPECT_EQ(user_slot(1).balance, c.found % 3000) << c.name;
    EXPECT_EQ(user_slot(1).time_cops, c.found % 7) << c.name;
  }
  EXPECT_EQ(file(), before);
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), COUNT);

  ASSERT_TRUE(account_find_by_prefix(2, "caller 409"));
  EXPECT_EQ(user_slot(2).record_number, 409);
  ASSERT_TRUE(account_find_by_prefix(2, "caller 4100"));
  EXPECT_EQ(user_slot(2).record_number, 4100);
}

// The search that reads every block opens the file once for all of them.
TEST_F(LargeAccountFileTest, NoMatchLeavesTheLastRecordAndPlacesTheNewcomerBehindIt) {
  env.files.bytes_read = 0;
  ASSERT_TRUE(account_find_by_prefix(2, "NOBODY"));
  EXPECT_EQ(env.files.opens, 1);
  EXPECT_EQ(env.files.bytes_read, static_cast<int64_t>(file().size()));
  EXPECT_EQ(user_slot(2).record_number, 0);
  EXPECT_EQ(user_slot(2).name.trimmed(), name_of(COUNT));
  EXPECT_EQ(user_slot(2).balance, COUNT % 3000);

  const std::string before = file();
  ASSERT_TRUE(account_find_or_create(1, "NEWCOMER"));
  EXPECT_EQ(user_slot(1).record_number, COUNT + 1);
  EXPECT_EQ(file(), before + record("NEWCOMER"));
}

// The file ends early, in a torn record, with thousands more counted: the
// torn name is still found, what lies behind reads as blank names, and a new
// account goes behind the last whole record. The torn record lies inside a
// block of the search and at its very end.
TEST_F(LargeAccountFileTest, ARecordAfterAShortTailIsBlank) {
  const std::string whole = file();
  for (const int kept : {2060, 2047}) {
    file() = whole.substr(0, kept * 58u + 20);  // then record kept + 1 torn
    config_value(CV_ACCOUNT_COUNT) = COUNT;
    const std::string before = file();
    const int torn = kept + 1;
    ASSERT_TRUE(account_find_or_create(1, "CALLER " + std::to_string(torn)));
    EXPECT_EQ(user_slot(1).record_number, torn) << kept;
    EXPECT_EQ(user_slot(1).balance, 0) << kept;
    ASSERT_TRUE(account_find_by_prefix(2, "caller " + std::to_string(kept)));
    EXPECT_EQ(user_slot(2).record_number, kept) << kept;
    EXPECT_EQ(user_slot(2).balance, kept % 3000) << kept;

    // A blank name is the first record behind the file's end.
    user_slot(2).balance = 9;
    ASSERT_TRUE(account_find_or_create(2, ""));
    EXPECT_EQ(user_slot(2).record_number, torn + 1) << kept;
    EXPECT_EQ(user_slot(2).balance, 0) << kept;
    ASSERT_TRUE(account_find_by_prefix(2, "NOBODY"));
    EXPECT_EQ(user_slot(2).record_number, 0) << kept;
    EXPECT_EQ(user_slot(2).name.trimmed(), "") << kept;
    EXPECT_EQ(file(), before) << kept;

    ASSERT_TRUE(account_find_or_create(1, "NEWCOMER"));
    EXPECT_EQ(user_slot(1).record_number, COUNT + 1) << kept;
    EXPECT_EQ(file().size(), (COUNT + 1) * 58u) << kept;
    EXPECT_EQ(file().substr(COUNT * 58u), record("NEWCOMER")) << kept;
    EXPECT_EQ(file().substr(0, before.size()), before) << kept;
  }
}

}  // namespace
