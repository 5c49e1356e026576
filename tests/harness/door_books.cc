// Reading a door directory's files back with the program's own decoders.
#include "tests/harness/door_books.h"

#include <cstdlib>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"

namespace harness {

// Reads a door directory back and judges it in two steps: first whether the files have whole sizes
// and lines, then how many minutes they hold. The second step relies on the first having found
// nothing. Both load the configuration into the global game state and overwrite what was there.
std::vector<std::string> damaged_files(const ScratchDir& dir, const std::string& drop) {
  std::vector<std::string> damage;
  const std::string config = dir.read_file(CONFIG_FILE_NAME).value_or("");
  if (config.size() != static_cast<size_t>(CONFIG_FILE_SIZE)) {
    damage.push_back("ZELMOR.CFG is " + std::to_string(config.size()) + " bytes");
  } else {
    reset_game_state();
    decode_config(config);
    if (config_value(CV_ACCOUNT_COUNT) < 0) damage.push_back("ZELMOR.CFG counts below 0");
  }
  const auto accounts = dir.read_file(ACCOUNT_FILE_NAME);
  // Unlike the log, which may be absent, the account file must exist, though it may be empty.
  if (!accounts || accounts->size() % ACCOUNT_RECORD_SIZE != 0)
    damage.push_back("ZLMRUSER.DAT is missing or not whole records");
  const auto log = dir.read_file(LOG_FILE_NAME);
  if (log && log->size() % LOG_RECORD_SIZE != 0) damage.push_back("ZELMOR.LOG is not whole");
  const std::string drop_file = dir.read_file(drop).value_or("");
  if (split_crlf_lines(drop_file).size() != DROP_FILE_LINE_COUNT || !drop_file.ends_with("\r\n"))
    damage.push_back("the drop file is not 34 CR LF lines");
  return damage;
}

DoorBooks read_books(const ScratchDir& dir, const std::string& drop) {
  DoorBooks books;
  reset_game_state();
  decode_config(dir.read_file(CONFIG_FILE_NAME).value_or(""));
  books.jackpot = config_value(CV_CURRENT_JACKPOT);
  const std::string accounts = dir.read_file(ACCOUNT_FILE_NAME).value_or("");
  // Only counted accounts are added up, so a record appended beyond the count does not change the
  // books.
  for (int n = 1; n <= config_value(CV_ACCOUNT_COUNT); ++n) {
    const size_t offset = static_cast<size_t>(n - 1) * ACCOUNT_RECORD_SIZE;
    // Ends the sum if the count runs past the file, where substr() would throw.
    if (offset >= accounts.size()) break;
    books.account_minutes +=
        decode_user_record(std::string_view(accounts).substr(offset, ACCOUNT_RECORD_SIZE)).balance;
  }
  const std::vector<std::string> lines = split_crlf_lines(dir.read_file(drop).value_or(""));
  if (lines.size() >= 16) books.bbs_seconds = std::atoll(lines[15].c_str());
  return books;
}

}  // namespace harness
