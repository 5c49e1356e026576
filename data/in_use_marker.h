// The in-use marker ZELMORIN.USE: while one process (a door run or the
// MAINT command) holds it, no other may touch the accounts, the log or the
// day's maintenance. Its owner holds a lock on it for as long as it runs, so
// a marker left behind by a process that died is recognised and taken over
// instead of locking the door until the sysop deletes it.
#pragma once

constexpr const char* IN_USE_MARKER = "ZELMORIN.USE";

enum class InUse {
  ours,        // this process holds the marker now
  other_node,  // a live process holds it
  failed,      // it could not be created; the local screen says why
};

// Takes ZELMORIN.USE for this process. Says on the local screen when it
// takes over a marker whose owner is gone, and, with the system's reason,
// when the marker cannot be created.
InUse take_in_use_marker();

// Deletes the marker this process holds.
void release_in_use_marker();
