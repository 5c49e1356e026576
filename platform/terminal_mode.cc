// Raw mode and the table of saved settings the fatal-signal handler
// restores from. The table is a fixed array written only outside signal
// handlers; a slot's settings are complete before it is marked in use.
#include "platform/terminal_mode.h"

#include <cerrno>
#include <csignal>

namespace {

struct SavedTerminal {
  volatile sig_atomic_t in_use = 0;
  volatile sig_atomic_t order = 0;  // restore newest first
  int fd = -1;
  termios settings{};
};

constexpr int SLOT_COUNT = 8;
SavedTerminal saved_terminals[SLOT_COUNT];
sig_atomic_t next_order = 1;

void set_settings(int fd, const termios& settings) {
  while (tcsetattr(fd, TCSANOW, &settings) != 0 && errno == EINTR) {
  }
}

}  // namespace

termios raw_terminal_settings(const termios& settings) {
  termios raw = settings;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

RawTerminalMode::RawTerminalMode(int fd) : fd_(fd) {
  termios settings{};
  if (fd < 0 || tcgetattr(fd, &settings) != 0) return;
  for (int i = 0; i < SLOT_COUNT; ++i) {
    SavedTerminal& slot = saved_terminals[i];
    if (slot.in_use) continue;
    slot.fd = fd;
    slot.settings = settings;
    slot.order = next_order++;
    slot.in_use = 1;
    slot_ = i;
    break;
  }
  // Without a free slot the terminal stays as it is: raw mode that no one
  // could undo after a crash is worse than cooked input.
  if (slot_ < 0) return;
  set_settings(fd, raw_terminal_settings(settings));
}

RawTerminalMode::~RawTerminalMode() {
  restore();
}

void RawTerminalMode::restore() {
  if (slot_ < 0) return;
  SavedTerminal& slot = saved_terminals[slot_];
  set_settings(fd_, slot.settings);
  slot.in_use = 0;
  slot_ = -1;
}

void restore_terminals_for_signal() {
  sig_atomic_t below = next_order;
  for (;;) {
    int newest = -1;
    for (int i = 0; i < SLOT_COUNT; ++i) {
      const SavedTerminal& slot = saved_terminals[i];
      if (slot.in_use && slot.order < below &&
          (newest < 0 || slot.order > saved_terminals[newest].order))
        newest = i;
    }
    if (newest < 0) return;
    const int saved_errno = errno;
    tcsetattr(saved_terminals[newest].fd, TCSANOW, &saved_terminals[newest].settings);
    errno = saved_errno;
    below = saved_terminals[newest].order;
  }
}
