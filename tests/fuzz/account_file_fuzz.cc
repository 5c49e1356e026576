// ZLMRUSER.DAT and its count as anything a disk might hold. Besides not
// crashing: a 58-byte record decodes and encodes back to the same bytes; the
// exact search finds only an account of that name or creates one behind the
// counted records and every whole record, leaving every other byte of the
// file as it was; the
// prefix search finds only a name that begins with the text; a read of any
// record number stays inside the file's bounds.
//
// Input: two bytes of account_count (little-endian), one byte giving the
// length of the name (mod 64), the name, then the file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/account_file.h"
#include "data/game_state.h"
#include "tests/fakes/fake_env.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void check_round_trip(std::string_view file) {
  for (size_t offset = 0; offset + ACCOUNT_RECORD_SIZE <= file.size();
       offset += ACCOUNT_RECORD_SIZE) {
    const std::string_view record = file.substr(offset, ACCOUNT_RECORD_SIZE);
    fuzz_check(encode_user_record(decode_user_record(record)) == record,
               "a record must encode back to its bytes");
  }
}

}  // namespace

ZELMOR_FUZZ_TARGET(account_file) {
  if (input.size() < 3) return;
  const auto count = static_cast<int16_t>(static_cast<unsigned char>(input[0]) |
                                          (static_cast<unsigned char>(input[1]) << 8));
  const size_t name_length = static_cast<unsigned char>(input[2]) % 64;
  const std::string_view rest = input.substr(3);
  const std::string name(rest.substr(0, name_length));
  const std::string file(rest.substr(name.size()));
  check_round_trip(file);

  FakeEnv env;
  config_value(CV_ACCOUNT_COUNT) = count;
  env.files.files[ACCOUNT_FILE_NAME] = file;

  fuzz_check(account_find_or_create(1, name), "the file exists");
  const UserSlot caller = user_slot(1);
  const std::string& after = env.files.files[ACCOUNT_FILE_NAME];
  FixedText<NAME_WIDTH> wanted;
  wanted.set(name);
  if (config_value(CV_ACCOUNT_COUNT) == count) {
    fuzz_check(after == file, "finding an account must not change the file");
    if (caller.record_number != 0) {
      fuzz_check(caller.record_number >= 1 && caller.record_number <= count,
                 "a found account must be a counted record");
      fuzz_check(caller.name.trimmed() == wanted.trimmed(), "a found account must have the name");
    }
  } else {
    // Behind the counted records and behind every whole record the file
    // holds, so no account, counted or not, is ever overwritten.
    const int behind =
        std::max<int>(count, static_cast<int>(file.size() / ACCOUNT_RECORD_SIZE)) + 1;
    fuzz_check(config_value(CV_ACCOUNT_COUNT) == behind, "the count must be the new record's");
    fuzz_check(caller.record_number == behind, "a new account comes behind the others");
    const size_t offset = static_cast<size_t>(behind - 1) * ACCOUNT_RECORD_SIZE;
    fuzz_check(after.size() >= offset + ACCOUNT_RECORD_SIZE, "the new record must be written");
    fuzz_check(after.substr(0, std::min(file.size(), offset)) ==
                   file.substr(0, std::min(file.size(), offset)),
               "the other accounts must stay byte for byte");
    fuzz_check(decode_user_record(after.substr(offset, ACCOUNT_RECORD_SIZE)) == caller,
               "the new record must hold the new account");
  }

  if (account_find_by_prefix(2, name) && user_slot(2).record_number != 0)
    fuzz_check(upper(user_slot(2).name.trimmed()).starts_with(upper(name)),
               "a prefix match must begin with the text");

  for (const int record : {0, 1, static_cast<int>(count), count + 1, INT16_MAX, -1}) {
    user_slot(2).record_number = static_cast<int16_t>(record);
    account_read(2);
  }
}
