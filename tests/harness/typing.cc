// The typing helpers of typing.h.
#include "tests/harness/typing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace harness {

namespace {

// True when the last byte sent is `key` as an echo, not as the final byte of
// a control sequence: bright white, ESC "[1;37m", ends in the letter m too.
bool ends_with_echo(const std::string& sent, char key) {
  if (sent.empty() || sent.back() != key) return false;
  const std::size_t escape = sent.rfind('\x1b');
  if (escape == std::string::npos || escape + 1 >= sent.size() || sent[escape + 1] != '[')
    return true;
  for (std::size_t i = escape + 2; i + 1 < sent.size(); ++i) {
    const char c = sent[i];
    if (!(c == ';' || (c >= '0' && c <= '9'))) return true;
  }
  return false;
}

// True while the program sleeps in the kernel: it has drawn what it had
// to draw and waits (for a key, or out a pause).
bool asleep(const Program& door) {
  std::ifstream stat("/proc/" + std::to_string(door.pid()) + "/stat");
  std::stringstream text;
  text << stat.rdbuf();
  const std::string line = text.str();
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

// Asleep, with no new output, across two looks a few milliseconds apart.
bool settled(Program& door, Side side) {
  if (!door.running() || !asleep(door)) return false;
  const std::size_t shown = door.raw(side).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  door.wait_until([] { return false; }, 0);  // takes in what came meanwhile
  return asleep(door) && door.raw(side).size() == shown;
}

}  // namespace

// The door throws away a key that arrives before it waits for one, and it
// waits asleep: so a key is typed once the door has settled. A key typed
// then is taken, however slow the machine; it is never typed a second
// time, which on a loaded machine could only double it.
bool door_settles(Program& door, Side side) {
  return door.wait_until([&] { return settled(door, side); });
}

bool type_until(Program& door, Side side, const std::string& key,
                const std::function<bool()>& done) {
  if (!door_settles(door, side)) return false;
  door.type(side, key);
  return door.wait_until(done);
}

bool type_until(Program& door, const std::string& key, const std::function<bool()>& done) {
  return type_until(door, Side::line, key, done);
}

bool typed_answer(Program& door, Side side, const std::string& text,
                  const std::function<bool()>& accepted) {
  for (char key : text) {
    const std::size_t before = door.raw(side).size();
    // Echoed means the key is the last thing sent: output that merely
    // followed the question (its colour, say) is not an echo, and a key typed
    // before the editor started was thrown away.
    if (!type_until(door, side, std::string(1, key), [&] {
          const std::string& sent = door.raw(side);
          return sent.size() > before && ends_with_echo(sent, key);
        }))
      return false;
  }
  return type_until(door, side, "\r", accepted);
}

void answer(Program& door, const std::string& text, const std::function<bool()>& accepted) {
  ASSERT_TRUE(typed_answer(door, Side::line, text, accepted)) << "answering " << text;
}

bool type_locally(Program& door, const std::string& keys, const std::function<bool()>& done) {
  door.type(Side::local, keys);
  return door.wait_until(done);
}

bool hurry_locally(Program& door, const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  for (;;) {
    const double left =
        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !door.wait_until([&] { return done() || settled(door, Side::local); }, left))
      return false;
    if (done()) return true;
    door.type(Side::local, "\r");
  }
}

bool reach_menu(Program& door) {
  return door.wait_for_text(Side::local, "ZELLMOOR v0.9") &&
         type_locally(door, "\r", prompt_shows(door, Side::local, "Select Command"));
}

std::function<bool()> prompt_shows(const Program& door, Side side, const std::string& text) {
  return [&door, side, text] {
    return door.screen(side).row_text(24).find(text) != std::string::npos;
  };
}

}  // namespace harness
