// The caller's line: opening it from ZELMOR_COM<N>, the receive buffer, the
// carrier, and sending without loss.
#include "platform/caller_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/fd_io.h"
#include "platform/signals.h"

namespace {

std::optional<std::string> process_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A descriptor number, digits only.
std::optional<int> parse_descriptor(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool usable(int fd, bool for_input) {
  if (fd < 0) return false;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return (flags & O_ACCMODE) != (for_input ? O_WRONLY : O_RDONLY);
}

bool same_terminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

bool is_stream_socket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

bool is_socket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Two descriptors of one socket, as standard input and output are when a
// host hands the connection over as the door's standard streams.
bool same_socket(int a, int b) {
  if (a == b) return is_socket(a);
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISSOCK(first.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool is_internet_socket(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

// connect(2) on a non-blocking socket, waited for at most CONNECT_SECONDS.
// A connect in progress (or cut short by a signal) goes on in the
// background; calling it again would only report EALREADY, so its end is
// waited for instead. False with errno saying why.
bool connect_within_limit(int fd, const addrinfo& address) {
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return true;
  if (errno != EINTR && errno != EINPROGRESS) return false;
  pollfd done{fd, POLLOUT, 0};
  int waited = -1;
  do {
    waited = poll(&done, 1, CONNECT_SECONDS * 1000);
  } while (waited < 0 && errno == EINTR && !stop_signal_received());
  if (waited <= 0) {
    if (waited == 0) errno = ETIMEDOUT;
    return false;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
  errno = error;
  return error == 0;
}

}  // namespace

LinuxCallerLine::LinuxCallerLine(Lookup lookup, double stall_seconds)
    : lookup_(lookup ? std::move(lookup) : Lookup(process_environment)),
      stall_ms_(static_cast<int>(stall_seconds * 1000)) {}

LinuxCallerLine::~LinuxCallerLine() {
  close();
}

void LinuxCallerLine::set_listeners(LineListener opened, LineListener closed) {
  opened_ = std::move(opened);
  closed_ = std::move(closed);
}

void LinuxCallerLine::open(int port) {
  close();
  carrier_lost_ = false;
  open_error_.clear();
  if (port == 0) {  // a local run: the facility stays inactive
    if (opened_) opened_(-1);
    return;
  }
  active_ = true;
  telnet_filter_ = TelnetFilter{};
  const std::string charset_name = lookup_("ZELMOR_CHARSET").value_or("");
  const std::optional<Charset> charset = charset_setting(charset_name);
  if (!charset) {
    open_error_ = "ZELMOR_CHARSET=" + charset_name + " is none of cp437, utf8 and auto";
    lose_carrier();
    if (opened_) opened_(-1);
    return;
  }
  charset_ = CallerCharset(*charset);
  const std::string name = port < 0 ? "" : line_name(port);
  if (port < 0 || !open_line(name)) {
    if (port < 0)
      open_error_ = "The caller's line COM" + std::to_string(port) + " does not exist";
    else
      open_error_ = "The caller's line " + name + " cannot be opened: " + open_error_;
    lose_carrier();
    if (opened_) opened_(-1);
    return;
  }
  if (opened_) opened_(in_fd_);
  if (telnet_) write_line(telnet_filter_.start());
  if (charset_.asking()) ask_charset();
}

void LinuxCallerLine::ask_charset() {
  write_data(charset_.start());
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(CHARSET_ANSWER_MS);
  while (charset_.asking() && !carrier_lost_ && !stop_signal_received()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (wait_readable(in_fd_, static_cast<int>(left.count()) + 1)) {
      input_may_have_arrived();
      pump(RECEIVE_LIMIT);
    }
  }
  write_data(charset_.give_up(received_));
}

std::string LinuxCallerLine::line_name(int port) {
  const std::string name = lookup_("ZELMOR_COM" + std::to_string(port)).value_or("");
  if (!name.empty()) return name;
  if (inherited_socket_ >= 0) return "fd:" + std::to_string(inherited_socket_);
  return "/dev/ttyS" + std::to_string(port - 1);
}

void LinuxCallerLine::offer_socket(int fd) {
  inherited_socket_ = fd;
}

std::string LinuxCallerLine::open_error() {
  return open_error_;
}

bool LinuxCallerLine::open_line(const std::string& name) {
  std::string_view line = name;
  // telnet: a host relays a telnet client through a pipe or socket pair,
  // which nothing else marks as telnet.
  const bool telnet = line.starts_with("telnet:");
  if (telnet) line.remove_prefix(7);
  if (line == "stdio") return adopt_descriptors(STDIN_FILENO, STDOUT_FILENO, telnet);
  if (line.starts_with("fd:")) {
    const std::string_view numbers = line.substr(3);
    const size_t comma = numbers.find(',');
    const auto in_fd = parse_descriptor(numbers.substr(0, comma));
    const auto out_fd =
        comma == std::string_view::npos ? in_fd : parse_descriptor(numbers.substr(comma + 1));
    if (!in_fd || !out_fd) {
      open_error_ = "no descriptor number";
      return false;
    }
    return adopt_descriptors(*in_fd, *out_fd, telnet);
  }
  if (telnet) {
    open_error_ = "telnet: goes with stdio or fd:<n>";
    return false;
  }
  if (line.starts_with("connect:")) return connect_out(line.substr(8));
  return open_device(name);
}

bool LinuxCallerLine::connect_out(std::string_view address) {
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    open_error_ = "HOST:PORT expected";
    return false;
  }
  std::string host(address.substr(0, colon));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string service(address.substr(colon + 1));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int failed = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); failed != 0) {
    open_error_ = gai_strerror(failed);
    return false;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    // Non-blocking from the start: a host that opened no port must not hold
    // the door at start longer than the connect's limit.
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (!connect_within_limit(fd, *a)) {
      open_error_ = std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return false;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  in_fd_ = out_fd_ = fd;
  owns_fd_ = true;
  socket_ = true;  // raw bytes: the host speaks to the caller itself
  return true;
}

bool LinuxCallerLine::open_device(const std::string& path) {
  const int fd = retry_on_eintr(
      [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) {
    open_error_ = std::strerror(errno);
    return false;
  }
  in_fd_ = out_fd_ = fd;
  owns_fd_ = true;
  if (isatty(fd)) {
    in_mode_.emplace(fd);
    termios settings{};
    int lines = 0;
    // A pty has no modem lines; a serial line set to ignore them
    // (CLOCAL, say a null-modem cable) would always read DCD low.
    watch_dcd_ = tcgetattr(fd, &settings) == 0 && !(settings.c_cflag & CLOCAL) &&
                 ioctl(fd, TIOCMGET, &lines) == 0;
  }
  return true;
}

bool LinuxCallerLine::adopt_descriptors(int in_fd, int out_fd, bool telnet) {
  if (!usable(in_fd, true) || !usable(out_fd, false)) {
    open_error_ = "not open for reading and writing";
    return false;
  }
  in_fd_ = in_fd;
  out_fd_ = out_fd;
  owns_fd_ = false;
  socket_ = same_socket(in_fd, out_fd);
  // Every host that hands over a socket has done telnet with the caller
  // already and relays plain bytes; only the sysop knows when it is the
  // caller's own telnet connection.
  telnet_ = telnet;
  if (socket_ && is_stream_socket(in_fd) && is_internet_socket(in_fd)) {
    const int on = 1;
    setsockopt(out_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  if (isatty(in_fd)) in_mode_.emplace(in_fd);
  if (out_fd != in_fd && isatty(out_fd) && !same_terminal(in_fd, out_fd)) out_mode_.emplace(out_fd);
  if (!socket_) open_private_output();
  return true;
}

void LinuxCallerLine::open_private_output() {
  const int flags = fcntl(out_fd_, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return;
  // O_NONBLOCK on the BBS's descriptor would change it for the BBS too (the
  // flag belongs to the open file, which both share); a new open of the same
  // terminal or pipe has flags of its own. Where that fails, sends block as
  // the descriptor does.
  const std::string path = "/proc/self/fd/" + std::to_string(out_fd_);
  private_out_fd_ = retry_on_eintr(
      [&] { return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
}

void LinuxCallerLine::lose_carrier() {
  if (carrier_lost_) return;
  carrier_lost_ = true;
  // A closed connection stays readable (end of file) for ever: a wait that
  // still watched it would never sleep.
  if (in_fd_ >= 0 && closed_) closed_(in_fd_);
}

bool LinuxCallerLine::carrier_present() {
  if (!watch_dcd_) return true;
  int lines = 0;
  if (ioctl(in_fd_, TIOCMGET, &lines) != 0) return false;
  return (lines & TIOCM_CAR) != 0;
}

size_t LinuxCallerLine::pump(size_t limit) {
  if (!active_ || carrier_lost_) return 0;
  if (!carrier_present()) {
    lose_carrier();
    return 0;
  }
  if (read_position_ > 0) {
    received_.erase(0, read_position_);
    read_position_ = 0;
  }
  watch_output_progress(false);
  if (carrier_lost_) return 0;
  if (received_.size() >= limit) return 0;
  std::string arrived;
  const ReadOutcome outcome = read_ready(in_fd_, arrived, limit - received_.size(), &input_);
  if (telnet_ || socket_) {
    // A relay that passes a client's telnet commands on must not turn them
    // into keys either; they are answered only where we speak telnet, since
    // otherwise the host has negotiated.
    std::string data;
    std::string reply;
    telnet_filter_.feed(arrived, data, reply);
    if (telnet_ && !reply.empty()) write_line(reply);
    write_data(charset_.feed(data, received_));
  } else {
    write_data(charset_.feed(arrived, received_));
  }
  if (outcome.hung_up) lose_carrier();
  return outcome.bytes;
}

int LinuxCallerLine::output_queued() const {
  const int fd = private_out_fd_ >= 0 ? private_out_fd_ : out_fd_;
  int queued = 0;
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return -1;
  // A pipe tells what it holds; a socket and a terminal their output queue.
  const unsigned long request = S_ISFIFO(info.st_mode) ? FIONREAD : TIOCOUTQ;
  return ioctl(fd, request, &queued) == 0 ? queued : -1;
}

void LinuxCallerLine::watch_output_progress(bool wrote) {
  const int queued = output_queued();
  if (queued <= 0) {
    output_waiting_since_ = -1;
    output_mark_ = 0;
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double seconds = static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
  // Less waiting than at the last look: the far end has taken bytes.
  if (output_waiting_since_ < 0 || queued < output_mark_) output_waiting_since_ = seconds;
  if (wrote || queued < output_mark_ || output_mark_ == 0) output_mark_ = queued;
  if (seconds - output_waiting_since_ >= stall_ms_ / 1000.0) lose_carrier();
}

bool LinuxCallerLine::input_waiting() {
  if (!active_) return false;
  if (read_position_ >= received_.size()) pump(RECEIVE_LIMIT);
  if (carrier_lost_) return false;
  return read_position_ < received_.size();
}

char LinuxCallerLine::read_byte() {
  if (read_position_ >= received_.size()) return 0;
  return received_[read_position_++];
}

void LinuxCallerLine::write_line(std::string_view bytes) {
  if (carrier_lost_ || bytes.empty()) return;
  // The BBS is hanging up or stopping the door: a caller who no longer reads
  // must not hold up the exit path that saves his state.
  if (stop_signal_received()) {
    lose_carrier();
    return;
  }
  const int fd = private_out_fd_ >= 0 ? private_out_fd_ : out_fd_;
  watch_output_progress(false);
  if (carrier_lost_) return;
  const WriteOutcome outcome = write_all(fd, bytes, {.stall_ms = stall_ms_, .socket = socket_});
  // A caller whose terminal takes nothing any more is as gone as one who
  // hung up, and must not hold the door (and the in-use marker) for ever.
  if (outcome != WriteOutcome::done) lose_carrier();
  watch_output_progress(true);
}

void LinuxCallerLine::send(std::string_view text) {
  if (!active_ || carrier_lost_) return;
  if (!carrier_present()) {
    lose_carrier();
    return;
  }
  if (charset_.utf8()) {
    write_data(charset_.encode(text));
  } else {
    write_data(text);
  }
}

void LinuxCallerLine::write_data(std::string_view bytes) {
  if (bytes.empty()) return;
  write_line(telnet_ ? telnet_escape_output(bytes) : std::string(bytes));
}

void LinuxCallerLine::purge_input() {
  if (!active_) return;
  // What is in the kernel's buffer counts as received too. A caller who
  // types without pause cannot keep this going for long.
  charset_.purge();
  for (int round = 0; round < 16; ++round) {
    received_.clear();
    read_position_ = 0;
    if (pump(RECEIVE_LIMIT) == 0) break;
  }
  received_.clear();
  read_position_ = 0;
}

void LinuxCallerLine::close() {
  if (!active_) return;
  out_mode_.reset();
  in_mode_.reset();
  if (in_fd_ >= 0 && closed_) closed_(in_fd_);
  if (owns_fd_) ::close(in_fd_);
  if (private_out_fd_ >= 0) ::close(private_out_fd_);
  active_ = false;
  in_fd_ = out_fd_ = private_out_fd_ = -1;
  owns_fd_ = watch_dcd_ = socket_ = telnet_ = false;
  output_mark_ = 0;
  output_waiting_since_ = -1;
  received_.clear();
  read_position_ = 0;
}

bool LinuxCallerLine::carrier_lost() {
  return carrier_lost_;
}

int LinuxCallerLine::fd() const {
  return active_ && !carrier_lost_ ? in_fd_ : -1;
}
