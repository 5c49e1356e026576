// ZELMOR.LOG as anything a disk might hold, and any notice text. Besides not
// crashing: a 163-byte record decodes and encodes back to the same bytes; a
// search finds only its owner's notices, in order; a notice is appended on
// the record grid; the purge keeps only whole, unseen records of the log, in
// their order.
//
// Input: two bytes of the owner searched for, one byte giving the length of
// a notice text (mod 200), the text, then the log.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/fakes/fake_env.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/event_log_support.h"

namespace {

std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

bool is_subsequence(std::string_view part, std::string_view whole) {
  size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

ZELMOR_FUZZ_TARGET(event_log) {
  if (input.size() < 3) return;
  const auto owner = static_cast<int16_t>(static_cast<unsigned char>(input[0]) |
                                          (static_cast<unsigned char>(input[1]) << 8));
  const size_t text_length = static_cast<unsigned char>(input[2]) % 200;
  const std::string_view rest = input.substr(3);
  const std::string text(rest.substr(0, text_length));
  const std::string log(rest.substr(text.size()));
  const size_t records = log.size() / LOG_RECORD_SIZE;
  for (size_t k = 0; k < records; ++k) {
    const std::string_view bytes =
        std::string_view(log).substr(k * LOG_RECORD_SIZE, LOG_RECORD_SIZE);
    fuzz_check(encode_log_record(decode_log_record(bytes)) == bytes,
               "a record must encode back to its bytes");
    log_date_key(decode_log_record(bytes).date.full());
  }

  FakeEnv env;
  env.files.files[LOG_FILE_NAME] = log;
  int index = 0;
  int previous = -1;
  while (log_find_next(owner, index)) {
    fuzz_check(index > previous && static_cast<size_t>(index) < records,
               "the search must move forward over whole records");
    fuzz_check(game.current_log.owner == owner, "the search must find the owner's notice");
    previous = index;
    ++index;
  }

  const auto lines = wrap_log_text(text);
  std::string wrapped;
  for (const auto& line : lines) wrapped += line.full();
  fuzz_check(is_subsequence(without_blanks(wrapped), without_blanks(text)),
             "the wrap must keep the text's characters in order");
  if (text.size() <= LOG_LINE_WIDTH)
    fuzz_check(trim_right(lines(1).full()) == trim_right(text) && lines(2).trimmed().empty() &&
                   lines(3).trimmed().empty(),
               "a short text must fill line 1 alone");

  log_post_message(text, owner);
  const std::string posted = env.files.files[LOG_FILE_NAME];
  fuzz_check(posted.size() == (records + 1) * LOG_RECORD_SIZE,
             "a notice must be appended on the record grid");
  fuzz_check(
      posted.substr(0, records * LOG_RECORD_SIZE) == log.substr(0, records * LOG_RECORD_SIZE),
      "appending must keep the notices before");

  log_mark_seen(static_cast<int>(records));
  log_purge();
  const std::string purged = env.files.files[LOG_FILE_NAME];
  fuzz_check(purged.size() % LOG_RECORD_SIZE == 0, "the purged log must be whole records");
  size_t from = 0;
  for (size_t k = 0; k < purged.size() / LOG_RECORD_SIZE; ++k) {
    const std::string kept = purged.substr(k * LOG_RECORD_SIZE, LOG_RECORD_SIZE);
    fuzz_check(decode_log_record(kept).seen == 0, "the purge must drop seen notices");
    bool found = false;
    for (; from < records; ++from) {
      if (log.compare(from * LOG_RECORD_SIZE, LOG_RECORD_SIZE, kept) == 0) {
        found = true;
        ++from;
        break;
      }
    }
    fuzz_check(found, "the purge must keep notices of the log, in order");
  }
}
