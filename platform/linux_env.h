// The program's platform on Linux: one of each real implementation, wired
// together, and the Env that main installs. It decides what the local
// console is: the controlling terminal, or nothing when there is none or
// when it turns out to be the caller's own line (a BBS that runs the door
// on the caller's pty). That can only be known when the door opens the
// port, after it has read the drop file, so the console is muted then.
//
// A door run whose caller may be on standard input and output (some
// ZELMOR_COM<N> is "stdio" or "telnet:stdio") while they are the controlling terminal keeps
// the console's output back until the line is open: until then the
// terminal may be the caller's, and local-only text (the start-up clear, a
// missing file) must not reach him. If no line opens before the end, the
// held text is dropped.
//
// Constructing the platform also installs the signal handlers, with the
// pipe that wakes the wait.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/caller_line.h"
#include "platform/env.h"
#include "platform/poll_wait.h"
#include "platform/posix_clock.h"
#include "platform/posix_files.h"
#include "platform/posix_process.h"
#include "platform/random.h"
#include "platform/standard_error.h"
#include "platform/tty_console.h"

class LinuxPlatform {
 public:
  // `door_run`: the program runs a door run (RUN), whose caller's line may
  // be the controlling terminal.
  explicit LinuxPlatform(bool door_run = false);
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  // The platform's parts, for install_env. They live as long as this object.
  Env env_of();

  // Where the file system tells of a write it refused at a planted symlink;
  // the local screen until this is called.
  void report_refused_links_to(std::function<void(const std::string&)> report) {
    files_.report_refused_links_to(std::move(report));
  }

 private:
  // Called when the port has opened the line whose input is `fd`.
  void line_opened(int fd);
  void line_closed(int fd);

  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  PosixClock clock_;
  PollWait waits_{clock_};
  std::unique_ptr<TtyConsole> tty_;
  int tty_fd_ = -1;
  StandardError standard_error_;
  NullConsole null_console_;
  LinuxCallerLine line_;
  PosixFileSystem files_;
  MersenneGenerator random_;
  PosixProcess process_;
};

// True when `fd` is the controlling terminal of this process's session.
bool is_controlling_terminal(int fd);

// True when some ZELMOR_COM<N> in the environment is "stdio" or
// "telnet:stdio".
bool some_line_is_stdio();

// The descriptors the ZELMOR_COM<N> settings may make the caller's line:
// 0 and 1 for a line on the standard streams, N for a line on fd:N.
std::vector<int> possible_caller_fds();
