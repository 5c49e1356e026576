// The end-to-end harness: runs the real program on two pseudo-terminals, as
// a BBS node would, and shows a test what the sysop and the caller see.
//
// The local side is a new pty that becomes the program's controlling
// terminal (and, unless a test chooses otherwise, its stdin, stdout and
// stderr); it receives UTF-8. The optional line side is a second pty whose
// slave path the program gets as ZELMOR_COM<port>; it receives code page 437
// bytes, which the harness decodes with its own table (or UTF-8, for a
// caller whose terminal takes it). Each side is rendered
// by libvterm at 80 x 24 and keeps a raw log of every byte that arrived.
// Nothing sleeps for a fixed time: every wait pumps both sides until its
// condition holds, the program has exited with nothing left to read, or the
// timeout (10 s by default) runs out.
//
// Usage:
//
//   harness::ScratchDir dir;
//   dir.write_file("ZELMOR.CFG", config);  // 268 bytes naming SFMAIN.DAT
//   dir.write_file("ZLMRUSER.DAT", "");
//   dir.write_drop_file("SFMAIN.DAT", {{2, "JOHN DOE"}, {5, "1"}, {6, "1"},
//                                      {7, "60"}, {10, "TRUE"}, {11, "100"}});
//   harness::LaunchOptions options;
//   options.args = {"RUN"};
//   options.with_line = true;
//   harness::Program zelmor(dir, options);
//   ASSERT_TRUE(zelmor.wait_for_row(harness::Side::line, 24, "Select Command"));
//   zelmor.type(harness::Side::line, "Q");
//   ASSERT_TRUE(zelmor.wait_for_exit());
//   EXPECT_EQ(zelmor.exit_code(), 0);
//   EXPECT_TRUE(zelmor.screen(harness::Side::line).contains("Exiting To BBS..."));
//
// Screens and raw logs hold what the last wait pumped: wait (for a text or
// for the exit) before reading them. Declare the ScratchDir before the
// Program, so the program is gone before its directory is removed.
//
// When a test fails, the destructor prints both screens and both raw logs,
// and the scratch directory is kept. A program still running at the end of
// the test is killed.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/keys.h"
#include "tests/harness/pty_pair.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/virtual_screen.h"

namespace harness {

enum class Side { local, line };

// Where a standard stream of the program points; `given` is
// LaunchOptions::given_fd, a descriptor of the test's (a socket, say).
enum class Stdio { console, line, null, given };

inline constexpr double DEFAULT_TIMEOUT = 10.0;

struct LaunchOptions {
  // The executable; the built program unless a test runs something else.
  std::string program = ZELMOR_BINARY;
  // The words after the program name.
  std::vector<std::string> args;
  // Variables set on top of the harness's own environment, after LANG=C.UTF-8,
  // TERM=xterm and ZELMOR_COM<line_port>, which they may override.
  std::vector<std::pair<std::string, std::string>> env;
  // Variables the program does not get, the harness's own among them (a
  // service started without LANG).
  std::vector<std::string> unset;
  // Make the caller's line, passed as ZELMOR_COM<line_port>.
  bool with_line = false;
  int line_port = 1;
  // The caller's terminal takes UTF-8 rather than code page 437.
  bool line_utf8 = false;
  // The caller's terminal answers queries (a cursor position report); a
  // dumb one stays silent.
  bool line_answers = true;
  // Stdio::line without a line points the stream at /dev/null.
  Stdio stdin_to = Stdio::console;
  Stdio stdout_to = Stdio::console;
  Stdio stderr_to = Stdio::console;
  int given_fd = -1;
  // Descriptors of the test's that the program inherits under numbers of
  // their own, as a host hands a door its caller's socket: (the test's
  // descriptor, the number it has in the program).
  std::vector<std::pair<int, int>> inherited;
  // The local pty becomes the program's controlling terminal. Without one
  // the program runs as under cron or systemd: a session of its own and no
  // terminal at all (the local side shows nothing).
  bool controlling_terminal = true;
  // RLIMIT_FSIZE for the program in bytes, or -1 to leave it as it is.
  long long file_size_limit = -1;
  // Run the program as a user without privileges, as a BBS runs its doors,
  // so that permission bits stop it. Under root the harness hands the
  // scratch directory, everything in it and the caller's line to the user
  // `nobody` and starts the program as that user; otherwise the program
  // runs as the tests' own user, whom the bits already stop.
  bool unprivileged = false;
};

// The user an unprivileged program runs as under root.
inline constexpr unsigned UNPRIVILEGED_ID = 65534;

class Program {
 public:
  // Starts the program in `dir`. A program that cannot be started counts as
  // a test failure and as exited with code 127.
  Program(const ScratchDir& dir, LaunchOptions options);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Writes the bytes to the side's master, as if typed on that terminal.
  // The local side stays cooked (echo, line editing) until the program puts
  // its terminal into raw mode; wait for its first screen before typing.
  void type(Side side, std::string_view bytes);

  const VirtualScreen& screen(Side side) const;
  // Every byte that arrived on the side, exactly as the program sent it
  // (code page 437 on the line side, unless it takes UTF-8).
  const std::string& raw(Side side) const;

  // Pumps both sides until `condition` holds (true) or the timeout runs out
  // or the program exited and nothing more arrived (false).
  bool wait_until(const std::function<bool()>& condition, double seconds = DEFAULT_TIMEOUT);
  // Waits until some row of the side's screen contains `text`.
  bool wait_for_text(Side side, std::string_view text, double seconds = DEFAULT_TIMEOUT);
  // Waits until row `row` of the side's screen contains `text`.
  bool wait_for_row(Side side, int row, std::string_view text, double seconds = DEFAULT_TIMEOUT);
  // Waits until the program has exited and all its output has been read.
  bool wait_for_exit(double seconds = DEFAULT_TIMEOUT);

  // Pumps once; true while the program has not exited.
  bool running();
  // The exit code, or -1 while running or after death by a signal.
  int exit_code() const;
  // The signal that ended the program, or 0.
  int exit_signal() const;
  // The processor time (user and system) the program used, once it exited.
  double cpu_seconds() const;
  // The settings of the local terminal as the program left them.
  termios local_terminal_settings() const;
  void send_signal(int signal_number);
  // Drops the caller's line: closes the line's master (and the harness's
  // hold on the slave), so the program sees a hang-up.
  void hang_up_line();

  pid_t pid() const { return pid_; }
  const std::string& line_path() const { return line_.slave_path; }
  // Both screens and both raw logs, for failure messages.
  std::string report() const;

 private:
  void start(const ScratchDir& dir);
  // Reaps the program if it exited, then reads whatever both masters hold;
  // true when any byte arrived.
  bool drain();
  bool read_side(Side side);
  // Blocks until a master is readable, the program exits or `milliseconds`
  // pass.
  void wait_for_activity(int milliseconds);
  void reap(bool block);

  LaunchOptions options_;
  PtyPair local_;
  PtyPair line_;
  VirtualScreen local_screen_;
  VirtualScreen line_screen_;
  std::string local_raw_;
  std::string line_raw_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool exited_ = false;
  int wait_status_ = 0;
  rusage usage_{};
};

// `bytes` with controls and non-ASCII bytes escaped (\r, \n, \e, \xHH).
std::string escape_bytes(std::string_view bytes);

}  // namespace harness
