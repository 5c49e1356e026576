// A caller on the fake line who answers what the door shows, for whole door
// runs in-process: each step waits until its text has come on the line since
// the step before was typed, then types its keys one at a time, a few tenths
// of a second apart, as a caller does (the line editor drops a key that
// arrives while it still handles the one before). Steps answer only waits
// for a key, not the door's short pauses, which a key would cut short and
// then be taken as the answer to what follows; a step may ask for a pause
// (an ESC during a fight). A door that goes elsewhere than the script
// expects simply finds no more keys and ends as an idle caller's run does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/fakes/fake_env.h"

struct CallerStep {
  std::string shows;          // text the door sends before this step's keys
  std::string keys;           // typed one by one; empty with hang_up
  bool during_pause = false;  // typed at the first wait, a pause too
  bool hang_up = false;       // the carrier drops instead
};

class ScriptedCaller {
 public:
  ScriptedCaller(FakeEnv& env, std::vector<CallerStep> steps);
  ~ScriptedCaller();
  ScriptedCaller(const ScriptedCaller&) = delete;
  ScriptedCaller& operator=(const ScriptedCaller&) = delete;

  // Steps whose keys were typed (or whose hang-up came).
  std::size_t steps_taken() const { return next_; }
  bool finished() const { return next_ == steps_.size(); }

 private:
  void on_wait(double seconds);

  FakeEnv& env_;
  std::vector<CallerStep> steps_;
  std::size_t next_ = 0;
  std::size_t seen_from_ = 0;  // where the next step's text is looked for
};
