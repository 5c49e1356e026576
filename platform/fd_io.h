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

// Appends what `fd` has ready, up to `limit` bytes, without waiting. Works
// on blocking descriptors too: it reads only what poll reports ready, so a
// descriptor shared with the BBS keeps its flags.
ReadOutcome read_ready(int fd, std::string& buffer, size_t limit);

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
