// The program's files on Linux: the file system's primitives as plain
// POSIX calls on the names as the program gives them, relative to the
// current directory. A rename reaches the disk (its directory synced)
// before it reports success. The in-use marker, the lock files and an
// OpenedFile are the only descriptors kept open between calls.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/env.h"

class PosixFileSystem : public FileSystem {
 public:
  // True when the file can be opened for reading and is no directory.
  bool readable(const std::string& name) override;
  int64_t file_size(const std::string& name) override;
  std::string file_stamp(const std::string& name) override;
  std::optional<std::string> read_file(const std::string& name) override;
  int read_error() override { return read_error_; }
  bool read_at_into(const std::string& name, int64_t offset, int64_t size,
                    std::string& into) override;
  // Nothing for a directory, as exists says.
  std::unique_ptr<OpenedFile> open_to_read(const std::string& name) override;
  std::unique_ptr<OpenedFile> open_to_update(const std::string& name) override;
  std::unique_ptr<OpenedFile> open_to_write(const std::string& name) override;
  int write_error() override { return write_error_; }
  // The appenders' lock is a flock, so that waiters take turns.
  std::unique_ptr<OpenedFile> open_to_append(const std::string& name) override;
  std::unique_ptr<OpenedFile> create_new_like(const std::string& name,
                                              const std::string& like) override;
  Temporary create_temporary_for(const std::string& target) override;
  std::optional<std::string> writable_target(const std::string& name) override;
  std::unique_ptr<OpenedFile> open_in_place(const std::string& target) override;
  bool directory_open_to_others() override;
  bool create_new(const std::string& name) override;
  bool remove(const std::string& name) override;
  // rename(2), then the directory is synced so the new name is durable.
  bool rename(const std::string& from, const std::string& to) override;
  bool sync(const std::string& name) override;
  void sync_directory_of(const std::string& name) override;
  // The marker's lock is an open-file-description lock (F_OFD_SETLK): the
  // kernel drops it when the process dies, however it dies, and closing
  // another descriptor of the same file does not lose it.
  MarkerResult take_marker(const std::string& name) override;
  bool release_marker(const std::string& name) override;
  LockResult try_lock(const std::string& name) override;
  LockResult try_lock_shared(const std::string& name) override;
  void unlock(const std::string& name) override;

  // From now on every lock on a marker or lock file fails with `error`, as
  // on a file system without locks (ENOLCK); 0 ends that. For tests.
  static void TEST_fail_locks_with(int error);

  // Where a write refused at a symlink is told, once for each name: the
  // sysop's screen. Until it is set, refusals are only failures.
  void report_refused_links_to(std::function<void(const std::string&)> report) {
    report_ = std::move(report);
  }

 private:
  // Opens one of the door's own files: a symlink only when it may be
  // written through (see FileSystem). When it may not, -1 with `refusal`
  // saying why; otherwise `refusal` is left empty.
  int open_own_file(const std::string& name, int flags, std::string& refusal);
  // open_own_file, with a refusal told to the sysop.
  int open_own_file(const std::string& name, int flags);
  // Tells the sysop why `name` was not written, the first time only.
  void report_refusal(const std::string& name, const std::string& refusal);
  // After a create that found `name` already there: a symlink in the way is
  // told (the create fails either way).
  void report_link_in_the_way(const std::string& name);
  // Creates `name` new (never through a symlink, which is reported) with
  // the permission bits and owner of `like` where that file exists; the
  // open descriptor, or -1 with nothing left behind.
  int create_like(const std::string& name, const std::string& like);
  // try_lock and try_lock_shared: F_WRLCK or F_RDLCK.
  LockResult take_lock(const std::string& name, short type);

  int write_error_ = 0;
  std::function<void(const std::string&)> report_;
  std::set<std::string> reported_;
  // Descriptors held for the life of a marker or a lock, by name.
  std::map<std::string, int> markers_;
  struct HeldLock {
    int fd = -1;
    int depth = 0;
  };
  std::map<std::string, HeldLock> locks_;
  int read_error_ = 0;
};
