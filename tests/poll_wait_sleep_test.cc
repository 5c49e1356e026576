// PollWait's sleep that input does not end: keys waiting on a watched
// descriptor let it sleep on, while a stop signal's wake-up or a hang-up
// ends it. Bounds are one-sided and generous, so a busy machine cannot make
// them fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/poll_wait.h"
#include "platform/posix_clock.h"

namespace {

class PosixClockSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(input_, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(wake_, O_NONBLOCK | O_CLOEXEC), 0);
    waits_.watch(input_[0]);
    waits_.set_wake_fd(wake_[0]);
  }
  void TearDown() override {
    for (int fd : {input_[0], input_[1], wake_[0], wake_[1]})
      if (fd >= 0) close(fd);
  }
  // Seconds one sleep_until took, for a deadline `seconds` ahead.
  double sleep_for(double seconds) {
    const double started = clock_.monotonic_seconds();
    waits_.sleep_until(started + seconds);
    return clock_.monotonic_seconds() - started;
  }

  PosixClock clock_;
  PollWait waits_{clock_};
  int input_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
};

TEST_F(PosixClockSleep, AKeyWaitingDoesNotEndIt) {
  ASSERT_EQ(write(input_[1], "x", 1), 1);
  EXPECT_GE(sleep_for(0.3), 0.3);
}

TEST_F(PosixClockSleep, AStopSignalsWakeUpEndsIt) {
  ASSERT_EQ(write(wake_[1], "", 1), 1);
  EXPECT_LT(sleep_for(30), 10);
}

TEST_F(PosixClockSleep, AHangUpEndsItOnceAndIsNotWatchedAgain) {
  close(input_[1]);
  input_[1] = -1;
  EXPECT_LT(sleep_for(30), 10);
  // The dead descriptor must not make every later sleep return at once.
  EXPECT_GE(sleep_for(0.3), 0.3);
}

}  // namespace
