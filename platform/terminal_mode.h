// Raw mode on a terminal, held for as long as an object lives. Both the
// sysop's terminal and a caller's line that is a terminal need it: no echo,
// no line editing, no signal keys, no output processing, reads that never
// wait. The settings that were there before come back when the object goes,
// and also when the program dies of a fatal signal, so a crash never leaves
// the sysop's shell or the BBS's line in raw mode.
#pragma once

#include <termios.h>

class RawTerminalMode {
 public:
  // Saves the settings of `fd` and enters raw mode. The character size,
  // parity, stop bits, speed and modem-control flags stay as they are, so a
  // serial line keeps the framing the BBS set up. Does nothing (active() is
  // false) when `fd` is no terminal.
  explicit RawTerminalMode(int fd);
  // Restores the saved settings; a terminal that has hung up is tolerated.
  ~RawTerminalMode();
  RawTerminalMode(const RawTerminalMode&) = delete;
  RawTerminalMode& operator=(const RawTerminalMode&) = delete;

  // Restores now; the destructor then does nothing.
  void restore();
  bool active() const { return slot_ >= 0; }

 private:
  int fd_;
  int slot_ = -1;  // in the table the signal handler reads
};

// The raw form of `settings`, as RawTerminalMode sets it.
termios raw_terminal_settings(const termios& settings);

// Restores every terminal a live RawTerminalMode holds, newest first. Only
// async-signal-safe calls: for the fatal-signal handler.
void restore_terminals_for_signal();
