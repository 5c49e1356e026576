// Typing as a caller does. The door's line editor throws away whatever
// arrives while it still handles the previous key, so these helpers type a
// key only once the door waits for one (it sleeps, its output settled), and
// then never again: a key typed twice on a slow machine would count twice.
// They wait on what the screen shows rather than on time.
#pragma once

#include <functional>
#include <string>

#include "tests/harness/program.h"

namespace harness {

// Types `key` on the line once the door waits for a key, and waits until
// `done` holds. True when it held.
bool type_until(Program& door, const std::string& key, const std::function<bool()>& done);

// Types the characters of an answer one by one, each once the door waits
// and until it is echoed (the line's last byte is that character), then
// Enter until `accepted` holds. Fails the test when one never takes.
void answer(Program& door, const std::string& text, const std::function<bool()>& accepted);

// The same on either side, reporting instead of failing the test: true
// when every key took.
bool type_until(Program& door, Side side, const std::string& key,
                const std::function<bool()>& done);
bool typed_answer(Program& door, Side side, const std::string& text,
                  const std::function<bool()>& accepted);

// Keys at the sysop's keyboard are never thrown away, so they are typed once
// (a second try could only double them on a slow machine): types `keys` on
// the local side and waits until `done` holds. True when it did.
bool type_locally(Program& door, const std::string& keys, const std::function<bool()>& done);

// Waits until `done` holds, ending each pause on the way with Enter at the
// sysop's keyboard (which no menu letter or question matches), typed once
// the door sleeps with its output settled: for the pauses a test passes
// through but does not check. One Enter ends every pause until a key wait
// takes it. False when `done` never held within `seconds`.
bool hurry_locally(Program& door, const std::function<bool()>& done, double seconds = 10);

// Past the title at the sysop's keyboard: Enter (which no menu letter
// matches) ends the title's pause, and the menu's prompt shows.
bool reach_menu(Program& door);

// Waits until the door sleeps with its output to `side` settled: it has
// drawn all it had to and waits for a key or out a pause. What a screen
// shows then stays, where a look in the middle of a redraw (a prompt line
// blanked before it is written again) sees it half done. True when it
// settled.
bool door_settles(Program& door, Side side);

// True while row 24 of the side's screen contains `text`.
std::function<bool()> prompt_shows(const Program& door, Side side, const std::string& text);

}  // namespace harness
