// What a sysop and a caller notice of the door, each figure printed beside
// its floor (the same measurement of the least any program could do in the
// same place) and as a ratio to it. Runs the real program on ptys and a TCP
// socket through the end-to-end harness; prints figures, asserts nothing.
//
//   idle      processor time at the menu over 60 s; floor: sleep(1) over
//             the same 60 s (a ratio over a floor below one clock tick
//             counts the floor as one tick)
//   echo      key-to-echo latency while the door edits an amount, through a
//             pty and through a TCP socket (telnet), median and 99th
//             percentile; floor: a plain echo loop on the same kind of line
//   start     from fork to the title text on the caller's line, the door
//             started by a minimal spawner (fork, a session, the sysop's
//             pty as its terminal, exec); floor: /bin/true started by the
//             same spawner on the same pty, from fork to its exit
//   accounts  a whole door run whose caller is record 32,767; floor: the
//             same run with a single account
//   logs      the log viewer on a log of 1,000,000 notices (and 100,000),
//             from S to "End Of Logs", with 9 of them for the caller;
//             floor: a plain read of the same file, 128 KiB at a time
//   maint     MAINT over 1,000 to 32,767 accounts and 10,000 to 1,000,000
//             notices, started as cron starts it (no terminal, nothing on
//             its standard streams, no key), from fork to its exit; floor:
//             a plain copy of the same files, each synced
//   memory    the door's peak resident set; floor: sleep(1)'s
//
// Every floor is measured in turn with the door (door, floor, door, floor,
// ...) and the medians compared, so that a change in the machine's load
// falls on both alike. Where fsync sets the wall time (the log viewer's
// marks, MAINT), the processor time is printed beside it.
//
//   build/tests/door_bench [idle seconds] [echo samples]
//
// It prints the figures twice: as a plain table, and as the README's table
// with the build type named.
//
// The program is also its own floor: `door_bench --echo` echoes the line
// named by ZELMOR_COM1, `door_bench --echo-fd N` echoes descriptor N.
// `door_bench --door-directory DIR` fills DIR as the start figure's door
// directory and ends, for a look at one start with strace or perf.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/harness/program.h"
#include "tests/harness/pty_pair.h"
#include "tests/harness/typing.h"

namespace {

using Clock = std::chrono::steady_clock;
using harness::Side;

constexpr int LAST_ACCOUNT = 32767;
constexpr int RUNS = 7;        // of each whole-run figure; the median is shown
constexpr int MAINT_RUNS = 5;  // of each MAINT figure
constexpr int CALLERS_NOTICES = 9;

// 1000000 as "1,000,000".
std::string grouped(int number) {
  std::string digits = std::to_string(number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void append(std::vector<double>& to, const std::vector<double>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

double percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

std::string proc_file(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// utime + stime of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
  const std::string content = proc_file(pid, "stat");
  const size_t paren = content.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(content.substr(paren + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);
  return ticks;
}

// The processor time a living process has used so far, in seconds, to the
// nanosecond (the scheduler's own count, not clock ticks).
double cpu_seconds_so_far(pid_t pid) {
  return std::atof(proc_file(pid, "schedstat").c_str()) / 1e9;
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// VmHWM in KiB, or 0 once the process is gone.
long peak_rss_kib(pid_t pid) {
  const std::string status = proc_file(pid, "status");
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&now));
  return text;
}

std::string config_with(int accounts, const std::string& maintenance_date) {
  reset_game_state();
  set_default_config();
  game.drop_file_path.set("DROP.DAT");
  config_value(CV_ACCOUNT_COUNT) = static_cast<int16_t>(accounts);
  game.last_maintenance_date.set(maintenance_date);
  return encode_config();
}

std::string accounts_file(int count, const std::string& last_name) {
  std::string file;
  file.reserve(static_cast<size_t>(count) * ACCOUNT_RECORD_SIZE);
  for (int n = 1; n <= count; ++n) {
    UserRecord record;
    record.name.set(n == count ? last_name : "CALLER NUMBER " + std::to_string(n));
    record.balance = static_cast<int16_t>(n % 3000);
    record.time_cops = static_cast<int16_t>(n % 7);
    file += encode_user_record(record);
  }
  return file;
}

// `count` notices for accounts 1 to `accounts` in turn, a quarter of them
// already seen.
std::string notices_file(int count, int accounts, const std::string& date) {
  std::string file;
  file.reserve(static_cast<size_t>(count) * LOG_RECORD_SIZE);
  for (int n = 0; n < count; ++n) {
    LogRecord record;
    record.owner = static_cast<int16_t>(1 + n % accounts);
    record.seen = static_cast<int16_t>(n % 4 == 0);
    record.date.set(date);
    record.time.set("12:00");
    record.text = wrap_log_text("A Cop daily fee of 2 was deducted from your account.");
    file += encode_log_record(record);
  }
  return file;
}

void write_drop_file(const harness::ScratchDir& dir, const std::string& name) {
  dir.write_drop_file(
      "DROP.DAT", {{2, name}, {5, "1"}, {6, "1"}, {7, "60"}, {10, "TRUE"}, {11, "100"}, {16, "0"}});
}

// A door directory with `accounts` accounts, the caller in the last one.
// The settings are as the last caller's run left them an hour ago, not
// written this instant (which the door would have to read again).
void prepare(const harness::ScratchDir& dir, int accounts) {
  dir.write_file("ZELMOR.CFG", config_with(accounts, today()));
  const timespec an_hour_ago[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, dir.path_of("ZELMOR.CFG").c_str(), an_hour_ago, 0);
  dir.write_file("ZLMRUSER.DAT", accounts_file(accounts, "BENCH CALLER"));
  // On disk, as a file written long ago: the door's own fsync of one record
  // must not pay for flushing the bytes the benchmark has just written.
  const int fd = ::open(dir.path_of("ZLMRUSER.DAT").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  write_drop_file(dir, "BENCH CALLER");
}

harness::LaunchOptions door_on_line() {
  harness::LaunchOptions options;
  options.args = {"RUN"};
  options.with_line = true;
  return options;
}

std::string self_path() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

[[noreturn]] void fail(const std::string& what, const harness::Program* program = nullptr) {
  std::fprintf(stderr, "door_bench: %s\n%s", what.c_str(),
               program ? program->report().c_str() : "");
  std::exit(1);
}

// --- the minimal spawner -------------------------------------------------------

// A program ready to start: its words and environment built beforehand, so
// that the time from fork on is the start alone.
struct Spawn {
  std::vector<std::string> words;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;

  Spawn(std::vector<std::string> program_words, std::vector<std::string> variables)
      : words(std::move(program_words)), environment(std::move(variables)) {
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
  }
};

std::vector<std::string> plain_environment(const std::string& line) {
  std::vector<std::string> variables = {"LANG=C.UTF-8", "TERM=xterm"};
  if (const char* path = std::getenv("PATH")) variables.push_back(std::string("PATH=") + path);
  if (!line.empty()) variables.push_back("ZELMOR_COM1=" + line);
  return variables;
}

// The least a spawner does: fork, a session of its own, then either the
// terminal `tty` as its controlling terminal and standard streams or, with
// -1, no terminal and /dev/null for all three (as cron starts a job), the
// directory, exec.
pid_t spawn(const Spawn& program, const std::string& directory, int tty, int null_fd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  if (tty >= 0) ioctl(tty, TIOCSCTTY, 0);
  const int streams = tty >= 0 ? tty : null_fd;
  for (int stream = 0; stream < 3; ++stream) dup2(streams, stream);
  if (chdir(directory.c_str()) != 0) _exit(127);
  execve(program.argv[0], program.argv.data(), program.envp.data());
  _exit(127);
}

struct Ended {
  double wall = 0;
  double cpu = 0;
  long minor_faults = 0;
};

Ended reap(pid_t pid, Clock::time_point start) {
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const double wall = seconds_since(start);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a spawned program failed");
  return {wall, seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
}

// Reads what is there on `fd` (non-blocking) onto `into`.
void drain(int fd, std::string* into) {
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    if (into) into->append(buffer, static_cast<size_t>(n));
}

// The sysop's pty and the caller's line for the minimal spawner.
struct Terminals {
  harness::PtyPair local = harness::open_pty_pair(25, 80, false);
  harness::PtyPair line = harness::open_pty_pair(25, 80, true);
  ~Terminals() {
    for (int* fd : {&local.master, &local.slave, &line.master, &line.slave}) harness::close_fd(*fd);
  }
};

// --- the floors that are this program itself -------------------------------

[[noreturn]] void echo_forever(int in_fd, int out_fd) {
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(in_fd, buffer, sizeof buffer);
    if (n > 0) {
      if (::write(out_fd, buffer, static_cast<size_t>(n)) < 0) std::exit(0);
    } else if (n == 0 || errno != EINTR) {
      std::exit(0);
    }
  }
}

[[noreturn]] void echo_line() {
  const char* path = std::getenv("ZELMOR_COM1");
  const int fd = path ? ::open(path, O_RDWR | O_NOCTTY) : -1;
  if (fd < 0) std::exit(1);
  termios settings{};
  tcgetattr(fd, &settings);
  cfmakeraw(&settings);
  tcsetattr(fd, TCSANOW, &settings);
  echo_forever(fd, fd);
}

// --- measurements -----------------------------------------------------------

struct Figure {
  std::string what;
  double value;
  double floor;
  std::string unit;
  std::string floor_name;
};

std::vector<Figure> figures;

void report(const std::string& what, double value, double floor, const std::string& unit,
            const std::string& floor_name) {
  figures.push_back({what, value, floor, unit, floor_name});
}

// Keys typed as a fast typist would: the line editor drops what arrives
// before it is ready for the next key, as a caller's type-ahead always was.
void pace() {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// Echo times over the harness's pty: "1" and a backspace in turn.
std::vector<double> pty_echo_ms(harness::Program& program, int samples) {
  std::vector<double> times;
  for (int i = 0; i < samples; ++i) {
    for (const char* key : {"1", "\b"}) {
      const size_t before = program.raw(Side::line).size();
      const auto typed = Clock::now();
      program.type(Side::line, key);
      if (!program.wait_until([&] { return program.raw(Side::line).size() > before; }))
        fail("no echo on the pty", &program);
      times.push_back(1000 * seconds_since(typed));
      pace();
    }
  }
  return times;
}

// Echo times over a socket; `pump` keeps the door's local screen drained.
std::vector<double> socket_echo_ms(int fd, int samples, const std::function<void()>& pump) {
  std::vector<double> times;
  char buffer[4096];
  for (int i = 0; i < samples; ++i) {
    for (const char* key : {"1", "\b"}) {
      const auto typed = Clock::now();
      if (::write(fd, key, 1) != 1) fail("cannot write to the socket");
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 10000) <= 0 || ::read(fd, buffer, sizeof buffer) <= 0)
        fail("no echo on the socket");
      times.push_back(1000 * seconds_since(typed));
      pump();
      pace();
    }
  }
  return times;
}

// A connected pair of TCP sockets on the loopback interface; `first` is left
// without close-on-exec, for a child.
std::pair<int, int> tcp_pair() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    fail("cannot listen on the loopback interface");
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    fail("cannot connect on the loopback interface");
  const int server = accept(listener, nullptr, nullptr);  // no close-on-exec
  close(listener);
  const int one = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return {server, client};
}

void measure_idle_and_pty_echo(double idle_seconds, int samples) {
  harness::ScratchDir dir;
  prepare(dir, 1);
  harness::Program door(dir, door_on_line());
  if (!door.wait_for_row(Side::line, 24, "Select Command")) fail("no menu", &door);

  harness::LaunchOptions sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.args = {std::to_string(static_cast<int>(idle_seconds) + 5)};
  harness::Program floor(dir, sleeper);
  const long door_before = cpu_ticks(door.pid());
  const long floor_before = cpu_ticks(floor.pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
  const double wall = seconds_since(start);
  const long door_ticks = cpu_ticks(door.pid()) - door_before;
  const long floor_ticks = cpu_ticks(floor.pid()) - floor_before;
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  report("idle at the menu, processor s per " + std::to_string(static_cast<int>(wall)) + " s",
         static_cast<double>(door_ticks) * tick,
         std::max(static_cast<double>(floor_ticks), 1.0) * tick, "s", "sleep(1), at least 1 tick");
  report("peak resident memory", static_cast<double>(peak_rss_kib(door.pid())) / 1024,
         static_cast<double>(peak_rss_kib(floor.pid())) / 1024, "MiB", "sleep(1)");
  door.running();

  door.type(Side::line, "D");
  if (!door.wait_for_text(Side::line, "Deposit How Much")) fail("no deposit prompt", &door);
  harness::LaunchOptions echo;
  echo.program = self_path();
  echo.args = {"--echo"};
  echo.with_line = true;
  harness::Program echoer(dir, echo);
  pace();
  std::vector<double> door_ms, floor_ms;
  for (int i = 0; i < samples; ++i) {
    append(door_ms, pty_echo_ms(door, 1));
    append(floor_ms, pty_echo_ms(echoer, 1));
  }
  door.type(Side::line, "0\r");
  door.wait_for_text(Side::line, "Done!");
  door.type(Side::line, "Q");
  door.wait_for_exit();
  report("key echo through a pty, median", median(door_ms), median(floor_ms), "ms", "echo loop");
  report("key echo through a pty, 99th percentile", percentile(door_ms, 0.99),
         percentile(floor_ms, 0.99), "ms", "echo loop");
}

void measure_socket_echo(int samples) {
  harness::ScratchDir dir;
  prepare(dir, 1);
  const auto [door_server, door_client] = tcp_pair();
  harness::LaunchOptions options;
  options.args = {"RUN"};
  options.env = {{"ZELMOR_COM1", "telnet:fd:" + std::to_string(door_server)}};
  harness::Program door(dir, options);
  close(door_server);
  // The door mirrors the caller's screen locally: wait for its menu there.
  if (!door.wait_for_row(Side::local, 24, "Select Command")) fail("no menu", &door);
  char buffer[65536];
  while (recv(door_client, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
  if (::write(door_client, "D", 1) != 1) fail("cannot write to the socket");
  if (!door.wait_for_text(Side::local, "Deposit How Much")) fail("no deposit prompt", &door);
  pace();
  while (recv(door_client, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }

  const auto [echo_server, echo_client] = tcp_pair();
  harness::LaunchOptions echo;
  echo.program = self_path();
  echo.args = {"--echo-fd", std::to_string(echo_server)};
  harness::Program echoer(dir, echo);
  close(echo_server);

  const auto pump_door = [&] { door.running(); };
  std::vector<double> door_ms, floor_ms;
  for (int i = 0; i < samples; ++i) {
    append(door_ms, socket_echo_ms(door_client, 1, pump_door));
    append(floor_ms, socket_echo_ms(echo_client, 1, pump_door));
  }
  close(echo_client);
  if (::write(door_client, "0\rQ", 3) != 3) fail("cannot write to the socket");
  close(door_client);
  door.wait_for_exit();
  report("key echo through TCP (telnet), median", median(door_ms), median(floor_ms), "ms",
         "echo loop");
  report("key echo through TCP (telnet), 99th percentile", percentile(door_ms, 0.99),
         percentile(floor_ms, 0.99), "ms", "echo loop");
}

// The whole run to its exit (Q typed as soon as the title shows, which cuts
// the title's pause short).
struct RunTimes {
  double whole;
  double cpu;
  long peak_kib;
};

RunTimes door_run_once(int accounts) {
  harness::ScratchDir dir;
  prepare(dir, accounts);
  const auto start = Clock::now();
  harness::Program door(dir, door_on_line());
  long peak = 0;
  if (!door.wait_until([&] {
        peak = std::max(peak, peak_rss_kib(door.pid()));
        return door.raw(Side::line).find("ZELLMOOR v0.9") != std::string::npos;
      }))
    fail("no title", &door);
  door.type(Side::line, "Q");
  door.wait_until([&] {
    peak = std::max(peak, peak_rss_kib(door.pid()));
    return !door.running();
  });
  if (!door.wait_for_exit()) fail("the door did not end", &door);
  return {seconds_since(start), door.cpu_seconds(), peak};
}

// The door started by the minimal spawner, from fork to the title on the
// caller's line; Q ends it there.
struct Start {
  double to_title;
  long faults;  // minor page faults to the title
};

long minor_faults(pid_t pid) {
  const std::string content = proc_file(pid, "stat");
  const size_t paren = content.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(content.substr(paren + 2));
  std::string field;
  for (int i = 3; i <= 10 && fields >> field; ++i)
    if (i == 10) return std::stol(field);
  return 0;
}

Start door_to_title(const harness::ScratchDir& dir, const Spawn& door, Terminals& terminals) {
  std::string line;
  const auto start = Clock::now();
  const pid_t pid = spawn(door, dir.path(), terminals.local.slave, -1);
  while (line.find("ZELLMOOR v0.9") == std::string::npos) {
    pollfd ready[2] = {{terminals.line.master, POLLIN, 0}, {terminals.local.master, POLLIN, 0}};
    if (poll(ready, 2, 10000) <= 0) fail("no title from the spawned door");
    drain(terminals.line.master, &line);
    drain(terminals.local.master, nullptr);
  }
  const double to_title = seconds_since(start);
  const long faults = minor_faults(pid);
  if (::write(terminals.line.master, "Q", 1) != 1) fail("cannot type on the line");
  for (int status = 0; waitpid(pid, &status, WNOHANG) == 0;) {
    pollfd ready[2] = {{terminals.line.master, POLLIN, 0}, {terminals.local.master, POLLIN, 0}};
    poll(ready, 2, 100);
    drain(terminals.line.master, nullptr);
    drain(terminals.local.master, nullptr);
  }
  return {to_title, faults};
}

void measure_start() {
  harness::ScratchDir dir;
  Terminals terminals;
  const Spawn door({ZELMOR_BINARY, "RUN"}, plain_environment(terminals.line.slave_path));
  const Spawn bare({"/bin/true"}, plain_environment(terminals.line.slave_path));
  std::vector<double> title, true_start, title_faults, true_faults;
  for (int i = 0; i < 3 * RUNS; ++i) {
    prepare(dir, 1);
    const Start started = door_to_title(dir, door, terminals);
    title.push_back(started.to_title);
    title_faults.push_back(static_cast<double>(started.faults));
    const auto start = Clock::now();
    const Ended bare_end = reap(spawn(bare, dir.path(), terminals.local.slave, -1), start);
    true_start.push_back(bare_end.wall);
    true_faults.push_back(static_cast<double>(bare_end.minor_faults));
  }
  report("start to the title text", 1000 * median(title), 1000 * median(true_start), "ms",
         "/bin/true, spawned alike");
  report("minor page faults to the title", median(title_faults), median(true_faults), "",
         "/bin/true, spawned alike");
}

void measure_accounts() {
  std::vector<double> single, many, single_cpu, many_cpu;
  long peak = 0;
  long single_peak = 0;
  long many_peak = 0;
  for (int i = 0; i < RUNS; ++i) {
    const RunTimes one = door_run_once(1);
    single.push_back(one.whole);
    const RunTimes full = door_run_once(LAST_ACCOUNT);
    many.push_back(full.whole);
    single_cpu.push_back(one.cpu);
    many_cpu.push_back(full.cpu);
    peak = std::max({peak, one.peak_kib, full.peak_kib});
    single_peak = std::max(single_peak, one.peak_kib);
    many_peak = std::max(many_peak, full.peak_kib);
  }
  report("door run, caller in record 32,767", 1000 * median(many), 1000 * median(single), "ms",
         "one account");
  report("door run, caller in record 32,767, processor", 1000 * median(many_cpu),
         1000 * median(single_cpu), "ms", "one account");
  figures.push_back({"peak resident memory over those runs", static_cast<double>(peak) / 1024,
                     figures[1].floor, "MiB", "sleep(1)"});
  report("peak resident memory, caller in record 32,767", static_cast<double>(many_peak) / 1024,
         static_cast<double>(single_peak) / 1024, "MiB", "one account");
}

// A whole figure measured as wall time and processor time.
struct Timed {
  double wall = 0;
  double cpu = 0;
};

double median_of(const std::vector<Timed>& runs, double Timed::*field) {
  std::vector<double> values;
  for (const Timed& run : runs) values.push_back(run.*field);
  return median(values);
}

// Reports a pair of door and floor runs as two figures, wall and processor.
void report_timed(const std::string& what, const std::vector<Timed>& door,
                  const std::vector<Timed>& floor, const std::string& floor_name) {
  report(what + ", wall", 1000 * median_of(door, &Timed::wall),
         1000 * median_of(floor, &Timed::wall), "ms", floor_name);
  report(what + ", processor", 1000 * median_of(door, &Timed::cpu),
         1000 * median_of(floor, &Timed::cpu), "ms", floor_name);
}

// --- the log viewer ------------------------------------------------------------

// The records that hold the caller's notices: spread evenly over the log, so
// that each search covers a ninth of it.
std::vector<int> callers_records(int records) {
  std::vector<int> at;
  for (int k = 0; k < CALLERS_NOTICES; ++k)
    at.push_back(records / (2 * CALLERS_NOTICES) + k * (records / CALLERS_NOTICES));
  return at;
}

// Gives the records the caller's notices stand in to `owner`, in place,
// and puts the whole log on disk.
void set_owners(const harness::ScratchDir& dir, const std::vector<int>& records, int owner) {
  const std::string path = dir.path_of(LOG_FILE_NAME);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const char bytes[2] = {static_cast<char>(owner), 0};
  for (int record : records)
    if (fd < 0 || ::pwrite(fd, bytes, 2, static_cast<off_t>(record) * LOG_RECORD_SIZE) != 2)
      fail("cannot set the notices' owner");
  // On disk before the view, so that its flush writes its own marks only.
  fsync(fd);
  ::close(fd);
}

// One view, from S to "End Of Logs": a key at every page as soon as it shows.
Timed view_logs_once(const harness::ScratchDir& dir) {
  harness::Program door(dir, door_on_line());
  if (!harness::reach_menu(door)) fail("no menu", &door);
  const std::string& shown = door.raw(Side::local);
  const size_t from = shown.size();
  const auto count_pages = [&] {
    int pages = 0;
    for (size_t at = from; (at = shown.find("Press A Key", at)) != std::string::npos; ++at) ++pages;
    return pages;
  };
  const double cpu_before = cpu_seconds_so_far(door.pid());
  const auto start = Clock::now();
  door.type(Side::local, "s");
  for (int pages_answered = 0;;) {
    if (!door.wait_until([&] {
          return shown.find("End Of Logs", from) != std::string::npos ||
                 count_pages() > pages_answered;
        }))
      fail("the log view stopped", &door);
    if (shown.find("End Of Logs", from) != std::string::npos) break;
    pages_answered = count_pages();
    door.type(Side::local, " ");
  }
  Timed view{seconds_since(start), cpu_seconds_so_far(door.pid()) - cpu_before};
  door.type(Side::local, " ");
  if (!door.wait_until(harness::prompt_shows(door, Side::local, "Select Command")))
    fail("no menu after the view", &door);
  door.type(Side::local, "q");
  if (!door.wait_for_exit()) fail("the door did not end", &door);
  return view;
}

// The floor of a view: the same file read start to end, as cat reads it.
Timed plain_read(const harness::ScratchDir& dir) {
  std::vector<char> buffer(128 << 10);
  const double cpu_before = thread_cpu_seconds();
  const auto start = Clock::now();
  const int fd = ::open(dir.path_of(LOG_FILE_NAME).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot read the log");
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
  return {seconds_since(start), thread_cpu_seconds() - cpu_before};
}

void measure_log_viewer(int records) {
  harness::ScratchDir dir;
  // Two accounts: the caller is the second; every notice is the first's.
  prepare(dir, 2);
  dir.write_file(LOG_FILE_NAME, notices_file(records, 1, today()));
  set_owners(dir, callers_records(records), 2);
  std::vector<Timed> view, read;
  for (int i = 0; i < RUNS; ++i) {
    view.push_back(view_logs_once(dir));
    read.push_back(plain_read(dir));
  }
  report_timed("log view, " + std::to_string(CALLERS_NOTICES) + " notices of " + grouped(records),
               view, read, "plain read");
}

// --- MAINT ---------------------------------------------------------------------

struct DoorFiles {
  std::string config;
  std::string accounts;
  std::string log;
};

void lay_out(const harness::ScratchDir& dir, const DoorFiles& files) {
  for (const char* name : {"ZELMOR.CFG.COPY", "ZLMRUSER.DAT.COPY", "ZELMOR.LOG.COPY"})
    std::filesystem::remove(dir.path_of(name));
  dir.write_file("ZELMOR.CFG", files.config);
  dir.write_file("ZLMRUSER.DAT", files.accounts);
  dir.write_file("ZELMOR.LOG", files.log);
  ::sync();  // neither run writes back what the other left unwritten
}

// MAINT as cron starts it: no terminal, /dev/null for its streams, no key.
Timed maint_once(const harness::ScratchDir& dir, const Spawn& maint) {
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const auto start = Clock::now();
  const Ended ended = reap(spawn(maint, dir.path(), -1, null_fd), start);
  ::close(null_fd);
  return {ended.wall, ended.cpu};
}

// The same run watched for its peak resident set, apart from the timed
// runs. Only looks after the exec count: before it, the child is the
// spawner's copy and holds its pages (rusage's maximum counts them too).
long maint_peak_kib(const harness::ScratchDir& dir, const Spawn& maint) {
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = spawn(maint, dir.path(), -1, null_fd);
  ::close(null_fd);
  const std::filesystem::path exe = "/proc/" + std::to_string(pid) + "/exe";
  long peak = 0;
  for (int status = 0; waitpid(pid, &status, WNOHANG) == 0;) {
    std::error_code error;
    if (std::filesystem::read_symlink(exe, error) == ZELMOR_BINARY)
      peak = std::max(peak, peak_rss_kib(pid));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return peak;
}

// The floor: the same bytes read and written to new files through a 1 MiB
// buffer, each synced.
Timed copy_once(const harness::ScratchDir& dir) {
  std::vector<char> buffer(1 << 20);
  const double cpu_before = thread_cpu_seconds();
  const auto start = Clock::now();
  for (const char* name : {"ZELMOR.CFG", "ZLMRUSER.DAT", "ZELMOR.LOG"}) {
    const std::string from = dir.path_of(name);
    const std::string copy = dir.path_of(std::string(name) + ".COPY");
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) fail("cannot copy " + std::string(name));
    for (ssize_t got; (got = ::read(in, buffer.data(), buffer.size())) > 0;)
      if (::write(out, buffer.data(), static_cast<size_t>(got)) != got)
        fail("cannot copy " + std::string(name));
    fsync(out);
    close(out);
    close(in);
  }
  return {seconds_since(start), thread_cpu_seconds() - cpu_before};
}

void measure_maintenance(int accounts, int notices) {
  harness::ScratchDir dir;
  const DoorFiles files{config_with(accounts, "01-01-1990"),
                        accounts_file(accounts, "BENCH CALLER"),
                        notices_file(notices, accounts, today())};
  const Spawn program({ZELMOR_BINARY, "MAINT"}, plain_environment(""));
  std::vector<Timed> maint, copy;
  for (int i = 0; i < MAINT_RUNS; ++i) {
    lay_out(dir, files);
    maint.push_back(maint_once(dir, program));
    lay_out(dir, files);
    copy.push_back(copy_once(dir));
  }
  lay_out(dir, files);
  const long peak = maint_peak_kib(dir, program);
  const std::string what =
      "MAINT, " + grouped(accounts) + " accounts, " + grouped(notices) + " notices";
  report_timed(what, maint, copy, "plain copy, synced");
  figures.push_back({what + ", peak memory", static_cast<double>(peak) / 1024, figures[1].floor,
                     "MiB", "sleep(1)"});
}

void print_figures() {
  std::printf("%-52s %12s %12s  %9s  %s\n", "figure", "door", "floor", "ratio", "floor is");
  for (const Figure& f : figures) {
    std::printf("%-52s %9.3f %-2s %9.3f %-2s %9.1fx  %s\n", f.what.c_str(), f.value, f.unit.c_str(),
                f.floor, f.unit.c_str(), f.floor > 0 ? f.value / f.floor : 0.0,
                f.floor_name.c_str());
  }
}

// The same figures as the README's table, for pasting there whole.
void print_markdown(double idle_seconds, int samples) {
  std::printf("\n`build/tests/door_bench %g %d` of a %s build:\n\n", idle_seconds, samples,
              ZELMOR_BUILD_TYPE);
  std::printf("| figure | door | floor | ratio | floor is |\n|---|---|---|---|---|\n");
  for (const Figure& f : figures) {
    const char* space = f.unit.empty() ? "" : " ";
    std::printf("| %s | %.3f%s%s | %.3f%s%s | %.1fx | %s |\n", f.what.c_str(), f.value, space,
                f.unit.c_str(), f.floor, space, f.unit.c_str(),
                f.floor > 0 ? f.value / f.floor : 0.0, f.floor_name.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--echo") == 0) echo_line();
  if (argc > 2 && std::strcmp(argv[1], "--door-directory") == 0) {
    harness::ScratchDir dir;
    prepare(dir, 1);
    for (const char* name : {"ZELMOR.CFG", "ZLMRUSER.DAT", "DROP.DAT"})
      std::filesystem::copy_file(dir.path_of(name), std::string(argv[2]) + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[1], "--echo-fd") == 0) {
    const int fd = std::atoi(argv[2]);
    echo_forever(fd, fd);
  }
  const double idle_seconds = argc > 1 ? std::atof(argv[1]) : 60;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 200;

  measure_idle_and_pty_echo(idle_seconds, samples);
  measure_socket_echo(samples);
  measure_start();
  measure_accounts();
  for (int records : {100000, 1000000}) measure_log_viewer(records);
  for (const auto& [accounts, notices] : std::initializer_list<std::pair<int, int>>{
           {1000, 100000}, {LAST_ACCOUNT, 10000}, {LAST_ACCOUNT, 100000}, {LAST_ACCOUNT, 1000000}})
    measure_maintenance(accounts, notices);
  print_figures();
  print_markdown(idle_seconds, samples);
  return 0;
}
