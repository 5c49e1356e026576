// The drop file as any BBS (or a damaged disk) might leave it. Besides not
// crashing: it reads as 34 lines; the rewrite is exactly 34 lines, each ended
// by CR LF, and reads back as the same 34 lines; every numeric line has a
// value that is a number.
#include <cmath>
#include <string>
#include <string_view>

#include "data/drop_file.h"
#include "data/game_state.h"
#include "tests/fakes/fake_env.h"
#include "tests/fuzz/fuzz_target.h"

ZELMOR_FUZZ_TARGET(drop_file) {
  FakeEnv env;
  game.drop_file_path.set("DROP.DAT");
  env.files.files["DROP.DAT"] = std::string(input);
  fuzz_check(read_drop_file(), "an existing drop file must be read");
  const auto lines = game.drop_file_lines;
  for (const std::string& line : lines) {
    fuzz_check(line.find('\n') == std::string::npos, "a line must not hold a line end");
    fuzz_check(!std::isnan(drop_file_number(line)), "a numeric line must read as a number");
  }

  fuzz_check(write_drop_file(), "the drop file must be rewritten");
  const std::string written = env.files.files["DROP.DAT"];
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  fuzz_check(written == expected, "the rewrite must be the 34 lines with CR LF");

  reset_game_state();
  game.drop_file_path.set("DROP.DAT");
  fuzz_check(read_drop_file(), "the rewritten drop file must read back");
  for (int n = 1; n <= DROP_FILE_LINE_COUNT; ++n)
    fuzz_check(game.drop_file_lines(n) == lines(n), "the rewrite must read back the same");
}
