// Putting a day's maintenance on disk all at once. The pass changes three
// files (the accounts, the log, the settings); a crash between writing one
// and the next would charge some accounts twice on the next start, or lose
// the day's notices. So the three new files are first written beside the
// old ones, then a commit marker is made, then they are renamed into place
// and the marker is removed:
//
//   ZLMRUSER.NEW, ZELMLOG.NEW, ZELMCFG.NEW   the new files, before the commit
//   ZELMOR.CMT                               present: the new files count
//
// Every start (RUN and MAINT once they hold the in-use marker, CONFIG at
// once) settles what a dead process left: with
// the commit marker it finishes the renames, without it it throws the new
// files away. A kill at any moment thus leaves either the old day (the next
// start runs maintenance once) or the finished one. All of it happens under
// the settings lock, so a settings save never interleaves with a commit.
#pragma once

#include <optional>
#include <string>

constexpr const char* ACCOUNTS_STAGED_NAME = "ZLMRUSER.NEW";
constexpr const char* LOG_STAGED_NAME = "ZELMLOG.NEW";
constexpr const char* CONFIG_STAGED_NAME = "ZELMCFG.NEW";
constexpr const char* COMMIT_MARKER_NAME = "ZELMOR.CMT";

// The new content of the day's files; no account file when there is none.
struct MaintainedFiles {
  std::optional<std::string> accounts;
  std::string log;
};

// Commits the files, with ZELMOR.CFG's statistics and date taken from
// memory (merged as the maintenance writer). True once the commit marker is
// on disk: from then on the new day stands, even if a rename must wait for
// the next start. False, with nothing changed, when the new files could not
// be written.
bool commit_maintained_files(const MaintainedFiles& files);

// Finishes a committed set, or throws away an uncommitted one. False, with
// nothing changed and the local screen saying so, when the settings lock
// cannot be had: the run must then end before it reads the day's files.
bool settle_maintenance_files();
