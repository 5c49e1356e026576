// Reading and writing descriptors that may be terminals, pipes or sockets,
// shared by the local console and the caller's line. This is where errno
// becomes a result for them and where EINTR is retried.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

// Calls `operation` until it does not fail with EINTR; returns its result.
template <typename Operation>
auto retry_on_eintr(Operation operation) {
  for (;;) {
    auto result = operation();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

struct ReadOutcome {
  size_t bytes = 0;      // appended to the buffer
  bool hung_up = false;  // end of file, EIO, or a hang-up reported by poll
};

// What the last look at a descriptor's input found. The wait polls
// every descriptor it watches at once; what it found holds until time
// passes without a look (the next wait, a write that waited for room), so
// the reads after a wait ask poll nothing again, and a read that came back
// short has emptied the descriptor.
enum class InputSeen { unknown, ready, drained };

struct InputWatch {
  bool watched = false;  // by a wait that records what it finds here
  InputSeen seen = InputSeen::unknown;
  unsigned looked_in = 0;  // the span of time the look belongs to
};

// What is known of the input now: unknown unless a watching wait or a read
// since the last lapse of time found it.
InputSeen input_seen(const InputWatch& watch);
// Records what a look found, for the current span of time.
void note_input_seen(InputWatch& watch, InputSeen seen);
// Time passed without a look at the input: every earlier look is forgotten.
void input_may_have_arrived();

// Appends what `fd` has ready, up to `limit` bytes, without waiting. Works
// on blocking descriptors too: it reads only what poll (or the wait, through
// `watch`) reports ready, so a descriptor shared with the BBS keeps its
// flags. With a watch that knows the descriptor drained it does nothing.
ReadOutcome read_ready(int fd, std::string& buffer, size_t limit, InputWatch* watch = nullptr);

// Waits up to `timeout_ms` (-1 without limit) for `fd` to become readable
// or report a hang-up. False on timeout or when a signal interrupted it.
bool wait_readable(int fd, int timeout_ms);

enum class WriteOutcome {
  done,         // every byte written
  hung_up,      // EIO, EPIPE, a reset, or poll reported a hang-up or error
  stalled,      // no progress for the allowed time
  interrupted,  // a stop signal arrived while waiting
};

struct WritePolicy {
  // Give up after this long without progress; -1 waits as long as it takes.
  int stall_ms = -1;
  // Stop waiting when stop_signal_received() after EINTR.
  bool stop_on_signal = true;
  // Use send(MSG_NOSIGNAL | MSG_DONTWAIT): a peer that is gone gives EPIPE,
  // never SIGPIPE, and a full socket waits in poll even when it blocks.
  bool socket = false;
};

// Writes all of `bytes` in order, waiting with poll while `fd` is full.
WriteOutcome write_all(int fd, std::string_view bytes, const WritePolicy& policy);
