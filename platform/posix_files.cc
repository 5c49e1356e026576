// PosixFileSystem. Every primitive opens, works and closes, unless it hands
// back an OpenedFile; errno becomes false or nothing here, and EINTR is
// retried through retry_on_eintr.
#include "platform/posix_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/fd_io.h"

namespace {

constexpr mode_t NEW_FILE_MODE = 0666;  // narrowed by the umask
// A file written less than this long ago gets no stamp.
constexpr time_t RECENT_WRITE_SECONDS = 3;

// An open descriptor that closes itself.
class OpenFile {
 public:
  OpenFile(const std::string& name, int flags)
      : fd_(retry_on_eintr(
            [&] { return ::open(name.c_str(), flags | O_CLOEXEC, NEW_FILE_MODE); })) {}
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Hands the descriptor over; this object no longer closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes now and reports whether the close succeeded (a late write error
  // on some file systems shows only here).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool is_directory(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes all of `data` at `offset`, or at the end for an append-mode file
// when `offset` is negative.
bool write_fully(int fd, std::string_view data, int64_t offset) {
  while (!data.empty()) {
    const ssize_t written = retry_on_eintr([&] {
      return offset < 0 ? ::write(fd, data.data(), data.size())
                        : ::pwrite(fd, data.data(), data.size(), offset);
    });
    if (written <= 0) return false;
    data.remove_prefix(static_cast<size_t>(written));
    if (offset >= 0) offset += written;
  }
  return true;
}

bool sync_fd(int fd) {
  return retry_on_eintr([&] { return ::fsync(fd); }) == 0;
}

// A descriptor held open: pread, and for a writable one pwrite, at offsets.
class PosixOpenedFile : public OpenedFile {
 public:
  // A failed read leaves its errno in `read_error`, the file system's.
  PosixOpenedFile(int fd, bool writable, int& read_error)
      : file_(fd), writable_(writable), read_error_(read_error) {}

  int64_t read_at(int64_t offset, char* into, int64_t size) override {
    if (offset < 0 || size < 0) return -1;
    int64_t filled = 0;
    while (filled < size) {
      const ssize_t got = retry_on_eintr([&] {
        return ::pread(file_.fd(), into + filled, static_cast<size_t>(size - filled),
                       offset + filled);
      });
      if (got < 0) {
        read_error_ = errno;
        return -1;
      }
      if (got == 0) break;  // end of file
      filled += got;
    }
    return filled;
  }
  int64_t size() override {
    struct stat info {};
    return ::fstat(file_.fd(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
  }
  bool writable() const override { return writable_; }
  bool write_at(int64_t offset, std::string_view data) override {
    return writable_ && offset >= 0 && write_fully(file_.fd(), data, offset);
  }
  bool append(std::string_view data) override {
    return writable_ && write_fully(file_.fd(), data, -1);
  }
  bool truncate(int64_t size) override {
    return writable_ &&
           retry_on_eintr([&] { return ::ftruncate(file_.fd(), static_cast<off_t>(size)); }) == 0;
  }
  bool sync() override { return sync_fd(file_.fd()); }
  bool close() override { return file_.close(); }

 private:
  OpenFile file_;
  bool writable_;
  int& read_error_;
};

std::string directory_of(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string base_name_of(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The file a name finally stands for: symlinks followed, so a replacement
// reaches the file the BBS reads instead of replacing the link. A name that
// does not exist yet (or a dangling link) stands for itself.
std::string resolved_target(const std::string& name) {
  char resolved[PATH_MAX];
  if (::realpath(name.c_str(), resolved) != nullptr) return resolved;
  return name;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Gives the temporary file the old file's permission bits, owner and group,
// or a new file's usual mode. Owner and group are kept where the process may
// set them; where it may not, the file is still written.
bool copy_ownership(int fd, const struct stat* old) {
  if (old == nullptr) return ::fchmod(fd, NEW_FILE_MODE & ~current_umask()) == 0;
  if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
    [[maybe_unused]] const int kept_group = ::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
  }
  return ::fchmod(fd, old->st_mode & 07777) == 0;
}

int failing_lock_error = 0;  // set by tests only

// An exclusive (or a shared) lock on the whole file for this open file
// description, if it is free now; nothing here ever waits for one.
bool lock_whole_file(int fd, short type = F_WRLCK) {
  if (failing_lock_error != 0) {
    errno = failing_lock_error;
    return false;
  }
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return retry_on_eintr([&] { return ::fcntl(fd, F_OFD_SETLK, &whole); }) == 0;
}

// The lock failed only because another process holds it.
bool held_by_another(int error) {
  return error == EAGAIN || error == EACCES;
}

// The appenders' lock, waited for at most APPEND_LOCK_SECONDS: one process
// that holds it and never lets go must not stop every node at its next
// line. The wait blocks in flock, so that the waiters take turns as the
// holders let go, and a timer signal cuts it short; polling instead would
// lose the lock for good to appenders that take it back at once.
constexpr int APPEND_LOCK_SECONDS = 1;

void wake_from_lock_wait(int) {}

bool lock_for_append(int fd) {
  if (retry_on_eintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  struct sigaction wake {};
  wake.sa_handler = wake_from_lock_wait;  // no SA_RESTART: the flock ends in EINTR
  sigemptyset(&wake.sa_mask);
  struct sigaction kept {};
  ::sigaction(SIGALRM, &wake, &kept);
  itimerval limit{};
  limit.it_value.tv_sec = APPEND_LOCK_SECONDS;
  ::setitimer(ITIMER_REAL, &limit, nullptr);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int locked = -1;
  for (;;) {
    locked = ::flock(fd, LOCK_EX);
    if (locked == 0 || errno != EINTR) break;
    // Another signal (say the BBS's) may have cut it short before its time.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= APPEND_LOCK_SECONDS) break;
  }
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &kept, nullptr);
  return locked == 0;
}

// True while `name` still names the file open on `fd` (through a link that
// was allowed when the file was opened).
bool names_open_file(int fd, const std::string& name) {
  struct stat open_info {};
  struct stat named_info {};
  return ::fstat(fd, &open_info) == 0 && ::stat(name.c_str(), &named_info) == 0 &&
         open_info.st_dev == named_info.st_dev && open_info.st_ino == named_info.st_ino;
}

constexpr const char* LINK_TO_NOTHING = "it is a symbolic link to a file that does not exist";
constexpr const char* LINK_TO_OTHER_OWNER = "it is a symbolic link to a file of another owner";

// True when a link of `link_owner` may lead to a file of `target_owner`:
// the same owner, as the kernel's protected_symlinks asks of a link in a
// shared directory, or root's link, which only the sysop can have made.
bool link_may_lead_to(uid_t link_owner, uid_t target_owner) {
  return link_owner == target_owner || link_owner == 0;
}

// Why nothing may be written through the symlink `name`, whose own details
// are `link`; empty when the file it names is there and link_may_lead_to
// it. A link to nothing is refused outright: writing through it would
// create a file wherever it points.
std::string link_refusal(const std::string& name, const struct stat& link) {
  struct stat named {};
  if (::stat(name.c_str(), &named) != 0)
    return errno == ENOENT ? LINK_TO_NOTHING : std::strerror(errno);
  return link_may_lead_to(link.st_uid, named.st_uid) ? "" : LINK_TO_OTHER_OWNER;
}

bool is_symlink(const std::string& name, struct stat& link) {
  return ::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

}  // namespace

void PosixFileSystem::TEST_fail_locks_with(int error) {
  failing_lock_error = error;
}

int PosixFileSystem::open_own_file(const std::string& name, int flags, std::string& refusal) {
  refusal.clear();
  const int fd = retry_on_eintr(
      [&] { return ::open(name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE); });
  struct stat link {};
  if (fd >= 0 || errno != ELOOP || !is_symlink(name, link)) return fd;
  refusal = link_refusal(name, link);
  if (!refusal.empty()) {
    errno = EACCES;
    return -1;
  }
  // Neither created nor truncated through the link: the file it names is
  // looked at again once open, in case the link was changed in between.
  const int target = retry_on_eintr(
      [&] { return ::open(name.c_str(), (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_CLOEXEC); });
  if (target < 0) return -1;
  struct stat opened {};
  if (::fstat(target, &opened) != 0 || !link_may_lead_to(link.st_uid, opened.st_uid)) {
    ::close(target);
    refusal = LINK_TO_OTHER_OWNER;
    errno = EACCES;
    return -1;
  }
  if ((flags & O_TRUNC) != 0 && retry_on_eintr([&] { return ::ftruncate(target, 0); }) != 0) {
    ::close(target);
    return -1;
  }
  return target;
}

int PosixFileSystem::open_own_file(const std::string& name, int flags) {
  std::string refusal;
  const int fd = open_own_file(name, flags, refusal);
  if (!refusal.empty()) report_refusal(name, refusal);
  return fd;
}

void PosixFileSystem::report_refusal(const std::string& name, const std::string& refusal) {
  if (!report_ || !reported_.insert(name).second) return;
  report_(name + " was not written: " + refusal + ".");
}

void PosixFileSystem::report_link_in_the_way(const std::string& name) {
  struct stat link {};
  if (!is_symlink(name, link)) return;
  const std::string refusal = link_refusal(name, link);
  report_refusal(name, refusal.empty() ? "a symbolic link is in its place" : refusal);
}

bool PosixFileSystem::readable(const std::string& name) {
  OpenFile file(name, O_RDONLY);
  return file.ok() && !is_directory(file.fd());
}

int64_t PosixFileSystem::file_size(const std::string& name) {
  struct stat info {};
  if (retry_on_eintr([&] { return ::stat(name.c_str(), &info); }) != 0 || S_ISDIR(info.st_mode))
    return -1;
  return info.st_size;
}

std::string PosixFileSystem::file_stamp(const std::string& name) {
  struct stat info {};
  if (retry_on_eintr([&] { return ::stat(name.c_str(), &info); }) != 0) return "";
  // Two writes within one tick of the file system's clock (up to two
  // seconds on some) leave the same times: a file written that recently
  // could have changed since without showing it.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec - info.st_mtim.tv_sec < RECENT_WRITE_SECONDS) return "";
  return std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' +
         std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
         std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ctim.tv_sec) + '.' +
         std::to_string(info.st_ctim.tv_nsec);
}

std::optional<std::string> PosixFileSystem::read_file(const std::string& name) {
  OpenFile file(name, O_RDONLY);
  if (!file.ok()) {
    read_error_ = errno;
    return std::nullopt;
  }
  std::string content;
  char chunk[8192];
  for (;;) {
    const ssize_t got = retry_on_eintr([&] { return ::read(file.fd(), chunk, sizeof chunk); });
    if (got < 0) {
      read_error_ = errno;
      return std::nullopt;
    }
    if (got == 0) return content;
    content.append(chunk, static_cast<size_t>(got));
  }
}

bool PosixFileSystem::read_at_into(const std::string& name, int64_t offset, int64_t size,
                                   std::string& into) {
  if (offset < 0 || size < 0) {
    read_error_ = EINVAL;
    return false;
  }
  OpenFile file(name, O_RDONLY);
  struct stat info {};
  if (!file.ok() || fstat(file.fd(), &info) != 0) {
    read_error_ = errno;
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    read_error_ = EISDIR;
    return false;
  }
  // A damaged size asks for no more than the file holds.
  const int64_t available = std::max<int64_t>(0, info.st_size - offset);
  into.resize(static_cast<size_t>(std::min(size, available)));
  size_t filled = 0;
  while (filled < into.size()) {
    const ssize_t got = retry_on_eintr([&] {
      return ::pread(file.fd(), into.data() + filled, into.size() - filled,
                     offset + static_cast<int64_t>(filled));
    });
    if (got < 0) {
      read_error_ = errno;
      return false;
    }
    if (got == 0) break;  // end of file
    filled += static_cast<size_t>(got);
  }
  into.resize(filled);
  return true;
}

std::unique_ptr<OpenedFile> PosixFileSystem::open_to_read(const std::string& name) {
  OpenFile file(name, O_RDONLY);
  if (!file.ok()) {
    read_error_ = errno;
    return nullptr;
  }
  if (is_directory(file.fd())) {
    read_error_ = EISDIR;
    return nullptr;
  }
  return std::make_unique<PosixOpenedFile>(file.release(), false, read_error_);
}

std::unique_ptr<OpenedFile> PosixFileSystem::open_to_update(const std::string& name) {
  const int fd = open_own_file(name, O_RDWR | O_CREAT);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixOpenedFile>(fd, true, read_error_);
}

std::unique_ptr<OpenedFile> PosixFileSystem::open_to_write(const std::string& name) {
  const int fd = open_own_file(name, O_RDWR);
  write_error_ = fd >= 0 ? 0 : errno;
  if (fd < 0) return nullptr;
  return std::make_unique<PosixOpenedFile>(fd, true, read_error_);
}

std::unique_ptr<OpenedFile> PosixFileSystem::open_to_append(const std::string& name) {
  // O_NONBLOCK: a FIFO in the file's place must not hold the door.
  OpenFile file(open_own_file(name, O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK));
  if (!file.ok()) return nullptr;
  // Only an ordinary file keeps what is appended: a FIFO, a device (say
  // /dev/full) or a socket would swallow the lines or refuse them.
  struct stat info {};
  if (fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  // O_APPEND puts each write at the end in one step; the lock keeps other
  // appenders out while a write cut short is undone, so the undo never cuts
  // off a line that another process added meanwhile.
  if (!lock_for_append(file.fd())) return nullptr;
  return std::make_unique<PosixOpenedFile>(file.release(), true, read_error_);
}

std::optional<std::string> PosixFileSystem::writable_target(const std::string& name) {
  struct stat link {};
  if (is_symlink(name, link)) {
    const std::string refusal = link_refusal(name, link);
    if (!refusal.empty()) {
      report_refusal(name, refusal);
      return std::nullopt;
    }
  }
  return resolved_target(name);
}

FileSystem::Temporary PosixFileSystem::create_temporary_for(const std::string& target) {
  struct stat old_info {};
  const bool had_old = ::stat(target.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode);

  // mkstemp creates the file new (O_EXCL), so a planted symlink or another
  // process's temporary file is never written through.
  const std::string pattern = directory_of(target) + "/." + base_name_of(target) + ".XXXXXX";
  std::vector<char> temporary;
  // A failed mkstemp may leave the template filled in; each try starts
  // from the pattern again.
  const int fd = retry_on_eintr([&] {
    temporary.assign(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    return ::mkstemp(temporary.data());
  });
  if (fd < 0) {
    const bool directory_closed = errno == EACCES || errno == EPERM || errno == EROFS;
    return {nullptr, "", had_old && directory_closed};
  }
  OpenFile file(fd);
  if (!copy_ownership(fd, had_old ? &old_info : nullptr)) {
    ::unlink(temporary.data());
    return {};
  }
  return {std::make_unique<PosixOpenedFile>(file.release(), true, read_error_), temporary.data(),
          false};
}

std::unique_ptr<OpenedFile> PosixFileSystem::open_in_place(const std::string& target) {
  OpenFile file(target, O_RDWR | O_NOFOLLOW);
  if (!file.ok()) return nullptr;
  return std::make_unique<PosixOpenedFile>(file.release(), true, read_error_);
}

bool PosixFileSystem::directory_open_to_others() {
  struct stat info {};
  return ::stat(".", &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool PosixFileSystem::create_new(const std::string& name) {
  OpenFile file(name, O_WRONLY | O_CREAT | O_EXCL);
  if (!file.ok() && errno == EEXIST) report_link_in_the_way(name);
  return file.ok() && file.close();
}

bool PosixFileSystem::remove(const std::string& name) {
  return retry_on_eintr([&] { return ::unlink(name.c_str()); }) == 0;
}

bool PosixFileSystem::rename(const std::string& from, const std::string& to) {
  if (retry_on_eintr([&] { return ::rename(from.c_str(), to.c_str()); }) != 0) return false;
  // The rename is done; a directory that cannot be synced (some file
  // systems refuse) does not undo it.
  sync_directory_of(to);
  return true;
}

int PosixFileSystem::create_like(const std::string& name, const std::string& like) {
  struct stat like_info {};
  const bool had_like = ::stat(like.c_str(), &like_info) == 0 && S_ISREG(like_info.st_mode);
  OpenFile file(name, O_WRONLY | O_CREAT | O_EXCL);
  if (!file.ok()) {
    if (errno == EEXIST) report_link_in_the_way(name);
    return -1;
  }
  if (!copy_ownership(file.fd(), had_like ? &like_info : nullptr)) {
    ::unlink(name.c_str());
    return -1;
  }
  return file.release();
}

std::unique_ptr<OpenedFile> PosixFileSystem::create_new_like(const std::string& name,
                                                             const std::string& like) {
  const int fd = create_like(name, like);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixOpenedFile>(fd, true, read_error_);
}

bool PosixFileSystem::sync(const std::string& name) {
  OpenFile file(name, O_RDONLY);
  // fsync flushes the file's dirty pages whichever descriptor wrote them.
  return file.ok() && sync_fd(file.fd()) && file.close();
}

void PosixFileSystem::sync_directory_of(const std::string& name) {
  OpenFile directory(directory_of(name), O_RDONLY | O_DIRECTORY);
  if (directory.ok()) sync_fd(directory.fd());
}

FileSystem::MarkerResult PosixFileSystem::take_marker(const std::string& name) {
  // A few rounds, for a marker that vanishes or is replaced between the
  // look and the lock; each round either decides or starts over.
  for (int round = 0; round < 3; ++round) {
    const int created = retry_on_eintr(
        [&] { return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE); });
    if (created >= 0) {
      // Another node may have locked our fresh marker as a dead one in the
      // instant between the create and the lock; then it is inside, not we.
      if (!lock_whole_file(created)) {
        const int error = errno;
        ::close(created);
        if (held_by_another(error)) return {MarkerState::in_use, ""};
        // A marker without its lock would be taken over as stale by the
        // next node while we are inside.
        ::unlink(name.c_str());
        return {MarkerState::failed, std::strerror(error)};
      }
      // The directory is not flushed: the lock, not the file, says that we
      // are inside, and no lock outlives a crash of the machine, so a marker
      // that a crash kept or lost means the same.
      markers_[name] = created;
      return {MarkerState::created, ""};
    }
    if (errno != EEXIST) return {MarkerState::failed, std::strerror(errno)};
    std::string refusal;
    const int existing = open_own_file(name, O_RDWR, refusal);
    if (existing < 0) {
      if (!refusal.empty()) return {MarkerState::failed, refusal};
      if (errno == ENOENT) continue;  // its owner just left
      return {MarkerState::in_use, ""};
    }
    if (!lock_whole_file(existing)) {
      const int error = errno;
      ::close(existing);
      if (held_by_another(error)) return {MarkerState::in_use, ""};
      return {MarkerState::failed, std::strerror(error)};
    }
    if (!names_open_file(existing, name)) {
      ::close(existing);  // its owner removed it as we locked it
      continue;
    }
    markers_[name] = existing;
    return {MarkerState::taken_over, ""};
  }
  return {MarkerState::in_use, ""};
}

bool PosixFileSystem::release_marker(const std::string& name) {
  const auto held = markers_.find(name);
  if (held == markers_.end()) return false;
  bool removed = false;
  // Not flushed either: a marker that a crash brings back has no lock.
  if (names_open_file(held->second, name))
    removed = retry_on_eintr([&] { return ::unlink(name.c_str()); }) == 0;
  ::close(held->second);
  markers_.erase(held);
  return removed;
}

FileSystem::LockResult PosixFileSystem::try_lock(const std::string& name) {
  return take_lock(name, F_WRLCK);
}

FileSystem::LockResult PosixFileSystem::try_lock_shared(const std::string& name) {
  return take_lock(name, F_RDLCK);
}

FileSystem::LockResult PosixFileSystem::take_lock(const std::string& name, short type) {
  HeldLock& held = locks_[name];
  if (held.depth > 0) {
    ++held.depth;
    return {LockState::locked, ""};
  }
  std::string refusal;
  const int fd = open_own_file(name, O_RDWR | O_CREAT, refusal);
  if (fd < 0) {
    locks_.erase(name);
    return {LockState::failed, refusal.empty() ? std::strerror(errno) : refusal};
  }
  if (!lock_whole_file(fd, type)) {
    const int error = errno;
    ::close(fd);
    locks_.erase(name);
    if (held_by_another(error)) return {LockState::busy, ""};
    return {LockState::failed, std::strerror(error)};
  }
  held = {fd, 1};
  return {LockState::locked, ""};
}

void PosixFileSystem::unlock(const std::string& name) {
  const auto held = locks_.find(name);
  if (held == locks_.end() || --held->second.depth > 0) return;
  ::close(held->second.fd);
  locks_.erase(held);
}
