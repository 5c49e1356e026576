// The real program on callers' lines that a host hands over in ways a modem
// never did: a TCP connection as standard input and output, a client that
// closes its connection in the middle of a pause, and standard streams that
// are the caller's own terminal before the door has opened the line. The
// test plays the telnet client itself on a loopback connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "data/account_file.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/host_emulator.h"
#include "tests/harness/program.h"
#include "tests/harness/test_names.h"

namespace {

using harness::Program;
using harness::ScratchDir;
using harness::Side;

// A loopback TCP connection: `door` is handed to the program, `client` is
// the caller's. Close-on-exec, so the program holds no copy of the client's
// end and sees the client's close.
struct Connection {
  Connection() {
    const harness::TcpConnection pair = harness::tcp_connection();
    client = pair.caller;
    door = pair.door;
    EXPECT_GE(door, 0);
  }
  ~Connection() {
    close_client();
    if (door >= 0) close(door);
  }
  void close_client() {
    if (client >= 0) close(client);
    client = -1;
  }
  void send(const std::string& bytes) const {
    ASSERT_EQ(::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Reads what the door sends until `text` has arrived, keeping the
  // program's local side drained meanwhile.
  bool receive_until(Program& program, const std::string& text, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (received.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      program.running();
      pollfd ready{client, POLLIN, 0};
      if (poll(&ready, 1, 25) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(client, chunk, sizeof chunk);
      if (n <= 0) return received.find(text) != std::string::npos;
      received.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  int client = -1;
  int door = -1;
  std::string received;
};

const std::string WILL_ECHO = "\xff\xfb\x01";
const std::string WILL_SGA = "\xff\xfb\x03";
const std::string DO_ECHO = "\xff\xfd\x01";
const std::string DO_SGA = "\xff\xfd\x03";

// The caller's own telnet connection as the program's standard input and
// output, as inetd hands it over.
harness::LaunchOptions on_the_connection(const Connection& tcp) {
  auto options = harness::door_options(false);
  options.env.push_back({"ZELMOR_COM1", "telnet:stdio"});
  options.stdin_to = harness::Stdio::given;
  options.stdout_to = harness::Stdio::given;
  options.given_fd = tcp.door;
  return options;
}

TEST(CallersLine, TelnetStdioOnATcpSocketSpeaksTelnet) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  Connection tcp;
  Program door(dir, on_the_connection(tcp));
  ASSERT_TRUE(tcp.receive_until(door, WILL_ECHO + WILL_SGA));
  tcp.send(DO_ECHO + DO_SGA);
  ASSERT_TRUE(tcp.receive_until(door, "Select Command [59 min]"));
  int no_delay = 0;
  socklen_t length = sizeof no_delay;
  ASSERT_EQ(getsockopt(tcp.door, IPPROTO_TCP, TCP_NODELAY, &no_delay, &length), 0);
  EXPECT_NE(no_delay, 0) << "a screen written in pieces waits for Nagle's algorithm";
  // A telnet client in character mode sends CR NUL for Enter.
  tcp.send(std::string("Q\r\0", 3));
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_TRUE(tcp.receive_until(door, "  Exiting To BBS..."));
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
}

// A telnet client in line mode sends a whole line, CR LF and all, in one
// segment: the door takes the amount and its Enter from that one read.
TEST(CallersLine, ALineModeClientsWholeLineIsTakenKeyByKey) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  Connection tcp;
  Program door(dir, on_the_connection(tcp));
  ASSERT_TRUE(tcp.receive_until(door, WILL_ECHO + WILL_SGA));
  tcp.send(DO_ECHO + DO_SGA);
  ASSERT_TRUE(tcp.receive_until(door, "Select Command [59 min]"));
  tcp.send("d\r\n");
  ASSERT_TRUE(tcp.receive_until(door, "Deposit How Much [59 minutes max]? \x1b[1;37m"));
  // A line that arrives before the editor starts is thrown away; the caller
  // then sends it again.
  bool done = false;
  for (int attempt = 0; attempt < 10 && !done; ++attempt) {
    tcp.send("10\r\n");
    done = tcp.receive_until(door, "Done!", 3);
  }
  ASSERT_TRUE(done) << harness::escape_bytes(tcp.received);
  EXPECT_EQ(tcp.received.find("You Can't Deposit That Amount!"), std::string::npos);
  ASSERT_TRUE(tcp.receive_until(door, "Select Command [49 min]"));
  tcp.send("q\r\n");
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(decode_user_record(dir.read_file("ZLMRUSER.DAT").value_or("")).balance, 10);
  const auto lines = harness::split_crlf_lines(dir.read_file(harness::DROP_FILE).value_or(""));
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[15], "-600");
}

// The client closes cleanly (a FIN) while the title is shown: the door must
// save and end at once, without spinning through the rest of the 3-second
// pause.
TEST(CallersLine, AClientThatClosesDuringAPauseEndsTheRunAtOnce) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  Connection tcp;
  Program door(dir, on_the_connection(tcp));
  ASSERT_TRUE(tcp.receive_until(door, "ZELLMOOR v0.9"));
  const auto closed_at = std::chrono::steady_clock::now();
  tcp.close_client();
  ASSERT_TRUE(door.wait_for_exit());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - closed_at;
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_LT(took.count(), harness::SHORTEST_PAUSE_SECONDS) << "the door sat out the title pause";
  EXPECT_LT(door.cpu_seconds(), 0.5) << "the door spun while the line was closed";
  EXPECT_NE(door.raw(Side::local).find("Loss of Carrier has been detected. -Shutting Down."),
            std::string::npos);
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
  EXPECT_EQ(dir.read_file("ZLMRUSER.DAT").value_or("").size(), 58u);
}

// A host that runs the door on the caller's own terminal: standard input
// and output are the controlling terminal, and the caller's line is stdio.
// What the door shows only locally before it opens the line must not reach
// him.
struct LocalOnly {
  const char* name;
  const char* remove;  // the file whose absence the door reports locally
  const char* message;
};

void PrintTo(const LocalOnly& c, std::ostream* os) {
  *os << c.name;
}

class LocalOnlyText : public ::testing::TestWithParam<LocalOnly> {};

TEST_P(LocalOnlyText, NeverReachesACallerOnStandardInputAndOutput) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  std::remove(dir.path_of(GetParam().remove).c_str());
  auto options = harness::door_options(false);
  options.env.push_back({"ZELMOR_COM1", "stdio"});
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_EQ(door.raw(Side::local).find(GetParam().message), std::string::npos);
  EXPECT_EQ(door.raw(Side::local).find("\x1b[2J"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    MissingFiles, LocalOnlyText,
    ::testing::Values(LocalOnly{"NoSettings", "ZELMOR.CFG", "ZELMOR.CFG file not found"},
                      LocalOnly{"NoDropFile", "DROP.DAT", "file not found. Terminating program."}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(CallersLine, ACallerOnTheControllingTerminalGetsOnlyTheDoorsOwnOutput) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  auto options = harness::door_options(false);
  options.env.push_back({"ZELMOR_COM1", "stdio"});
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_row(Side::local, 24, "Select Command [59 min]"));
  // The sysop console's start-up clear (it resets the colour first) stayed
  // local; the caller sees the door's own clear only.
  EXPECT_EQ(door.raw(Side::local).find("\x1b[0m\x1b[2J"), std::string::npos);
  door.type(Side::local, "Q");
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
}

}  // namespace
