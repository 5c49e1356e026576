// Transfers between accounts: the questions in their order, who may receive,
// the receiver's cap, and what reaches the account file and the log.
#include "bank/transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"
#include "tests/prompt_lines.h"

namespace {

// The expected lines contain these colour sequences, so a message in the wrong colour fails as
// well as one with the wrong words.
const std::string RED = "\x1b[1;31m";
const std::string CYAN = "\x1b[1;36m";
const std::string WHITE = "\x1b[1;37m";

// Serves both to fill the account file and as the expected record, so comparing whole records also
// catches a change in a field the transfer has no business with.
UserRecord account(const char* name, int balance) {
  UserRecord record;
  record.name.set(name);
  record.balance = static_cast<int16_t>(balance);
  record.time_cops = 2;  // a field the transfer must carry over untouched
  return record;
}

// Each test starts with three accounts in the fake file and the caller in slot 1, types all keys
// ahead, calls `transfer_time` once, then looks at the screen, the slots, the file and the log.
class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_config();
    // Set after the defaults, which would overwrite it. The cap cases are worked out from this
    // 3000.
    config_value(CV_MAX_ACCOUNT_BALANCE) = 3000;
    // JOHN, the caller, comes before JOHNNY: "JOH" finds the caller first.
    store({account("JOHN", 100), account("MARY", 50), account("JOHNNY", 0)});
    UserSlot& caller = user_slot(1);
    // The cast assigns only the record part of the slot; the record number is a field of the slot
    // itself and is set separately to tie the caller to the first record in the file.
    static_cast<UserRecord&>(caller) = account("JOHN", 100);
    caller.record_number = 1;
  }
  // Replaces the whole file and keeps the account count in step with it. It does not touch the
  // caller's slot, so a test that wants another balance for him in memory must set that itself.
  void store(const std::vector<UserRecord>& records) {
    std::string bytes;
    for (const UserRecord& record : records) bytes += encode_user_record(record);
    env.files.files[ACCOUNT_FILE_NAME] = bytes;
    config_value(CV_ACCOUNT_COUNT) = static_cast<int16_t>(records.size());
  }
  // Record numbers start at 1, so record 2 begins one record length into the file.
  UserRecord stored(int record_number) {
    return decode_user_record(env.files.files[ACCOUNT_FILE_NAME].substr(
        static_cast<std::size_t>(record_number - 1) * ACCOUNT_RECORD_SIZE, ACCOUNT_RECORD_SIZE));
  }
  std::vector<LogRecord> log() {
    std::vector<LogRecord> records;
    const std::string& bytes = env.files.files[LOG_FILE_NAME];
    // Reads whole records only, so an incomplete tail is left out. With no log written the list is
    // empty, which the refusal tests rely on.
    for (std::size_t at = 0; at + LOG_RECORD_SIZE <= bytes.size(); at += LOG_RECORD_SIZE)
      records.push_back(decode_log_record(bytes.substr(at, LOG_RECORD_SIZE)));
    return records;
  }
  std::vector<std::string> lines() const { return prompt_lines(env.console.written); }

  FakeEnv env;
};

TEST_F(TransferTest, GivesTheMinutesWritesTheReceiverAndLeavesANotice) {
  const std::string accounts_before = env.files.files[ACCOUNT_FILE_NAME];
  env.console.type("50\rmar\rxqY");  // x and q are ignored at the Y/N question
  transfer_time();
  // The name is echoed as typed, while the question shows it as stored. The sequence after "Done!"
  // moves the cursor to row 5, column 46, so the 50 there is a screen update and not part of the
  // message.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         CYAN + "Transfer How Much [100 minutes max]? " + WHITE + "50",
                         CYAN + "Transfer To [Full or Partial Name]? " + WHITE + "mar",
                         CYAN + "Do You Mean MARY [Y/N]? ",
                         WHITE + "Done!" + CYAN + "\x1b[5;46f 50  ",
                     }));
  EXPECT_EQ(user_slot(1).balance, 50);

  UserRecord mary = account("MARY", 100);
  EXPECT_EQ(stored(2), mary);
  // The caller's debit is booked with the receiver's credit; nobody else's
  // record changes.
  const std::string& accounts = env.files.files[ACCOUNT_FILE_NAME];
  EXPECT_EQ(stored(1), account("JOHN", 50));
  // Skipping two record lengths leaves JOHNNY's record, which must be the same byte for byte.
  EXPECT_EQ(accounts.substr(2 * ACCOUNT_RECORD_SIZE),
            accounts_before.substr(2 * ACCOUNT_RECORD_SIZE));

  const std::vector<LogRecord> notices = log();
  // An ASSERT, because the checks below index the first notice and must not run on an empty list.
  ASSERT_EQ(notices.size(), 1u);
  // The owner is the receiver's record number, so the notice belongs to MARY and not to the
  // caller.
  EXPECT_EQ(notices[0].owner, 2);
  EXPECT_EQ(notices[0].seen, 0);
  EXPECT_EQ(notices[0].text(1).trimmed(), "JOHN transfered 50 minutes to your account.");
  EXPECT_EQ(notices[0].text(2).trimmed(), "");
}

TEST_F(TransferTest, ReceiverAtTheCapGainsOnlyUpToItButTheCallerPaysAll) {
  store({account("JOHN", 100), account("MARY", 2990)});
  env.console.type("50\rMARY\ry");
  transfer_time();
  // 2990 + 50 would be 3040, so only 10 minutes arrive while the caller pays 50. The notice still
  // names the 50 that were sent.
  EXPECT_EQ(stored(2).balance, 3000);
  EXPECT_EQ(user_slot(1).balance, 50);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].text(1).trimmed(), "JOHN transfered 50 minutes to your account.");
}

// The amount is text because it is typed as keys; the test turns it into a number only to work out
// what the caller pays.
struct CreditCase {
  int receiver_before;
  const char* amount;
  int receiver_after;
};

void PrintTo(const CreditCase& c, std::ostream* os) {
  *os << "receiver " << c.receiver_before << " given " << c.amount;
}

class TransferCredit : public TransferTest, public ::testing::WithParamInterface<CreditCase> {};

// The cap stops what the gift adds; it never cuts what the receiver had.
TEST_P(TransferCredit, NeverLowersTheReceiversBalance) {
  store({account("JOHN", 100), account("MARY", GetParam().receiver_before)});
  env.console.type(std::string(GetParam().amount) + "\rMARY\ry");
  transfer_time();
  EXPECT_EQ(stored(2).balance, GetParam().receiver_after);
  // The caller pays even when nothing can be credited: with 3100 before and 10 given, MARY stays
  // at 3100 and JOHN drops to 90.
  EXPECT_EQ(user_slot(1).balance, 100 - std::stoi(GetParam().amount));
}

// The cases lie below the cap, across it and already above it. Simply limiting the sum to 3000
// would pass the first two but take 100 minutes from a receiver who had 3100.
INSTANTIATE_TEST_SUITE_P(Transfer, TransferCredit,
                         ::testing::Values(CreditCase{50, "50", 100}, CreditCase{2990, "50", 3000},
                                           CreditCase{3100, "0", 3100},
                                           CreditCase{3100, "10", 3100}),
                         harness::PrintedName());

// The parameter is the number of the account file write from which writes fail: 1 stops the
// caller's record, 2 lets that through and stops the receiver's.
class TransferWriteFailure : public TransferTest, public ::testing::WithParamInterface<int> {};

// The caller's record is written first (the checkpoint), the receiver's
// second; when either fails, nothing moves and the caller is told so.
TEST_P(TransferWriteFailure, UndoesTheTransfer) {
  const std::string accounts_before = env.files.files[ACCOUNT_FILE_NAME];
  env.files.fail_writes_to(ACCOUNT_FILE_NAME, GetParam());
  env.console.type("50\rmar\ry");
  transfer_time();
  EXPECT_EQ(lines().back(), RED + "The Transfer Could Not Be Saved, Nothing Was Moved.");
  EXPECT_EQ(user_slot(1).balance, 100);
  // The setup fills only slot 1; the receiver is loaded into slot 2 during the transfer, so this
  // checks that the credit was taken back in memory too.
  EXPECT_EQ(user_slot(2).balance, 50);
  EXPECT_EQ(stored(2), account("MARY", 50));
  EXPECT_TRUE(log().empty());
}

INSTANTIATE_TEST_SUITE_P(Transfer, TransferWriteFailure, ::testing::Values(1, 2),
                         [](const auto& case_info) {
                           return case_info.param == 1 ? std::string("CallersRecord")
                                                       : std::string("ReceiversRecord");
                         });

TEST_F(TransferTest, ZeroMinutesIsStillATransfer) {
  // Only the slot changes and the file still says 100, so the "0 minutes max" below shows that the
  // limit comes from memory. An amount equal to the balance is allowed, even at 0.
  user_slot(1).balance = 0;
  env.console.type("0\rMAR\rY");
  transfer_time();
  EXPECT_EQ(lines()[0], CYAN + "Transfer How Much [0 minutes max]? " + WHITE + "0");
  // Twelve bytes are the 7 of the colour sequence and the 5 of "Done!"; the cursor movement after
  // them is not compared.
  EXPECT_EQ(lines().back().substr(0, 12), WHITE + "Done!");
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].text(1).trimmed(), "JOHN transfered 0 minutes to your account.");
  EXPECT_EQ(stored(2).balance, 50);
}

struct RefusedAmountCase {
  const char* keys;
  const char* echoed;
};

void PrintTo(const RefusedAmountCase& c, std::ostream* os) {
  *os << harness::bytes_name(c.keys);
}

class TransferAmount : public TransferTest,
                       public ::testing::WithParamInterface<RefusedAmountCase> {};

// Exactly two lines are expected, so the name question must not appear after a bad amount.
TEST_P(TransferAmount, IsRefusedBeforeAnyOtherQuestion) {
  const std::string accounts_before = env.files.files[ACCOUNT_FILE_NAME];
  env.console.type(GetParam().keys);
  const double before = env.clock.now;
  transfer_time();
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         CYAN + "Transfer How Much [100 minutes max]? " + WHITE + GetParam().echoed,
                         RED + "You Can't Transfer That Amount!",
                     }));
  // The refusal stays up for two seconds, measured on the fake clock, so the test itself does not
  // wait.
  EXPECT_NEAR(env.clock.now - before, 2, 0.01);
  EXPECT_EQ(user_slot(1).balance, 100);
  EXPECT_EQ(env.files.files[ACCOUNT_FILE_NAME], accounts_before);
  EXPECT_TRUE(log().empty());
}

// 101 is one more than the balance. "050" and "5 " are refused although 50 and 5 would be in
// range, so the text as typed counts and not just its value.
INSTANTIATE_TEST_SUITE_P(
    Transfer, TransferAmount,
    ::testing::Values(RefusedAmountCase{"101\r", "101"}, RefusedAmountCase{"-5\r", "-5"},
                      RefusedAmountCase{"-99\r", "-99"}, RefusedAmountCase{"050\r", "050"},
                      RefusedAmountCase{"5 \r", "5 "}, RefusedAmountCase{"abc\r", "abc"}),
    harness::PrintedName());

// `typed` and `echoed` differ when a key has no effect: in "MA\rR\r" the first Enter comes after
// two letters and is ignored, so the field goes on to MAR.
struct ReceiverCase {
  const char* what;
  const char* typed;    // the name question's keys
  const char* echoed;   // what the name field shows
  const char* offered;  // nullptr: no match
};

class TransferReceiver : public TransferTest, public ::testing::WithParamInterface<ReceiverCase> {};

void PrintTo(const ReceiverCase& c, std::ostream* os) {
  *os << c.what;
}

TEST_P(TransferReceiver, IsTheFirstAccountThatBeginsWithTheName) {
  const ReceiverCase& c = GetParam();
  // The N answers the Y/N question where a name is offered; without a match that question is never
  // asked.
  env.console.type(std::string("10\r") + c.typed + "N");
  transfer_time();
  // Four lines are the amount, the name, the offer and the abort; without a match the offer is
  // missing. The ASSERT also guards the indexing below.
  ASSERT_EQ(lines().size(), c.offered ? 4u : 3u);
  EXPECT_EQ(lines()[1], CYAN + "Transfer To [Full or Partial Name]? " + WHITE + c.echoed);
  if (c.offered) {
    EXPECT_EQ(lines()[2], CYAN + "Do You Mean " + c.offered + " [Y/N]? ");
    EXPECT_EQ(lines()[3], CYAN + "Aborting Transfer.");
  } else {
    EXPECT_EQ(lines()[2], CYAN + "No Match Found, Aborting Transfer.");
  }
  EXPECT_EQ(user_slot(1).balance, 100);
  EXPECT_TRUE(log().empty());
}

// "JOH" meets the caller's own record first and the search ends there without going on to JOHNNY,
// while "JOHNN" passes over JOHN and finds him. "ARY" shows that a match must start at the
// beginning of the name.
INSTANTIATE_TEST_SUITE_P(
    Transfer, TransferReceiver,
    ::testing::Values(ReceiverCase{"small letters", "mar\r", "mar", "MARY"},
                      ReceiverCase{"whole name", "MARY\r", "MARY", "MARY"},
                      ReceiverCase{"enter ignored under three", "MA\rR\r", "MAR", "MARY"},
                      ReceiverCase{"later match", "JOHNN\r", "JOHNN", "JOHNNY"},
                      ReceiverCase{"own account first", "JOH\r", "JOH", nullptr},
                      ReceiverCase{"own full name", "john\r", "john", nullptr},
                      ReceiverCase{"nobody", "ZED\r", "ZED", nullptr},
                      ReceiverCase{"end of a name", "ARY\r", "ARY", nullptr}),
    harness::PrintedName());

TEST_F(TransferTest, NoAccountFileIsNoMatch) {
  env.files.files.erase(ACCOUNT_FILE_NAME);
  env.console.type("10\rMARY\r");
  transfer_time();
  EXPECT_EQ(lines().back(), CYAN + "No Match Found, Aborting Transfer.");
  EXPECT_EQ(user_slot(1).balance, 100);
  // Uses `count` because indexing the map would itself create the entry. The search must not leave
  // an empty account file behind.
  EXPECT_FALSE(env.files.files.count(ACCOUNT_FILE_NAME));
}

TEST_F(TransferTest, NoChangesNothing) {
  const std::string accounts_before = env.files.files[ACCOUNT_FILE_NAME];
  // The receiver has been found by the time N is typed, so this shows that nothing is booked or
  // written before the answer is yes.
  env.console.type("10\rMARY\rn");
  transfer_time();
  EXPECT_EQ(lines().back(), CYAN + "Aborting Transfer.");
  EXPECT_EQ(user_slot(1).balance, 100);
  EXPECT_EQ(env.files.files[ACCOUNT_FILE_NAME], accounts_before);
  EXPECT_TRUE(log().empty());
}

}  // namespace
