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

// The same on either side, reporting instead of failing the test, for
// scripts in which a dying program is expected (the crash trials): true when
// every key took.
bool type_until(Program& door, Side side, const std::string& key,
                const std::function<bool()>& done);
bool typed_answer(Program& door, Side side, const std::string& text,
                  const std::function<bool()>& accepted);

// Past the title: Enter (which no menu letter matches) until the main
// menu's prompt shows, instead of sitting out the title's pause.
bool reach_menu(Program& door, Side side);

// True while row 24 of the side's screen contains `text`.
std::function<bool()> prompt_shows(const Program& door, Side side, const std::string& text);

}  // namespace harness
