// The door's ways of writing a file, from the file system's primitives.
#include "data/file_policies.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Writes `data` at `offset` (at the end when `offset` is negative), and
// with `flush` syncs it. A write or flush that fails puts back the bytes it
// overwrote and cuts the file back to its old length, so no torn record
// stays behind; putting back needs no new space.
bool write_undoably(OpenedFile& file, int64_t offset, std::string_view data, bool flush) {
  const int64_t old_size = file.size();
  if (old_size < 0) return false;
  const int64_t at = offset < 0 ? old_size : offset;
  std::string overwritten;
  if (at < old_size) {
    const auto length = std::min<int64_t>(old_size - at, static_cast<int64_t>(data.size()));
    overwritten.resize(static_cast<size_t>(length));
    // Unreadable: write nothing we could not undo.
    if (length > 0 && file.read_at(at, overwritten.data(), length) != length) return false;
  }
  const bool written = data.empty() || (offset < 0 ? file.append(data) : file.write_at(at, data));
  if (written && (!flush || file.sync())) return true;
  if (!overwritten.empty()) static_cast<void>(file.write_at(at, overwritten));
  static_cast<void>(file.truncate(old_size));
  static_cast<void>(file.sync());
  return false;
}

bool write_undoably_and_close(OpenedFile& file, int64_t offset, std::string_view data, bool flush) {
  const bool written = write_undoably(file, offset, data, flush);
  return file.close() && written;
}

// The whole content, read in pieces; nothing when it cannot be read.
std::optional<std::string> read_whole(OpenedFile& file) {
  std::string content;
  char chunk[8192];
  for (;;) {
    const int64_t got = file.read_at(static_cast<int64_t>(content.size()), chunk, sizeof chunk);
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    content.append(chunk, static_cast<size_t>(got));
  }
}

// Writes `data` over the start of an existing file, cuts it to that length
// and flushes it: the fallback for a file whose directory we may not write.
// A write cut short puts the old bytes back, so the file is never left torn.
bool rewrite_in_place(FileSystem& files, const std::string& target, std::string_view data) {
  const std::unique_ptr<OpenedFile> file = files.open_in_place(target);
  if (!file) return false;
  const std::optional<std::string> old = read_whole(*file);
  if (!old) return false;  // unreadable: write nothing we could not undo
  const auto cut_to = [&](size_t size) { return file->truncate(static_cast<int64_t>(size)); };
  if ((data.empty() || file->write_at(0, data)) && cut_to(data.size()) && file->sync())
    return file->close();
  if (!old->empty()) static_cast<void>(file->write_at(0, *old));
  static_cast<void>(cut_to(old->size()));
  static_cast<void>(file->sync());
  static_cast<void>(file->close());
  return false;
}

}  // namespace

bool replace_file(FileSystem& files, const std::string& name, std::string_view data) {
  const std::optional<std::string> target = files.writable_target(name);
  if (!target) return false;
  FileSystem::Temporary temporary = files.create_temporary_for(*target);
  if (!temporary.file) return temporary.directory_closed && rewrite_in_place(files, *target, data);
  const bool written =
      (data.empty() || temporary.file->write_at(0, data)) && temporary.file->sync();
  const bool closed = temporary.file->close();
  if (!written || !closed || !files.rename(temporary.name, *target)) {
    static_cast<void>(files.remove(temporary.name));
    return false;
  }
  return true;
}

bool write_new_file(FileSystem& files, const std::string& name, std::string_view data,
                    const std::string& like) {
  const std::unique_ptr<OpenedFile> file = files.create_new_like(name, like);
  if (!file) return false;
  const bool written = (data.empty() || file->write_at(0, data)) && file->sync();
  if (!file->close() || !written) {
    static_cast<void>(files.remove(name));
    return false;
  }
  files.sync_directory_of(name);
  return true;
}

bool create_empty_file_like(FileSystem& files, const std::string& name, const std::string& like) {
  const std::unique_ptr<OpenedFile> file = files.create_new_like(name, like);
  if (!file) return false;
  if (!file->close()) {
    static_cast<void>(files.remove(name));
    return false;
  }
  return true;
}

bool write_file_at(FileSystem& files, const std::string& name, int64_t offset,
                   std::string_view data) {
  if (offset < 0) return false;
  const std::unique_ptr<OpenedFile> file = files.open_to_write(name);
  if (!file) return false;
  // Nothing written is nothing to flush: the open alone says the file takes
  // writes.
  if (data.empty()) return file->close();
  return write_undoably_and_close(*file, offset, data, true);
}

bool write_file_at_unsynced(FileSystem& files, const std::string& name, int64_t offset,
                            std::string_view data) {
  if (offset < 0) return false;
  const std::unique_ptr<OpenedFile> file = files.open_to_write(name);
  return file && write_undoably_and_close(*file, offset, data, false);
}

bool write_record_unsynced(OpenedFile& file, int64_t offset, std::string_view data) {
  return file.writable() && offset >= 0 && write_undoably(file, offset, data, false);
}

bool append_to_file(FileSystem& files, const std::string& name, std::string_view data) {
  const std::unique_ptr<OpenedFile> file = files.open_to_append(name);
  return file && write_undoably_and_close(*file, -1, data, true);
}
