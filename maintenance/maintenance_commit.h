// Putting a day's maintenance on disk all at once. The pass changes three
// files (the accounts, the log, the settings); a crash between writing one
// and the next would charge some accounts twice on the next start, or lose
// the day's notices. So the three new files are first written beside the
// old ones (the pass streams into them and they are flushed once, at the
// commit), then a commit marker is made, then they are renamed into place
// and the marker is removed:
//
//   ZLMRUSER.NEW, ZELMLOG.NEW, ZELMCFG.NEW   the new files, before the commit
//   ZELMOR.CMT                               present: the new files count
//
// Every start (RUN and MAINT once they hold the in-use marker, CONFIG at
// once) settles what a dead process left: with
// the commit marker it finishes the renames, without it it throws the new
// files away. A kill at any moment thus leaves either the old day (the next
// start runs maintenance once) or the finished one. All of it, from the
// first staged byte to the last rename, happens under the settings lock, so
// a settings save never interleaves with a commit and another start never
// throws away a pass still at work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"

constexpr const char* ACCOUNTS_STAGED_NAME = "ZLMRUSER.NEW";
constexpr const char* LOG_STAGED_NAME = "ZELMLOG.NEW";
constexpr const char* CONFIG_STAGED_NAME = "ZELMCFG.NEW";
constexpr const char* COMMIT_MARKER_NAME = "ZELMOR.CMT";

// A new file written as the pass goes, through a buffer of a fixed size, so
// that the pass needs no more memory for a big log than for a small one.
struct StagedFile {
  StagedFile(const char* staged, const char* replaced) : name(staged), target(replaced) {}
  const char* name;    // the new file
  const char* target;  // the file it replaces
  bool started = false;
  bool failed = false;  // a write went wrong: the commit will not be made
  int64_t written = 0;  // bytes in the file so far
  std::string buffer;   // bytes not yet written
};

// The new content of the day's files, from the settings lock on to the
// commit. The constructor takes the lock (waiting a bounded time) and, once
// it has it, throws away whatever an earlier pass left staged; the destructor throws away what was
// not committed and lets the lock go. The settings themselves are staged by commit(), from memory.
class MaintenanceStage {
 public:
  MaintenanceStage();
  ~MaintenanceStage();
  MaintenanceStage(const MaintenanceStage&) = delete;
  MaintenanceStage& operator=(const MaintenanceStage&) = delete;

  // False when the settings lock could not be had (the lock has said why):
  // nothing may then be staged or committed.
  bool locked() const { return lock_.held(); }

  // Creates the staged file empty, with its target's permissions. A file
  // never started (there is no account file) is not part of the commit.
  void start(StagedFile& file);
  // Appends to a started file; a write that fails marks it failed.
  void add(StagedFile& file, std::string_view bytes);

  // Commits the files, with ZELMOR.CFG's statistics and date taken from
  // memory (merged as the maintenance writer). True once the commit marker
  // is on disk: from then on the new day stands, even if a rename must wait
  // for the next start. False, with nothing changed, when the new files
  // could not be written.
  bool commit();

  StagedFile accounts{ACCOUNTS_STAGED_NAME, ACCOUNT_FILE_NAME};
  StagedFile log{LOG_STAGED_NAME, LOG_FILE_NAME};

 private:
  const ConfigFileLock lock_;
  bool committed_ = false;
};

// Finishes a committed set, or throws away an uncommitted one. False, with
// nothing changed and the local screen saying so, when the settings lock
// cannot be had: the run must then end before it reads the day's files.
bool settle_maintenance_files();
