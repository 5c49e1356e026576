// The local screen of an in-process door as a terminal shows it: the bytes
// the recorded console received (code page 437 with ANSI sequences) rendered
// by the harness's terminal, so screens are checked cell by cell.
#pragma once

#include <string>
#include <string_view>

#include "tests/harness/cp437_decode.h"
#include "tests/harness/virtual_screen.h"

// The screen once the first `bytes` have been shown.
class RenderedConsole {
 public:
  explicit RenderedConsole(std::string_view bytes) { screen.feed(harness::cp437_to_utf8(bytes)); }
  harness::VirtualScreen screen;
};

// The console bytes up to the end of the n-th (1-based) "Press A Key To
// Continue": what the caller looks at while that key is awaited. All of
// `written` when there are fewer.
inline std::string_view shown_at_key_wait(std::string_view written, int n) {
  constexpr std::string_view PROMPT = "Press A Key To Continue";
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t found = written.find(PROMPT, at);
    if (found == std::string_view::npos) return written;
    at = found + PROMPT.size();
  }
  return written.substr(0, at);
}
