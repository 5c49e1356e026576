// The platform edge. Game code reaches the clock, the local console, the
// caller's line and the files only through these interfaces, so a test can
// put a fake clock, a recorded screen and a scripted caller in their place
// and drive a whole door run in-process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since local midnight, with fraction. For dates, times in notices
  // and the start-of-day figure; never for measuring how long something took.
  [[nodiscard]] virtual double time_of_day() = 0;
  // Seconds from an arbitrary fixed start, never stepped by a clock change or
  // a daylight-saving switch: every elapsed time (time left, inactivity,
  // pauses, the Sandman) is measured on it.
  [[nodiscard]] virtual double monotonic_seconds() = 0;
  // The system date as "mm-dd-yyyy".
  [[nodiscard]] virtual std::string system_date() = 0;
  // The system time as "hh:mm:ss".
  [[nodiscard]] virtual std::string system_time() = 0;
};

// Waiting: the one way the door blocks, apart from a send to a slow line.
// The clock tells the time; this waits for it to pass or for input.
class Waits {
 public:
  virtual ~Waits() = default;
  // Blocks until input may be waiting at the local keyboard or on the line,
  // a hang-up or stop signal arrived, or `seconds` have passed. It may return
  // early; callers look again at what they wait for. A fake clock's wait
  // advances its time instead of sleeping.
  virtual void wait_for_input(double seconds) = 0;
  // Blocks until the clock's monotonic_seconds() reaches `deadline`, a hang-up or stop
  // signal arrived, or the caller's line hung up. Input does not end it. It
  // may return early; callers look again at their deadline and their flags.
  // A fake clock's wait advances its time instead of sleeping.
  virtual void sleep_until(double deadline) = 0;
};

// The sysop's screen and keyboard.
class LocalConsole {
 public:
  virtual ~LocalConsole() = default;
  // The local copy of everything sent to the caller: code page 437 bytes with
  // the program's ANSI sequences. The console shows them as the caller's
  // terminal does and drops every other escape sequence.
  virtual void write(std::string_view bytes) = 0;
  // Text-mode video memory: puts text at a 1-based row and column with a PC
  // text attribute (low nibble foreground, high nibble background) and leaves
  // the cursor where it was.
  virtual void put_text(int row, int column, std::string_view text, int attribute) = 0;
  virtual void clear() = 0;
  virtual void move_cursor(int row, int column) = 0;
  virtual void hide_cursor() = 0;
  virtual void show_cursor() = 0;
  // The next key without waiting, as a BIOS code: 0 none waiting, 1-255 a
  // character, 256 + scan code an extended key (F1 = 315).
  [[nodiscard]] virtual int read_key() = 0;
  // True when read_key would return a key; takes nothing.
  [[nodiscard]] virtual bool key_waiting() = 0;
  // True while a sysop sits at this console and can type: it is a terminal,
  // the program's standard input is one too (not a script's /dev/null), and
  // it has not hung up. The editor needs this; the door run does not.
  [[nodiscard]] virtual bool interactive() = 0;
  // False when nothing written here reaches a screen (no terminal at all:
  // cron, systemd), so a pause for the sysop to read it waits for nobody.
  [[nodiscard]] virtual bool visible() { return true; }
  // A message for the sysop, already written to this console: a console
  // that has no screen to show it on (no terminal, or the terminal turned
  // out to be the caller's line) passes it on to standard error instead,
  // unless standard error is the caller's line. Nothing by default.
  virtual void notify_sysop(std::string_view /*text*/) {}
};

// The caller's line, whatever carries it: a serial device or a pty, the
// standard streams, a socket (telnet or raw TCP) or a pair of pipes. Code
// page 437 goes both ways (telnet's own bytes and the caller's character
// set are dealt with below this interface), and a hang-up of any kind is a
// lost carrier.
class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // Opens the line the BBS set up for `port` (1-4, as its COM1-COM4), left
  // as the BBS set it up. Port 0 opens none: every operation does nothing
  // and nothing is ever waiting. A line that cannot be opened is a carrier
  // lost at once, and open_error says why.
  virtual void open(int port) = 0;
  // True while a received byte has not been read; false once the carrier
  // is gone.
  [[nodiscard]] virtual bool input_waiting() = 0;
  // The oldest received byte. REQUIRES: input_waiting() was true.
  [[nodiscard]] virtual char read_byte() = 0;
  // Sends every byte in order before it returns; stops when the carrier is
  // lost.
  virtual void send(std::string_view text) = 0;
  // Discards everything received and not yet read.
  virtual void purge_input() = 0;
  // Gives the line back as it was before open.
  virtual void close() = 0;
  // True once the line has noticed that the caller is gone (while reading
  // or sending): raised, never cleared until the next open; the waits
  // decide when it is acted on.
  [[nodiscard]] virtual bool carrier_lost() = 0;
  // The BBS handed the caller over as the inherited socket `fd` (DOOR32.SYS):
  // the next open uses it, for a port whose line the sysop has not named
  // himself.
  virtual void offer_socket(int fd) = 0;
  // Why the last open could not open its line, in the system's words; ""
  // when it opened one or had none to open.
  [[nodiscard]] virtual std::string open_error() = 0;
};

// A file held open across many reads (and writes) at offsets, so that a
// scan of a long file opens it once. Closed when destroyed.
class OpenedFile {
 public:
  virtual ~OpenedFile() = default;
  // Up to `size` bytes from `offset` into `into`, which has room for them:
  // the number read, fewer at the end of the file, or -1 when the read
  // fails.
  [[nodiscard]] virtual int64_t read_at(int64_t offset, char* into, int64_t size) = 0;
  // The file's size in bytes, or -1 when it cannot be told.
  [[nodiscard]] virtual int64_t size() = 0;
  // False for a file opened only to read.
  [[nodiscard]] virtual bool writable() const = 0;
  // Writes all of `data` at `offset` (the file grows as needed); false for
  // a file opened only to read, or when the write stopped short, which may
  // leave part of it written. The bytes are in the file at once, so a
  // killed process leaves them there, but only sync puts them on disk.
  [[nodiscard]] virtual bool write_at(int64_t offset, std::string_view data) = 0;
  // For a file opened to append: writes all of `data` at the end in one
  // step, so appends of several processes never mix their bytes.
  [[nodiscard]] virtual bool append(std::string_view data) = 0;
  // Cuts the file to `size` bytes (or grows it with zeros).
  [[nodiscard]] virtual bool truncate(int64_t size) = 0;
  // Puts what was written through any descriptor of the file on disk; a
  // failure is a write that may not have reached it.
  [[nodiscard]] virtual bool sync() = 0;
  // Closes it now: false when the close reports an error (a late write
  // error shows only there on some file systems). Nothing works after it.
  [[nodiscard]] virtual bool close() = 0;
};

// Files in the current directory (and the drop file, wherever the sysop put
// it): the primitives only. Whole-file replacement, undo of a write cut
// short and the like are built once above them (data/file_policies.h).
//
// No file (the door's own, nor the BBS's drop file) is ever written through
// a symlink unless the link and the file it names have the same owner (the
// kernel's protected_symlinks rule) or the link is root's, and never
// through a link to a file that does not exist: a link planted by another
// user must not make the door write, or create, a file of his choosing.
// Such a write fails (at the open), and the sysop's screen says why.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // True when the file can be opened for reading (and is no directory).
  [[nodiscard]] virtual bool readable(const std::string& name) = 0;
  // The file's size in bytes, or -1 when it does not exist.
  [[nodiscard]] virtual int64_t file_size(const std::string& name) = 0;
  // A text that stays the same while the file is unchanged and differs once
  // it may have changed (written, or another file put in its place). Empty
  // when the file does not exist or a change could not be told (one within
  // the file system's timestamp granularity); empty never means unchanged.
  [[nodiscard]] virtual std::string file_stamp(const std::string& name) = 0;
  // The whole file, or nothing when it cannot be read.
  [[nodiscard]] virtual std::optional<std::string> read_file(const std::string& name) = 0;
  // Why the last read_file, read_at_into, open_to_read or
  // OpenedFile::read_at that failed did, as an errno value, so a file that
  // is there but unreadable can be told from a missing one.
  [[nodiscard]] virtual int read_error() = 0;
  // Up to `size` bytes from `offset` into `into` (fewer at the end of the
  // file), whose room is used again, so a file read block by block needs no
  // new buffer for each; false when the read fails or `offset` or `size` is
  // negative.
  [[nodiscard]] virtual bool read_at_into(const std::string& name, int64_t offset, int64_t size,
                                          std::string& into) = 0;
  // The same in a string of its own; nothing when the read fails.
  [[nodiscard]] std::optional<std::string> read_at(const std::string& name, int64_t offset,
                                                   int64_t size) {
    std::string bytes;
    if (!read_at_into(name, offset, size, bytes)) return std::nullopt;
    return bytes;
  }
  // The file held open to read; nothing when it cannot be read.
  [[nodiscard]] virtual std::unique_ptr<OpenedFile> open_to_read(const std::string& name) = 0;
  // The same to read and write, created empty when missing, where the door
  // may write it; nothing when it cannot be.
  [[nodiscard]] virtual std::unique_ptr<OpenedFile> open_to_update(const std::string& name) = 0;
  // An existing file opened to read and write, where the door may write
  // it; nothing when it cannot be, and write_error says why.
  [[nodiscard]] virtual std::unique_ptr<OpenedFile> open_to_write(const std::string& name) = 0;
  // Why the last open_to_write that failed did, as an errno value; 0 when
  // that is not known.
  [[nodiscard]] virtual int write_error() { return 0; }
  // Opened to append (OpenedFile::append), created when missing, where the
  // door may write it, and only when it is an ordinary file (a FIFO or a
  // device would swallow the bytes). The appenders' lock is held until it
  // is closed, waited for at most a second.
  [[nodiscard]] virtual std::unique_ptr<OpenedFile> open_to_append(const std::string& name) = 0;
  // Creates `name` new (failing when it exists, never through a symlink),
  // with the permission bits and owner of `like` when that file exists, and
  // opens it to write.
  [[nodiscard]] virtual std::unique_ptr<OpenedFile> create_new_like(const std::string& name,
                                                                    const std::string& like) = 0;
  // A file created new, under a name no other process uses, in the
  // directory of `target`, with the permission bits of `target` (and its
  // owner and group where the process may set them) when it is an ordinary
  // file. `file` is nothing when it could not be made; then
  // `directory_closed` says that `target` exists as an ordinary file in a
  // directory the process may not write.
  struct Temporary {
    std::unique_ptr<OpenedFile> file;
    std::string name;
    bool directory_closed = false;
  };
  [[nodiscard]] virtual Temporary create_temporary_for(const std::string& target) = 0;
  // The file a write to `name` reaches: the name itself, or the file a
  // symlink that may be written through names; nothing (told to the sysop)
  // when a symlink in its place may not be written through.
  [[nodiscard]] virtual std::optional<std::string> writable_target(const std::string& name) = 0;
  // An existing `target` (links resolved already; one planted since is not
  // followed) opened to read and write in place.
  [[nodiscard]] virtual std::unique_ptr<OpenedFile> open_in_place(const std::string& target) = 0;
  // True when users other than the current directory's owner may create or
  // remove names in it (its group or others write bit is set).
  [[nodiscard]] virtual bool directory_open_to_others() { return false; }
  // Creates a new empty file; false when it already exists (one atomic step).
  [[nodiscard]] virtual bool create_new(const std::string& name) = 0;
  [[nodiscard]] virtual bool remove(const std::string& name) = 0;
  // Replaces `to` by `from` in one step, and makes the new name durable.
  [[nodiscard]] virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Flushes the file's bytes, not its directory entry.
  [[nodiscard]] virtual bool sync(const std::string& name) = 0;
  // Flushes the directory entry of `name` (a new name, a removed one); a
  // directory that cannot be synced is left as it is.
  virtual void sync_directory_of(const std::string& name) = 0;

  // The in-use marker: an ordinary empty file whose creator holds a lock on
  // it for as long as the process lives, so that a marker left behind by a
  // process that died can be told from one whose owner is still inside.
  enum class MarkerState {
    created,     // it did not exist; it is ours now
    taken_over,  // it was left by a process that is gone; it is ours now
    in_use,      // a live process holds it
    failed,      // it could not be created; `reason` says why
  };
  struct MarkerResult {
    MarkerState state = MarkerState::failed;
    std::string reason;  // the system's own words, for `failed`
  };
  [[nodiscard]] virtual MarkerResult take_marker(const std::string& name) = 0;
  // Deletes the marker this process holds and lets go of its lock. A marker
  // that is no longer the one we took (the sysop deleted ours and another
  // node made a new one) is left alone.
  [[nodiscard]] virtual bool release_marker(const std::string& name) = 0;

  // A lock file: an ordinary empty file that the writers of a shared file
  // lock while they read, merge and replace it.
  enum class LockState {
    locked,  // ours now, until unlock
    busy,    // another process holds it
    failed,  // it could not be opened or locked; `reason` says why
  };
  struct LockResult {
    LockState state = LockState::failed;
    std::string reason;  // the system's own words, for `failed`
  };
  // Takes an exclusive lock on `name` without waiting, creating the file
  // empty when missing, and holds it until unlock. A lock this process
  // already holds is taken again, and let go at the last unlock. The
  // caller decides how long to keep trying.
  [[nodiscard]] virtual LockResult try_lock(const std::string& name) = 0;
  // The same lock shared: any number of processes may hold it at once, and
  // while one does, nobody gets it exclusively (nor it shared while another
  // holds it exclusively). A lock this process already holds, either way,
  // is taken again. unlock lets go of either kind.
  [[nodiscard]] virtual LockResult try_lock_shared(const std::string& name) = 0;
  virtual void unlock(const std::string& name) = 0;
};

// The process's surroundings: the environment the BBS or the sysop started
// it with, and the stop signals the BBS sends while it runs.
class Process {
 public:
  virtual ~Process() = default;
  // The environment variable `name`; nothing when it is unset.
  [[nodiscard]] virtual std::optional<std::string> variable(const std::string& name) = 0;
  // True once the BBS has sent a hang-up or stop signal; never cleared.
  [[nodiscard]] virtual bool stop_requested() = 0;
};

// The source of every chance in the game. The program's own is seeded once
// at start-up (MersenneGenerator, platform/random.h); a test puts one in its
// place whose next draws it chooses.
class Generator {
 public:
  virtual ~Generator() = default;
  virtual void seed(double seed) = 0;
  // Uniform in [0, 1).
  [[nodiscard]] virtual double fraction() = 0;
};

struct Env {
  Clock* clock = nullptr;
  LocalConsole* console = nullptr;
  CallerLine* line = nullptr;
  FileSystem* files = nullptr;
  Generator* random = nullptr;
  Waits* waits = nullptr;
  Process* process = nullptr;
};

// The platform the program runs on; installed once by main or by a test.
// Each thread has its own, so that a test can run door runs on several.
Env& env();
void install_env(const Env& platform);
