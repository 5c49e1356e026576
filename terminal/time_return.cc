// The refusal of call-time moves on a BBS that takes no time back.
#include "terminal/time_return.h"

#include "data/game_state.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

bool bbs_takes_time_back() {
  return game.run.time_return != TimeReturn::none;
}

void show_no_time_return(double pause_seconds) {
  show_bright(RED, NO_TIME_RETURN_TEXT, pause_seconds);
}
