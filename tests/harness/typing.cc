// The typing helpers of typing.h.
#include "tests/harness/typing.h"

#include <gtest/gtest.h>

namespace harness {

bool type_until(Program& door, const std::string& key, const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    door.type(Side::line, key);
    if (door.wait_until(done, 1.0)) return true;
  }
  return false;
}

void answer(Program& door, const std::string& text, const std::function<bool()>& accepted) {
  for (char key : text) {
    const std::size_t before = door.raw(Side::line).size();
    // Echoed means the key is the last thing sent: output that merely
    // followed the question (its colour, say) is not an echo, and a key typed
    // before the editor started was thrown away.
    ASSERT_TRUE(type_until(door, std::string(1, key), [&] {
      const std::string& sent = door.raw(Side::line);
      return sent.size() > before && sent.back() == key;
    }));
  }
  ASSERT_TRUE(type_until(door, "\r", accepted));
}

}  // namespace harness
