// What a BBS host does around a door, for the end-to-end tests: it writes
// the host's drop file, hands the door its caller (an inherited TCP socket
// that carries plain bytes because the host has done telnet with the caller
// itself, a socket pair the host relays a telnet client through, a pty, or
// a port the door connects back to), has a caller's terminal on the far
// side, and reads back what the host reads back. The caller's client
// speaks telnet as a real one does: until the door offers to echo and to
// suppress go-ahead it stays in line mode and sends nothing before Enter;
// then it sends each key at once, Enter as CR NUL.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tests/harness/program.h"
#include "tests/harness/virtual_screen.h"

namespace harness {

// The caller's end of the connection, rendered as his terminal shows it.
class CallerClient {
 public:
  // `telnet`: the client speaks telnet; otherwise it sends raw bytes.
  CallerClient(int fd, bool telnet);
  ~CallerClient();
  CallerClient(const CallerClient&) = delete;
  CallerClient& operator=(const CallerClient&) = delete;

  // Reads what has arrived (answering the door's telnet offers); true when
  // any byte came.
  bool pump();
  // Types keys; "\r" is Enter.
  void type(std::string_view keys);
  // Hangs up: closes the connection.
  void hang_up();
  const VirtualScreen& screen() const { return screen_; }
  // Every byte that came from the door, exactly as it came.
  const std::string& received() const { return received_; }
  bool character_mode() const { return will_echo_ && will_sga_; }

 private:
  void send(std::string_view bytes);
  int fd_;
  bool telnet_;
  bool will_echo_ = false;
  bool will_sga_ = false;
  std::string pending_line_;  // line mode: held until Enter
  std::string partial_;       // a telnet command split between reads
  std::string received_;
  VirtualScreen screen_;
};

// A connected TCP pair on the loopback: `door` is the host's accepted end,
// `caller` the client's.
struct TcpConnection {
  int door = -1;
  int caller = -1;
};
TcpConnection tcp_connection();

// A listening TCP port on 127.0.0.1 that the door connects back to.
class ConnectBackPort {
 public:
  ConnectBackPort();
  ~ConnectBackPort();
  int port() const { return port_; }
  // The door's connection, once it came (within `seconds`), else -1. The
  // program is pumped meanwhile.
  int accept_door(Program& door, double seconds = DEFAULT_TIMEOUT);

 private:
  int listener_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on.
int closed_port();

// What a host with a minute bank does with MODUSER.DAT after the door: no
// file changes nothing; a blank line changes nothing; line 9 adds its
// minutes to the bank, or takes them with a minus sign, and a bank taken
// below 0 is clamped at 0 without a word. Returns the bank afterwards;
// `whole` is false when the file is not what a door may leave there (nine
// LF-ended lines, the first eight blank, the ninth a signed whole number).
int minute_bank_after_door(const std::optional<std::string>& moduser, int bank, bool& whole);

// DOOR32.SYS's 11 lines, CR LF ended; `lines` overrides line n.
std::string door32_sys(const std::map<int, std::string>& lines);
// DOOR.SYS in the 52-line or the 31-line form, CR LF ended, every line the
// host would fill filled; `lines` overrides line n.
std::string door_sys(int line_count, const std::map<int, std::string>& lines);

}  // namespace harness
