#include "tests/fakes/scripted_caller.h"

#include <utility>

namespace {

// Longer than every pause of the door, shorter than its shortest wait for a
// key (the inactivity limit or the caller's last seconds aside).
constexpr double LONGEST_PAUSE = 5;
constexpr double BETWEEN_KEYS = 0.3;

}  // namespace

ScriptedCaller::ScriptedCaller(FakeEnv& env, std::vector<CallerStep> steps)
    : env_(env), steps_(std::move(steps)) {
  env_.clock.before_wait = [this](double seconds) { on_wait(seconds); };
}

ScriptedCaller::~ScriptedCaller() {
  env_.clock.before_wait = nullptr;
}

void ScriptedCaller::on_wait(double seconds) {
  if (finished() || !env_.line.idle()) return;
  const CallerStep& step = steps_[next_];
  if (seconds <= LONGEST_PAUSE && !step.during_pause) return;
  const std::string& sent = env_.line.sent;
  if (sent.find(step.shows, seen_from_) == std::string::npos) return;
  seen_from_ = sent.size();
  ++next_;
  if (step.hang_up) {
    env_.line.drop_carrier(BETWEEN_KEYS);
    return;
  }
  double at = BETWEEN_KEYS;
  for (char key : step.keys) {
    env_.line.arrive(std::string(1, key), at);
    at += BETWEEN_KEYS;
  }
}
