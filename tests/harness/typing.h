// Typing as a caller does. The door's line editor throws away whatever
// arrives while it still handles the previous key, so a key typed too soon
// after the last echo may be lost and the caller types it again; these
// helpers do the same, waiting on what the screen shows rather than on time.
#pragma once

#include <functional>
#include <string>

#include "tests/harness/program.h"

namespace harness {

// Types `key` on the line, again until `done` holds (at most ten tries, a
// second apart). True when it held.
bool type_until(Program& door, const std::string& key, const std::function<bool()>& done);

// Types the characters of an answer one by one, each until it is echoed
// (the line's last byte is that character), then Enter until `accepted`
// holds. Fails the test when one never takes.
void answer(Program& door, const std::string& text, const std::function<bool()>& accepted);

}  // namespace harness
