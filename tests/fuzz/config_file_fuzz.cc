// ZELMOR.CFG as anything a disk might hold. Besides not crashing: a file the
// loader accepts is 268 bytes and the state encodes back to exactly those
// bytes, and saving it writes them unchanged; a file it refuses (any other
// size) leaves the state as it was, and nothing writes over it.
#include <string>
#include <string_view>

#include "data/config_file.h"
#include "data/game_state.h"
#include "tests/fakes/fake_env.h"
#include "tests/fuzz/fuzz_target.h"

ZELMOR_FUZZ_TARGET(config_file) {
  FakeEnv env;
  set_default_config();
  const std::string before = encode_config();
  env.files.files[CONFIG_FILE_NAME] = std::string(input);
  if (!load_config()) {
    fuzz_check(encode_config() == before, "a refused file must leave the state alone");
    fuzz_check(env.files.files[CONFIG_FILE_NAME] == input, "a refused file must stay as it is");
    return;
  }
  fuzz_check(input.size() == CONFIG_FILE_SIZE, "only a 268-byte file may be read");
  fuzz_check(encode_config() == input, "the settings must encode back to the same bytes");
  fuzz_check(save_config(), "saving must succeed");
  fuzz_check(env.files.files[CONFIG_FILE_NAME] == input, "saving must write the same bytes");
}
