// The time bank through the real program: what a deposit and a transfer
// leave behind for the BBS and for the other caller.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "data/account_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/typing.h"

namespace {

using harness::answer;
using harness::Program;
using harness::ScratchDir;
using harness::Side;

using harness::account_record;

// A door directory where `accounts` already exist.
void prepare_with_accounts(const ScratchDir& dir, const std::string& accounts, int count) {
  harness::prepare_door(dir, harness::caller_lines("JOHN", true));
  std::string config = dir.read_file("ZELMOR.CFG").value();
  config[42 + 2 * (CV_ACCOUNT_COUNT - 1)] = static_cast<char>(count);  // low byte
  dir.write_file("ZELMOR.CFG", config);
  dir.write_file("ZLMRUSER.DAT", accounts);
}

TEST(Bank, ADepositIsTakenOffTheCallersTimeWhenHeQuits) {
  ScratchDir dir;
  prepare_with_accounts(dir, account_record("JOHN", 100), 1);
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command [59 min]"));
  door.type(Side::line, "d");
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Deposit How Much [59 minutes max]?"));
  answer(door, "10",
         [&] { return door.screen(Side::line).row_text(24).find("Done!") != std::string::npos; });
  ASSERT_TRUE(door.wait_until(
      [&] { return door.screen(Side::line).text_at(5, 30, 21) == "Account Balance: 110 "; }));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command [49 min]"));
  door.type(Side::line, "q");
  ASSERT_TRUE(door.wait_for_exit());

  const auto lines = harness::split_crlf_lines(dir.read_file(harness::DROP_FILE).value_or(""));
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[15], "-600");
  const UserRecord john = decode_user_record(dir.read_file("ZLMRUSER.DAT").value());
  EXPECT_EQ(john.balance, 110);
}

// Keys that reach the door in one read, as a paste or a client that sends a
// whole line does: the digits and the Enter are each taken as if typed alone.
class KeysTogether : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_with_accounts(dir, account_record("JOHN", 100), 1);
    door = std::make_unique<Program>(dir, harness::door_options(true));
    ASSERT_TRUE(door->wait_for_row(Side::line, 24, "Select Command [59 min]"));
    door->type(Side::line, "d");
    ASSERT_TRUE(door->wait_for_row(Side::line, 24, "Deposit How Much [59 minutes max]?"));
  }

  // The field's cells behind the prompt, on the caller's screen.
  std::string field() const { return door->screen(Side::line).text_at(24, FIELD_COLUMN, 3); }
  std::function<bool()> done() const {
    return
        [this] { return door->screen(Side::line).row_text(24).find("Done!") != std::string::npos; };
  }
  // Quits and returns the balance the account file holds.
  int balance_after_quitting() {
    EXPECT_TRUE(door->wait_for_row(Side::line, 24, "Select Command"));
    door->type(Side::line, "q");
    EXPECT_TRUE(door->wait_for_exit());
    return decode_user_record(dir.read_file("ZLMRUSER.DAT").value()).balance;
  }

  static constexpr const char* PROMPT = "Deposit How Much [59 minutes max]? ";
  static constexpr int FIELD_COLUMN = 2 + 35;  // the prompt: column 2, 35 characters
  ScratchDir dir;
  std::unique_ptr<Program> door;
};

TEST_F(KeysTogether, AnAmountAndEnterInOneWriteMakeTheDeposit) {
  // A key that arrives before the line editor starts is thrown away; then
  // the whole line is typed again, as a caller would.
  ASSERT_TRUE(harness::type_until(*door, "10\r", done()));
  EXPECT_EQ(door->screen(Side::line).text_at(24, 2, 6), "Done! ");
  EXPECT_EQ(door->screen(Side::line).text_at(5, 30, 21), "Account Balance: 110 ");
  EXPECT_EQ(door->raw(Side::line).find("You Can't Deposit That Amount!"), std::string::npos);
  EXPECT_EQ(balance_after_quitting(), 110);
  const auto lines = harness::split_crlf_lines(dir.read_file(harness::DROP_FILE).value_or(""));
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[15], "-600");
}

TEST_F(KeysTogether, BackspaceErasesTheCallersScreenToo) {
  ASSERT_EQ(door->screen(Side::line).text_at(24, 2, 35), PROMPT);
  ASSERT_TRUE(harness::type_until(*door, "12\b\b3", [&] { return field() == "3  "; }))
      << "the field shows " << field();
  EXPECT_EQ(door->screen(Side::local).text_at(24, FIELD_COLUMN, 3), "3  ");
  ASSERT_TRUE(harness::type_until(*door, "\r", done()));
  EXPECT_EQ(door->screen(Side::line).text_at(5, 30, 21), "Account Balance: 103 ");
  EXPECT_EQ(balance_after_quitting(), 103);
}

TEST(Bank, ATransferWritesTheReceiverAtOnceAndLeavesHimOneNotice) {
  ScratchDir dir;
  prepare_with_accounts(dir, account_record("JOHN", 100) + account_record("MARY ANN", 5), 2);
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "x");
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Transfer How Much [100 minutes max]?"));
  answer(door, "50",
         [&] { return door.screen(Side::line).contains("Transfer To [Full or Partial Name]?"); });
  answer(door, "mar",
         [&] { return door.screen(Side::line).contains("Do You Mean MARY ANN [Y/N]?"); });
  door.type(Side::line, "y");
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Done!"));

  // Before the caller quits: the receiver's record, the caller's debit and
  // the notice are on disk.
  const std::string accounts = dir.read_file("ZLMRUSER.DAT").value();
  ASSERT_EQ(accounts.size(), 116u);
  EXPECT_EQ(decode_user_record(accounts.substr(58)).balance, 55);
  EXPECT_EQ(decode_user_record(accounts.substr(0, 58)).balance, 50);
  const std::string log = dir.read_file("ZELMOR.LOG").value_or("");
  ASSERT_EQ(log.size(), 163u);
  const LogRecord notice = decode_log_record(log);
  EXPECT_EQ(notice.owner, 2);
  EXPECT_EQ(notice.seen, 0);
  EXPECT_EQ(notice.text(1).trimmed(), "JOHN transfered 50 minutes to your account.");

  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "q");
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(decode_user_record(dir.read_file("ZLMRUSER.DAT").value()).balance, 50);
  EXPECT_EQ(dir.read_file("ZELMOR.LOG").value_or("").size(), 163u);
}

}  // namespace
