// Starting, pumping and ending the program under test; see program.h.
// The child becomes a session leader with the local pty as its controlling
// terminal, exactly as a BBS node's shell would start a door. The harness
// keeps its own descriptor to each slave for the whole run, so a line the
// program opens late (after reading the drop file) has not been hung up in
// the meantime, and a read of a master after the program exited still
// returns the last bytes rather than an error.
#include "tests/harness/program.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "tests/harness/cp437_decode.h"

extern char** environ;

namespace harness {
namespace {

// What the child reports through the close-on-exec pipe when it cannot get
// as far as exec.
struct StartError {
  int step = 0;  // 1 TIOCSCTTY, 2 dup2, 3 chdir, 4 exec, 5 setuid
  int error = 0;
};

const char* STEP_NAMES[] = {"", "TIOCSCTTY", "dup2", "chdir", "exec", "setuid"};

// Gives the directory and everything in it to the unprivileged user; the
// permission bits the test chose stay as they are.
void hand_over(const std::string& directory) {
  const auto id = static_cast<uid_t>(UNPRIVILEGED_ID);
  std::error_code ignored;
  bool changed = ::lchown(directory.c_str(), id, id) == 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored))
    changed = ::lchown(entry.path().c_str(), id, id) == 0 && changed;
  if (!changed) ADD_FAILURE() << "cannot hand " << directory << " to the unprivileged user";
}

// The program as the unprivileged user may run it. The build tree can sit
// where only root may enter (a clone in a 0700 temporary directory), so the
// binary is copied once into a directory of its own beside the scratch
// directories, which that user must reach anyway; it goes when the tests end.
class UnprivilegedCopy {
 public:
  ~UnprivilegedCopy() {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  std::string of(const std::string& program, const std::string& scratch) {
    if (!path_.empty()) return path_;
    namespace fs = std::filesystem;
    std::string pattern = fs::path(scratch).parent_path().string() + "/zelmor-bin-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return program;
    directory_ = pattern;
    std::error_code error;
    const std::string copy = directory_ + "/" + fs::path(program).filename().string();
    fs::copy_file(program, copy, error);
    const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    if (!error) fs::permissions(directory_, open_to_all, error);
    if (!error) fs::permissions(copy, open_to_all, error);
    if (error) return program;
    path_ = copy;
    return path_;
  }

 private:
  std::string directory_;
  std::string path_;
};

UnprivilegedCopy unprivileged_copy;

bool inherited_variable_wanted(std::string_view entry) {
  std::string_view name = entry.substr(0, entry.find('='));
  if (name == "LANG" || name == "TERM" || name == "COLUMNS" || name == "LINES") return false;
  if (name.starts_with("LC_") || name.starts_with("ZELMOR_")) return false;
  return true;
}

std::vector<std::string> build_environment(const LaunchOptions& options,
                                           const std::string& line_path) {
  std::vector<std::pair<std::string, std::string>> settings = {{"LANG", "C.UTF-8"},
                                                               {"TERM", "xterm"}};
  if (options.with_line) {
    settings.emplace_back("ZELMOR_COM" + std::to_string(options.line_port), line_path);
  }
  for (const auto& setting : options.env) {
    auto same = std::find_if(settings.begin(), settings.end(),
                             [&](const auto& s) { return s.first == setting.first; });
    if (same != settings.end()) {
      same->second = setting.second;
    } else {
      settings.push_back(setting);
    }
  }
  auto removed = [&](std::string_view name) {
    return std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end();
  };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool overridden = std::any_of(settings.begin(), settings.end(),
                                  [&](const auto& s) { return s.first == name; });
    if (!overridden && !removed(name) && inherited_variable_wanted(text))
      entries.emplace_back(text);
  }
  for (const auto& [name, value] : settings) {
    if (!removed(name)) entries.push_back(name + "=" + value);
  }
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: report the failed step and leave. Only async-signal-safe
// calls from here on.
[[noreturn]] void child_fail(int report_fd, int step) {
  StartError failure{step, errno};
  ssize_t ignored = ::write(report_fd, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd writable{fd, POLLOUT, 0};
      if (poll(&writable, 1, 1000) <= 0) return;
    } else {
      return;
    }
  }
}

}  // namespace

Program::Program(const ScratchDir& dir, LaunchOptions options) : options_(std::move(options)) {
  local_ = open_pty_pair(24, 80, false);
  if (options_.with_line) line_ = open_pty_pair(24, 80, true);
  // A real terminal answers status queries; so does the emulator, on the
  // side it belongs to.
  local_screen_.on_reply([this](std::string_view bytes) { write_all(local_.master, bytes); });
  line_screen_.on_reply([this](std::string_view bytes) {
    if (line_.master >= 0 && options_.line_answers) write_all(line_.master, bytes);
  });
  start(dir);
}

void Program::start(const ScratchDir& dir) {
  std::string directory = dir.path();
  const bool drop_privileges = options_.unprivileged && geteuid() == 0;
  std::vector<std::string> argv_strings = {
      drop_privileges ? unprivileged_copy.of(options_.program, directory) : options_.program};
  argv_strings.insert(argv_strings.end(), options_.args.begin(), options_.args.end());
  std::vector<std::string> env_strings = build_environment(options_, line_.slave_path);
  std::vector<char*> argv = pointers_to(argv_strings);
  std::vector<char*> envp = pointers_to(env_strings);
  if (drop_privileges) {
    hand_over(directory);
    if (line_.slave >= 0 && fchown(line_.slave, UNPRIVILEGED_ID, UNPRIVILEGED_ID) != 0)
      ADD_FAILURE() << "cannot hand the line to the unprivileged user";
  }

  int null_fd = move_above_stdio(::open("/dev/null", O_RDWR));
  auto source_of = [&](Stdio target) {
    switch (target) {
      case Stdio::line:
        return line_.slave >= 0 ? line_.slave : null_fd;
      case Stdio::null:
        return null_fd;
      case Stdio::given:
        return options_.given_fd >= 0 ? options_.given_fd : null_fd;
      case Stdio::console:
        break;
    }
    return local_.slave;
  };
  int sources[3] = {source_of(options_.stdin_to), source_of(options_.stdout_to),
                    source_of(options_.stderr_to)};

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  // Out of the way of the numbers inherited descriptors take.
  for (int& end : report) {
    const int moved = fcntl(end, F_DUPFD_CLOEXEC, 64);
    close_fd(end);
    end = moved;
  }

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) {
      if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    }
    setsid();
    if (options_.controlling_terminal && ioctl(local_.slave, TIOCSCTTY, 0) != 0)
      child_fail(report[1], 1);
    if (options_.file_size_limit >= 0) {
      const auto bytes = static_cast<rlim_t>(options_.file_size_limit);
      const rlimit limit{bytes, bytes};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (int stream = 0; stream < 3; ++stream) {
      if (dup2(sources[stream], stream) < 0) child_fail(report[1], 2);
    }
    if (chdir(directory.c_str()) != 0) child_fail(report[1], 3);
    if (drop_privileges && (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 ||
                            setuid(UNPRIVILEGED_ID) != 0))
      child_fail(report[1], 5);
    for (const auto& [from, to] : options_.inherited) {
      if (from != to && dup2(from, to) < 0) child_fail(report[1], 2);
      fcntl(to, F_SETFD, 0);
    }
    execve(argv[0], argv.data(), envp.data());
    child_fail(report[1], 4);
  }

  close_fd(report[1]);
  close_fd(null_fd);
  StartError failure;
  ssize_t n;
  do {
    n = ::read(report[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  close_fd(report[0]);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    reap(true);
    ADD_FAILURE() << "cannot start " << options_.program << ": " << STEP_NAMES[failure.step]
                  << " failed: " << strerror(failure.error);
    return;
  }
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Program::~Program() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  drain();
  if (::testing::Test::HasFailure()) std::cerr << report();
  close_fd(pidfd_);
  close_fd(local_.master);
  close_fd(local_.slave);
  close_fd(line_.master);
  close_fd(line_.slave);
}

void Program::reap(bool block) {
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  pid_t result;
  do {
    result = wait4(pid_, &status, block ? 0 : WNOHANG, &usage_);
  } while (result < 0 && errno == EINTR);
  if (result == pid_) {
    exited_ = true;
    wait_status_ = status;
    close_fd(pidfd_);
  }
}

bool Program::read_side(Side side) {
  PtyPair& pty = side == Side::local ? local_ : line_;
  if (pty.master < 0) return false;
  bool arrived = false;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(pty.master, buffer, sizeof buffer);
    if (n > 0) {
      std::string_view bytes(buffer, static_cast<size_t>(n));
      arrived = true;
      if (side == Side::local) {
        local_raw_.append(bytes);
        local_screen_.feed(bytes);
      } else {
        line_raw_.append(bytes);
        line_screen_.feed(options_.line_utf8 ? std::string(bytes) : cp437_to_utf8(bytes));
      }
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return arrived;  // EAGAIN: empty for now; EIO or 0: the other end is gone
    }
  }
}

bool Program::drain() {
  // Reap first: once the exit is seen, every byte the program wrote is
  // already queued, and the reads below collect it.
  reap(false);
  bool local_arrived = read_side(Side::local);
  bool line_arrived = read_side(Side::line);
  return local_arrived || line_arrived;
}

void Program::wait_for_activity(int milliseconds) {
  pollfd fds[3];
  int count = 0;
  fds[count++] = {local_.master, POLLIN, 0};
  if (line_.master >= 0) fds[count++] = {line_.master, POLLIN, 0};
  if (pidfd_ >= 0) {
    fds[count++] = {pidfd_, POLLIN, 0};
  } else if (!exited_) {
    // No pidfd on this kernel: look for the exit now and then.
    milliseconds = std::min(milliseconds, 10);
  }
  poll(fds, static_cast<nfds_t>(count), milliseconds);
}

bool Program::wait_until(const std::function<bool()>& condition, double seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(seconds));
  for (;;) {
    bool arrived = drain();
    if (condition()) return true;
    if (exited_) {
      // Nothing more can come once a drain after the exit found nothing.
      if (!arrived) return false;
      continue;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // A condition may watch files as well as screens; files give no wake-up,
    // so look again at least every 25 ms.
    wait_for_activity(static_cast<int>(std::min<long long>(left.count() + 1, 25)));
  }
}

bool Program::wait_for_text(Side side, std::string_view text, double seconds) {
  return wait_until([&] { return screen(side).contains(text); }, seconds);
}

bool Program::wait_for_row(Side side, int row, std::string_view text, double seconds) {
  return wait_until([&] { return screen(side).row_text(row).find(text) != std::string::npos; },
                    seconds);
}

bool Program::wait_for_exit(double seconds) {
  return wait_until([&] { return exited_; }, seconds);
}

void Program::type(Side side, std::string_view bytes) {
  const PtyPair& pty = side == Side::local ? local_ : line_;
  if (pty.master < 0) {
    ADD_FAILURE() << "typing on a side that has no line";
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!bytes.empty()) {
    ssize_t n = ::write(pty.master, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && std::chrono::steady_clock::now() < deadline) {
      // The program is not reading; keep its output flowing meanwhile.
      drain();
      pollfd writable{pty.master, POLLOUT, 0};
      poll(&writable, 1, 100);
    } else {
      ADD_FAILURE() << "cannot type " << escape_bytes(bytes) << ": " << strerror(errno);
      return;
    }
  }
}

const VirtualScreen& Program::screen(Side side) const {
  return side == Side::local ? local_screen_ : line_screen_;
}

const std::string& Program::raw(Side side) const {
  return side == Side::local ? local_raw_ : line_raw_;
}

bool Program::running() {
  drain();
  return !exited_;
}

int Program::exit_code() const {
  return exited_ && WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1;
}

int Program::exit_signal() const {
  return exited_ && WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : 0;
}

double Program::cpu_seconds() const {
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
}

termios Program::local_terminal_settings() const {
  termios settings{};
  tcgetattr(local_.slave, &settings);
  return settings;
}

void Program::send_signal(int signal_number) {
  if (!exited_ && pid_ > 0) kill(pid_, signal_number);
}

void Program::hang_up_line() {
  close_fd(line_.master);
  close_fd(line_.slave);
}

std::string Program::report() const {
  std::string out = "---- " + options_.program;
  for (const auto& arg : options_.args) out += " '" + arg + "'";
  out += exited_ ? " (exit code " + std::to_string(exit_code()) + ", signal " +
                       std::to_string(exit_signal()) + ")\n"
                 : " (running)\n";
  out += "---- local screen\n" + local_screen_.dump();
  out += "---- local bytes\n" + escape_bytes(local_raw_) + "\n";
  if (options_.with_line) {
    out += "---- line screen\n" + line_screen_.dump();
    out += "---- line bytes\n" + escape_bytes(line_raw_) + "\n";
  }
  return out;
}

std::string escape_bytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\x1b') {
      out += "\\e";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace harness
