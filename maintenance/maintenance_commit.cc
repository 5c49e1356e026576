// The all-or-nothing commit of a maintenance pass and the settling of one
// that a dead process left half done.
#include "maintenance/maintenance_commit.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/file_policies.h"
#include "data/sysop_log.h"
#include "platform/env.h"

namespace {

struct StagedName {
  const char* staged;
  const char* target;
};

constexpr StagedName STAGED_FILES[] = {
    {ACCOUNTS_STAGED_NAME, ACCOUNT_FILE_NAME},
    {LOG_STAGED_NAME, LOG_FILE_NAME},
    {CONFIG_STAGED_NAME, CONFIG_FILE_NAME},
};

// Renames every new file still there into place, then drops the commit
// marker. Safe to repeat after a crash at any step.
bool finish_commit(FileSystem& files) {
  for (const StagedName& file : STAGED_FILES)
    if (files.readable(file.staged) && !files.rename(file.staged, file.target)) return false;
  return files.remove(COMMIT_MARKER_NAME);
}

void discard_staged(FileSystem& files) {
  for (const StagedName& file : STAGED_FILES)
    // One that will not go is found again, and discarded, at the next start.
    if (files.readable(file.staged)) static_cast<void>(files.remove(file.staged));
}

// Bytes a staged file gathers before they are written: 1 MiB, not a whole
// number of records of either file.
constexpr std::size_t STAGE_BUFFER_BYTES = 1 << 20;

void write_bytes(StagedFile& file, std::string_view bytes) {
  if (!file.failed && !bytes.empty()) {
    file.failed = !write_file_at_unsynced(*env().files, file.name, file.written, bytes);
    file.written += static_cast<int64_t>(bytes.size());
  }
}

void write_buffer(StagedFile& file) {
  write_bytes(file, file.buffer);
  file.buffer.clear();
}

// The rest of the buffer written and the file flushed; true for a file that
// was never started.
bool finish(StagedFile& file) {
  if (!file.started) return true;
  write_buffer(file);
  return !file.failed && env().files->sync(file.name);
}

bool anything_left(FileSystem& files) {
  if (files.readable(COMMIT_MARKER_NAME)) return true;
  for (const StagedName& file : STAGED_FILES)
    if (files.readable(file.staged)) return true;
  return false;
}

}  // namespace

MaintenanceStage::MaintenanceStage() {
  if (lock_.held()) discard_staged(*env().files);
}

MaintenanceStage::~MaintenanceStage() {
  if (!committed_ && lock_.held()) discard_staged(*env().files);
}

void MaintenanceStage::start(StagedFile& file) {
  file.started = true;
  file.buffer.reserve(STAGE_BUFFER_BYTES);  // never grown a piece at a time
  file.failed = !create_empty_file_like(*env().files, file.name, file.target);
}

void MaintenanceStage::add(StagedFile& file, std::string_view bytes) {
  // A quarter of a buffer or more (a block of a pass) is written from where
  // it lies, without a copy, behind what the buffer holds.
  if (bytes.size() >= STAGE_BUFFER_BYTES / 4) {
    write_buffer(file);
    write_bytes(file, bytes);
    return;
  }
  // The buffer is filled to the brim before it is written, so a record may
  // straddle two writes.
  while (!bytes.empty()) {
    const std::size_t piece = std::min(STAGE_BUFFER_BYTES - file.buffer.size(), bytes.size());
    file.buffer.append(bytes.substr(0, piece));
    bytes.remove_prefix(piece);
    if (file.buffer.size() == STAGE_BUFFER_BYTES) write_buffer(file);
  }
}

bool MaintenanceStage::commit() {
  FileSystem& files = *env().files;
  if (!lock_.held()) return false;
  const std::optional<std::string> config =
      files.readable(CONFIG_FILE_NAME) ? files.read_file(CONFIG_FILE_NAME) : std::nullopt;
  if (!log.started) start(log);
  const bool staged =
      finish(accounts) && finish(log) &&
      write_new_file(files, CONFIG_STAGED_NAME, merged_config(config, ConfigWriter::maintenance),
                     CONFIG_FILE_NAME);
  // The marker's directory sync also makes the staged files' names durable.
  if (!staged || !write_new_file(files, COMMIT_MARKER_NAME, "", COMMIT_MARKER_NAME)) return false;
  committed_ = true;
  finish_commit(files);  // what a failure leaves here, the next start finishes
  return true;
}

bool settle_maintenance_files() {
  FileSystem& files = *env().files;
  // Most starts find nothing and need not wait for the lock or make it.
  if (!anything_left(files)) return true;
  const ConfigFileLock lock;
  if (!lock.held()) {
    print_local("What a maintenance left unfinished was not settled; nothing was changed.");
    return false;
  }
  if (files.readable(COMMIT_MARKER_NAME))
    finish_commit(files);
  else
    discard_staged(files);
  return true;
}
