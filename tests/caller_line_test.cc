// LinuxCallerLine on real lines: a pty pair stands in for the modem (the
// test holds the master, the port opens the slave by name), a TCP loopback
// connection for a telnet caller, pipes and a socket pair for descriptors
// the BBS hands over. Waits use generous timeouts and never decide a
// result by how fast the machine is.
#include "platform/caller_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "platform/signals.h"
#include "tests/harness/host_emulator.h"
#include "tests/harness/test_names.h"

namespace {

constexpr int GENEROUS_MS = 10000;

// A pty pair: the master is the caller's side.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave_name = ptsname(master);
  }
  ~Pty() { close_master(); }
  void close_master() {
    if (master >= 0) close(master);
    master = -1;
  }
  int master = -1;
  std::string slave_name;
};

LinuxCallerLine::Lookup environment(std::map<std::string, std::string> variables) {
  return [variables](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

void write_bytes(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Reads `count` bytes from `fd`, waiting as long as it takes within the
// generous limit.
std::string read_bytes(int fd, size_t count) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GENEROUS_MS);
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(fd, chunk, std::min(sizeof chunk, count - got.size()));
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

// Reads from the port until `count` characters came, or the carrier went.
std::string receive(LinuxCallerLine& port, size_t count) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GENEROUS_MS);
  while (got.size() < count && std::chrono::steady_clock::now() < deadline &&
         !port.carrier_lost()) {
    while (got.size() < count && port.input_waiting()) got += port.read_byte();
    if (got.size() < count && port.fd() >= 0) {
      pollfd ready{port.fd(), POLLIN, 0};
      poll(&ready, 1, 100);
    }
  }
  return got;
}

// Polls the port until it reports the carrier gone.
bool wait_for_carrier_loss(LinuxCallerLine& port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GENEROUS_MS);
  while (std::chrono::steady_clock::now() < deadline) {
    port.input_waiting();
    if (port.carrier_lost()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void open_port(LinuxCallerLine& port, int number) {
  port.open(number);
}

TEST(SerialLine, PortZeroIsInactive) {
  LinuxCallerLine port(environment({}));
  open_port(port, 0);
  EXPECT_FALSE(port.input_waiting());
  port.send("ignored");
  port.purge_input();
  EXPECT_FALSE(port.carrier_lost());
  EXPECT_EQ(port.fd(), -1);
  port.close();
}

TEST(SerialLine, LineThatCannotBeOpenedIsALostCarrier) {
  for (const std::string line : {"/nonexistent/ttyS9", "fd:9999", "fd:x", "fd:"}) {
    LinuxCallerLine port(environment({{"ZELMOR_COM2", line}}));
    open_port(port, 2);
    EXPECT_TRUE(port.carrier_lost()) << line;
    EXPECT_FALSE(port.input_waiting()) << line;
    EXPECT_EQ(port.fd(), -1) << line;
  }
}

TEST(SerialLine, ALostCarrierStaysLostUntilTheNextOpen) {
  Pty pty;
  LinuxCallerLine port(
      environment({{"ZELMOR_COM1", "/nonexistent/ttyS0"}, {"ZELMOR_COM2", pty.slave_name}}));
  port.open(1);
  EXPECT_FALSE(port.input_waiting());
  port.send("nobody hears this");
  port.purge_input();
  EXPECT_TRUE(port.carrier_lost()) << "the loss at the open is remembered";
  port.open(2);
  EXPECT_FALSE(port.carrier_lost()) << "a line opened anew starts with its carrier";
  port.close();
}

TEST(SerialLine, PtyCharactersArriveInOrder) {
  Pty pty;
  LinuxCallerLine port(environment({{"ZELMOR_COM1", pty.slave_name}}));
  open_port(port, 1);
  ASSERT_GE(port.fd(), 0);
  EXPECT_FALSE(port.carrier_lost()) << "a pty has no DCD and must not look hung up";

  write_bytes(pty.master, "abc");
  write_bytes(pty.master, std::string("\r\x1b[A\x03\xff", 6));
  EXPECT_EQ(receive(port, 9), std::string("abc\r\x1b[A\x03\xff", 9));

  port.send("Select Command [ 9 min] \r\n");
  EXPECT_EQ(read_bytes(pty.master, 26), "Select Command [ 9 min] \r\n");
}

TEST(SerialLine, PurgeDiscardsWhatArrived) {
  Pty pty;
  LinuxCallerLine port(environment({{"ZELMOR_COM1", pty.slave_name}}));
  open_port(port, 1);
  write_bytes(pty.master, "xy");
  pollfd ready{port.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, GENEROUS_MS), 1);
  port.purge_input();
  EXPECT_FALSE(port.input_waiting());
  write_bytes(pty.master, "z");
  EXPECT_EQ(receive(port, 1), "z");
}

TEST(SerialLine, RawModeKeepsFramingAndCloseRestoresAll) {
  Pty pty;
  const int slave = open(pty.slave_name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB;
  cfsetispeed(&before, B2400);
  cfsetospeed(&before, B2400);
  before.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
  ASSERT_EQ(tcgetattr(slave, &before), 0);

  LinuxCallerLine port(environment({{"ZELMOR_COM3", pty.slave_name}}));
  open_port(port, 3);
  termios during{};
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&during), B2400);

  port.close();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  close(slave);
}

TEST(SerialLine, HangUpIsALostCarrier) {
  Pty pty;
  LinuxCallerLine port(environment({{"ZELMOR_COM1", pty.slave_name}}));
  open_port(port, 1);
  ASSERT_FALSE(port.carrier_lost());
  pty.close_master();
  EXPECT_TRUE(wait_for_carrier_loss(port));
  EXPECT_FALSE(port.input_waiting());
  EXPECT_EQ(port.fd(), -1);
  port.send("nobody there");  // returns, does not block
}

TEST(SerialLine, SendingToAHungUpLineRaisesTheEvent) {
  Pty pty;
  LinuxCallerLine port(environment({{"ZELMOR_COM1", pty.slave_name}}));
  open_port(port, 1);
  pty.close_master();
  port.send("Loss of Carrier");
  EXPECT_TRUE(port.carrier_lost());
}

TEST(SerialLine, LargeSendToASlowReaderLosesNothing) {
  Pty pty;
  LinuxCallerLine port(environment({{"ZELMOR_COM1", pty.slave_name}}));
  open_port(port, 1);
  std::string text;
  for (int i = 0; i < 300000; ++i) text += static_cast<char>(i * 7 % 256);

  std::string got;
  std::thread reader([&] {
    // Small reads with pauses keep the pty's buffer full most of the time.
    while (got.size() < text.size()) {
      const std::string piece =
          read_bytes(pty.master, std::min<size_t>(700, text.size() - got.size()));
      if (piece.empty()) break;
      got += piece;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  port.send(text);
  reader.join();
  EXPECT_FALSE(port.carrier_lost());
  ASSERT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text);
}

TEST(SerialLine, ListenersHearOpenAndClose) {
  Pty pty;
  LinuxCallerLine port(environment({{"ZELMOR_COM1", pty.slave_name}}));
  int opened = -1;
  int closed = -1;
  port.set_listeners([&](int fd) { opened = fd; }, [&](int fd) { closed = fd; });
  open_port(port, 1);
  EXPECT_EQ(opened, port.fd());
  EXPECT_GE(opened, 0);
  port.close();
  EXPECT_EQ(closed, opened);
  EXPECT_EQ(port.fd(), -1);
}

TEST(SerialLine, PipePairFromTheBbs) {
  int to_door[2];
  int from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  const std::string line = "fd:" + std::to_string(to_door[0]) + "," + std::to_string(from_door[1]);
  LinuxCallerLine port(environment({{"ZELMOR_COM4", line}}));
  open_port(port, 4);
  ASSERT_FALSE(port.carrier_lost());
  EXPECT_FALSE(port.telnet());

  write_bytes(to_door[1], "Q\r");
  EXPECT_EQ(receive(port, 2), "Q\r");
  port.send("\xff ok");
  EXPECT_EQ(read_bytes(from_door[0], 4), "\xff ok");

  close(to_door[1]);
  EXPECT_TRUE(wait_for_carrier_loss(port));
  port.close();
  // The BBS's descriptors are not the door's to close.
  EXPECT_NE(fcntl(to_door[0], F_GETFD), -1);
  close(to_door[0]);
  close(from_door[0]);
  close(from_door[1]);
}

// A caller who types but never reads: no send ever stalls (the screen fits
// in the pipe), yet the output waits with nothing taken. After the stall
// time the keys he goes on typing do not keep him; the line is lost.
TEST(SerialLine, OutputWaitingUntakenIsALostCarrierWhateverArrives) {
  int to_door[2];
  int from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  const std::string line = "fd:" + std::to_string(to_door[0]) + "," + std::to_string(from_door[1]);
  LinuxCallerLine port(environment({{"ZELMOR_COM1", line}}), 0.2);
  open_port(port, 1);
  port.send("Select Command");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GENEROUS_MS);
  while (!port.carrier_lost() && std::chrono::steady_clock::now() < deadline) {
    write_bytes(to_door[1], "x");
    while (port.input_waiting()) port.read_byte();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(port.carrier_lost());
  // One who reads what he is sent keeps the line however long he stays.
  EXPECT_EQ(read_bytes(from_door[0], 14), "Select Command");
  LinuxCallerLine reader(environment({{"ZELMOR_COM1", line}}), 0.2);
  open_port(reader, 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) {
    reader.send("ok");
    EXPECT_EQ(read_bytes(from_door[0], 2), "ok");
    reader.input_waiting();
  }
  EXPECT_FALSE(reader.carrier_lost());
  for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1]}) close(fd);
}

// Nothing is left to read on `fd` now (it is non-blocking afterwards).
bool nothing_more(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  char byte = 0;
  return read(fd, &byte, 1) < 0 && errno == EAGAIN;
}

// A relay's socket: plain bytes out, 255 alone; a telnet command that the
// relay let through is kept out of the keys and left unanswered.
TEST(SerialLine, UnixSocketIsNoTelnet) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  LinuxCallerLine port(environment({{"ZELMOR_COM1", "fd:" + std::to_string(pair[0])}}));
  open_port(port, 1);
  EXPECT_FALSE(port.telnet());
  write_bytes(pair[1],
              "a\xff\xfb\x01"
              "b");
  EXPECT_EQ(receive(port, 2), "ab");
  port.send("\xff.");
  EXPECT_EQ(read_bytes(pair[1], 2), "\xff.");
  EXPECT_TRUE(nothing_more(pair[1])) << "the door answered or offered telnet options";
  close(pair[1]);
  EXPECT_TRUE(wait_for_carrier_loss(port));
  port.send("no SIGPIPE");  // the peer is gone: EPIPE, not a signal
  close(pair[0]);
}

// A TCP connection on the loopback: `door` is the BBS's end.
struct Loopback {
  Loopback() {
    const harness::TcpConnection pair = harness::tcp_connection();
    client = pair.caller;
    door = pair.door;
    EXPECT_GE(door, 0);
  }
  ~Loopback() {
    if (client >= 0) close(client);
    close(door);
  }
  int client = -1;
  int door = -1;
};

std::string iac(unsigned char verb, unsigned char option) {
  return {static_cast<char>(TELNET_IAC), static_cast<char>(verb), static_cast<char>(option)};
}

// inetd's or systemd's connection: the caller's own telnet client.
TEST(SerialLine, TelnetCallerOnTcp) {
  Loopback tcp;
  LinuxCallerLine port(environment({{"ZELMOR_COM1", "telnet:fd:" + std::to_string(tcp.door)}}));
  open_port(port, 1);
  ASSERT_TRUE(port.telnet());
  const std::string offer = iac(TELNET_WILL, 1) + iac(TELNET_WILL, 3);
  EXPECT_EQ(read_bytes(tcp.client, offer.size()), offer);

  // Answers to the offer, a refused option, data with an escaped 255 and a
  // CR NUL; only the data reaches the door.
  write_bytes(tcp.client, iac(TELNET_DO, 1) + iac(TELNET_DO, 3) + "W" + iac(TELNET_DO, 31) +
                              std::string("\xff\xff\r\0", 4) + "5");
  EXPECT_EQ(receive(port, 4), "W\xff\r5");
  EXPECT_EQ(read_bytes(tcp.client, 3), iac(TELNET_WONT, 31));

  port.send(
      "a\xff"
      "b");
  EXPECT_EQ(read_bytes(tcp.client, 4),
            "a\xff\xff"
            "b");

  close(tcp.client);
  tcp.client = -1;
  EXPECT_TRUE(wait_for_carrier_loss(port));
}

// The client's answers to the offer and to the question are on their way
// before the door asks, as a quick client's would be: the door's own
// negotiation goes first as always, the question follows inside telnet,
// and the answer, amid telnet commands, makes the line UTF-8 both ways.
TEST(SerialLine, ATelnetLineAsksTheCharsetAfterItsOwnNegotiation) {
  Loopback tcp;
  write_bytes(tcp.client, iac(TELNET_DO, 1) + "\x1b[1;" + iac(TELNET_DO, 3) + "2R" + "\xc3\xa9");
  LinuxCallerLine port(environment(
      {{"ZELMOR_COM1", "telnet:fd:" + std::to_string(tcp.door)}, {"ZELMOR_CHARSET", "auto"}}));
  open_port(port, 1);
  const std::string expected =
      iac(TELNET_WILL, 1) + iac(TELNET_WILL, 3) + "\x1b[H\xe2\x94\x82\x1b[6n" + "\x1b[H\x1b[K";
  EXPECT_EQ(read_bytes(tcp.client, expected.size()), expected);
  EXPECT_EQ(receive(port, 1), "\x82");
  port.send("\xda\xc4\xbf");
  EXPECT_EQ(read_bytes(tcp.client, 9), "┌─┐");
  port.close();
}

TEST(SerialLine, ACharsetThatNamesNoSetOpensNoLine) {
  Pty pty;
  LinuxCallerLine port(
      environment({{"ZELMOR_COM1", pty.slave_name}, {"ZELMOR_CHARSET", "latin1"}}));
  open_port(port, 1);
  EXPECT_TRUE(port.carrier_lost());
  EXPECT_EQ(port.open_error(), "ZELMOR_CHARSET=latin1 is none of cp437, utf8 and auto");
  EXPECT_EQ(port.fd(), -1);
}

}  // namespace

namespace {

// The BBS hangs up while the door is stuck sending to a caller who reads
// nothing, on a descriptor the door leaves blocking: the send must give up
// so the exit path can save. Run in a child, so a send that blocks for good
// fails the test instead of hanging it.
TEST(SerialLine, AStopSignalEndsASendThatCannotGoOn) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int small = 4096;
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LinuxCallerLine port(environment({{"ZELMOR_COM1", "fd:" + std::to_string(pair[0])}}));
    port.open(1);
    // The door's own handlers take the BBS's SIGHUP; SIGALRM brings it
    // mid-send, and neither restarts the interrupted call.
    install_signal_handlers(-1);
    struct sigaction hang_up {};
    hang_up.sa_handler = [](int) { raise(SIGHUP); };
    sigaction(SIGALRM, &hang_up, nullptr);
    alarm(1);
    port.send(std::string(1 << 20, 'x'));
    port.send(std::string(1 << 20, 'y'));  // the exit path's next send
    _exit(port.carrier_lost() ? 0 : 1);
  }
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 100 && done == 0; ++i) {
    usleep(50 * 1000);
    done = waitpid(child, &status, WNOHANG);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(pair[0]);
  close(pair[1]);
  ASSERT_NE(done, 0) << "the send still blocks 5 s after the stop signal";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

namespace {

// A host that hands the TCP connection over as standard input and output
// gives the door two descriptors of one socket: one line, plain bytes (the
// host has done telnet), and no Nagle delay on what the door sends.
TEST(SerialLine, TwoDescriptorsOfOneTcpSocketArePlainBytesWithoutDelay) {
  Loopback tcp;
  const int second = dup(tcp.door);
  const std::string line = "fd:" + std::to_string(tcp.door) + "," + std::to_string(second);
  LinuxCallerLine port(environment({{"ZELMOR_COM1", line}}));
  open_port(port, 1);
  EXPECT_FALSE(port.telnet());
  port.send("\xff");
  EXPECT_EQ(read_bytes(tcp.client, 1), "\xff");
  EXPECT_TRUE(nothing_more(tcp.client)) << "the door offered telnet options";
  int no_delay = 0;
  socklen_t length = sizeof no_delay;
  ASSERT_EQ(getsockopt(tcp.door, IPPROTO_TCP, TCP_NODELAY, &no_delay, &length), 0);
  EXPECT_NE(no_delay, 0);
  port.close();
  close(second);
}

// A client's clean close reads as end of file for ever after; the wait must
// be told to stop watching the line, or it wakes at once, again and again.
TEST(SerialLine, ACleanCloseIsALostCarrierAndTheLineIsNoLongerWatched) {
  Loopback tcp;
  LinuxCallerLine port(environment({{"ZELMOR_COM1", "fd:" + std::to_string(tcp.door)}}));
  int closed = -1;
  port.set_listeners([](int) {}, [&](int fd) { closed = fd; });
  open_port(port, 1);
  shutdown(tcp.client, SHUT_WR);
  EXPECT_TRUE(wait_for_carrier_loss(port));
  EXPECT_EQ(closed, tcp.door);
  EXPECT_EQ(port.fd(), -1);
}

enum class StalledLine { socket, pipe };

// A caller whose terminal takes nothing: the send gives him up once no byte
// went out for the stall time, and the exit path's sends do not wait again.
// Both lines are left blocking, as the BBS hands them over. Run in a child,
// so a send that blocks for good fails the test instead of hanging it.
class StalledSend : public ::testing::TestWithParam<StalledLine> {};

TEST_P(StalledSend, IsALostCarrierAfterTheStallTime) {
  int ends[2];
  if (GetParam() == StalledLine::socket) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  } else {
    ASSERT_EQ(pipe(ends), 0);
  }
  const int door_end = GetParam() == StalledLine::socket ? ends[0] : ends[1];
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string name = "fd:" + std::to_string(door_end);
    if (GetParam() == StalledLine::pipe) {
      // The door end of a pipe only writes; the keys come from a pipe that
      // stays open and silent.
      int keys[2];
      if (pipe(keys) != 0) _exit(2);
      name = "fd:" + std::to_string(keys[0]) + "," + std::to_string(door_end);
    }
    LinuxCallerLine port(environment({{"ZELMOR_COM1", name}}), 0.2);
    port.open(1);
    port.send(std::string(1 << 20, 'x'));
    const bool lost = port.carrier_lost() && port.fd() == -1;
    port.send(std::string(1 << 20, 'y'));  // the exit path's next send
    _exit(lost ? 0 : 1);
  }
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 200 && done == 0; ++i) {
    usleep(50 * 1000);
    done = waitpid(child, &status, WNOHANG);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  // What the line holds is the first send's; the exit path sent nothing.
  const int caller_end = door_end == ends[0] ? ends[1] : ends[0];
  fcntl(caller_end, F_SETFL, O_NONBLOCK);
  std::string arrived;
  char chunk[65536];
  for (ssize_t n; (n = read(caller_end, chunk, sizeof chunk)) > 0;)
    arrived.append(chunk, static_cast<size_t>(n));
  close(ends[0]);
  close(ends[1]);
  ASSERT_NE(done, 0) << "the send still blocks 10 s after the line stopped taking bytes";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(arrived.empty());
  EXPECT_EQ(arrived.find('y'), std::string::npos);
}

void PrintTo(StalledLine line, std::ostream* os) {
  *os << (line == StalledLine::socket ? "Socket" : "Pipe");
}

INSTANTIATE_TEST_SUITE_P(Lines, StalledSend,
                         ::testing::Values(StalledLine::socket, StalledLine::pipe),
                         harness::PrintedName());

}  // namespace

namespace {

// A socket pair a host relays a telnet client through: only telnet: makes
// the door offer character mode and keep the client's commands out of the
// caller's keys.
TEST(SerialLine, TelnetPrefixSpeaksTelnetOnASocketPair) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  LinuxCallerLine port(environment({{"ZELMOR_COM1", "telnet:fd:" + std::to_string(pair[0])}}));
  open_port(port, 1);
  EXPECT_TRUE(port.telnet());
  EXPECT_EQ(read_bytes(pair[1], 6),
            iac(TELNET_WILL, TELNET_OPTION_ECHO) + iac(TELNET_WILL, TELNET_OPTION_SGA));
  write_bytes(pair[1], iac(TELNET_DO, TELNET_OPTION_ECHO) + std::string("5\r\0", 3));
  EXPECT_EQ(receive(port, 2), "5\r");
  port.send("\xff");
  EXPECT_EQ(read_bytes(pair[1], 2), "\xff\xff");
  port.close();
  close(pair[0]);
  close(pair[1]);
}

// DOOR32.SYS's socket is the line unless the sysop named one himself.
TEST(SerialLine, AnOfferedSocketIsTheLineOnlyWhenNoneIsNamed) {
  Loopback tcp;
  LinuxCallerLine offered(environment({}));
  offered.offer_socket(tcp.door);
  open_port(offered, 1);
  EXPECT_EQ(offered.fd(), tcp.door);
  EXPECT_FALSE(offered.telnet());
  offered.close();

  Pty pty;
  LinuxCallerLine named(environment({{"ZELMOR_COM1", pty.slave_name}}));
  named.offer_socket(tcp.door);
  open_port(named, 1);
  EXPECT_NE(named.fd(), tcp.door);
  EXPECT_FALSE(named.telnet());
  EXPECT_EQ(named.open_error(), "");
}

TEST(SerialLine, ConnectReachesTheHostsPortWithRawBytes) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  LinuxCallerLine port(environment({{"ZELMOR_COM2", "connect:" + where}}));
  open_port(port, 2);
  EXPECT_EQ(port.open_error(), "");
  const int host = accept(listener, nullptr, nullptr);
  ASSERT_GE(host, 0);
  EXPECT_FALSE(port.telnet());
  port.send("\xff\xfb\x01");
  EXPECT_EQ(read_bytes(host, 3), "\xff\xfb\x01");
  write_bytes(host, "x\r");
  EXPECT_EQ(receive(port, 2), "x\r");
  close(host);
  EXPECT_TRUE(wait_for_carrier_loss(port));
  port.close();

  close(listener);  // nobody listens there any more
  LinuxCallerLine refused(environment({{"ZELMOR_COM2", "connect:" + where}}));
  open_port(refused, 2);
  EXPECT_TRUE(refused.carrier_lost());
  EXPECT_EQ(refused.open_error(),
            "The caller's line connect:" + where + " cannot be opened: Connection refused");
}

}  // namespace
