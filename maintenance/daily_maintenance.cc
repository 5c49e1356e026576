// Daily maintenance. The steps run in their usual order, but streamed: the
// log and the account file are each read once, forward in fixed blocks, into
// staged new files that are committed together with the day's statistics
// and date, so that a crash never charges an account twice, 32,767 accounts
// take little longer than a copy of their bytes, and a log of any length
// needs no more memory than a short one.
#include "maintenance/daily_maintenance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/sysop_log.h"
#include "maintenance/maintenance_commit.h"
#include "platform/env.h"
#include "terminal/input.h"
#include "terminal/number_text.h"
#include "terminal/output.h"
#include "terminal/waits.h"

namespace {

// The release count adds this single-precision constant, not 0.9 itself:
// 1.1 + 0.9f stays just below 2.
constexpr double RELEASE_ROUNDING = 0.9f;

void show_line(const std::string& text) {
  send_text(text + std::string(CRLF));
}

int16_t to_int16(int value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// Records read at a time: about 650 KiB of log, about 950 KiB of accounts.
constexpr int LOG_BLOCK_RECORDS = 4096;
constexpr int ACCOUNT_BLOCK_RECORDS = 16384;

// Reads the file forward in blocks of `block_bytes` into `block` and hands
// each to `use`, which may change it; a file that does not exist is an empty
// one. False when a read fails.
template <typename Use>
bool read_in_blocks(const char* name, int64_t block_bytes, std::string& block, Use use) {
  FileSystem& files = *env().files;
  // Opened once for all its blocks.
  const std::unique_ptr<OpenedFile> file = files.open_to_read(name);
  if (!file) return !files.readable(name);
  for (int64_t at = 0;;) {
    // Only room that the buffer did not have yet is cleared.
    block.resize(static_cast<std::size_t>(block_bytes));
    const int64_t got = file->read_at(at, block.data(), block_bytes);
    if (got < 0) return false;
    block.resize(static_cast<std::size_t>(got));
    if (!block.empty()) use(block);
    if (got < block_bytes) return true;  // the end
    at += block_bytes;
  }
}

// The log's notices that the purge keeps, into the staged log: each block's
// kept records are moved together at its start and staged from there.
bool stage_purged_log(MaintenanceStage& stage, std::string& block) {
  const int32_t today_key = log_date_key(env().clock->system_date());
  return read_in_blocks(LOG_FILE_NAME, static_cast<int64_t>(LOG_BLOCK_RECORDS) * LOG_RECORD_SIZE,
                        block, [&](std::string& bytes) {
                          std::size_t kept = 0;
                          for_each_kept_run(bytes, today_key, [&](std::string_view run) {
                            std::memmove(bytes.data() + kept, run.data(), run.size());
                            kept += run.size();
                          });
                          stage.add(stage.log, std::string_view(bytes).substr(0, kept));
                        });
}

// The account pass, in record order: records 1 to account_count charged and
// cleared, each with its notice appended to the staged log behind the
// purged notices; records behind account_count kept as they are. A file too
// short for account_count grows to hold it, as writing each record back
// would make it (missing bytes read as blanks and zeros).
class AccountPass {
 public:
  explicit AccountPass(MaintenanceStage& stage)
      : stage_(stage),
        count_(config_value(CV_ACCOUNT_COUNT)),
        daily_fee_(config_value(CV_TIME_COP_DAILY_FEE)),
        stamp_(log_stamp_now()) {}

  // One block of whole records (the last may end in a torn one), each
  // charged where it lies and staged with the block.
  void add_block(std::string& block) {
    std::size_t at = 0;
    for (; at + ACCOUNT_RECORD_SIZE <= block.size() && charged_ < count_;
         at += ACCOUNT_RECORD_SIZE) {
      const UserRecordBytes charged =
          charge(std::string_view(block).substr(at, ACCOUNT_RECORD_SIZE));
      std::copy(charged.begin(), charged.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const bool torn_counted = at < block.size() && charged_ < count_;
    stage_.add(stage_.accounts,
               std::string_view(block).substr(0, torn_counted ? at : block.size()));
    // A torn record that is counted grows to a whole one.
    if (torn_counted) stage_record(charge(std::string_view(block).substr(at)));
  }

  // The records the file is too short for.
  void finish() {
    while (charged_ < count_) stage_record(charge({}));
  }

  // The minutes of cop fees charged so far.
  int32_t fees() const { return fees_; }

 private:
  // Charges the next account from its bytes as the file holds them and
  // stages its notice; returns the account's new bytes.
  UserRecordBytes charge(std::string_view bytes) {
    UserRecord account = decode_user_record(bytes);
    const int16_t balance_before = account.balance;
    const DailyCharge charge = charge_account(account, daily_fee_);
    fees_ += balance_before - account.balance;
    LogRecord& notice = notice_for(charge);
    notice.owner = static_cast<int16_t>(++charged_);
    const LogRecordBytes notice_bytes = log_record_bytes(notice);
    stage_.add(stage_.log, std::string_view(notice_bytes.data(), notice_bytes.size()));
    return user_record_bytes(account);
  }

  void stage_record(const UserRecordBytes& bytes) {
    stage_.add(stage_.accounts, std::string_view(bytes.data(), bytes.size()));
  }

  // Accounts with the same cops pay the same fee and get the same notice:
  // each different one is written and wrapped once, and kept in a slot
  // chosen by its fee.
  LogRecord& notice_for(const DailyCharge& charge) {
    Notice& slot = notices_[static_cast<unsigned>(charge.fee) % notices_.size()];
    if (!slot.written || !(slot.charge == charge)) {
      daily_fee_notice(charge, text_);
      slot.record = new_log_record(text_, 0, stamp_);
      slot.charge = charge;
      slot.written = true;
    }
    return slot.record;
  }

  struct Notice {
    bool written = false;
    DailyCharge charge;
    LogRecord record;
  };

  MaintenanceStage& stage_;
  const int count_;
  const int daily_fee_;
  const LogStamp stamp_;  // every notice of the pass is stamped alike
  std::array<Notice, 64> notices_;
  std::string text_;  // room for the text of each notice written
  int charged_ = 0;
  int32_t fees_ = 0;
};

// Stages the account pass; `fees` gets the minutes of cop fees it charged.
bool stage_accounts(MaintenanceStage& stage, std::string& block, int32_t& fees) {
  stage.start(stage.accounts);
  AccountPass pass(stage);
  if (!read_in_blocks(ACCOUNT_FILE_NAME,
                      static_cast<int64_t>(ACCOUNT_BLOCK_RECORDS) * ACCOUNT_RECORD_SIZE, block,
                      [&](std::string& bytes) { pass.add_block(bytes); }))
    return false;
  pass.finish();
  fees = pass.fees();
  return true;
}

}  // namespace

DailyCharge charge_account(UserRecord& account, int daily_fee) {
  // A cop count below 0 (a damaged record) pays no fee: a negative fee
  // would hand the account minutes.
  int fee = std::max<int>(account.time_cops, 0) * daily_fee;
  int balance = account.balance - fee;
  int cops = account.time_cops;
  int released = 0;
  // With no fee there is nothing to release (and nothing to divide by).
  const bool short_of_funds = balance < 0 && daily_fee != 0;
  if (short_of_funds) {
    released = static_cast<int>(
        std::floor(std::fabs(static_cast<double>(balance) / daily_fee) + RELEASE_ROUNDING));
    // No more cops leave than the account holds, and only the fees of those
    // that really leave come back.
    released = std::min(released, std::max(cops, 0));
    balance += daily_fee * released;
    cops -= released;
    fee -= daily_fee * released;
  }
  account.balance = to_int16(balance);
  account.time_cops = to_int16(cops);
  account.robberies_today = 0;
  account.paroled = 0;
  account.wounded = 0;
  account.withdrawn_today = 0;
  return {fee, short_of_funds, released};
}

void daily_fee_notice(const DailyCharge& charge, std::string& notice) {
  notice.assign("A Cop daily fee of");
  append_number_text(notice, charge.fee);
  notice.append(" was deducted from your account.");
  if (!charge.short_of_funds) return;
  notice.append(" Unfortunately,");
  append_number_text(notice, charge.released);
  notice.append(" cops were released due to lack of funds.");
}

bool maintain_day() {
  MaintenanceStage stage;
  if (!stage.locked()) return false;
  // Another command may have maintained the day since this one read the
  // settings (two nodes starting on a new day at once): under the lock the
  // file's date decides, and a day done already is not charged again.
  FixedText<DATE_WIDTH> today;
  today.set(env().clock->system_date());
  if (const std::optional<std::string> settings = env().files->read_file(CONFIG_FILE_NAME);
      settings && maintenance_date_in_file(*settings) == today.full()) {
    game.last_maintenance_date = today;
    return true;
  }

  // One buffer holds each block of either file in turn.
  std::string block;
  block.reserve(
      std::max(LOG_BLOCK_RECORDS * LOG_RECORD_SIZE, ACCOUNT_BLOCK_RECORDS * ACCOUNT_RECORD_SIZE));

  show_line("Dumping old and used log messages...");
  stage.start(stage.log);
  if (!stage_purged_log(stage, block)) {
    print_local("ZELMOR.LOG cannot be read; maintenance was not run.");
    return false;
  }
  int32_t fees = 0;

  show_line("Resetting users data...");
  if (env().files->readable(ACCOUNT_FILE_NAME) && !stage_accounts(stage, block, fees)) {
    print_local("ZLMRUSER.DAT cannot be read; maintenance was not run.");
    return false;
  }

  show_line("Resetting Today's Stats...");
  // The new statistics and date stand in memory while they are committed
  // (the commit takes them from there) and stay only if the commit holds.
  const auto values_before = game.config_values;
  const auto date_before = game.last_maintenance_date;
  for (int index = CV_TOTAL_CRIMES_TODAY; index <= CV_PAYOUTS_TODAY; ++index)
    config_value(index) = 0;
  game.last_maintenance_date.set(env().clock->system_date());
  if (stage.commit()) {
    game.run.tally.day_fees += fees;
    return true;
  }
  game.config_values = values_before;
  game.last_maintenance_date = date_before;
  print_local("The day's maintenance could not be saved; it will run again.");
  return false;
}

void run_daily_maintenance() {
  FixedText<DATE_WIDTH> today;
  today.set(env().clock->system_date());
  if (game.last_maintenance_date == today) return;
  show_line("Daily maintenance run. Standby...");
  maintain_day();
  show_line("Done!");
  // For whoever watches to read it; MAINT under cron has nobody.
  if (line_active() || env().console->visible()) pause_for_key(1);
  send_text(std::string(CSI) + "2J");
}
