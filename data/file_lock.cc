// The bounded wait for a lock file, shared by the writers of the settings,
// of the accounts and by the nodes' entries.
#include "data/file_lock.h"

#include <algorithm>
#include <string>
#include <utility>

#include "data/sysop_log.h"
#include "platform/env.h"

namespace {

// How often a writer looks again at a lock another holds: soon at first,
// since most holders let go within a few milliseconds, then less often.
constexpr double FIRST_RETRY_SECONDS = 0.001;
constexpr double LOCK_RETRY_SECONDS = 0.05;

}  // namespace

LockOutcome wait_for_lock(const std::string& name, double seconds, LockKind kind) {
  FileSystem& files = *env().files;
  Clock& clock = *env().clock;
  const double deadline = clock.monotonic_seconds() + seconds;
  double retry = FIRST_RETRY_SECONDS;
  for (;;) {
    const FileSystem::LockResult result =
        kind == LockKind::shared ? files.try_lock_shared(name) : files.try_lock(name);
    if (result.state == FileSystem::LockState::locked) return {LockWait::locked, ""};
    if (result.state == FileSystem::LockState::failed) return {LockWait::failed, result.reason};
    // The sleep ends at once when a signal comes, so the flag is seen here.
    if (env().process->stop_requested()) return {LockWait::stopped, ""};
    const double now = clock.monotonic_seconds();
    if (now >= deadline) return {LockWait::busy, ""};
    env().waits->sleep_until(std::min(deadline, now + retry));
    retry = std::min(2 * retry, LOCK_RETRY_SECONDS);
  }
}

void report_lock_outcome(const std::string& name, const LockOutcome& outcome, double seconds) {
  switch (outcome.state) {
    case LockWait::locked:
      return;
    case LockWait::failed:
      print_local(name + " could not be opened: " + outcome.reason + ".");
      return;
    case LockWait::stopped:
      print_local("A stop signal ended the wait for " + name + ".");
      return;
    case LockWait::busy:
      print_local(name + " is held by another program; gave up waiting after " +
                  std::to_string(static_cast<int>(seconds)) + " seconds.");
      return;
  }
}

FileLock::FileLock(std::string name, double seconds, LockKind kind) : name_(std::move(name)) {
  const LockOutcome outcome = wait_for_lock(name_, seconds, kind);
  held_ = outcome.state == LockWait::locked;
  report_lock_outcome(name_, outcome, seconds);
}

FileLock::~FileLock() {
  if (held_) env().files->unlock(name_);
}
