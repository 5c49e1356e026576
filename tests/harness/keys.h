// Byte strings a terminal sends for the keys the door tests press, so a test
// reads `type(Side::local, keys::F1)` rather than an escape sequence.
#pragma once

namespace harness::keys {

inline constexpr const char* ENTER = "\r";
inline constexpr const char* ESCAPE = "\x1b";
inline constexpr const char* BACKSPACE = "\x7f";  // what xterm sends
inline constexpr const char* CTRL_H = "\b";
inline constexpr const char* F1 = "\x1bOP";
inline constexpr const char* F2 = "\x1bOQ";
inline constexpr const char* F3 = "\x1bOR";
inline constexpr const char* F4 = "\x1bOS";
inline constexpr const char* F10 = "\x1b[21~";
inline constexpr const char* UP = "\x1b[A";
inline constexpr const char* DOWN = "\x1b[B";
inline constexpr const char* RIGHT = "\x1b[C";
inline constexpr const char* LEFT = "\x1b[D";
inline constexpr const char* HOME = "\x1b[H";
inline constexpr const char* END = "\x1b[F";
inline constexpr const char* PAGE_UP = "\x1b[5~";
inline constexpr const char* PAGE_DOWN = "\x1b[6~";

}  // namespace harness::keys
