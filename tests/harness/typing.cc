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
    ASSERT_TRUE(type_until(door, std::string(1, key),
                           [&] { return door.raw(Side::line).size() > before; }));
  }
  ASSERT_TRUE(type_until(door, "\r", accepted));
}

}  // namespace harness
