// Lock files taken with a bounded wait. The writers of a shared file lock
// an empty file of their own beside it while they read, change and write
// it; a holder keeps such a lock for a moment only, so a writer that finds
// it busy looks again for a few seconds and then gives up rather than
// leave a caller in front of a blank screen.
#pragma once

#include <string>

enum class LockKind { exclusive, shared };

enum class LockWait {
  locked,   // ours now, until unlock
  busy,     // still held by another process when the wait ran out
  stopped,  // a hang-up or stop signal ended the wait
  failed,   // the lock file could not be opened; `reason` says why
};

struct LockOutcome {
  LockWait state = LockWait::failed;
  std::string reason;  // the system's own words, for `failed`
};

// Takes the lock on `name` (creating the file empty when missing), looking
// again every few hundredths of a second for up to `seconds` while
// another process holds it, and not at all once a stop signal has come.
LockOutcome wait_for_lock(const std::string& name, double seconds,
                          LockKind kind = LockKind::exclusive);

// Says on the local screen why the lock on `name` could not be had after a
// wait of `seconds`.
void report_lock_outcome(const std::string& name, const LockOutcome& outcome, double seconds);

// A lock held for the lifetime of the object; held() says whether the wait
// got it (the local screen has said why not).
class FileLock {
 public:
  FileLock(std::string name, double seconds, LockKind kind = LockKind::exclusive);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return held_; }

 private:
  std::string name_;
  bool held_ = false;
};
