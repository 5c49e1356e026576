// The refusal of call-time moves on a BBS that takes no time back.
#include "terminal/time_return.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "data/game_state.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

bool bbs_takes_time_back() {
  return game.run.time_return != TimeReturn::none;
}

void show_no_time_return(double pause_seconds) {
  show_bright(RED, NO_TIME_RETURN_TEXT, pause_seconds);
}

int32_t minutes_the_bbs_can_take() {
  const DoorRunValues& run = game.run;
  if (run.time_return != TimeReturn::moduser) return INT32_MAX;
  // Floor rounds a part minute toward the smaller limit: with 30 banked at entry and a budget
  // since cut by 90 seconds, -1.5 becomes -2 and 28 remain.
  const double handed = std::floor((run.time_budget - run.time_budget_at_entry) / 60.0);
  // A budget cut by more than the bank held gives 0, not a negative limit.
  return static_cast<int32_t>(std::max(0.0, run.minute_bank_at_entry + handed));
}
