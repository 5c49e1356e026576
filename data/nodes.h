// Several callers inside at once (ZELMOR_NODES=many). Every run inside
// holds a shared lock on ZELMNODE.LCK for as long as it runs; the day's
// maintenance (MAINT, or a door run that starts on a new day) needs it
// exclusively, so it runs only while nobody is inside and never charges a
// caller in the middle of his run. A run with one node (the marker
// ZELMORIN.USE) and MAINT hold it exclusively for their whole run. Each
// caller inside also holds a marker of his own account, ZLMnnnnn.USE with
// its record number, so the same account is inside on one node at most.
#pragma once

#include <optional>
#include <string>

#include "data/in_use_marker.h"

constexpr const char* NODES_LOCK_FILE_NAME = "ZELMNODE.LCK";

// How long an entry waits for a maintenance (or a run with one node, or
// MAINT) to leave: a pass over every account takes a second or two.
constexpr double NODES_WAIT_SECONDS = 15;

// ZELMOR_NODES: false for unset or "one", true for "many" (any case);
// nothing for any other text.
std::optional<bool> many_nodes_setting(const char* value);

enum class Inside {
  alone,   // nobody else is inside, and nobody may come in until shared
  shared,  // others may be inside too
  busy,    // another holds it alone (past the wait, for a shared entry)
  failed,  // the lock file could not be opened; the local screen says why
};

// Takes ZELMNODE.LCK exclusively, without waiting.
Inside enter_alone();
// For a run of one node and MAINT, which hold ZELMORIN.USE: enter_alone
// where ZELMNODE.LCK exists, that is where a door that lets several in has
// been used; `alone` at once where it does not, so such a door directory
// never gains a file.
Inside enter_alone_if_shared();
// For a run of several nodes, once it shares ZELMNODE.LCK: false when a run
// of one node or MAINT holds ZELMORIN.USE (one that started before this
// door directory had ZELMNODE.LCK). A marker whose owner has ended is
// removed.
bool no_single_node_inside();
// Takes it shared, waiting up to NODES_WAIT_SECONDS for one who holds it
// alone.
Inside enter_shared();
// Lets go of it.
void leave_inside();

// The marker of account `record_number`: "ZLM" and the number in five
// digits, ".USE".
std::string caller_marker_name(int record_number);
// Takes the marker of the caller's account (slot 1) for this run; quiet
// when it takes over one whose run has ended.
InUse take_caller_marker();
// Deletes it, when this run holds it.
void release_caller_marker();
