// How the door writes its files, built once from the file system's
// primitives: a whole file replaced so that it is old or new and never half
// of either, a new file written and flushed, and records written or
// appended so that one cut short (a full disk, a file-size limit) is undone
// and leaves no torn record behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"

// Replaces the whole content of `name` so that a crash or a failed write
// leaves the old content or the new, never half of either. A symlink that
// may be written through is followed to the file it names. The new content
// goes into a temporary file in the target's own directory, with the old
// file's permission bits and owner, is flushed and renamed over the target.
// When that directory is not writable, an existing target is rewritten in
// place instead (written, truncated to length, flushed, the old content put
// back when that fails), as a BBS expects of a door. False when the new
// content could not be stored.
[[nodiscard]] bool replace_file(FileSystem& files, const std::string& name, std::string_view data);

// Creates `name` new (failing when it exists, never through a symlink),
// with the permission bits and owner of `like` when that file exists,
// writes the bytes and flushes the file and its directory entry. Nothing is
// left behind when it fails.
[[nodiscard]] bool write_new_file(FileSystem& files, const std::string& name, std::string_view data,
                                  const std::string& like);

// Creates `name` new and empty, as write_new_file does, but flushes
// nothing: for a file written piece by piece and synced once at the end.
[[nodiscard]] bool create_empty_file_like(FileSystem& files, const std::string& name,
                                          const std::string& like);

// Writes the bytes at `offset` of an existing file (it grows as needed) and
// flushes them before it reports success. A write that fails part-way, or
// whose flush fails, is undone: the file keeps its old length and bytes.
[[nodiscard]] bool write_file_at(FileSystem& files, const std::string& name, int64_t offset,
                                 std::string_view data);

// The same, left for a later sync: the bytes are in the file at once, so a
// killed process leaves them there, but only a sync puts them on disk.
[[nodiscard]] bool write_file_at_unsynced(FileSystem& files, const std::string& name,
                                          int64_t offset, std::string_view data);
[[nodiscard]] bool write_record_unsynced(OpenedFile& file, int64_t offset, std::string_view data);

// Appends and flushes, creating the file when it does not exist; only to an
// ordinary file. A write cut short is undone under the appenders' lock, so
// the undo never cuts off what another process added meanwhile.
[[nodiscard]] bool append_to_file(FileSystem& files, const std::string& name,
                                  std::string_view data);
