// The once-a-day pass: cop fees, releases, the notice purge and the reset of
// the daily fields and statistics.
#pragma once

#include <string>

#include "data/game_state.h"

// Does its work only when last_maintenance_date differs from today. Needs
// ZELMOR.CFG loaded and the in-use marker held. Shows its steps, then
// "Done!" and a pause, and clears the screen.
void run_daily_maintenance();

// The pass without its first check and its closing pause: the notice purge,
// every account's fee and daily fields, the statistics and the date, all
// committed at once (maintenance_commit.h). Reads each file once, forward
// in fixed blocks, and streams each new one, so it can be timed on its own
// and its memory does not grow with the files. Returns false, with nothing
// changed on disk or in memory, when the files could not be read or the
// new ones not written.
bool maintain_day();

// What one account's day cost it: the fee charged and, when it was short of
// funds, the cops released.
struct DailyCharge {
  int fee = 0;
  bool short_of_funds = false;
  int released = 0;
  bool operator==(const DailyCharge&) const = default;
};

// One account's day in two steps, so that a pass over many accounts writes
// each different notice once: charge_account charges the cop fee, releases
// the cops it cannot pay for and clears the daily fields; daily_fee_notice
// puts the notice for its owner in `notice`.
DailyCharge charge_account(UserRecord& account, int daily_fee);
void daily_fee_notice(const DailyCharge& charge, std::string& notice);
