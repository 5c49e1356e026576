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
  ~StandardError();
  StandardError(const StandardError&) = delete;
  StandardError& operator=(const StandardError&) = delete;

  // The caller's line is `fd`: standard error is ruled out when it is the
  // same file.
  void line_opened(int fd);

  // "zelmor: " + text + LF in one write, when standard error may be used.
  // A reader that takes nothing holds the door up for a second at most,
  // once: what does not fit is dropped, and so is every later line that
  // does not fit at once.
  void write_line(std::string_view text);

  bool usable() const { return usable_; }

 private:
  // Chooses the descriptor to write to: standard error itself where a
  // write cannot block (an ordinary file, a socket written with
  // MSG_DONTWAIT, a descriptor already non-blocking), else a private
  // non-blocking open of the same pipe or terminal, whose flags are its
  // own, so the BBS's descriptor is left as it was.
  void choose_descriptor();

  bool usable_ = false;
  int fd_ = -1;
  int private_fd_ = -1;
  bool socket_ = false;
  bool stalled_ = false;  // a write has waited its second in vain
};

// True when the two descriptors are open on the same file (the same
// terminal, socket, pipe or ordinary file).
bool same_file(int fd, int other_fd);
