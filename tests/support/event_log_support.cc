#include "tests/support/event_log_support.h"

#include <optional>

#include "data/event_log.h"
#include "platform/env.h"

std::string purged_log(std::string_view log, std::string_view today) {
  std::string kept;
  kept.reserve(log.size());
  for_each_kept_run(log, log_date_key(today), [&](std::string_view run) { kept.append(run); });
  return kept;
}

void log_purge() {
  FileSystem& files = *env().files;
  if (!files.readable(LOG_FILE_NAME) && !files.append(LOG_FILE_NAME, "")) return;
  const std::optional<std::string> log = files.read_file(LOG_FILE_NAME);
  if (!log) return;  // an unreadable log is kept as it is
  static_cast<void>(
      files.replace_file(LOG_FILE_NAME, purged_log(*log, env().clock->system_date())));
}

void log_mark_seen(int index) {
  log_mark_seen_unflushed(index);
  log_flush_marks();
}
