// Standard error for the sysop's messages.
#include "platform/standard_error.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fd_io.h"

namespace {

constexpr int WRITE_STALL_MS = 1000;

// A network connection: whoever is on its far end is a caller, never the
// sysop (whose standard error is a terminal, a file, a pipe or the
// journal's local socket). It may be the caller's own socket before the
// drop file has named it.
bool is_network_connection(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

}  // namespace

bool same_file(int fd, int other_fd) {
  struct stat one {};
  struct stat other {};
  if (fstat(fd, &one) != 0 || fstat(other_fd, &other) != 0) return false;
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

StandardError::StandardError(const std::vector<int>& caller_fds) {
  const int flags = fcntl(STDERR_FILENO, F_GETFL);
  usable_ = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && !is_network_connection(STDERR_FILENO);
  // fd:2 names standard error itself as the line.
  for (int fd : caller_fds) {
    if (fd == STDERR_FILENO || same_file(STDERR_FILENO, fd)) usable_ = false;
  }
  if (usable_) choose_descriptor();
}

StandardError::~StandardError() {
  if (private_fd_ >= 0) close(private_fd_);
}

void StandardError::choose_descriptor() {
  fd_ = STDERR_FILENO;
  struct stat info {};
  const int flags = fcntl(STDERR_FILENO, F_GETFL);
  if (fstat(STDERR_FILENO, &info) != 0 || S_ISREG(info.st_mode) || (flags & O_NONBLOCK)) return;
  if (S_ISSOCK(info.st_mode)) {
    socket_ = true;
    return;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(STDERR_FILENO);
  private_fd_ = retry_on_eintr(
      [&] { return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (private_fd_ >= 0) fd_ = private_fd_;
}

void StandardError::line_opened(int fd) {
  if (fd == STDERR_FILENO || same_file(STDERR_FILENO, fd)) usable_ = false;
}

void StandardError::write_line(std::string_view text) {
  if (!usable_) return;
  const std::string line = "zelmor: " + std::string(text) + "\n";
  const WriteOutcome outcome =
      write_all(fd_, line, {.stall_ms = stalled_ ? 0 : WRITE_STALL_MS, .socket = socket_});
  if (outcome == WriteOutcome::hung_up) usable_ = false;
  if (outcome == WriteOutcome::stalled) stalled_ = true;
}
