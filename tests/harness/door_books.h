// What a door directory holds, read back after a crash: whether every file
// is whole, and the books, the minutes the door owes (every counted
// account's balance and the jackpot) plus the caller's time the BBS is told
// of in the drop file's line 16. A crash may lose the operation in flight,
// but never create minutes: the books after it never exceed the books
// before. Used by the kill -9 tests; any crash test can share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/scratch_dir.h"

namespace harness {

struct DoorBooks {
  int64_t account_minutes = 0;  // the balances of records 1..account_count
  int64_t jackpot = 0;
  int64_t bbs_seconds = 0;  // line 16 of the drop file
  int64_t seconds() const { return 60 * (account_minutes + jackpot) + bbs_seconds; }
};

// Every way the files of `dir` are not whole, in words; empty when they all
// are: ZELMOR.CFG 268 bytes with a count not below 0, ZLMRUSER.DAT and
// ZELMOR.LOG whole records, the drop file `drop` 34 lines ended by CR LF.
std::vector<std::string> damaged_files(const ScratchDir& dir, const std::string& drop);

// The books of `dir` as its files hold them. REQUIRES: damaged_files is
// empty.
DoorBooks read_books(const ScratchDir& dir, const std::string& drop);

}  // namespace harness
