// The program's files on Linux: plain POSIX calls on the names as the
// program gives them, relative to the current directory. Whole-file writes
// and renames reach the disk before they report success, so a crash right
// after a save never leaves a file that is neither old nor new.
#pragma once

#include "platform/env.h"

class PosixFileSystem : public FileSystem {
 public:
  // True when the file can be opened for reading and is no directory.
  bool exists(const std::string& name) override;
  int64_t file_size(const std::string& name) override;
  std::optional<std::string> read_file(const std::string& name) override;
  std::optional<std::string> read_at(const std::string& name, int64_t offset,
                                     int64_t size) override;
  // Synced to disk before it reports success.
  bool write_at(const std::string& name, int64_t offset, std::string_view data) override;
  bool append(const std::string& name, std::string_view data) override;
  bool write_file(const std::string& name, std::string_view data) override;
  bool replace_file(const std::string& name, std::string_view data) override;
  bool create_new(const std::string& name) override;
  bool remove(const std::string& name) override;
  // rename(2), then the directory is synced so the new name is durable.
  bool rename(const std::string& from, const std::string& to) override;
};
