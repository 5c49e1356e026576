// The account file ZLMRUSER.DAT: finding, creating, reading and writing one
// account at a time into a UserSlot. A file that cannot be read counts as
// missing, and then nothing changes. Records the file is too short to hold
// (an account_count ahead of the file, a torn last record) read as a blank
// name and zeros rather than failing.
#include "data/account_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/coding.h"
#include "platform/env.h"

namespace {

int64_t record_offset(int record_number) {
  return static_cast<int64_t>(record_number - 1) * ACCOUNT_RECORD_SIZE;
}

// Puts a record's fields into the slot; record_number is left alone.
void load_into(UserSlot& slot, std::string_view bytes) {
  static_cast<UserRecord&>(slot) = decode_user_record(bytes);
}

// Reads records 1 to account_count in turn into the slot until `matches`
// accepts one; then record_number is that record's number, otherwise 0.
// Returns false (and changes nothing) when the file cannot be read.
bool search_accounts(int slot, const std::function<bool(const UserRecord&)>& matches) {
  const std::optional<std::string> file = env().files->read_file(ACCOUNT_FILE_NAME);
  if (!file) return false;
  UserSlot& s = user_slot(slot);
  s.record_number = 0;
  const std::string_view bytes = *file;
  for (int n = 1; n <= config_value(CV_ACCOUNT_COUNT); ++n) {
    const auto offset = static_cast<std::size_t>(record_offset(n));
    load_into(s, offset < bytes.size() ? bytes.substr(offset, ACCOUNT_RECORD_SIZE) : "");
    if (matches(s)) {
      s.record_number = static_cast<int16_t>(n);
      break;
    }
  }
  return true;
}

std::string upper_case(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

}  // namespace

std::string encode_user_record(const UserRecord& record) {
  std::string out;
  out.reserve(ACCOUNT_RECORD_SIZE);
  put_text(out, record.name);
  for (int16_t value :
       {record.balance, record.time_cops, record.booby_traps, record.robberies_today,
        record.in_jail, record.paroled, record.wounded, record.withdrawn_today})
    put_int16(out, value);
  return out;
}

UserRecord decode_user_record(std::string_view bytes) {
  UserRecord record;
  std::size_t pos = 0;
  get_text(bytes, pos, record.name);
  for (int16_t* field :
       {&record.balance, &record.time_cops, &record.booby_traps, &record.robberies_today,
        &record.in_jail, &record.paroled, &record.wounded, &record.withdrawn_today})
    *field = get_int16(bytes, pos);
  return record;
}

bool account_find_or_create(int slot, std::string_view name) {
  // The stored name holds 42 characters, so the search uses the same 42;
  // otherwise a caller with a longer name would get a new account each time.
  FixedText<NAME_WIDTH> wanted;
  wanted.set(name);
  const bool exists = search_accounts(
      slot, [&](const UserRecord& record) { return record.name.trimmed() == wanted.trimmed(); });
  if (!exists) return false;
  UserSlot& s = user_slot(slot);
  if (s.record_number != 0) return true;
  int16_t& count = config_value(CV_ACCOUNT_COUNT);
  // The search left the last record read in the slot; it is not the caller's.
  static_cast<UserRecord&>(s) = UserRecord{};
  const int64_t whole_records =
      std::max<int64_t>(0, env().files->file_size(ACCOUNT_FILE_NAME)) / ACCOUNT_RECORD_SIZE;
  const int64_t last = std::max<int64_t>(count, whole_records);
  if (last >= INT16_MAX) return true;  // no record number is left to give
  s.name = wanted;
  s.record_number = static_cast<int16_t>(last + 1);
  // A record that could not be stored is no account: nothing booked on it
  // would ever reach the file.
  if (!env().files->write_at(ACCOUNT_FILE_NAME, record_offset(s.record_number),
                             encode_user_record(s))) {
    static_cast<UserRecord&>(s) = UserRecord{};
    s.record_number = 0;
    return true;
  }
  count = s.record_number;
  return true;
}

bool account_find_by_prefix(int slot, std::string_view text) {
  const std::string prefix = upper_case(text);
  return search_accounts(slot, [&](const UserRecord& record) {
    return upper_case(record.name.trimmed()).starts_with(prefix);
  });
}

bool account_read(int slot) {
  FileSystem& files = *env().files;
  if (!files.exists(ACCOUNT_FILE_NAME)) return false;
  UserSlot& s = user_slot(slot);
  if (s.record_number < 1) return true;  // no record to read
  load_into(s, files.read_at(ACCOUNT_FILE_NAME, record_offset(s.record_number), ACCOUNT_RECORD_SIZE)
                   .value_or(""));
  return true;
}

bool account_write(int slot) {
  FileSystem& files = *env().files;
  if (!files.exists(ACCOUNT_FILE_NAME)) return false;
  const UserSlot& s = user_slot(slot);
  if (s.record_number < 1) return false;  // record 0 would land before the file's start
  return files.write_at(ACCOUNT_FILE_NAME, record_offset(s.record_number), encode_user_record(s));
}

bool account_file_writable() {
  return env().files->write_at(ACCOUNT_FILE_NAME, 0, "");
}
