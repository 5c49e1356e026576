// The door under each kind of host, as the host launches it: the host's own
// drop file named on the command line (the settings and ZELMOR_DROPFILE
// name files that are not there), the caller handed over as that host does
// (Synchronet's pass-through socket of plain bytes, a socket pair a telnet
// client is relayed through, WWIV's pty, ENiGMA's port to connect back to),
// and the time read back as the host reads it: DOOR.SYS's lines, or
// MODUSER.DAT into the minute bank with the host's clamp. Each caller has
// the name, the time and the tier his file gives, deposits 10 minutes and
// withdraws 4 (or is refused both where the host takes no time back, and
// then holds a new account's starting balance) and hangs up; the account
// and the host's side must show the moves exactly once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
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
#include "tests/harness/typing.h"

namespace {

using harness::CallerClient;
using harness::Program;
using harness::ScratchDir;
using harness::Side;

enum class Handover {
  pass_through_socket,      // an inherited TCP socket of plain bytes
  socket_pair_with_telnet,  // a telnet client relayed through a socket pair
  pty,                      // standard input and output on a pty
  connect_back,             // a port the door connects to
};

struct HostCase {
  const char* name;
  const char* drop_file;  // in the node's directory
  std::string content;
  Handover handover;
  const char* time_return;  // ZELMOR_TIME_RETURN; "" leaves it unset
  const char* names;        // ZELMOR_NAME; "" leaves it unset
  const char* account;      // the name the account must have
  int minutes = 45;         // the time the file gives
  bool full_path = false;   // the drop file named by its absolute path
};

constexpr int SOCKET_IN_DOOR = 5;  // the handle DOOR32.SYS names
constexpr int PAIR_IN_DOOR = 4;
constexpr int MINUTES = 45;
constexpr int BANK = 20;              // the Synchronet caller's minute bank, part of his 45 minutes
constexpr int LEVEL = 60;             // the tier of threshold 50: 25 minutes a day
constexpr int STARTING_BALANCE = 30;  // a new account's where no time goes back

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

// A native program's drop file on Synchronet ends its lines with LF alone.
std::string lf_only(std::string text) {
  std::string result;
  for (char c : text)
    if (c != '\r') result += c;
  return result;
}

const std::string DOOR32 = harness::door32_sys({{2, std::to_string(SOCKET_IN_DOOR)},
                                                {8, std::to_string(LEVEL)},
                                                {9, std::to_string(MINUTES)}});

const HostCase HOSTS[] = {
    {"SynchronetPassThroughSocket", "DOOR32.SYS", lf_only(DOOR32), Handover::pass_through_socket,
     "moduser", "", "ZAPHOD"},
    {"Door32SysRealName", "door32.sys", DOOR32, Handover::pass_through_socket, "none", "real",
     "JOHN DOE"},
    {"DoorSys52ThroughASocketPair", "DOOR.SYS",
     harness::door_sys(52, {{15, std::to_string(LEVEL)},
                            {18, std::to_string(MINUTES * 60)},
                            {19, std::to_string(MINUTES)}}),
     Handover::socket_pair_with_telnet, "doorsys", "handle", "ZAPHOD"},
    {"DoorSys31ConnectBack", "Door.Sys",
     harness::door_sys(31, {{15, std::to_string(LEVEL)},
                            {18, std::to_string(MINUTES * 60)},
                            {19, std::to_string(MINUTES)}}),
     Handover::connect_back, "doorsys", "", "JOHN DOE"},
    // WWIV's STDIO mode: DOOR.SYS (LF ends), the door on a pty; line 36 is
    // not the default name.
    {"WwivDoorSysOnAPty", "DOOR.SYS",
     lf_only(harness::door_sys(52, {{1, "COM1"},
                                    {15, std::to_string(LEVEL)},
                                    {18, std::to_string(MINUTES * 60)},
                                    {19, std::to_string(MINUTES)}})),
     Handover::pty, "", "", "JOHN DOE"},
    // ENiGMA's io: socket: handle -1, a fixed 546 minutes, the drop file's
    // whole path ({dropFilePath}), nothing read back.
    {"EnigmaConnectBack", "DOOR32.SYS",
     harness::door32_sys({{2, "-1"}, {8, std::to_string(LEVEL)}, {9, "546"}}),
     Handover::connect_back, "", "", "ZAPHOD", 546, true},
};

void PrintTo(const HostCase& host, std::ostream* out) {
  *out << host.name;
}

// The caller's end, whichever way the host hands him over.
struct CallerEnd {
  std::function<void(const std::string&)> type;
  std::function<void()> pump;
  std::function<const harness::VirtualScreen&()> screen;
  std::function<const std::string&()> received;
  std::function<void()> hang_up;
};

class Host : public ::testing::TestWithParam<HostCase> {
 protected:
  // Types on the caller's end once the door waits for a key (its line
  // editor drops a key that comes while it handles the last one, and a key
  // typed again on a slow machine would count twice), then waits until
  // `done` holds.
  bool caller_types(Program& door, CallerEnd& caller, const std::string& keys,
                    const std::function<bool()>& done) {
    if (!harness::door_settles(door, Side::local)) return false;
    caller.pump();  // the telnet client answers the door's offers first
    caller.type(keys);
    return door.wait_until([&] {
      caller.pump();
      return done();
    });
  }
  std::function<bool()> local_prompt(Program& door, const std::string& text) {
    return [&door, text] {
      return door.screen(Side::local).row_text(24).find(text) != std::string::npos;
    };
  }
  // An amount typed key by key, each until the prompt line echoes it.
  bool caller_answers(Program& door, CallerEnd& caller, const std::string& amount) {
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
  options.args = {"RUN", host.full_path ? dir.path_of(drop) : drop};
  options.env = {{"ZELMOR_DROPFILE", "ALSO-NOT-HERE.DAT"}};
  const std::string way_back = host.time_return;
  if (!way_back.empty()) options.env.emplace_back("ZELMOR_TIME_RETURN", way_back);
  if (way_back == "moduser") options.env.emplace_back("ZELMOR_MINUTE_BANK", std::to_string(BANK));
  if (*host.names) options.env.emplace_back("ZELMOR_NAME", host.names);
  int caller_fd = -1;
  int door_fd = -1;
  harness::ConnectBackPort back;
  switch (host.handover) {
    case Handover::pass_through_socket: {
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
    case Handover::pty:
      options.with_line = true;
      options.stdin_to = harness::Stdio::line;
      options.stdout_to = harness::Stdio::line;
      options.env.emplace_back("ZELMOR_COM1", "stdio");
      break;
    case Handover::connect_back:
      options.env.emplace_back("ZELMOR_COM1", "connect:127.0.0.1:" + std::to_string(back.port()));
      break;
  }
  Program door(dir, options);
  if (door_fd >= 0) close(door_fd);  // the host keeps no copy of the caller's end
  if (host.handover == Handover::connect_back) caller_fd = back.accept_door(door);
  std::optional<CallerClient> client;
  CallerEnd caller;
  if (host.handover == Handover::pty) {
    caller = {[&](const std::string& keys) { door.type(Side::line, keys); }, [] {},
              [&]() -> const harness::VirtualScreen& { return door.screen(Side::line); },
              [&]() -> const std::string& { return door.raw(Side::line); },
              [&] { door.hang_up_line(); }};
  } else {
    ASSERT_GE(caller_fd, 0) << "the door never connected back";
    client.emplace(caller_fd, host.handover == Handover::socket_pair_with_telnet);
    caller = {[&](const std::string& keys) { client->type(keys); }, [&] { client->pump(); },
              [&]() -> const harness::VirtualScreen& { return client->screen(); },
              [&]() -> const std::string& { return client->received(); },
              [&] { client->hang_up(); }};
  }

  ASSERT_TRUE(door.wait_for_text(Side::local, "ZELLMOOR v0.9"));
  ASSERT_TRUE(caller_types(door, caller, "\r", local_prompt(door, "Select Command")));
  // The Enter that ended the title's pause reaches the menu too, which
  // blanks its prompt line and writes it again: the screens are looked at
  // once the door waits.
  ASSERT_TRUE(harness::door_settles(door, Side::local));
  // The local screen may show the prompt before the caller's end has read it.
  EXPECT_TRUE(door.wait_until([&] {
    caller.pump();
    return caller.screen().row_text(24).find("Select Command") != std::string::npos;
  })) << caller.screen().dump();
  const harness::VirtualScreen& local = door.screen(Side::local);
  EXPECT_NE(local.find_row(std::string("Welcomes ") + host.account), 0) << local.dump();
  EXPECT_NE(local.row_text(24).find("[" + std::to_string(host.minutes - 1) + " min]"),
            std::string::npos)
      << local.dump();
  EXPECT_NE(local.row_text(8).find("Max Daily Withdrawal: 25"), std::string::npos) << local.dump();

  const bool takes_time_back = way_back == "doorsys" || way_back == "moduser";
  if (takes_time_back) {
    // The minute bank limits a deposit: only what the host can take back.
    const std::string most = std::to_string(way_back == "moduser" ? BANK : host.minutes - 1);
    ASSERT_TRUE(caller_types(door, caller, "d",
                             local_prompt(door, "Deposit How Much [" + most + " minutes max]")));
    ASSERT_TRUE(caller_answers(door, caller, "10"));
    ASSERT_TRUE(caller_types(door, caller, "w", local_prompt(door, "Withdraw How Much")));
    ASSERT_TRUE(caller_answers(door, caller, "4"));
  } else {
    ASSERT_TRUE(caller_types(door, caller, "d", local_prompt(door, NO_TIME_RETURN_TEXT)));
    ASSERT_TRUE(door.wait_until([&] { return local_prompt(door, "Select Command")(); }));
    ASSERT_TRUE(caller_types(door, caller, "w", local_prompt(door, NO_TIME_RETURN_TEXT)));
    ASSERT_TRUE(door.wait_until([&] { return local_prompt(door, "Select Command")(); }));
  }
  // A host that has done telnet with the caller relays every byte: no
  // negotiation of the door's, no 255 doubled, may reach him.
  if (host.handover != Handover::socket_pair_with_telnet) {
    EXPECT_EQ(caller.received().find('\xff'), std::string::npos)
        << harness::escape_bytes(caller.received());
  }
  const double entered = host.minutes * 60;
  caller.hang_up();
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));

  const std::string accounts = dir.read_file("ZLMRUSER.DAT").value_or("");
  ASSERT_EQ(accounts.size(), static_cast<size_t>(ACCOUNT_RECORD_SIZE));
  const UserRecord record = decode_user_record(accounts);
  EXPECT_EQ(record.name.trimmed(), host.account);
  EXPECT_EQ(record.balance, takes_time_back ? 6 : STARTING_BALANCE);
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
  const std::optional<std::string> moduser = dir.read_file("node1/MODUSER.DAT");
  if (way_back == "moduser") {
    // The host reads it back: six minutes out of the bank, once.
    bool whole = false;
    EXPECT_EQ(harness::minute_bank_after_door(moduser, BANK, whole), BANK - 6);
    EXPECT_TRUE(whole) << moduser.value_or("");
    EXPECT_EQ(written, host.content) << "the drop file is the host's and stays as it was";
    return;
  }
  EXPECT_FALSE(moduser.has_value());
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

namespace {

// A host that starts its doors in its own session on the terminal it runs
// in lends that terminal to the door; with the local console off the door
// leaves it alone: nothing drawn there, its keys not read, while the caller
// plays as ever.
TEST(HostTerminal, TheLocalConsoleOffLeavesTheHostsTerminalAlone) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  harness::LaunchOptions options = harness::door_options(true);
  options.env.emplace_back("ZELMOR_LOCAL_CONSOLE", "off");
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_text(Side::line, "ZELLMOOR v0.9")) << door.report();
  door.type(Side::local, "q");  // the host's console: not the door's
  door.type(Side::line, "\r");
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command")) << door.report();
  door.type(Side::line, "q");
  ASSERT_TRUE(door.wait_for_exit()) << door.report();
  // Only the terminal's own echo of the typed key: no screen of the door's.
  EXPECT_EQ(door.raw(Side::local).find_first_not_of("q\r\n"), std::string::npos)
      << harness::escape_bytes(door.raw(Side::local));
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
}

}  // namespace
