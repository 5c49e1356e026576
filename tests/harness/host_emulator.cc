// The host's side of a door run: drop files, sockets and the caller's client.
#include "tests/harness/host_emulator.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "codecs/telnet_filter.h"
#include "tests/harness/cp437_decode.h"

namespace harness {

namespace {

std::string numbered_lines(std::vector<std::string> lines, const std::map<int, std::string>& set) {
  for (const auto& [n, text] : set) {
    if (n >= 1 && static_cast<size_t>(n) <= lines.size()) lines[n - 1] = text;
  }
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return content;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A listening socket on an ephemeral loopback port.
int listen_on_loopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0)
    throw std::runtime_error("cannot listen on the loopback");
  socklen_t length = sizeof address;
  // Port 0 let the kernel choose, so the number has to be read back from the socket, in network
  // byte order.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// Takes ownership of `fd`: hang_up() or the destructor closes it, so nobody else may.
CallerClient::CallerClient(int fd, bool telnet) : fd_(fd), telnet_(telnet) {}

CallerClient::~CallerClient() {
  hang_up();
}

void CallerClient::hang_up() {
  if (fd_ >= 0) close(fd_);
  // With -1 here a second hang-up, the destructor's included, does nothing, and send() and pump()
  // return at once.
  fd_ = -1;
}

void CallerClient::send(std::string_view bytes) {
  if (fd_ < 0) return;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a door that has gone an error return; otherwise SIGPIPE would end the
    // whole test process. The loop carries on after a short write.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

// Never waits for data: the poll has a zero timeout and the loop ends when nothing is queued.
// False can mean a quiet door or a closed connection alike.
bool CallerClient::pump() {
  if (fd_ < 0) return false;
  bool any = false;
  for (;;) {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) break;
    char chunk[4096];
    const ssize_t got = read(fd_, chunk, sizeof chunk);
    if (got <= 0) break;
    any = true;
    // Kept before any telnet handling, so received() still shows the commands that the screen
    // never gets.
    received_.append(chunk, static_cast<size_t>(got));
    if (!telnet_) {
      screen_.feed(cp437_to_utf8(std::string_view(chunk, static_cast<size_t>(got))));
      continue;
    }
    partial_.append(chunk, static_cast<size_t>(got));
    std::string data;
    size_t i = 0;
    while (i < partial_.size()) {
      const auto c = static_cast<unsigned char>(partial_[i]);
      if (c != TELNET_IAC) {
        data += partial_[i++];
        continue;
      }
      // The command is cut off, so `i` stays on its first byte. If a read ends in IAC WILL, those
      // two bytes remain in `partial_` and the next read supplies the option.
      if (i + 1 >= partial_.size()) break;
      const auto verb = static_cast<unsigned char>(partial_[i + 1]);
      if (verb == TELNET_IAC) {
        // A doubled IAC stands for one data byte of 255.
        data += partial_[i];
        i += 2;
        continue;
      }
      if (verb < TELNET_WILL) {  // a two-byte command; nothing to answer
        i += 2;
        continue;
      }
      if (i + 2 >= partial_.size()) break;
      const auto option = static_cast<unsigned char>(partial_[i + 2]);
      i += 3;
      std::string answer(1, static_cast<char>(TELNET_IAC));
      if (verb == TELNET_WILL && (option == TELNET_OPTION_ECHO || option == TELNET_OPTION_SGA)) {
        bool& state = option == TELNET_OPTION_ECHO ? will_echo_ : will_sga_;
        // Only the first offer is answered; acknowledging a mode already on could set both ends
        // answering each other without end. The two flags together switch type() to character
        // mode.
        if (state) continue;
        state = true;
        answer += static_cast<char>(TELNET_DO);
      } else if (verb == TELNET_WILL) {
        answer += static_cast<char>(TELNET_DONT);
      } else if (verb == TELNET_DO) {
        // Asked to enable something itself, the client agrees to suppress go-ahead and refuses the
        // rest.
        answer += static_cast<char>(option == TELNET_OPTION_SGA ? TELNET_WILL : TELNET_WONT);
      } else {
        continue;  // TELNET_WONT, TELNET_DONT: nothing was on
      }
      answer += static_cast<char>(option);
      send(answer);
    }
    // Drops just what was consumed; an unfinished command stays for the next read.
    partial_.erase(0, i);
    screen_.feed(cp437_to_utf8(data));
  }
  return any;
}

// The mode changes only in pump(), so a test has to pump until character_mode() is true before it
// can expect single keys to go out.
void CallerClient::type(std::string_view keys) {
  if (!telnet_) return send(keys);
  for (char key : keys) {
    if (!character_mode()) {
      // Line mode: the client edits the line itself and sends it at Enter.
      if (key == '\r') {
        send(pending_line_ + "\r\n");
        pending_line_.clear();
      } else {
        pending_line_ += key;
      }
      continue;
    }
    // The length 2 is needed: built from the bare literal, the string would stop at the NUL and
    // Enter would be a lone CR.
    send(key == '\r' ? std::string("\r\0", 2) : std::string(1, key));
  }
}

TcpConnection tcp_connection() {
  int port = 0;
  const int listener = listen_on_loopback(port);
  TcpConnection connection;
  connection.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  // One thread can do both ends because the kernel completes the connection in the listener's
  // backlog before accept4 is called.
  if (connect(connection.caller, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect on the loopback");
  // Close-on-exec keeps the descriptor out of started programs unless it is listed in
  // LaunchOptions::inherited, where the child clears the flag. Both ends belong to the caller of
  // this function.
  connection.door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return connection;
}

ConnectBackPort::ConnectBackPort() {
  listener_ = listen_on_loopback(port_);
}

ConnectBackPort::~ConnectBackPort() {
  if (listener_ >= 0) close(listener_);
}

// Polls inside wait_until's condition instead of blocking in accept, so the door's output keeps
// draining. A door that exits without connecting ends the wait early with -1. The caller owns the
// descriptor returned.
int ConnectBackPort::accept_door(Program& door, double seconds) {
  int fd = -1;
  door.wait_until(
      [&] {
        pollfd ready{listener_, POLLIN, 0};
        if (poll(&ready, 1, 0) > 0) fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return fd >= 0;
      },
      seconds);
  return fd;
}

int closed_port() {
  int port = 0;
  // The kernel has just picked this port as free, and closing the listener leaves it refusing
  // connections. Nothing reserves the number afterwards, so use it promptly.
  close(listen_on_loopback(port));
  return port;
}

std::string door32_sys(const std::map<int, std::string>& lines) {
  return numbered_lines(
      {"2", "5", "38400", "Test BBS", "7", "John Doe", "Zaphod", "100", "60", "1", "1"}, lines);
}

std::string door_sys(int line_count, const std::map<int, std::string>& lines) {
  std::vector<std::string> all = {
      "COM1:",     "38400",     "8",         "1",        "38400",    "Y",      "N",    "Y",
      "Y",         "JOHN DOE",  "SOMEWHERE", "555-1212", "555-1212", "SECRET", "100",  "5",
      "01/01/96",  "3600",      "60",        "GR",       "24",       "Y",      "1",    "1",
      "12/31/99",  "7",         "Z",         "0",        "0",        "0",      "9999", "01/01/70",
      "C:\\BBS\\", "C:\\GEN\\", "SYSOP",     "ZAPHOD",   "00:00",    "Y",      "Y",    "Y",
      "7",         "0",         "01/01/96",  "12:00",    "11:00",    "9999",   "0",    "0",
      "0",         "a comment", "0",         "0"};
  // The list has 52 entries; a count of 31 keeps the first 31, and overrides for later lines then
  // have no effect.
  all.resize(static_cast<size_t>(line_count));
  return numbered_lines(all, lines);
}

int minute_bank_after_door(const std::optional<std::string>& moduser, int bank, bool& whole) {
  whole = true;
  if (!moduser) return bank;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < moduser->size()) {
    const size_t end = moduser->find('\n', start);
    if (end == std::string::npos) {
      whole = false;  // a last line without its end: torn
      lines.push_back(moduser->substr(start));
      break;
    }
    lines.push_back(moduser->substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() != 9) whole = false;
  // Only LF was split off, so a CR LF file fails here: each "blank" line still holds a CR.
  for (size_t i = 0; i < lines.size() && i < 8; ++i)
    if (!lines[i].empty()) whole = false;
  // A blank ninth line leaves the bank alone and does not clear `whole`.
  if (lines.size() < 9 || lines[8].empty()) return bank;
  const std::string& minutes = lines[8];
  // Skips one leading minus, so "-" alone has no digits and is rejected, as are "+5" and "5 ".
  const size_t digits = minutes[0] == '-' ? 1 : 0;
  if (minutes.size() == digits ||
      minutes.find_first_not_of("0123456789", digits) != std::string::npos) {
    whole = false;
    return bank;
  }
  return std::max(0, bank + std::stoi(minutes));
}

}  // namespace harness
