// The caller's line on Linux. The BBS names the line for port N in the
// environment variable ZELMOR_COM<N>:
//   a device path    a serial device or a pty (default /dev/ttyS<N-1>),
//                    opened without becoming the controlling terminal; raw
//                    mode, but speed and framing stay as the BBS set them
//   stdio            the caller is on standard input and output
//   fd:<n>           a descriptor the BBS left open, a socket or a tty;
//   fd:<in>,<out>    or two, for a pair of pipes
//   telnet:stdio     as stdio and fd:, but spoken to with telnet: the
//   telnet:fd:<n>    caller's own telnet connection (inetd, a systemd
//                    socket unit), or a pipe or socket pair that a host or
//                    socat relays a telnet client through
//   connect:HOST:PORT  a TCP port the host opened for the door, reached
//                    within CONNECT_SECONDS; raw bytes, no telnet
// When ZELMOR_COM<N> is unset and the BBS offered its inherited socket
// (offer_socket), the line is fd:<socket>.
// Every other line carries plain bytes both ways: a host that hands over a
// socket has done telnet with the caller itself. On a socket, telnet
// commands that still arrive are kept out of the caller's keys all the
// same, unanswered. A TCP socket has Nagle's algorithm off so a screen
// written in pieces is not held back. The carrier is the DCD line where the device has
// modem lines and honours them (CLOCAL clear); on every kind of line a
// hang-up (end of file, a TCP client's clean close among them, EIO, POLLHUP)
// counts as a lost carrier too, and so does a line that has taken no byte
// of a send for LINE_STALL_SECONDS (a frozen client, a TCP peer with a zero
// window): nothing more is sent to it.
//
// Inside telnet, the caller's bytes are in his character set
// (ZELMOR_CHARSET, codecs/caller_charset.h): text goes out in it and keys
// come back from it as code page 437. With `auto`, open asks the
// terminal and waits for its answer before it returns.
//
// A line that cannot be opened (no such device, a bad descriptor, a port
// number below 0, a refused connection, a ZELMOR_CHARSET that names no set)
// is a carrier lost at once, and open_error says why, so the door can
// tell the sysop and leave in place of running a session nobody can see.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "codecs/caller_charset.h"
#include "codecs/telnet_filter.h"
#include "platform/env.h"
#include "platform/fd_io.h"
#include "platform/terminal_mode.h"

// A send to a line that has taken no byte for this long gives the caller up.
constexpr double LINE_STALL_SECONDS = 60;
// connect: gives up on a host that neither accepts nor refuses by then.
constexpr int CONNECT_SECONDS = 10;
// ZELMOR_CHARSET=auto: a terminal that has not told its cursor position by
// then will not; the caller gets code page 437.
constexpr int CHARSET_ANSWER_MS = 2000;

class LinuxCallerLine : public CallerLine {
 public:
  // Looks up an environment variable; the real one reads the process's.
  using Lookup = std::function<std::optional<std::string>(const std::string& name)>;
  // Told the line's input descriptor when the port opens a line (-1 when
  // open leaves no line open: port 0, or a line that cannot be
  // opened), and again with it when the port closes or the carrier is lost
  // (there is nothing more to wait for on it then).
  using LineListener = std::function<void(int input_fd)>;

  // `stall_seconds` is LINE_STALL_SECONDS but for tests of a stalled line.
  explicit LinuxCallerLine(Lookup lookup = nullptr, double stall_seconds = LINE_STALL_SECONDS);
  ~LinuxCallerLine() override;
  LinuxCallerLine(const LinuxCallerLine&) = delete;
  LinuxCallerLine& operator=(const LinuxCallerLine&) = delete;

  void set_listeners(LineListener opened, LineListener closed);

  void open(int port) override;
  bool input_waiting() override;
  char read_byte() override;
  void send(std::string_view text) override;
  void purge_input() override;
  void close() override;
  bool carrier_lost() override;
  void offer_socket(int fd) override;
  std::string open_error() override;

  // The descriptor to wait on for the caller's keys; -1 when the port is
  // inactive or the carrier is gone.
  int fd() const;
  bool telnet() const { return telnet_; }
  // Where the wait on fd() records what it found.
  InputWatch* input_watch() { return &input_; }

  // Received bytes held here beyond this wait in the kernel's buffer.
  static constexpr size_t RECEIVE_LIMIT = 65536;

 private:
  // What ZELMOR_COM<port> names, or the port's serial device.
  std::string line_name(int port);
  bool open_line(const std::string& name);
  bool open_device(const std::string& path);
  bool adopt_descriptors(int in_fd, int out_fd, bool telnet);
  bool connect_out(std::string_view address);
  // A descriptor of our own for sending when `out_fd_` blocks, so a send
  // can wait with a time limit without changing the BBS's descriptor.
  void open_private_output();
  void lose_carrier();
  bool carrier_present();
  // Moves what the line has ready into `received_` (through telnet when it
  // speaks it), up to `limit` bytes in the buffer. Returns the bytes read
  // from the line.
  size_t pump(size_t limit);
  // Asks the terminal its character set and waits for the answer, up to
  // CHARSET_ANSWER_MS.
  void ask_charset();
  // Sends bytes already in the caller's set, through telnet when the line
  // speaks it.
  void write_data(std::string_view bytes);
  void write_line(std::string_view bytes);
  // Bytes sent and not yet taken by the far end (the socket's send queue,
  // the pipe's content, the terminal's output queue); -1 when it cannot be
  // told.
  int output_queued() const;
  // A caller who types but never reads keeps the line busy without a send
  // ever stalling: output that waits with no byte taken for the stall time
  // is a lost carrier, whatever arrives meanwhile. `wrote` after a send.
  void watch_output_progress(bool wrote);

  Lookup lookup_;
  int stall_ms_;
  LineListener opened_;
  LineListener closed_;
  bool active_ = false;
  bool carrier_lost_ = false;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int private_out_fd_ = -1;  // ours, in place of out_fd_ for sending
  bool owns_fd_ = false;     // we opened it, so we close it
  bool watch_dcd_ = false;   // the device has modem lines it honours
  bool socket_ = false;
  bool telnet_ = false;
  std::optional<RawTerminalMode> in_mode_;
  std::optional<RawTerminalMode> out_mode_;
  TelnetFilter telnet_filter_;
  CallerCharset charset_;
  std::string received_;
  size_t read_position_ = 0;
  InputWatch input_;
  int inherited_socket_ = -1;
  std::string open_error_;
  int output_mark_ = 0;               // the queue at the last look
  double output_waiting_since_ = -1;  // monotonic seconds; -1 while none waits
};
