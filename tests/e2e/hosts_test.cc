// The door under each kind of host, as the host launches it: the host's own
// drop file named on the command line (the settings and ZELMOR_DROPFILE
// name files that are not there), the caller handed over as that host does,
// a telnet client or the host's raw relay on the far side, and the time
// read back as ZELMOR_TIME_RETURN says. Each caller has the name, the time
// and the tier his file gives, deposits 10 minutes and withdraws 4 (or is
// refused both where the host takes no time back) and hangs up; the account
// and the host's file must show the moves exactly once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/drop_file_formats.h"
#include "data/game_state.h"
#include "terminal/time_return.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/host_emulator.h"
#include "tests/harness/program.h"

namespace {

using harness::CallerClient;
using harness::Program;
using harness::ScratchDir;
using harness::Side;

enum class Handover { inherited_tcp_socket, socket_pair_with_telnet, connect_back };

struct HostCase {
  const char* name;
  const char* drop_file;  // in the node's directory
  std::string content;
  Handover handover;
  const char* time_return;  // ZELMOR_TIME_RETURN; "" leaves it unset
  const char* account;      // the name the account must have
};

constexpr int SOCKET_IN_DOOR = 5;  // the handle DOOR32.SYS names
constexpr int PAIR_IN_DOOR = 4;
constexpr int MINUTES = 45;
constexpr int LEVEL = 60;  // the tier of threshold 50: 25 minutes a day

// Default settings with a second tier the test's level meets.
std::string tiered_config() {
  reset_game_state();
  set_default_config();
  game.drop_file_path.set("NOT-HERE.DAT");
  game.last_maintenance_date.set(harness::today());
  config_value(1) = 0;
  config_value(2) = 5;
  config_value(3) = 50;
  config_value(4) = 25;
  config_value(5) = 200;
  config_value(6) = 99;
  return encode_config();
}

const HostCase HOSTS[] = {
    {"Door32SysInheritedSocket", "DOOR32.SYS",
     harness::door32_sys({{2, std::to_string(SOCKET_IN_DOOR)},
                          {8, std::to_string(LEVEL)},
                          {9, std::to_string(MINUTES)}}),
     Handover::inherited_tcp_socket, "", "ZAPHOD"},
    {"Door32SysRealName", "door32.sys",
     harness::door32_sys({{2, std::to_string(SOCKET_IN_DOOR)},
                          {8, std::to_string(LEVEL)},
                          {9, std::to_string(MINUTES)}}),
     Handover::inherited_tcp_socket, "none", "JOHN DOE"},
    {"DoorSys52ThroughASocketPair", "DOOR.SYS",
     harness::door_sys(52, {{15, std::to_string(LEVEL)},
                            {18, std::to_string(MINUTES * 60)},
                            {19, std::to_string(MINUTES)}}),
     Handover::socket_pair_with_telnet, "doorsys", "ZAPHOD"},
    {"DoorSys31ConnectBack", "Door.Sys",
     harness::door_sys(31, {{15, std::to_string(LEVEL)},
                            {18, std::to_string(MINUTES * 60)},
                            {19, std::to_string(MINUTES)}}),
     Handover::connect_back, "doorsys", "JOHN DOE"},
    {"DoorSys52ConnectBackNoReturn", "DOOR.SYS",
     harness::door_sys(52, {{15, std::to_string(LEVEL)},
                            {18, std::to_string(MINUTES * 60)},
                            {19, std::to_string(MINUTES)}}),
     Handover::connect_back, "", "ZAPHOD"},
};

void PrintTo(const HostCase& host, std::ostream* out) {
  *out << host.name;
}

class Host : public ::testing::TestWithParam<HostCase> {
 protected:
  // Types on the caller's client, again until `done` holds (the door's line
  // editor drops a key that comes while it handles the last one).
  bool caller_types(Program& door, CallerClient& caller, const std::string& keys,
                    const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      caller.type(keys);
      if (door.wait_until(
              [&] {
                caller.pump();
                return done();
              },
              1.0))
        return true;
    }
    return false;
  }
  std::function<bool()> local_prompt(Program& door, const std::string& text) {
    return [&door, text] {
      return door.screen(Side::local).row_text(24).find(text) != std::string::npos;
    };
  }
  // An amount typed key by key, each until the prompt line echoes it.
  bool caller_answers(Program& door, CallerClient& caller, const std::string& amount) {
    for (size_t i = 1; i <= amount.size(); ++i) {
      const std::string shown = amount.substr(0, i);
      if (!caller_types(door, caller, amount.substr(i - 1, 1), [&] {
            const std::string row = door.screen(Side::local).row_text(24);
            return row.size() >= shown.size() && row.ends_with(shown);
          }))
        return false;
    }
    return caller_types(door, caller, "\r", local_prompt(door, "Done!"));
  }
};

TEST_P(Host, CallerNameTimeTierAndTheMovesReachTheHostOnce) {
  const HostCase& host = GetParam();
  ScratchDir dir;
  dir.write_file("ZELMOR.CFG", tiered_config());
  dir.write_file("ZLMRUSER.DAT", "");
  std::filesystem::create_directory(dir.path_of("node1"));
  const std::string drop = std::string("node1/") + host.drop_file;
  dir.write_file(drop, host.content);

  harness::LaunchOptions options;
  options.args = {"RUN", drop};
  options.env = {{"ZELMOR_DROPFILE", "ALSO-NOT-HERE.DAT"}};
  if (*host.time_return) options.env.emplace_back("ZELMOR_TIME_RETURN", host.time_return);
  if (std::string(host.account) == "JOHN DOE") options.env.emplace_back("ZELMOR_NAME", "real");
  int caller_fd = -1;
  int door_fd = -1;
  harness::ConnectBackPort back;
  switch (host.handover) {
    case Handover::inherited_tcp_socket: {
      const harness::TcpConnection tcp = harness::tcp_connection();
      door_fd = tcp.door;
      caller_fd = tcp.caller;
      options.inherited = {{door_fd, SOCKET_IN_DOOR}};
      break;
    }
    case Handover::socket_pair_with_telnet: {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      door_fd = pair[0];
      caller_fd = pair[1];
      options.inherited = {{door_fd, PAIR_IN_DOOR}};
      options.env.emplace_back("ZELMOR_COM1", "telnet:fd:" + std::to_string(PAIR_IN_DOOR));
      break;
    }
    case Handover::connect_back:
      options.env.emplace_back("ZELMOR_COM1", "connect:127.0.0.1:" + std::to_string(back.port()));
      break;
  }
  Program door(dir, options);
  if (door_fd >= 0) close(door_fd);  // the host keeps no copy of the caller's end
  if (host.handover == Handover::connect_back) caller_fd = back.accept_door(door);
  ASSERT_GE(caller_fd, 0) << "the door never connected back";
  CallerClient caller(caller_fd, host.handover != Handover::connect_back);

  // The caller's bytes may reach him a moment after the local screen's: a
  // busy machine delivers the loopback connection later than the pty.
  const auto caller_prompt = [&] {
    return caller.screen().row_text(24).find("Select Command") != std::string::npos;
  };
  ASSERT_TRUE(caller_types(door, caller, "\r", [&] {
    return local_prompt(door, "Select Command")() && caller_prompt();
  })) << caller.screen().dump();
  const harness::VirtualScreen& local = door.screen(Side::local);
  EXPECT_NE(local.find_row(std::string("Welcomes ") + host.account), 0) << local.dump();
  EXPECT_NE(local.row_text(24).find("[" + std::to_string(MINUTES - 1) + " min]"), std::string::npos)
      << local.dump();
  EXPECT_NE(local.row_text(8).find("Max Daily Withdrawal: 25"), std::string::npos) << local.dump();

  const bool takes_time_back = std::string(host.time_return) == "doorsys";
  if (takes_time_back) {
    ASSERT_TRUE(caller_types(door, caller, "d", local_prompt(door, "Deposit How Much")));
    ASSERT_TRUE(caller_answers(door, caller, "10"));
    ASSERT_TRUE(caller_types(door, caller, "w", local_prompt(door, "Withdraw How Much")));
    ASSERT_TRUE(caller_answers(door, caller, "4"));
  } else {
    ASSERT_TRUE(caller_types(door, caller, "d", local_prompt(door, NO_TIME_RETURN_TEXT)));
    ASSERT_TRUE(door.wait_until([&] { return local_prompt(door, "Select Command")(); }));
    ASSERT_TRUE(caller_types(door, caller, "w", local_prompt(door, NO_TIME_RETURN_TEXT)));
    ASSERT_TRUE(door.wait_until([&] { return local_prompt(door, "Select Command")(); }));
  }
  const double entered = MINUTES * 60;
  caller.hang_up();
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));

  const std::string accounts = dir.read_file("ZLMRUSER.DAT").value_or("");
  ASSERT_EQ(accounts.size(), static_cast<size_t>(ACCOUNT_RECORD_SIZE));
  const UserRecord record = decode_user_record(accounts);
  EXPECT_EQ(record.name.trimmed(), host.account);
  EXPECT_EQ(record.balance, takes_time_back ? 6 : 0);
  EXPECT_EQ(record.withdrawn_today, takes_time_back ? 4 : 0);

  // The sysop's log has the run: the node the file names, how the caller
  // left and what moved.
  const std::string log = dir.read_file("ZELMSYS.LOG").value_or("");
  EXPECT_NE(log.find(std::string(" node=1 RUN end=carrier caller=\"") + host.account + "\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(takes_time_back ? " deposited=10 withdrawn=4 " : " deposited=0 withdrawn=0 "),
            std::string::npos)
      << log;

  const std::string written = dir.read_file(drop).value_or("");
  if (!takes_time_back) {
    EXPECT_EQ(written, host.content) << "a host that reads nothing back gets its file untouched";
    return;
  }
  const auto before = drop_file_text_lines(host.content);
  const auto after = drop_file_text_lines(written);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (i != 17 && i != 18) {
      EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
    }
  }
  // The six minutes moved, less the time the caller spent inside.
  const double seconds = drop_file_number(after[17]);
  EXPECT_LE(seconds, entered - 360);
  EXPECT_GT(seconds, entered - 360 - 60);
  EXPECT_EQ(drop_file_number(after[18]), std::floor(seconds / 60));
}

INSTANTIATE_TEST_SUITE_P(Hosts, Host, ::testing::ValuesIn(HOSTS),
                         [](const auto& test) { return std::string(test.param.name); });

// A host that opened no port for the door (or has closed it again): the
// sysop reads why, and the door leaves before it takes anything.
TEST(HostConnectBack, RefusedIsALocalErrorAndACleanExit) {
  ScratchDir dir;
  dir.write_file("ZELMOR.CFG", tiered_config());
  dir.write_file("ZLMRUSER.DAT", "");
  const std::string content = harness::door_sys(52, {});
  dir.write_file("DOOR.SYS", content);
  const std::string address = "127.0.0.1:" + std::to_string(harness::closed_port());
  harness::LaunchOptions options;
  options.args = {"RUN", "DOOR.SYS"};
  options.env = {{"ZELMOR_COM1", "connect:" + address}};
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_NE(door.raw(Side::local)
                .find("The caller's line connect:" + address +
                      " cannot be opened: Connection refused. Terminating program."),
            std::string::npos)
      << harness::escape_bytes(door.raw(Side::local));
  EXPECT_EQ(dir.read_file("ZLMRUSER.DAT"), "");
  EXPECT_EQ(dir.read_file("DOOR.SYS"), content);
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
}

}  // namespace
