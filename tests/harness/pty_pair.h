// Pseudo-terminal pairs for the end-to-end harness: one stands for the
// sysop's console, one for the caller's modem line.
#pragma once

#include <string>

namespace harness {

struct PtyPair {
  int master = -1;  // the harness's end; non-blocking
  int slave = -1;   // the program's end, kept open by the harness as well
  std::string slave_path;
};

// Opens a pty pair of `rows` x `columns`. Both descriptors are close-on-exec
// and numbered 3 or above, so they never stand in for a standard stream.
// `raw` puts the slave into raw mode, as a BBS leaves a modem line;
// otherwise it keeps the cooked settings of a freshly opened terminal.
// Throws std::runtime_error on failure.
PtyPair open_pty_pair(int rows, int columns, bool raw);

// Closes `fd` when it is open and sets it to -1.
void close_fd(int& fd);

// Returns `fd` moved to a close-on-exec descriptor of 3 or above.
int move_above_stdio(int fd);

}  // namespace harness
