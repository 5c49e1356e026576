// Daily maintenance. The steps run in their usual order, but in memory: the
// log and the account file are each read once, changed as a whole, and
// committed together with the day's statistics and date, so that a crash
// never charges an account twice and 32,767 accounts take no longer than a
// copy of their bytes.
#include "maintenance/daily_maintenance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include "data/account_file.h"
#include "data/event_log.h"
#include "maintenance/maintenance_commit.h"
#include "platform/env.h"
#include "terminal/input.h"
#include "terminal/number_text.h"
#include "terminal/output.h"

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

// The file's bytes, an empty text when it does not exist, nothing when it
// exists and cannot be read.
std::optional<std::string> file_or_empty(const char* name) {
  FileSystem& files = *env().files;
  if (!files.exists(name)) return std::string();
  return files.read_file(name);
}

// Records 1 to account_count charged and cleared, each with its notice
// appended to the log. Records behind account_count are kept as they are; a
// file too short for account_count grows to hold it, as writing each record
// back would make it (missing bytes read as blanks and zeros). Returns the
// minutes of fees charged.
int32_t reset_accounts(std::string& accounts, std::string& log) {
  const int count = config_value(CV_ACCOUNT_COUNT);
  const int daily_fee = config_value(CV_TIME_COP_DAILY_FEE);
  log.reserve(log.size() + static_cast<std::size_t>(count > 0 ? count : 0) * LOG_RECORD_SIZE);
  int32_t fees = 0;
  for (int t = 1; t <= count; ++t) {
    const std::size_t offset = static_cast<std::size_t>(t - 1) * ACCOUNT_RECORD_SIZE;
    UserRecord account =
        decode_user_record(std::string_view(accounts).substr(offset, ACCOUNT_RECORD_SIZE));
    const int16_t balance_before = account.balance;
    const std::string notice = charge_daily_fee(account, daily_fee);
    fees += balance_before - account.balance;
    accounts.replace(offset, ACCOUNT_RECORD_SIZE, encode_user_record(account));
    log += encode_log_record(new_log_record(notice, t));
  }
  return fees;
}

}  // namespace

std::string charge_daily_fee(UserRecord& account, int daily_fee) {
  int fee = account.time_cops * daily_fee;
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

  std::string notice = "A Cop daily fee of" + number_text(fee) + " was deducted from your account.";
  if (short_of_funds)
    notice +=
        " Unfortunately," + number_text(released) + " cops were released due to lack of funds.";
  return notice;
}

bool maintain_day() {
  FileSystem& files = *env().files;
  MaintainedFiles next;

  show_line("Dumping old and used log messages...");
  const std::optional<std::string> log = file_or_empty(LOG_FILE_NAME);
  if (!log) {
    print_local("ZELMOR.LOG cannot be read; maintenance was not run.");
    return false;
  }
  next.log = purged_log(*log, env().clock->system_date());
  int32_t fees = 0;

  show_line("Resetting users data...");
  if (files.exists(ACCOUNT_FILE_NAME)) {
    next.accounts = files.read_file(ACCOUNT_FILE_NAME);
    if (!next.accounts) {
      print_local("ZLMRUSER.DAT cannot be read; maintenance was not run.");
      return false;
    }
    fees = reset_accounts(*next.accounts, next.log);
  }

  show_line("Resetting Today's Stats...");
  // The new statistics and date stand in memory while they are committed
  // (the commit takes them from there) and stay only if the commit holds.
  const auto values_before = game.config_values;
  const auto date_before = game.last_maintenance_date;
  for (int index = CV_TOTAL_CRIMES_TODAY; index <= CV_PAYOUTS_TODAY; ++index)
    config_value(index) = 0;
  game.last_maintenance_date.set(env().clock->system_date());
  if (commit_maintained_files(next)) {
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
  pause_for_key(1);
  send_text(std::string(CSI) + "2J");
}
