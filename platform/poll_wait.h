// Waiting on Linux. The door waits for the caller and the sysop between
// looks at the keyboard; this wait sleeps in poll(2) on the descriptors
// input comes from (the console, the caller's line, the pipe the signal
// handlers write to) until something arrives or the loop's next deadline.
#pragma once

#include <vector>

#include "platform/env.h"
#include "platform/fd_io.h"

class PollWait : public Waits {
 public:
  // `clock` gives the monotonic time that sleep_until's deadlines are on;
  // it outlives this wait.
  explicit PollWait(Clock& clock) : clock_(clock) {}

  // Returns when a watched descriptor is readable, a signal arrived, or
  // `seconds` (rounded up to whole milliseconds, at most MAX_WAIT_SECONDS)
  // have passed. A watched descriptor that reports a hang-up or an error is
  // not watched again until it is watched anew, so a dead line cannot make
  // the wait return at once forever; the line's owner notices the hang-up.
  void wait_for_input(double seconds) override;
  // Watches only the signal pipe for input, and the watched descriptors for
  // a hang-up (which marks them as for wait_for_input), so keys waiting on
  // the line or the console cannot make it return at once.
  void sleep_until(double deadline) override;

  // Adds `fd` (ignored when negative) to the descriptors the wait watches;
  // what each wait finds there goes into `input` when given, for the reads
  // that follow.
  void watch(int fd, InputWatch* input = nullptr);
  void unwatch(int fd);
  // The read end of the signal handlers' wake pipe: watched, and emptied
  // whenever it wakes the wait. -1 for none.
  void set_wake_fd(int fd) { wake_fd_ = fd; }

  static constexpr double MAX_WAIT_SECONDS = 3600;

 private:
  struct Watched {
    int fd;
    bool dead;  // reported a hang-up or an error
    InputWatch* input;
  };
  Clock& clock_;
  std::vector<Watched> watched_;
  int wake_fd_ = -1;
};

// The wait's timeout in milliseconds for `seconds`: rounded up, at least 0,
// at most MAX_WAIT_SECONDS.
int wait_timeout_ms(double seconds);
