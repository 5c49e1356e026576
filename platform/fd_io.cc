// The descriptor loops behind the console and the serial line.
#include "platform/fd_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/signals.h"

namespace {

constexpr short HANG_UP_EVENTS = POLLHUP | POLLERR | POLLNVAL;

bool is_hang_up_error(int error) {
  return error == EIO || error == EPIPE || error == ECONNRESET || error == ENXIO ||
         error == EBADF || error == ENOTCONN;
}

unsigned time_span = 1;  // 0 is no span: a watch that never looked

}  // namespace

InputSeen input_seen(const InputWatch& watch) {
  return watch.watched && watch.looked_in == time_span ? watch.seen : InputSeen::unknown;
}

void note_input_seen(InputWatch& watch, InputSeen seen) {
  watch.seen = seen;
  watch.looked_in = time_span;
}

void input_may_have_arrived() {
  if (++time_span == 0) time_span = 1;
}

ReadOutcome read_ready(int fd, std::string& buffer, size_t limit, InputWatch* watch) {
  InputWatch unwatched;
  InputWatch& known = watch != nullptr ? *watch : unwatched;
  ReadOutcome outcome;
  while (outcome.bytes < limit) {
    const InputSeen seen = input_seen(known);
    if (seen == InputSeen::drained) break;
    if (seen != InputSeen::ready) {
      pollfd ready{fd, POLLIN, 0};
      const int polled = retry_on_eintr([&] { return poll(&ready, 1, 0); });
      if (polled == 0) note_input_seen(known, InputSeen::drained);
      if (polled <= 0) break;
      if (!(ready.revents & POLLIN)) {
        outcome.hung_up = (ready.revents & HANG_UP_EVENTS) != 0;
        break;
      }
    }
    char chunk[512];
    const size_t wanted = std::min(sizeof chunk, limit - outcome.bytes);
    const ssize_t got = retry_on_eintr([&] { return read(fd, chunk, wanted); });
    if (got > 0) {
      buffer.append(chunk, static_cast<size_t>(got));
      outcome.bytes += static_cast<size_t>(got);
      // A read gives all that is there up to its size: a short one emptied
      // the descriptor, a full one may have left more.
      note_input_seen(known,
                      static_cast<size_t>(got) < wanted ? InputSeen::drained : InputSeen::unknown);
      continue;
    }
    note_input_seen(known, InputSeen::unknown);
    if (got == 0 || is_hang_up_error(errno)) outcome.hung_up = true;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      note_input_seen(known, InputSeen::drained);
    break;  // EAGAIN: the bytes poll saw are gone
  }
  return outcome;
}

bool wait_readable(int fd, int timeout_ms) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, timeout_ms) > 0;
}

WriteOutcome write_all(int fd, std::string_view bytes, const WritePolicy& policy) {
  while (!bytes.empty()) {
    // MSG_DONTWAIT: a socket the BBS left blocking still waits in poll
    // below, where the stall limit holds.
    const ssize_t written = policy.socket
                                ? send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                                : write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      // A signal cuts a blocking write short rather than failing it; a stop
      // signal must still end the write, or the next call blocks for good.
      if (!bytes.empty() && policy.stop_on_signal && stop_signal_received())
        return WriteOutcome::interrupted;
      continue;
    }
    if (written < 0 && errno == EINTR) {
      if (policy.stop_on_signal && stop_signal_received()) return WriteOutcome::interrupted;
      continue;
    }
    if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return WriteOutcome::hung_up;
    // Full: wait until the other side takes some. Input may come meanwhile.
    input_may_have_arrived();
    pollfd room{fd, POLLOUT, 0};
    const int ready = poll(&room, 1, policy.stall_ms);
    if (ready < 0 && errno == EINTR) {
      if (policy.stop_on_signal && stop_signal_received()) return WriteOutcome::interrupted;
      continue;
    }
    if (ready == 0) return WriteOutcome::stalled;
    if (ready < 0 || (room.revents & HANG_UP_EVENTS)) return WriteOutcome::hung_up;
  }
  return WriteOutcome::done;
}
