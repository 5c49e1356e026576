// The controlling terminal as the local console.
#include "platform/tty_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "codecs/key_decoder.h"
#include "platform/fd_io.h"

namespace {

// More type-ahead than this waits in the terminal itself.
constexpr size_t PENDING_LIMIT = 4096;

std::string position(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

bool locale_is_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string lower;
    for (const char* c = value; *c != '\0'; ++c)
      lower += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  // A service started without a locale (systemd, inetd, a BBS's own
  // daemon) still shows its console in a terminal that is UTF-8 nowadays.
  return true;
}

std::unique_ptr<TtyConsole> TtyConsole::open_controlling(bool utf8) {
  const int fd =
      retry_on_eintr([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return nullptr;
  if (!isatty(fd) || tcgetpgrp(fd) != getpgrp()) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<TtyConsole>(fd, utf8);
}

TtyConsole::TtyConsole(int fd, bool utf8, int stall_ms)
    : fd_(fd), utf8_(utf8), stall_ms_(stall_ms), raw_mode_(fd), filter_(utf8) {}

TtyConsole::~TtyConsole() {
  // Leave the sysop's shell with plain colours and a visible cursor.
  write_raw("\x1b[0m\x1b[?25h");
  raw_mode_.restore();
  close(fd_);
}

void TtyConsole::write_raw(std::string_view bytes) {
  if (muted_ || hung_up_ || bytes.empty()) return;
  if (held_) {
    held_bytes_.append(bytes);
    return;
  }
  // A terminal that stalled once (the sysop's window frozen, a stop signal
  // arrived meanwhile) gets only what it takes at once until a write goes
  // through whole again, so later writes do not each wait out the stall
  // time and hold up the caller.
  const WriteOutcome outcome = write_all(fd_, bytes, {.stall_ms = stalled_ ? 0 : stall_ms_});
  if (outcome == WriteOutcome::hung_up) hung_up_ = true;
  stalled_ = outcome == WriteOutcome::stalled || outcome == WriteOutcome::interrupted;
}

void TtyConsole::write(std::string_view bytes) {
  if (muted_ || hung_up_) return;
  write_raw(filter_.feed(bytes));
}

void TtyConsole::put_text(int row, int column, std::string_view text, int attribute) {
  write_raw(video_write_sequence(row, column, text, attribute, utf8_));
}

void TtyConsole::clear() {
  write_raw("\x1b[0m\x1b[2J" + position(1, 1));
}

void TtyConsole::move_cursor(int row, int column) {
  write_raw(position(row, column));
}

void TtyConsole::hide_cursor() {
  write_raw("\x1b[?25l");
}

void TtyConsole::show_cursor() {
  write_raw("\x1b[?25h");
}

void TtyConsole::fill() {
  if (muted_ || hung_up_ || pending_.size() >= PENDING_LIMIT) return;
  if (read_ready(fd_, pending_, PENDING_LIMIT - pending_.size(), &input_).hung_up) hung_up_ = true;
}

int TtyConsole::next_key(bool take) {
  for (;;) {
    fill();
    DecodedKey key = decode_key(pending_, {.utf8 = utf8_});
    while (key.status == KeyStatus::partial) {
      // The escape timer: the rest of a sequence comes at once or not at all.
      const size_t before = pending_.size();
      if (!hung_up_ && wait_readable(fd_, ESCAPE_TIME_MS)) {
        input_may_have_arrived();
        fill();
      }
      key = decode_key(pending_, {.utf8 = utf8_, .timed_out = pending_.size() == before});
    }
    if (key.status == KeyStatus::none) return 0;
    if (key.status == KeyStatus::ignored) {
      pending_.erase(0, key.length);
      continue;
    }
    if (take) pending_.erase(0, key.length);
    return key.code;
  }
}

int TtyConsole::read_key() {
  return muted_ ? 0 : next_key(true);
}

bool TtyConsole::key_waiting() {
  return !muted_ && next_key(false) != 0;
}

bool TtyConsole::interactive() {
  // Keys come from the terminal itself, but a standard input redirected
  // away from a terminal says that nobody is there to press them.
  return !muted_ && !hung_up_ && isatty(STDIN_FILENO) == 1;
}

void TtyConsole::notify_sysop(std::string_view text) {
  if ((muted_ || hung_up_) && unseen_) unseen_->write_line(text);
}

void TtyConsole::mute() {
  muted_ = true;
  pending_.clear();
  held_ = false;
  held_bytes_.clear();
}

void TtyConsole::hold() {
  held_ = true;
}

void TtyConsole::release(bool show) {
  if (!held_) return;
  if (!show) {
    mute();
    return;
  }
  held_ = false;
  std::string bytes;
  bytes.swap(held_bytes_);
  write_raw(bytes);
}

int TtyConsole::fd() const {
  return muted_ || hung_up_ ? -1 : fd_;
}
