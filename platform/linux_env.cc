// Wiring of the Linux platform.
#include "platform/linux_env.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/signals.h"

// Builds the platform's parts, joins them with callbacks and hands out pointers to them in an Env.
// The ZELMOR_COM settings are read before a line opens, to judge which descriptors the caller may
// hold and whether console output must be held back. Once the port reports an open line,
// line_opened settles whether the terminal belongs to the caller and changes the clock's watch
// list to match.
bool is_controlling_terminal(int fd) {
  // /dev/tty names the terminal only indirectly, so its device number
  // cannot be compared; a terminal knows the session it controls.
  if (fd < 0 || !isatty(fd)) return false;
  const pid_t session = tcgetsid(fd);
  return session >= 0 && session == getsid(0);
}

std::vector<std::string> line_settings() {
  std::vector<std::string> values;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    constexpr std::string_view PREFIX = "ZELMOR_COM";
    const size_t equals = text.find('=');
    if (!text.starts_with(PREFIX) || equals == std::string_view::npos) continue;
    // "ZELMOR_COM2=stdio" has its equals sign at 11, so substr(10, 1) gives "2" and the value kept
    // is "stdio". The prefix holds no equals sign, so the subtraction cannot wrap.
    const std::string_view number = text.substr(PREFIX.size(), equals - PREFIX.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    values.emplace_back(text.substr(equals + 1));
  }
  return values;
}

bool some_line_is_stdio() {
  for (const std::string& value : line_settings()) {
    if (value == "stdio" || value == "telnet:stdio") return true;
  }
  return false;
}

std::vector<int> possible_caller_fds() {
  std::vector<int> fds;
  for (const std::string& value : line_settings()) {
    const std::string_view setting(value);
    // Telnet and raw forms alike end in the stream they name.
    if (setting == "stdio" || setting.ends_with(":stdio")) {
      fds.push_back(STDIN_FILENO);
      fds.push_back(STDOUT_FILENO);
    }
    // "fd:7" matches at 0. In "telnet:fd:7" the search finds the colon at 6, the next search finds
    // "fd:" at 7, and the number starts at 10.
    const size_t fd_at = setting.starts_with("fd:") ? 0 : setting.find(":fd:");
    if (fd_at == std::string_view::npos) continue;
    const std::string_view number = setting.substr(setting.find("fd:", fd_at) + 3);
    // Six digits at most keep std::stoi within int, so it cannot throw.
    if (number.empty() || number.size() > 6 ||
        number.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    fds.push_back(std::stoi(std::string(number)));
  }
  return fds;
}

namespace {

// ZELMOR_LOCAL_CONSOLE=off: a host that starts its doors on the terminal
// it runs in (in the same session) would otherwise get the door's mirror
// and hand the door its own console's keys.
bool local_console_turned_off() {
  const char* value = std::getenv("ZELMOR_LOCAL_CONSOLE");
  if (!value) return false;
  std::string text(value);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text == "off";
}

}  // namespace

LinuxPlatform::LinuxPlatform(bool door_run)
    : standard_error_(door_run ? possible_caller_fds() : std::vector<int>{}) {
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read_fd_ = wake[0];
    wake_write_fd_ = wake[1];
  }
  install_signal_handlers(wake_write_fd_);
  waits_.set_wake_fd(wake_read_fd_);
  if (!door_run || !local_console_turned_off())
    tty_ = TtyConsole::open_controlling(locale_is_utf8());
  null_console_.set_unseen_channel(&standard_error_);
  if (tty_) {
    tty_->set_unseen_channel(&standard_error_);
    tty_fd_ = tty_->fd();
    waits_.watch(tty_fd_, tty_->input_watch());
    if (door_run &&
        (is_controlling_terminal(STDIN_FILENO) || is_controlling_terminal(STDOUT_FILENO)) &&
        some_line_is_stdio())
      tty_->hold();
  }
  line_.set_listeners([this](int fd) { line_opened(fd); }, [this](int fd) { line_closed(fd); });
  files_.report_refused_links_to(
      [this](const std::string& text) { env_of().console->write(text + "\r\n"); });
}

LinuxPlatform::~LinuxPlatform() {
  line_.close();
  install_signal_handlers(-1);  // nothing may write to the pipe any more
  if (wake_read_fd_ >= 0) close(wake_read_fd_);
  if (wake_write_fd_ >= 0) close(wake_write_fd_);
}

Env LinuxPlatform::env_of() {
  Env platform;
  platform.clock = &clock_;
  platform.console = tty_ ? static_cast<LocalConsole*>(tty_.get()) : &null_console_;
  platform.line = &line_;
  platform.files = &files_;
  platform.random = &random_;
  platform.waits = &waits_;
  platform.process = &process_;
  return platform;
}

void LinuxPlatform::line_opened(int fd) {
  standard_error_.line_opened(fd);
  if (tty_) tty_->release(!is_controlling_terminal(fd));
  if (tty_ && is_controlling_terminal(fd)) {
    // The caller is on the sysop's terminal: the door's output already
    // reaches it through the line, and its keys belong to the line.
    tty_->mute();
    waits_.unwatch(tty_fd_);
  }
  waits_.watch(fd, line_.input_watch());
}

void LinuxPlatform::line_closed(int fd) {
  waits_.unwatch(fd);
}
