// What the wait finds on a watched descriptor stands in for the
// reads' own look until time passes without one: a wait, a sleep or a write
// that waited for room. Every case ends with the byte that came late being
// read, so no key is ever lost to a look that no longer holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/fd_io.h"
#include "platform/poll_wait.h"
#include "platform/posix_clock.h"

namespace {

class InputWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(input_, O_NONBLOCK | O_CLOEXEC), 0);
    waits_.watch(input_[0], &watch_);
  }
  void TearDown() override {
    for (int fd : {input_[0], input_[1]}) close(fd);
  }
  void arrive(const char* bytes) {
    ASSERT_EQ(write(input_[1], bytes, std::char_traits<char>::length(bytes)),
              static_cast<ssize_t>(std::char_traits<char>::length(bytes)));
  }
  std::string read_now() {
    std::string got;
    read_ready(input_[0], got, 512, &watch_);
    return got;
  }

  PosixClock clock_;
  PollWait waits_{clock_};
  InputWatch watch_;
  int input_[2] = {-1, -1};
};

TEST_F(InputWatchTest, TheWaitsLookHoldsUntilTheNextWait) {
  arrive("ab");
  waits_.wait_for_input(5);
  EXPECT_EQ(input_seen(watch_), InputSeen::ready);
  EXPECT_EQ(read_now(), "ab");
  EXPECT_EQ(input_seen(watch_), InputSeen::drained);  // the short read emptied it
  arrive("c");
  EXPECT_EQ(read_now(), "");
  waits_.wait_for_input(5);
  EXPECT_EQ(read_now(), "c");
}

TEST_F(InputWatchTest, AWaitThatTimedOutKnowsItEmptyUntilASleepPasses) {
  waits_.wait_for_input(0);
  EXPECT_EQ(input_seen(watch_), InputSeen::drained);
  arrive("x");
  EXPECT_EQ(read_now(), "");
  waits_.sleep_until(clock_.monotonic_seconds());
  EXPECT_EQ(read_now(), "x");
}

TEST_F(InputWatchTest, AWriteThatWaitedForRoomForgetsTheLook) {
  waits_.wait_for_input(0);
  int full[2];
  ASSERT_EQ(pipe2(full, O_NONBLOCK | O_CLOEXEC), 0);
  const std::string block(1 << 16, 'z');
  while (write(full[1], block.data(), block.size()) > 0) {
  }
  arrive("y");
  EXPECT_EQ(write_all(full[1], "more", {.stall_ms = 0}), WriteOutcome::stalled);
  EXPECT_EQ(read_now(), "y");
  close(full[0]);
  close(full[1]);
}

TEST_F(InputWatchTest, AnUnwatchedDescriptorIsLookedAtEveryTime) {
  waits_.wait_for_input(0);
  waits_.unwatch(input_[0]);
  arrive("p");
  EXPECT_EQ(read_now(), "p");
  arrive("q");
  EXPECT_EQ(read_now(), "q");
}

}  // namespace
