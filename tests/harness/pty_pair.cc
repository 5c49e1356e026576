// Opening pty pairs for the harness; see pty_pair.h.
#include "tests/harness/pty_pair.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace harness {

// Opens a pty with its window size already set, lifts both ends clear of descriptors 0 to 2, and
// changes modes only through the new descriptors.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int move_above_stdio(int fd) {
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // close may overwrite errno, so the reason for a failed copy is saved before it.
  int saved = errno;
  ::close(fd);
  if (moved < 0) throw std::runtime_error(std::string("F_DUPFD_CLOEXEC: ") + strerror(saved));
  return moved;
}

PtyPair open_pty_pair(int rows, int columns, bool raw) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + strerror(errno));
  }
  PtyPair pair;
  pair.master = move_above_stdio(master);
  pair.slave = move_above_stdio(slave);
  pair.slave_path = name;
  // The old flags are read first so that O_NONBLOCK is added to them; the slave is a separate open
  // file and stays blocking.
  fcntl(pair.master, F_SETFL, fcntl(pair.master, F_GETFL) | O_NONBLOCK);
  if (raw) {
    termios settings{};
    tcgetattr(pair.slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(pair.slave, TCSANOW, &settings);
  }
  return pair;
}

}  // namespace harness
