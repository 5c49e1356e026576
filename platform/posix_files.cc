// PosixFileSystem. Every operation opens, works and closes; errno becomes
// false or nothing here, and EINTR is retried through retry_on_eintr.
#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

bool write_synced_and_close(OpenFile& file, std::string_view data, int64_t offset) {
  const bool written = write_fully(file.fd(), data, offset) && sync_fd(file.fd());
  return file.close() && written;
}

// For writes into files of records: a write cut short (a full disk, a
// file-size limit) is undone, the bytes it overwrote put back and the file
// cut back to its old length, so no torn record stays behind. Putting back
// needs no new space. `offset` negative appends. Without `flush` the bytes
// are left for a later sync.
bool write_record_and_close(OpenFile& file, std::string_view data, int64_t offset, bool flush) {
  struct stat info {};
  if (fstat(file.fd(), &info) != 0) return false;
  const int64_t old_size = info.st_size;
  const int64_t at = offset < 0 ? old_size : offset;
  std::string overwritten;
  if (at < old_size) {
    overwritten.resize(static_cast<size_t>(std::min<int64_t>(old_size - at, data.size())));
    size_t filled = 0;
    while (filled < overwritten.size()) {
      const ssize_t got = retry_on_eintr([&] {
        return ::pread(file.fd(), overwritten.data() + filled, overwritten.size() - filled,
                       at + static_cast<int64_t>(filled));
      });
      if (got <= 0) return false;  // unreadable: write nothing we could not undo
      filled += static_cast<size_t>(got);
    }
  }
  if (write_fully(file.fd(), data, offset) && (!flush || sync_fd(file.fd()))) return file.close();
  write_fully(file.fd(), overwritten, at);
  retry_on_eintr([&] { return ::ftruncate(file.fd(), old_size); });
  sync_fd(file.fd());
  file.close();
  return false;
}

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

// Writes `data` over the start of an existing file, cuts it to that length
// and flushes it: the fallback for a file whose directory we may not write.
// `target` has its links resolved already; one planted since is not
// followed.
bool rewrite_in_place(const std::string& target, std::string_view data) {
  OpenFile file(target, O_WRONLY | O_NOFOLLOW);
  if (!file.ok()) return false;
  const bool written = write_fully(file.fd(), data, 0) &&
                       retry_on_eintr([&] {
                         return ::ftruncate(file.fd(), static_cast<off_t>(data.size()));
                       }) == 0 &&
                       sync_fd(file.fd());
  return file.close() && written;
}

// An exclusive lock on the whole file for this open file description, if
// it is free now; nothing here ever waits for one.
bool lock_whole_file(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return retry_on_eintr([&] { return ::fcntl(fd, F_OFD_SETLK, &whole); }) == 0;
}

// True while `name` still names the file open on `fd` (through a link that
// was allowed when the file was opened).
bool names_open_file(int fd, const std::string& name) {
  struct stat open_info {};
  struct stat named_info {};
  return ::fstat(fd, &open_info) == 0 && ::stat(name.c_str(), &named_info) == 0 &&
         open_info.st_dev == named_info.st_dev && open_info.st_ino == named_info.st_ino;
}

void sync_directory_of(const std::string& name) {
  OpenFile directory(directory_of(name), O_RDONLY | O_DIRECTORY);
  if (directory.ok()) sync_fd(directory.fd());
}

constexpr const char* LINK_TO_NOTHING = "it is a symbolic link to a file that does not exist";
constexpr const char* LINK_TO_OTHER_OWNER = "it is a symbolic link to a file of another owner";

// Why nothing may be written through the symlink `name`, whose own details
// are `link`; empty when the file it names is there and has the link's
// owner, as the kernel's protected_symlinks asks of a link in a shared
// directory. A link to nothing is refused outright: writing through it
// would create a file wherever it points.
std::string link_refusal(const std::string& name, const struct stat& link) {
  struct stat named {};
  if (::stat(name.c_str(), &named) != 0)
    return errno == ENOENT ? LINK_TO_NOTHING : std::strerror(errno);
  return named.st_uid == link.st_uid ? "" : LINK_TO_OTHER_OWNER;
}

bool is_symlink(const std::string& name, struct stat& link) {
  return ::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

}  // namespace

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
  if (::fstat(target, &opened) != 0 || opened.st_uid != link.st_uid) {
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
  if (offset < 0 || size < 0) return false;
  OpenFile file(name, O_RDONLY);
  struct stat info {};
  if (!file.ok() || fstat(file.fd(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  // A damaged size asks for no more than the file holds.
  const int64_t available = std::max<int64_t>(0, info.st_size - offset);
  into.resize(static_cast<size_t>(std::min(size, available)));
  size_t filled = 0;
  while (filled < into.size()) {
    const ssize_t got = retry_on_eintr([&] {
      return ::pread(file.fd(), into.data() + filled, into.size() - filled,
                     offset + static_cast<int64_t>(filled));
    });
    if (got < 0) return false;
    if (got == 0) break;  // end of file
    filled += static_cast<size_t>(got);
  }
  into.resize(filled);
  return true;
}

bool PosixFileSystem::write_at(const std::string& name, int64_t offset, std::string_view data) {
  if (offset < 0) return false;
  OpenFile file(open_own_file(name, O_RDWR));
  if (!file.ok()) return false;
  // Nothing written is nothing to flush: the open alone says the file takes
  // writes.
  if (data.empty()) return file.close();
  return write_record_and_close(file, data, offset, true);
}

bool PosixFileSystem::append(const std::string& name, std::string_view data) {
  OpenFile file(open_own_file(name, O_RDWR | O_CREAT | O_APPEND));
  if (!file.ok()) return false;
  // O_APPEND puts each write at the end in one step; the lock keeps other
  // appenders out while a write cut short is undone, so the undo never cuts
  // off a line that another process added meanwhile.
  if (retry_on_eintr([&] { return ::flock(file.fd(), LOCK_EX); }) != 0) return false;
  return write_record_and_close(file, data, -1, true);
}

bool PosixFileSystem::write_file(const std::string& name, std::string_view data) {
  OpenFile file(open_own_file(name, O_WRONLY | O_CREAT | O_TRUNC));
  return file.ok() && write_synced_and_close(file, data, 0);
}

bool PosixFileSystem::replace_file(const std::string& name, std::string_view data) {
  struct stat link {};
  if (is_symlink(name, link)) {
    const std::string refusal = link_refusal(name, link);
    if (!refusal.empty()) {
      report_refusal(name, refusal);
      return false;
    }
  }
  return replace(resolved_target(name), data);
}

bool PosixFileSystem::replace_bbs_file(const std::string& name, std::string_view data) {
  return replace(resolved_target(name), data);
}

bool PosixFileSystem::replace(const std::string& target, std::string_view data) {
  struct stat old_info {};
  const bool had_old = ::stat(target.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode);

  // mkstemp creates the file new (O_EXCL), so a planted symlink or another
  // process's temporary file is never written through.
  std::string pattern = directory_of(target) + "/." + base_name_of(target) + ".XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int fd = retry_on_eintr([&] { return ::mkstemp(temporary.data()); });
  if (fd < 0) {
    const bool directory_closed = errno == EACCES || errno == EPERM || errno == EROFS;
    return had_old && directory_closed && rewrite_in_place(target, data);
  }
  const bool written =
      copy_ownership(fd, had_old ? &old_info : nullptr) && write_fully(fd, data, 0) && sync_fd(fd);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || !rename(temporary.data(), target)) {
    ::unlink(temporary.data());
    return false;
  }
  return true;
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
  OpenFile directory(directory_of(to), O_RDONLY | O_DIRECTORY);
  if (directory.ok()) sync_fd(directory.fd());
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

bool PosixFileSystem::write_new_file(const std::string& name, std::string_view data,
                                     const std::string& like) {
  OpenFile file(create_like(name, like));
  if (!file.ok()) return false;
  if (!write_synced_and_close(file, data, 0)) {
    ::unlink(name.c_str());
    return false;
  }
  sync_directory_of(name);
  return true;
}

bool PosixFileSystem::create_new_like(const std::string& name, const std::string& like) {
  OpenFile file(create_like(name, like));
  if (!file.ok()) return false;
  if (!file.close()) {
    ::unlink(name.c_str());
    return false;
  }
  return true;
}

bool PosixFileSystem::write_at_unsynced(const std::string& name, int64_t offset,
                                        std::string_view data) {
  if (offset < 0) return false;
  OpenFile file(open_own_file(name, O_RDWR));
  return file.ok() && write_record_and_close(file, data, offset, false);
}

bool PosixFileSystem::sync(const std::string& name) {
  OpenFile file(name, O_RDONLY);
  // fsync flushes the file's dirty pages whichever descriptor wrote them.
  return file.ok() && sync_fd(file.fd()) && file.close();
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
      if (!lock_whole_file(created) && (errno == EAGAIN || errno == EACCES)) {
        ::close(created);
        return {MarkerState::in_use, ""};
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
      ::close(existing);
      return {MarkerState::in_use, ""};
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
  if (!lock_whole_file(fd)) {
    const int error = errno;
    ::close(fd);
    locks_.erase(name);
    if (error == EAGAIN || error == EACCES) return {LockState::busy, ""};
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
