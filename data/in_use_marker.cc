// Taking and releasing ZELMORIN.USE. Only "it exists and its owner lives"
// means another node is inside; any other failure to create it (a read-only
// directory, a full disk) is the sysop's to hear about, in the system's
// words.
#include "data/in_use_marker.h"

#include <string>

#include "data/sysop_log.h"
#include "platform/env.h"

InUse take_in_use_marker() {
  const FileSystem::MarkerResult result = env().files->take_marker(IN_USE_MARKER);
  switch (result.state) {
    case FileSystem::MarkerState::created:
      return InUse::ours;
    case FileSystem::MarkerState::taken_over:
      print_local(std::string(IN_USE_MARKER) +
                  " was left behind by a run that has ended; taking it over.");
      return InUse::ours;
    case FileSystem::MarkerState::in_use:
      return InUse::other_node;
    case FileSystem::MarkerState::failed:
      break;
  }
  print_local(std::string(IN_USE_MARKER) + " could not be created: " + result.reason + ".");
  return InUse::failed;
}

void release_in_use_marker() {
  // A marker that is no longer ours, or will not go, is the next run's to
  // take over: its lock dies with this process.
  static_cast<void>(env().files->release_marker(IN_USE_MARKER));
}
