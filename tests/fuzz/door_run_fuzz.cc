// A whole door run (or a maintenance pass) on the fakes, with every file and
// every byte from the caller and the local keyboard fuzzed, and the disk
// perhaps filling up part-way. Besides not crashing or hanging: the run
// always ends through the exit path; a settings file that was whole is still
// 268 bytes, and one that was missing or damaged is never replaced; an
// account file and a log of whole records stay whole; a run that saved
// leaves a drop file of exactly 34 CR LF lines and no in-use marker; a run
// refused at another node's marker changes no file; and no temporary file is
// left behind while the disk has room. On a run whose disk fills up, the
// books never grow: the accounts' balances, the jackpot and the BBS's time
// end no higher than they started, but for what the rules granted.
//
// Input: sections separated by "\n#\n":
//   options  [0] bits: 1 ZELMOR.CFG missing, 2 drop file missing,
//                4 ZLMRUSER.DAT missing, 8 ZELMOR.LOG missing, 16 the marker
//                is there, 32 the carrier drops when the caller's bytes end,
//                64 MAINT instead of RUN, 128 the disk fills up
//            [1] the start, in quarters of an hour before midnight
//            [2] after how many writes the disk is full
//            [3] the day of the month
//   ZELMOR.CFG, the drop file, ZLMRUSER.DAT, ZELMOR.LOG (the file names the
//            drop file DROP.DAT; a settings file naming another gets none)
//   caller   chunks of [seconds to wait] [length] [bytes]
//   local    chunks of [seconds to wait] [length] [keys]; a 0 key followed by
//            a scan code is an extended key (0, 59 is F1)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/account_file.h"
#include "data/coding.h"
#include "data/config_file.h"
#include "data/drop_file.h"
#include "data/game_state.h"
#include "startup/startup.h"
#include "tests/fakes/fake_env.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

constexpr std::string_view SEPARATOR = "\n#\n";
constexpr const char* DROP = "DROP.DAT";
constexpr const char* MARKER = "ZELMORIN.USE";
constexpr const char* ACCOUNTS = "ZLMRUSER.DAT";
constexpr const char* LOG = "ZELMOR.LOG";

std::vector<std::string_view> sections(std::string_view input) {
  std::vector<std::string_view> parts;
  while (parts.size() < 7) {
    const size_t at = input.find(SEPARATOR);
    parts.push_back(input.substr(0, at));
    if (at == std::string_view::npos) {
      input = {};
    } else {
      input.remove_prefix(at + SEPARATOR.size());
    }
  }
  return parts;
}

unsigned char byte_at(std::string_view bytes, size_t i) {
  return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
}

// Walks [wait][length][bytes] chunks; `at` is the seconds from the start.
template <typename Chunk>
double for_each_chunk(std::string_view script, Chunk&& chunk) {
  double at = 0;
  size_t i = 0;
  while (i + 1 < script.size()) {
    at += byte_at(script, i);
    const size_t length = byte_at(script, i + 1);
    const std::string_view bytes = script.substr(i + 2, length);
    chunk(at, bytes);
    i += 2 + bytes.size();
  }
  return at;
}

std::vector<int> key_codes(std::string_view bytes) {
  std::vector<int> codes;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0 && i + 1 < bytes.size()) {
      codes.push_back(256 + static_cast<unsigned char>(bytes[++i]));
    } else if (c != 0) {
      codes.push_back(c);
    }
  }
  return codes;
}

bool whole(const MemFileSystem& files, const char* name, size_t record) {
  const auto it = files.files.find(name);
  return it == files.files.end() || it->second.size() % record == 0;
}

bool has_temporary(const MemFileSystem& files) {
  for (const auto& [name, content] : files.files) {
    std::string upper;
    for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper.ends_with(".TMP")) return true;
  }
  return false;
}

bool is_34_lines(const std::string& content) {
  size_t lines = 0;
  size_t start = 0;
  while (start < content.size()) {
    const size_t end = content.find('\n', start);
    if (end == std::string::npos || end == start || content[end - 1] != '\r') return false;
    ++lines;
    start = end + 1;
  }
  return lines == DROP_FILE_LINE_COUNT;
}

// The minutes in every account as the door reads them: the records up to
// the settings' account count or the file's last whole record, whichever
// is further, a torn or missing one with the bytes it has (the others read
// as zeros). A torn record beyond both is no account: the next new account
// takes its place.
int64_t balances(const std::map<std::string, std::string>& files) {
  const auto it = files.find(ACCOUNTS);
  if (it == files.end()) return 0;
  const auto config = files.find(CONFIG_FILE_NAME);
  const int counted = config == files.end()
                          ? 0
                          : config_value_in_file(config->second, CV_ACCOUNT_COUNT).value_or(0);
  const size_t accounts =
      std::max<size_t>(std::max(counted, 0), it->second.size() / ACCOUNT_RECORD_SIZE);
  int64_t sum = 0;
  for (size_t at = 0; at < accounts * ACCOUNT_RECORD_SIZE; at += ACCOUNT_RECORD_SIZE)
    sum += decode_user_record(at < it->second.size()
                                  ? std::string_view(it->second).substr(at, ACCOUNT_RECORD_SIZE)
                                  : std::string_view())
               .balance;
  return sum;
}

int64_t jackpot(const std::map<std::string, std::string>& files) {
  std::size_t at = 42 + 2 * (CV_CURRENT_JACKPOT - 1);
  return get_int16(files.at(CONFIG_FILE_NAME), at);
}

// Line 16 of a drop file the door wrote (34 CR LF lines).
double line_16(const std::string& content) {
  size_t at = 0;
  for (int line = 1; line < 16; ++line) at = content.find("\r\n", at) + 2;
  return drop_file_number(content.substr(at, content.find("\r\n", at) - at));
}

}  // namespace

ZELMOR_FUZZ_TARGET(door_run) {
  const std::vector<std::string_view> part = sections(input);
  const unsigned char options = byte_at(part[0], 0);
  const bool maint = options & 64;

  FakeEnv env;
  env.clock.now = 86400 - 900.0 * (byte_at(part[0], 1) % 96) - 1;
  char date[16];
  std::snprintf(date, sizeof date, "03-%02d-1996", 1 + byte_at(part[0], 3) % 28);
  env.clock.date = date;
  const char* names[] = {CONFIG_FILE_NAME, DROP, ACCOUNTS, LOG};
  for (int n = 0; n < 4; ++n)
    if (!(options & (1 << n))) env.files.files[names[n]] = std::string(part[1 + n]);
  if (options & 16) env.files.files[MARKER] = "";

  // MAINT never opens the caller's line, so nothing can arrive on it, nor
  // can it hang up.
  const double line_end = for_each_chunk(
      maint ? std::string_view() : part[5],
      [&](double at, std::string_view bytes) { env.line.arrive(std::string(bytes), at); });
  if ((options & 32) && !maint) env.line.drop_carrier(line_end + 1);
  for_each_chunk(
      part[6], [&](double at, std::string_view bytes) { env.console.press(key_codes(bytes), at); });
  if (options & 128) env.files.fail_from(1 + byte_at(part[0], 2) % 64);

  const auto before = env.files.files;
  const bool config_whole =
      before.count(CONFIG_FILE_NAME) && before.at(CONFIG_FILE_NAME).size() == CONFIG_FILE_SIZE;
  const bool accounts_whole = whole(env.files, ACCOUNTS, 58);
  const bool log_whole = whole(env.files, LOG, 163);

  // A door run ends with 0 whatever happens, as hosts may act on it; MAINT
  // tells cron with 1 that it failed or was refused.
  const int status = run_program(maint ? "MAINT" : "RUN");
  fuzz_check(status == 0 || (maint && status == 1), "the exit status must be 0 (MAINT: 0 or 1)");
  const auto& after = env.files.files;
  if (!maint) fuzz_check(game.run.exiting, "a door run must end through the exit path");
  // Settings may name one of the door's own files as the drop file; the run
  // then rewrites it as one, and its shape is the drop file's.
  const std::string drop_name = drop_file_name();

  if (config_whole) {
    fuzz_check(
        drop_name == CONFIG_FILE_NAME || (after.count(CONFIG_FILE_NAME) &&
                                          after.at(CONFIG_FILE_NAME).size() == CONFIG_FILE_SIZE),
        "ZELMOR.CFG must stay 268 bytes");
  } else if (before.count(CONFIG_FILE_NAME)) {
    fuzz_check(
        after.count(CONFIG_FILE_NAME) && after.at(CONFIG_FILE_NAME) == before.at(CONFIG_FILE_NAME),
        "a damaged ZELMOR.CFG must not be replaced");
  } else {
    fuzz_check(!after.count(CONFIG_FILE_NAME), "a missing ZELMOR.CFG must not be created");
  }
  if (accounts_whole && drop_name != ACCOUNTS)
    fuzz_check(whole(env.files, ACCOUNTS, 58), "ZLMRUSER.DAT must stay whole");
  if (log_whole && drop_name != LOG)
    fuzz_check(whole(env.files, LOG, 163), "ZELMOR.LOG must stay whole");

  if (!maint && game.run.state_to_save) {
    fuzz_check(!after.count(MARKER) || (options & 128), "a saved run must remove its marker");
    // A full disk keeps the BBS's own drop file; otherwise it is rewritten.
    // Settings that name another file of the door as the drop file (it
    // must be there to be read) get that file rewritten instead.
    if (before.count(DROP) && after.count(DROP) && drop_name == DROP)
      fuzz_check(
          is_34_lines(after.at(DROP)) || ((options & 128) && after.at(DROP) == before.at(DROP)),
          "the drop file must be 34 CR LF lines");
  } else if (!maint && (options & 16)) {
    // The sysop's log says why; nothing else may change.
    std::map<std::string, std::string> data_files = after;
    data_files.erase("ZELMSYS.LOG");
    fuzz_check(data_files == before, "a refused run must change no file");
  }

  // The books of a run on a full disk, in seconds. A BBS figure beyond
  // what line 16 can be written back as is left out: its rounding is no
  // fault of the books.
  const double entry_time = game.run.time_adjustment_at_entry;
  if (!maint && (options & 128) && config_whole && after.count(CONFIG_FILE_NAME) &&
      before.count(DROP) && after.count(DROP) && drop_name == DROP && entry_time > -1e9 &&
      entry_time < 1e9) {
    const double time_moved = after.at(DROP) == before.at(DROP) || !is_34_lines(after.at(DROP))
                                  ? 0
                                  : line_16(after.at(DROP)) - entry_time;
    const double grown =
        60.0 * (balances(after) - balances(before) + jackpot(after) - jackpot(before)) +
        time_moved - static_cast<double>(game.run.seconds_granted);
    fuzz_check(grown < 1, "a full disk must never create minutes");
  }
  if (!(options & 128)) fuzz_check(!has_temporary(env.files), "no temporary file may stay");
}
