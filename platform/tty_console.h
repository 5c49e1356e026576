// The sysop's screen and keyboard on Linux: the process's controlling
// terminal, which stands in for the PC's console device, keyboard BIOS and
// text-mode video memory. Output goes through the console filter; keys come
// back as BIOS codes through the key decoder. NullConsole takes its place
// when there is no terminal to show anything on, or when that terminal is
// the caller's own line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "codecs/console_filter.h"
#include "platform/env.h"
#include "platform/fd_io.h"
#include "platform/standard_error.h"
#include "platform/terminal_mode.h"

class TtyConsole : public LocalConsole {
 public:
  // Opens the controlling terminal (/dev/tty) and puts it in raw mode.
  // Nothing when the process has none, or is not in its foreground (it
  // could neither read keys nor set the mode without being stopped).
  static std::unique_ptr<TtyConsole> open_controlling(bool utf8);

  // A terminal that takes nothing for this long is left behind for the rest
  // of the write: the sysop's copy may lose a piece, the caller's line is
  // not held up by a frozen window.
  static constexpr int STALL_MS = 5000;

  // Uses `fd`, an open terminal, and takes ownership of it. `stall_ms` is
  // STALL_MS but for tests of a frozen console.
  TtyConsole(int fd, bool utf8, int stall_ms = STALL_MS);
  // Restores the terminal's settings and closes it.
  ~TtyConsole() override;
  TtyConsole(const TtyConsole&) = delete;
  TtyConsole& operator=(const TtyConsole&) = delete;

  void write(std::string_view bytes) override;
  void put_text(int row, int column, std::string_view text, int attribute) override;
  void clear() override;
  void move_cursor(int row, int column) override;
  void hide_cursor() override;
  void show_cursor() override;
  // A lone ESC, or a sequence cut short, is decided after ESCAPE_TIME_MS
  // without more bytes; these calls may wait that long for them.
  int read_key() override;
  bool key_waiting() override;
  bool interactive() override;
  // To `unseen` once the console shows nothing (muted or hung up).
  void notify_sysop(std::string_view text) override;
  void set_unseen_channel(StandardError* unseen) { unseen_ = unseen; }

  // From now on the console shows nothing and has no keys: the terminal has
  // turned out to be the caller's line, which the serial port now owns.
  void mute();
  // Keeps everything meant for the terminal back until release: it may be
  // the caller's line, which is known only once the door opens the line.
  void hold();
  // Writes what was held (`show`), or mutes the console and drops it.
  void release(bool show);
  // The descriptor to wait on for keys, or -1 once muted or hung up.
  int fd() const;
  // Where the wait on fd() records what it found.
  InputWatch* input_watch() { return &input_; }

  static constexpr int ESCAPE_TIME_MS = 40;

 private:
  // Writes the bytes as they are, waiting while the terminal is busy.
  void write_raw(std::string_view bytes);
  // Reads whatever the terminal has ready into `pending_`; false when it has
  // hung up.
  void fill();
  // The next key in `pending_`, deciding partial sequences by the escape
  // timer and dropping ignored ones; 0 when none. `take` removes it.
  int next_key(bool take);

  int fd_;
  bool utf8_;
  int stall_ms_;
  bool muted_ = false;
  bool hung_up_ = false;
  bool stalled_ = false;  // the last write made no progress in time
  bool held_ = false;
  std::string held_bytes_;
  StandardError* unseen_ = nullptr;
  RawTerminalMode raw_mode_;
  ConsoleFilter filter_;
  std::string pending_;
  InputWatch input_;
};

// A console that shows nothing and never has a key. Messages for the sysop
// go to `unseen` when it is set.
class NullConsole : public LocalConsole {
 public:
  void notify_sysop(std::string_view text) override {
    if (unseen_) unseen_->write_line(text);
  }
  void set_unseen_channel(StandardError* unseen) { unseen_ = unseen; }
  void write(std::string_view) override {}
  void put_text(int, int, std::string_view, int) override {}
  void clear() override {}
  void move_cursor(int, int) override {}
  void hide_cursor() override {}
  void show_cursor() override {}
  int read_key() override { return 0; }
  bool key_waiting() override { return false; }
  bool interactive() override { return false; }
  bool visible() override { return false; }

 private:
  StandardError* unseen_ = nullptr;
};

// True when the locale settings in the environment (LC_ALL, LC_CTYPE, LANG,
// the first one set) name UTF-8, or none is set: the terminal expects UTF-8.
bool locale_is_utf8();
