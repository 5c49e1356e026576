// Measures what a sysop notices of an idle door and what a caller notices of
// a busy one: the processor time a door uses while it waits at the menu, and
// how long a typed key takes to come back as its echo. Runs the real program
// on ptys; prints figures, asserts nothing.
//
//   build/bench/door_bench [idle seconds] [echo samples]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/config_file.h"
#include "data/game_state.h"
#include "tests/harness/program.h"

namespace {

// utime + stime of a process, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(content.substr(content.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string default_config() {
  reset_game_state();
  set_default_config();
  game.drop_file_path.set("DROP.DAT");
  return encode_config();
}

}  // namespace

int main(int argc, char** argv) {
  const double idle_seconds = argc > 1 ? std::atof(argv[1]) : 20;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 200;

  harness::ScratchDir dir;
  dir.write_file("ZELMOR.CFG", default_config());
  dir.write_file("ZLMRUSER.DAT", "");
  dir.write_drop_file(
      "DROP.DAT",
      {{2, "BENCH CALLER"}, {5, "1"}, {6, "1"}, {7, "60"}, {10, "TRUE"}, {11, "100"}, {16, "0"}});
  harness::LaunchOptions options;
  options.args = {"RUN"};
  options.with_line = true;
  harness::Program door(dir, options);
  if (!door.wait_for_row(harness::Side::line, 24, "Select Command")) {
    std::fprintf(stderr, "the door did not reach its menu\n%s", door.report().c_str());
    return 1;
  }

  const double cpu_before = cpu_seconds(door.pid());
  const auto idle_start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
  const double idle_wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - idle_start).count();
  const double idle_cpu = cpu_seconds(door.pid()) - cpu_before;
  door.running();  // drain what arrived meanwhile

  door.type(harness::Side::line, "D");
  if (!door.wait_for_text(harness::Side::line, "Deposit How Much")) {
    std::fprintf(stderr, "the door did not ask for a deposit\n");
    return 1;
  }
  // The line editor drops what arrives before it is ready for the next key,
  // as a caller's type-ahead always was; pace the keys like a fast typist.
  const auto pace = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  pace();
  std::vector<double> echo_ms;
  for (int i = 0; i < samples; ++i) {
    for (const char* key : {"1", "\b"}) {
      const std::size_t before = door.raw(harness::Side::line).size();
      const auto typed = std::chrono::steady_clock::now();
      door.type(harness::Side::line, key);
      door.wait_until([&] { return door.raw(harness::Side::line).size() > before; });
      echo_ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - typed)
              .count());
      pace();
    }
  }
  door.type(harness::Side::line, "0\r");
  door.wait_for_text(harness::Side::line, "Done!");
  door.type(harness::Side::line, "Q");
  door.wait_for_exit();

  std::sort(echo_ms.begin(), echo_ms.end());
  const auto at = [&](double q) {
    return echo_ms[static_cast<std::size_t>(q * static_cast<double>(echo_ms.size() - 1))];
  };
  std::printf("idle at the menu: %.3f s of processor time in %.1f s (%.3f%% of one core)\n",
              idle_cpu, idle_wall, 100.0 * idle_cpu / idle_wall);
  std::printf("key echo over %zu keys: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
              echo_ms.size(), at(0.5), at(0.99), echo_ms.back());
  return 0;
}
