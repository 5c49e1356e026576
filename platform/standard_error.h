// Standard error as the way to the sysop when the program has no local
// console: a door started by cron, by systemd or by a host that detaches
// it from every terminal. Nothing goes there while it is, or may be, the
// caller's line: an inetd-style start hands the door one socket as all
// three standard streams, and a host that runs the door on the caller's
// pty makes that pty standard error too. A network connection on standard
// error is never used: it can only lead to a caller.
#pragma once

#include <string_view>
#include <vector>

class StandardError {
 public:
  // Looks at standard error once. `caller_fds` are the descriptors the
  // caller's line may turn out to be, as the settings name them (standard
  // input and output for a line on the standard streams, N for fd:N):
  // standard error that is the same file as one of them is never used.
  explicit StandardError(const std::vector<int>& caller_fds);

  // The caller's line is `fd`: standard error is ruled out when it is the
  // same file.
  void line_opened(int fd);

  // "zelmor: " + text + LF in one write, when standard error may be used.
  // A slow reader holds the door up for a second at most.
  void write_line(std::string_view text);

  bool usable() const { return usable_; }

 private:
  bool usable_ = false;
};

// True when the two descriptors are open on the same file (the same
// terminal, socket, pipe or ordinary file).
bool same_file(int fd, int other_fd);
