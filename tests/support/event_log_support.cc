#include "tests/support/event_log_support.h"

#include <optional>

#include "data/coding.h"
#include "data/event_log.h"
#include "data/file_policies.h"
#include "platform/env.h"

std::string purged_log(std::string_view log, std::string_view today) {
  std::string kept;
  kept.reserve(log.size());
  for_each_kept_run(log, log_date_key(today), [&](std::string_view run) { kept.append(run); });
  return kept;
}

void log_purge() {
  FileSystem& files = *env().files;
  if (!files.readable(LOG_FILE_NAME) && !append_to_file(files, LOG_FILE_NAME, "")) return;
  const std::optional<std::string> log = files.read_file(LOG_FILE_NAME);
  if (!log) return;  // an unreadable log is kept as it is
  static_cast<void>(
      replace_file(files, LOG_FILE_NAME, purged_log(*log, env().clock->system_date())));
}

void log_mark_seen(int index) {
  FileSystem& files = *env().files;
  // The record's owner, for the scan that finds it where it lies; a log
  // that is missing is created empty, as every operation on it does.
  const std::optional<std::string> owner =
      files.read_at(LOG_FILE_NAME, static_cast<int64_t>(index) * LOG_RECORD_SIZE, LOG_RECORD_SIZE);
  if (index < 0 || !owner || owner->size() < LOG_RECORD_SIZE) {
    static_cast<void>(files.open_to_update(LOG_FILE_NAME));
    return;
  }
  LogScan scan;
  int found = index;
  if (!log_find_next(load_int16(owner->data()), found, scan) || found != index) return;
  log_mark_seen_unflushed(index, scan);
  log_flush_marks(scan);
}
