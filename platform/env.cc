// Where the installed platform lives, and the held-open file of a file
// system that has none of its own: every call goes by name.
#include "platform/env.h"

#include <algorithm>

namespace {

thread_local Env installed;

class FileByName : public OpenedFile {
 public:
  FileByName(FileSystem& files, std::string name, bool writable)
      : files_(files), name_(std::move(name)), writable_(writable) {}

  int64_t read_at(int64_t offset, char* into, int64_t size) override {
    std::string bytes;
    if (!files_.read_at_into(name_, offset, size, bytes)) return -1;
    std::copy(bytes.begin(), bytes.end(), into);
    return static_cast<int64_t>(bytes.size());
  }
  bool write_at_unsynced(int64_t offset, std::string_view data) override {
    return writable_ && files_.write_at_unsynced(name_, offset, data);
  }
  bool sync() override { return files_.sync(name_); }

 private:
  FileSystem& files_;
  std::string name_;
  bool writable_;
};

}  // namespace

std::unique_ptr<OpenedFile> FileSystem::open_to_read(const std::string& name) {
  if (!readable(name)) return nullptr;
  return std::make_unique<FileByName>(*this, name, false);
}

std::unique_ptr<OpenedFile> FileSystem::open_to_update(const std::string& name) {
  if (!readable(name) && !append(name, "")) return nullptr;
  return std::make_unique<FileByName>(*this, name, true);
}

Env& env() {
  return installed;
}

void install_env(const Env& platform) {
  installed = platform;
}
