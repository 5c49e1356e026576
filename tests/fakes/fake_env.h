// Fakes of the platform edge for in-process tests: a clock whose waits
// advance virtual time at once, a scripted caller line, a recorded local
// console with scripted local keys, and files in memory that can be told to
// fail. FakeEnv bundles one of each and installs it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/random.h"

// Input that becomes available at a reading of the fake monotonic clock.
struct ScheduledInput {
  double at = 0;
  std::string bytes;  // for keys: one BIOS code per entry in `codes`
  std::vector<int> codes;
};

// The clock and the waits in one, for the waits are what moves its time.
class FakeClock : public Clock, public Waits {
 public:
  double now = 12 * 3600;  // noon
  // Moves with advance() and never wraps; a test that sets `now` by hand
  // steps the wall clock without moving it, as a clock change would.
  double monotonic = 1000;
  std::string date = "03-15-1996";
  double total_waited = 0;
  int wait_calls = 0;
  // The earliest time new input is due; set by the fake line and console.
  std::vector<std::function<std::optional<double>()>> next_input_at;
  // The time of day the caller's line is due to hang up; set by the fake line.
  std::vector<std::function<std::optional<double>()>> next_hangup_at;
  int sleep_calls = 0;
  // Called at the start of every wait with its length, before time moves: a
  // scripted caller that answers what the door just showed types here.
  std::function<void(double seconds)> before_wait;

  double time_of_day() override { return now; }
  double monotonic_seconds() override { return monotonic; }
  std::string system_date() override { return date; }
  std::string system_time() override;
  void wait_for_input(double seconds) override;
  // Advances to the deadline, or only to the line's hang-up when that comes
  // first; at once when the installed process has a stop signal. Input does not end it.
  void sleep_until(double deadline) override;
  // Moves the clock on, wrapping at midnight.
  void advance(double seconds);
  // `after` seconds from now (on the monotonic clock, reached by a wait),
  // the time of day jumps by `seconds`, as a daylight-saving switch or a
  // clock set by hand does.
  void step_wall_clock(double seconds, double after);

 private:
  std::optional<double> wall_step_at_;
  double wall_step_ = 0;
};

class ScriptedLine : public CallerLine {
 public:
  explicit ScriptedLine(FakeClock& clock);
  // Bytes that arrive together, `after` seconds from now.
  void arrive(const std::string& bytes, double after = 0);
  // The carrier drops `after` seconds from now.
  void drop_carrier(double after = 0);

  std::string sent;  // everything the door sent to the caller
  int opened_port = -1;
  bool closed = false;
  int purges = 0;
  int offered_socket = -1;   // what offer_socket was given
  std::string open_failure;  // what open_error reports

  void open(int port) override;
  bool input_waiting() override;
  char read_byte() override;
  void send(std::string_view text) override;
  void purge_input() override;
  void close() override { closed = true; }
  bool carrier_lost() override;
  void offer_socket(int fd) override { offered_socket = fd; }
  std::string open_error() override { return open_failure; }

  std::optional<double> next_arrival() const;
  std::optional<double> next_hangup() const;
  // True when nothing is scheduled or received and not yet read.
  bool idle() const { return pending_.empty() && received_.empty(); }

 private:
  void take_due();
  FakeClock& clock_;
  std::deque<ScheduledInput> pending_;
  std::string received_;
  std::optional<double> carrier_drop_at_;
  bool carrier_lost_ = false;
};

// A local screen that records what it is sent and keeps the cells of its
// video memory, with local keys typed at scheduled times.
class RecordedConsole : public LocalConsole {
 public:
  explicit RecordedConsole(FakeClock& clock);
  // Local key codes (BIOS codes) pressed together, `after` seconds from now.
  void press(std::vector<int> codes, double after = 0);
  void type(const std::string& text, double after = 0);

  std::string written;  // every byte of the console copy, in order
  struct Cell {
    char ch = ' ';
    int attribute = 7;
  };
  Cell cells[25][81];
  int cursor_row = 1;
  int cursor_column = 1;
  int clears = 0;
  bool cursor_hidden = false;
  // A sysop sits at the console while `sysop_present` and scripted keys
  // are still to come; without `sysop_present` the console still shows
  // what it is sent, as a terminal does whose program's standard input is
  // not a terminal. Once the script is over, the first look at
  // interactive() hangs the console up, so a program that waits for more
  // keys than a test scripted ends instead of waiting for ever; like a
  // real terminal that went away, a hung-up console keeps the screen it
  // showed and takes no more output.
  bool sysop_present = true;
  bool hung_up = false;
  // False for a console with no screen at all, as under cron.
  bool has_screen = true;

  // The characters of one video-memory row, columns 1-80.
  std::string video_row(int row) const;

  void write(std::string_view bytes) override {
    if (!hung_up) written.append(bytes);
  }
  void put_text(int row, int column, std::string_view text, int attribute) override;
  void clear() override;
  void move_cursor(int row, int column) override;
  void hide_cursor() override {
    if (!hung_up) cursor_hidden = true;
  }
  void show_cursor() override {
    if (!hung_up) cursor_hidden = false;
  }
  int read_key() override;
  bool key_waiting() override;
  bool interactive() override;
  bool visible() override { return has_screen; }
  // What the platform would pass on to standard error without a terminal.
  std::vector<std::string> sysop_notices;
  void notify_sysop(std::string_view text) override { sysop_notices.emplace_back(text); }

  std::optional<double> next_key_at() const;

 private:
  void take_due();
  FakeClock& clock_;
  std::deque<ScheduledInput> pending_;
  std::deque<int> keys_;
};

// Files in memory, behind the same primitives as the real ones, so every
// policy of data/file_policies.h runs on them unchanged.
//
// fail_from(n) makes the n-th mutating primitive from now (1 = the next
// one) and every later one fail, as a full disk would: creating a file,
// a write, an append, a truncation, a rename, a removal, a marker. A write
// that fails writes nothing. crash_after(n) lets n more mutations through
// and then none at all, as if the process had been killed there; restart()
// is the next process starting on what is left: crashing stops and the
// dead process's locks and markers are let go (the marker files stay).
//
// fail_writes_to(name, n) makes the n-th open of that one file for writing
// from now (open_to_write, open_to_append, create_new_like, a temporary
// made for it by create_temporary_for, open_to_update when it creates it)
// and every later one fail, as for a file the process may not write.
//
// fail_reads_of(name, n) makes the n-th read of that file from now
// (read_file, read_at or a read of a file held open) and every later one
// fail with EIO, as a disk error would, while the file is still there.
//
// fail_reads_at(name, offset, size) makes every read of that file that
// touches those bytes fail with EIO, as a bad block does; the rest of the
// file reads as before.
//
// failing_syncs makes every sync fail, as an fsync that reports a write
// the disk lost.
//
// Markers and locks: a marker this process takes is held until it releases
// it or restarts; a name in `live_markers` is a marker held by another live
// process; a marker file that is in neither is one whose owner died. A name
// in `live_locks` is a lock another live process holds for as long as the
// test keeps it there.
class MemFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> live_markers;
  // When set, creating a new marker fails with this reason.
  std::optional<std::string> marker_failure;
  std::set<std::string> live_locks;
  // Locks other live processes hold shared: a shared lock is still had,
  // an exclusive one is busy.
  std::set<std::string> live_shared_locks;
  // When set, every lock file fails to open with this reason.
  std::optional<std::string> lock_failure;
  int lock_tries = 0;
  // Names that are there but cannot be opened for reading (no permission).
  std::set<std::string> unreadable;
  bool failing_syncs = false;
  int mutations = 0;       // mutating primitives tried so far
  int syncs = 0;           // syncs so far, by name or of a file held open
  int opens = 0;           // files held open so far (open_to_read, open_to_update)
  int64_t bytes_read = 0;  // by read_file, read_at_into and reads of a file held open
  // A crash of the whole system: every file written since its last sync
  // goes back to what it held then.
  void lose_unsynced();
  void fail_from(int n) { fail_at_ = mutations + n; }
  void fail_writes_to(const std::string& name, int n = 1) {
    file_fail_at_[name] = file_writes_[name] + n;
  }
  void fail_reads_of(const std::string& name, int n = 1) {
    read_fail_at_[name] = file_reads_[name] + n;
  }
  void fail_reads_at(const std::string& name, int64_t offset, int64_t size) {
    bad_blocks_[name] = {offset, size};
  }
  void stop_failing() {
    fail_at_ = 0;
    file_fail_at_.clear();
    read_fail_at_.clear();
    bad_blocks_.clear();
    failing_syncs = false;
  }
  void crash_after(int n) { crash_at_ = mutations + n + 1; }
  void restart();
  bool holds_marker(const std::string& name) const { return own_markers_.count(name) != 0; }
  bool holds_lock(const std::string& name) const { return own_locks_.count(name) != 0; }

  bool readable(const std::string& name) override;
  int64_t file_size(const std::string& name) override;
  // The content itself: it changes exactly when the file does.
  std::string file_stamp(const std::string& name) override;
  std::optional<std::string> read_file(const std::string& name) override;
  int read_error() override { return read_error_; }
  bool read_at_into(const std::string& name, int64_t offset, int64_t size,
                    std::string& into) override;
  // A file held by name: its reads and writes are the named ones.
  std::unique_ptr<OpenedFile> open_to_read(const std::string& name) override;
  std::unique_ptr<OpenedFile> open_to_update(const std::string& name) override;
  std::unique_ptr<OpenedFile> open_to_write(const std::string& name) override;
  std::unique_ptr<OpenedFile> open_to_append(const std::string& name) override;
  std::unique_ptr<OpenedFile> create_new_like(const std::string& name,
                                              const std::string& like) override;
  // Named as the real ones are: a dot, the target's name, a dot and six
  // characters, beside the target.
  Temporary create_temporary_for(const std::string& target) override;
  // No symlinks here: every name is its own target.
  std::optional<std::string> writable_target(const std::string& name) override { return name; }
  std::unique_ptr<OpenedFile> open_in_place(const std::string& target) override;
  bool create_new(const std::string& name) override;
  bool remove(const std::string& name) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync(const std::string& name) override;
  void sync_directory_of(const std::string& /*name*/) override {}
  MarkerResult take_marker(const std::string& name) override;
  bool release_marker(const std::string& name) override;
  LockResult try_lock(const std::string& name) override;
  LockResult try_lock_shared(const std::string& name) override;
  void unlock(const std::string& name) override;
  bool holds_shared_lock(const std::string& name) const { return own_shared_.count(name) != 0; }

 private:
  friend class MemOpenedFile;
  bool mutation_fails();
  // An open of `name` for writing: counted for that file, and refused once
  // fail_writes_to says so.
  bool write_refused(const std::string& name);
  // A read of `name`: counted, and failed (with read_error EIO) once
  // fail_reads_of says so.
  bool read_fails(const std::string& name, int64_t offset = 0, int64_t size = INT64_MAX);
  // A new empty file, as a mutation; false when it fails or the name is taken.
  bool create(const std::string& name);
  // The primitives of a file held open.
  int64_t read_held(const std::string& name, int64_t offset, char* into, int64_t size);
  bool write_held(const std::string& name, int64_t offset, std::string_view data);
  bool truncate_held(const std::string& name, int64_t size);
  bool sync_held(const std::string& name);
  // Keeps what `name` holds now as what a crash of the system brings back,
  // unless it was written since its last sync already.
  void note_unsynced(const std::string& name);
  std::unique_ptr<OpenedFile> held(const std::string& name, bool writable);
  int fail_at_ = 0;
  int crash_at_ = 0;
  int temporaries_ = 0;
  std::set<std::string> own_markers_;
  std::map<std::string, int> own_locks_;
  std::set<std::string> own_shared_;  // held shared, not exclusively
  std::map<std::string, int> file_writes_;
  std::map<std::string, int> file_fail_at_;
  std::map<std::string, int> file_reads_;
  std::map<std::string, int> read_fail_at_;
  std::map<std::string, std::pair<int64_t, int64_t>> bad_blocks_;
  int read_error_ = 0;
  // What each file written since its last sync held at that sync.
  std::map<std::string, std::string> flushed_;
};

// The environment the door was started with, and the BBS's stop signal:
// nothing of the test process's own.
class FakeProcess : public Process {
 public:
  std::map<std::string, std::string> variables;
  bool stop = false;  // the BBS has sent a hang-up or stop signal

  std::optional<std::string> variable(const std::string& name) override {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }
  bool stop_requested() override { return stop; }
};

// The program's own generator, except that draws a test has scripted come
// first, for a test that reaches a branch of chance on purpose.
class ScriptedGenerator : public Generator {
 public:
  std::deque<double> script;

  void seed(double seed) override { real_.seed(seed); }
  double fraction() override;

 private:
  MersenneGenerator real_;
};

// The next draws of random_fraction (and so of roll) of the installed
// ScriptedGenerator return these fractions in order, then its generator takes
// over again. An empty list ends a script early.
void script_random_fractions(std::vector<double> fractions);

// One of each fake, installed as the platform; resets the game state (the
// waits' watch with it) so every test starts as a fresh program does, and
// starts the caller's time.
struct FakeEnv {
  FakeClock clock;
  ScriptedLine line{clock};
  RecordedConsole console{clock};
  MemFileSystem files;
  ScriptedGenerator random;
  FakeProcess process;

  FakeEnv();
  ~FakeEnv();
};

// The files but ZELMSYS.LOG, the sysop's log, which every run adds a line
// to: for tests that a run left the data as it was.
std::map<std::string, std::string> without_sysop_log(std::map<std::string, std::string> files);
