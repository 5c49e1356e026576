// ZELMOR.CFG as anything a disk might hold. Besides not crashing: a file the
// loader accepts is 268 bytes and the state encodes back to those bytes
// (a negative price or fee is used as 0), and saving it writes them
// unchanged; a file it refuses (any other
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
  // Every setting is used as the file holds it, but a price or fee below 0,
  // which is used as 0; every other byte encodes back to itself.
  const std::string encoded = encode_config();
  for (int index = 1; index <= CONFIG_VALUE_COUNT; ++index) {
    const int16_t held = *config_value_in_file(std::string(input), index);
    fuzz_check(config_value(index) == held || (held < 0 && config_value(index) == 0),
               "a setting must be used as the file holds it, or a negative one as 0");
  }
  fuzz_check(
      encoded.substr(0, 42) == input.substr(0, 42) &&
          encoded.substr(42 + 2 * CONFIG_VALUE_COUNT) == input.substr(42 + 2 * CONFIG_VALUE_COUNT),
      "the settings must encode back to the same bytes");
  fuzz_check(save_config(), "saving must succeed");
  fuzz_check(env.files.files[CONFIG_FILE_NAME] == input, "saving must write the same bytes");
}
