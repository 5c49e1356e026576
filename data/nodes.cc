// The locks of several nodes inside at once; see nodes.h.
#include "data/nodes.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "data/file_lock.h"
#include "data/game_state.h"
#include "data/sysop_log.h"
#include "platform/env.h"

// Turns the node setting into a choice and keeps runs apart with one lock file, held shared or
// exclusively, plus a marker file per account. The entry functions pass their lock outcome through
// one mapping to an Inside value. A shared entry must come before the check for a single node, and
// slot 1 must be loaded before the account marker is taken, since its record number names the
// file.
std::optional<bool> many_nodes_setting(const char* value) {
  if (value == nullptr) return false;
  std::string word(value);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "one") return false;
  if (word == "many") return true;
  return std::nullopt;
}

namespace {

// Busy is returned without a report, as an ordinary answer; stopped and failed are both reported
// and become Inside::failed.
Inside inside_from(const LockOutcome& outcome, Inside when_locked, double waited) {
  switch (outcome.state) {
    case LockWait::locked:
      return when_locked;
    case LockWait::busy:
      return Inside::busy;
    case LockWait::stopped:
    case LockWait::failed:
      break;
  }
  report_lock_outcome(NODES_LOCK_FILE_NAME, outcome, waited);
  return Inside::failed;
}

}  // namespace

Inside enter_alone() {
  return inside_from(wait_for_lock(NODES_LOCK_FILE_NAME, 0, LockKind::exclusive), Inside::alone, 0);
}

Inside enter_alone_if_shared() {
  if (!env().files->readable(NODES_LOCK_FILE_NAME)) return Inside::alone;
  return enter_alone();
}

bool no_single_node_inside() {
  FileSystem& files = *env().files;
  if (!files.readable(IN_USE_MARKER)) return true;
  const FileSystem::MarkerResult result = files.take_marker(IN_USE_MARKER);
  if (result.state == FileSystem::MarkerState::in_use) return false;
  // Created or taken over means no live owner, but this process now holds the marker, so it must
  // let go or it would itself pass for a single node.
  if (result.state != FileSystem::MarkerState::failed)
    static_cast<void>(files.release_marker(IN_USE_MARKER));
  return true;
}

Inside enter_shared() {
  return inside_from(wait_for_lock(NODES_LOCK_FILE_NAME, NODES_WAIT_SECONDS, LockKind::shared),
                     Inside::shared, NODES_WAIT_SECONDS);
}

void leave_inside() {
  env().files->unlock(NODES_LOCK_FILE_NAME);
}

std::string caller_marker_name(int record_number) {
  char name[16];
  // Record 42 gives ZLM00042.USE; five digits hold every positive int16_t record number.
  std::snprintf(name, sizeof name, "ZLM%05d.USE", record_number);
  return name;
}

InUse take_caller_marker() {
  const std::string name = caller_marker_name(user_slot(1).record_number);
  const FileSystem::MarkerResult result = env().files->take_marker(name);
  switch (result.state) {
    case FileSystem::MarkerState::created:
    case FileSystem::MarkerState::taken_over:
      return InUse::ours;
    case FileSystem::MarkerState::in_use:
      return InUse::other_node;
    case FileSystem::MarkerState::failed:
      break;
  }
  print_local(name + " could not be created: " + result.reason + ".");
  return InUse::failed;
}

void release_caller_marker() {
  // The name is rebuilt from slot 1, which must still hold the account whose marker was taken; 0
  // means none is loaded.
  if (user_slot(1).record_number > 0)
    static_cast<void>(env().files->release_marker(caller_marker_name(user_slot(1).record_number)));
}
