// The all-or-nothing commit of a maintenance pass and the settling of one
// that a dead process left half done.
#include "maintenance/maintenance_commit.h"

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "platform/env.h"
#include "platform/print_local.h"

namespace {

struct StagedFile {
  const char* staged;
  const char* target;
};

constexpr StagedFile STAGED_FILES[] = {
    {ACCOUNTS_STAGED_NAME, ACCOUNT_FILE_NAME},
    {LOG_STAGED_NAME, LOG_FILE_NAME},
    {CONFIG_STAGED_NAME, CONFIG_FILE_NAME},
};

// Renames every new file still there into place, then drops the commit
// marker. Safe to repeat after a crash at any step.
bool finish_commit(FileSystem& files) {
  for (const StagedFile& file : STAGED_FILES)
    if (files.exists(file.staged) && !files.rename(file.staged, file.target)) return false;
  return files.remove(COMMIT_MARKER_NAME);
}

void discard_staged(FileSystem& files) {
  for (const StagedFile& file : STAGED_FILES)
    if (files.exists(file.staged)) files.remove(file.staged);
}

bool anything_left(FileSystem& files) {
  if (files.exists(COMMIT_MARKER_NAME)) return true;
  for (const StagedFile& file : STAGED_FILES)
    if (files.exists(file.staged)) return true;
  return false;
}

}  // namespace

bool commit_maintained_files(const MaintainedFiles& next) {
  FileSystem& files = *env().files;
  const ConfigFileLock lock;
  if (!lock.held()) return false;
  discard_staged(files);
  const std::optional<std::string> config =
      files.exists(CONFIG_FILE_NAME) ? files.read_file(CONFIG_FILE_NAME) : std::nullopt;
  const bool staged =
      (!next.accounts ||
       files.write_new_file(ACCOUNTS_STAGED_NAME, *next.accounts, ACCOUNT_FILE_NAME)) &&
      files.write_new_file(LOG_STAGED_NAME, next.log, LOG_FILE_NAME) &&
      files.write_new_file(CONFIG_STAGED_NAME, merged_config(config, ConfigWriter::maintenance),
                           CONFIG_FILE_NAME);
  if (!staged || !files.write_new_file(COMMIT_MARKER_NAME, "", COMMIT_MARKER_NAME)) {
    discard_staged(files);
    return false;
  }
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
  if (files.exists(COMMIT_MARKER_NAME))
    finish_commit(files);
  else
    discard_staged(files);
  return true;
}
