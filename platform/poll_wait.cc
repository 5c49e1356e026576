// PollWait: the poll(2) wait.
#include "platform/poll_wait.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

void drain(int fd) {
  char sink[64];
  while (read(fd, sink, sizeof sink) > 0) {
  }
}

}  // namespace

int wait_timeout_ms(double seconds) {
  if (!(seconds > 0)) return 0;  // also NaN
  const double milliseconds = std::ceil(std::min(seconds, PollWait::MAX_WAIT_SECONDS) * 1000);
  return static_cast<int>(milliseconds);
}

void PollWait::watch(int fd, InputWatch* input) {
  if (fd < 0) return;
  unwatch(fd);
  watched_.push_back({fd, false, input});
  if (input != nullptr) input->watched = true;
}

void PollWait::unwatch(int fd) {
  std::erase_if(watched_, [fd](const Watched& entry) {
    if (entry.fd != fd) return false;
    if (entry.input != nullptr) entry.input->watched = false;
    return true;
  });
}

void PollWait::wait_for_input(double seconds) {
  std::vector<pollfd> fds;
  std::vector<Watched*> owners;
  for (Watched& entry : watched_) {
    if (entry.dead) continue;
    fds.push_back({entry.fd, POLLIN, 0});
    owners.push_back(&entry);
  }
  if (wake_fd_ >= 0) fds.push_back({wake_fd_, POLLIN, 0});
  const int ready = poll(fds.data(), fds.size(), wait_timeout_ms(seconds));
  input_may_have_arrived();
  // EINTR is an answer here: a signal arrived, and the caller looks at it.
  if (ready < 0) return;
  for (size_t i = 0; i < owners.size(); ++i) {
    const short events = fds[i].revents;
    if (events & (POLLHUP | POLLERR | POLLNVAL)) owners[i]->dead = true;
    // Anything but plain input (a hang-up) is for the reader's own look.
    if (owners[i]->input != nullptr)
      note_input_seen(*owners[i]->input, events == 0        ? InputSeen::drained
                                         : events == POLLIN ? InputSeen::ready
                                                            : InputSeen::unknown);
  }
  if (ready == 0) return;
  if (wake_fd_ >= 0 && (fds.back().revents & POLLIN)) drain(wake_fd_);
}

void PollWait::sleep_until(double deadline) {
  std::vector<pollfd> fds;
  std::vector<Watched*> owners;
  for (Watched& entry : watched_) {
    if (entry.dead) continue;
    // A hang-up, an error or a closed descriptor is always reported; a
    // socket's peer closing its side is asked for with POLLRDHUP.
    fds.push_back({entry.fd, POLLRDHUP, 0});
    owners.push_back(&entry);
  }
  if (wake_fd_ >= 0) fds.push_back({wake_fd_, POLLIN, 0});
  const int timeout = wait_timeout_ms(deadline - clock_.monotonic_seconds());
  const int ready = poll(fds.data(), fds.size(), timeout);
  input_may_have_arrived();  // keys are not looked at here
  if (ready <= 0) return;
  for (size_t i = 0; i < owners.size(); ++i) {
    if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) owners[i]->dead = true;
  }
  if (wake_fd_ >= 0 && (fds.back().revents & POLLIN)) drain(wake_fd_);
}
