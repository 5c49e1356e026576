// The sysop's messages of the real program when nobody watches a terminal:
// started without a controlling terminal (as cron, systemd or a detaching
// host start it) they reach standard error as well as ZELMSYS.LOG, never a
// standard error that is the caller's own connection, and MAINT that did
// its work says nothing, so cron mails only trouble.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness/door_setup.h"
#include "tests/harness/host_emulator.h"
#include "tests/harness/program.h"
#include "tests/harness/test_names.h"

namespace {

using harness::LaunchOptions;
using harness::Program;
using harness::ScratchDir;
using harness::Stdio;

// Everything the write end's copies sent, once they are all closed.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}

// No terminal at all; standard input from /dev/null, standard output
// nowhere, standard error into `stderr_fd`.
LaunchOptions detached(std::vector<std::string> args, int stderr_fd) {
  LaunchOptions options;
  options.args = std::move(args);
  options.controlling_terminal = false;
  options.stdin_to = Stdio::null;
  options.stdout_to = Stdio::null;
  options.stderr_to = Stdio::given;
  options.given_fd = stderr_fd;
  return options;
}

struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_write();
    close(read_end);
  }
  void close_write() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
  int read_end = -1;
  int write_end = -1;
};

TEST(SysopLogWithoutATerminal, AMissingSettingsFileReachesStandardErrorAndTheLog) {
  ScratchDir dir;
  dir.write_file("ZLMRUSER.DAT", "");
  dir.write_drop_file(harness::DROP_FILE, harness::caller_lines("JOHN DOE", false));
  Pipe errors;
  Program door(dir, detached({"RUN"}, errors.write_end));
  errors.close_write();
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_EQ(read_all(errors.read_end),
            "zelmor: ZELMOR.CFG file not found, terminating program.\n"
            "zelmor: Use the ZELMOR CONFIG command to create.\n");
  const std::string log = dir.read_file("ZELMSYS.LOG").value_or("");
  EXPECT_NE(log.find(" node=- RUN ZELMOR.CFG file not found, terminating program.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" node=- RUN Use the ZELMOR CONFIG command to create.\n"), std::string::npos);
  EXPECT_NE(log.find(" node=- RUN end=refused caller=- "), std::string::npos);
}

TEST(SysopLogWithoutATerminal, MaintThatDidItsWorkSaysNothing) {
  ScratchDir dir;
  dir.write_file("ZELMOR.CFG", harness::default_config(harness::DROP_FILE, ""));
  dir.write_file("ZLMRUSER.DAT", "");
  Pipe errors;
  Program maint(dir, detached({"MAINT"}, errors.write_end));
  errors.close_write();
  ASSERT_TRUE(maint.wait_for_exit());
  EXPECT_EQ(maint.exit_code(), 0);
  EXPECT_EQ(read_all(errors.read_end), "");
  EXPECT_NE(dir.read_file("ZELMSYS.LOG").value_or("").find(" MAINT end=maintained "),
            std::string::npos);
}

TEST(SysopLogWithoutATerminal, ConfigSaysWhyItEndedThere) {
  ScratchDir dir;
  Pipe errors;
  Program config(dir, detached({"CONFIG"}, errors.write_end));
  errors.close_write();
  ASSERT_TRUE(config.wait_for_exit());
  EXPECT_EQ(read_all(errors.read_end),
            "zelmor: ZELMOR CONFIG needs the sysop's terminal; the data files are in place.\n");
}

// An inetd-style start: the caller's connection is standard input, output
// and error at once. The message must not reach him; the log has it.
TEST(SysopLogWithoutATerminal, NothingGoesToAStandardErrorThatIsTheCallersLine) {
  ScratchDir dir;
  dir.write_file("ZELMOR.CFG", harness::default_config());
  dir.write_file("ZLMRUSER.DAT", "");
  int connection[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, connection), 0);
  LaunchOptions options = detached({"RUN"}, connection[1]);
  options.stdin_to = Stdio::given;
  options.stdout_to = Stdio::given;
  options.env = {{"ZELMOR_COM1", "stdio"}};
  Program door(dir, options);
  close(connection[1]);
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  shutdown(connection[0], SHUT_WR);
  EXPECT_EQ(read_all(connection[0]), "");
  close(connection[0]);
  EXPECT_NE(dir.read_file("ZELMSYS.LOG").value_or("").find(" RUN DROP.DAT file not found."),
            std::string::npos);
}

// A host that leaves the caller's TCP connection on standard error alone
// (the door does not know it is the caller's before it reads the drop
// file): a network connection on standard error is never written to.
TEST(SysopLogWithoutATerminal, NothingGoesToANetworkConnectionOnStandardError) {
  ScratchDir dir;
  dir.write_file("ZLMRUSER.DAT", "");
  dir.write_drop_file(harness::DROP_FILE, harness::caller_lines("JOHN DOE", false));
  const harness::TcpConnection connection = harness::tcp_connection();
  Program door(dir, detached({"RUN"}, connection.door));
  close(connection.door);
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_EQ(read_all(connection.caller), "");
  close(connection.caller);
  EXPECT_NE(dir.read_file("ZELMSYS.LOG").value_or("").find(" RUN ZELMOR.CFG file not found"),
            std::string::npos);
}

// A standard error that nobody drains (a full pipe) must not hold the door,
// and the in-use marker with it: what does not fit is dropped.
TEST(SysopLogWithoutATerminal, AFullStandardErrorPipeHoldsNothing) {
  ScratchDir dir;
  dir.write_file("ZLMRUSER.DAT", "");
  Pipe errors;
  ASSERT_EQ(fcntl(errors.write_end, F_SETFL, O_NONBLOCK), 0);
  const std::string block(4096, 'x');
  while (write(errors.write_end, block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(fcntl(errors.write_end, F_SETFL, 0), 0);  // the door gets it blocking
  Program maint(dir, detached({"MAINT"}, errors.write_end));
  ASSERT_TRUE(maint.wait_for_exit());
  EXPECT_EQ(maint.exit_code(), 1);
  EXPECT_NE(dir.read_file("ZELMSYS.LOG").value_or("").find(" MAINT end=refused "),
            std::string::npos);
}

// From a script the usage screen has no terminal to stand on: it goes to
// standard error, and the status says the command was not understood.
TEST(SysopLogWithoutATerminal, TheUsageScreenGoesToStandardErrorWithStatusTwo) {
  ScratchDir dir;
  Pipe errors;
  Program usage(dir, detached({"--help"}, errors.write_end));
  errors.close_write();
  ASSERT_TRUE(usage.wait_for_exit());
  EXPECT_EQ(usage.exit_code(), 2);
  const std::string text = read_all(errors.read_end);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "zelmor: Useage: ZELMOR command\n");
  EXPECT_NE(text.find("zelmor: RUN    - execute ZELMOR.\n"), std::string::npos) << text;
}

// A local log-on with no terminal: nobody could type, so the door is not
// held until the inactivity limit; the sysop reads why.
TEST(SysopLogWithoutATerminal, ALocalRunWithoutATerminalIsRefusedAtOnce) {
  ScratchDir dir;
  dir.write_file("ZELMOR.CFG", harness::default_config());
  dir.write_file("ZLMRUSER.DAT", "");
  dir.write_drop_file(harness::DROP_FILE, harness::caller_lines("JOHN DOE", false));
  Pipe errors;
  Program door(dir, detached({"RUN"}, errors.write_end));
  errors.close_write();
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  const std::string reason =
      "A local log-on needs the sysop's terminal, and there is none. Terminating program.";
  EXPECT_EQ(read_all(errors.read_end), "zelmor: " + reason + "\n");
  const std::string log = dir.read_file("ZELMSYS.LOG").value_or("");
  EXPECT_NE(log.find(" RUN " + reason + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" RUN end=refused caller=- "), std::string::npos) << log;
  EXPECT_FALSE(dir.read_file("ZELMORIN.USE"));
}

// A sysop's log that cannot take lines (a FIFO, a directory) is told once
// on standard error, never lost without a word, and never holds the door.
class UnwritableSysopLog : public ::testing::TestWithParam<const char*> {};

TEST_P(UnwritableSysopLog, IsToldOnceOnStandardError) {
  ScratchDir dir;
  const std::string log = dir.path_of("ZELMSYS.LOG");
  if (std::string(GetParam()) == "fifo")
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  else
    ASSERT_EQ(mkdir(log.c_str(), 0700), 0);
  Pipe errors;
  Program maint(dir, detached({"MAINT"}, errors.write_end));
  errors.close_write();
  ASSERT_TRUE(maint.wait_for_exit());
  EXPECT_EQ(read_all(errors.read_end),
            "zelmor: ZELMSYS.LOG cannot be written: the sysop's log loses lines of this run.\n"
            "zelmor: ZELMOR.CFG file not found, terminating program.\n"
            "zelmor: Use the ZELMOR CONFIG command to create.\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnwritableSysopLog, ::testing::Values("fifo", "directory"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           return harness::test_name(param_info.param);
                         });

// A door directory others may write lets any of them stop the door with a
// planted link: the sysop is warned at every start, and the run goes on.
TEST(SysopLogWithoutATerminal, ADirectoryOthersMayWriteIsWarnedOf) {
  ScratchDir dir;
  dir.write_file("ZELMOR.CFG", harness::default_config(harness::DROP_FILE, ""));
  dir.write_file("ZLMRUSER.DAT", "");
  ASSERT_EQ(chmod(dir.path_of("").c_str(), 0777), 0);
  Pipe errors;
  Program maint(dir, detached({"MAINT"}, errors.write_end));
  errors.close_write();
  ASSERT_TRUE(maint.wait_for_exit());
  chmod(dir.path_of("").c_str(), 0700);
  EXPECT_EQ(maint.exit_code(), 0);
  const std::string warning =
      "The door directory may be written by other users, who can stop the door there. Make it "
      "writable by the door's user alone.";
  EXPECT_EQ(read_all(errors.read_end), "zelmor: " + warning + "\n");
  EXPECT_NE(dir.read_file("ZELMSYS.LOG").value_or("").find(" MAINT " + warning + "\n"),
            std::string::npos);
}

}  // namespace
