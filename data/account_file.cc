// The account file ZLMRUSER.DAT: finding, creating, reading and writing one
// account at a time into a UserSlot. A file that cannot be read counts as
// missing, and then nothing changes; a read that fails is never taken for a
// blank record, which a later write would store over the account, and the
// sysop's log says so. Records the file is too short to hold (an
// account_count ahead of the file, a torn last record) read as a blank name
// and zeros rather than failing.
#include "data/account_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "data/coding.h"
#include "data/file_lock.h"
#include "data/file_policies.h"
#include "data/sysop_log.h"
#include "platform/env.h"

namespace {

int64_t record_offset(int record_number) {
  return static_cast<int64_t>(record_number - 1) * ACCOUNT_RECORD_SIZE;
}

// Puts a record's fields into the slot; record_number is left alone.
void load_into(UserSlot& slot, std::string_view bytes) {
  static_cast<UserRecord&>(slot) = decode_user_record(bytes);
}

// The sysop learns of every read that failed on a file that is there: the
// operation that needed the record did not happen.
void report_failed_read(const std::string& what) {
  const int error = env().files->read_error();
  tell_sysop(std::string(ACCOUNT_FILE_NAME) + ": " + what + " could not be read" +
             (error != 0 ? ": " + std::string(std::strerror(error)) : std::string()) + ".");
}

// The searches stream the file through a buffer of this many records (under
// 128 KiB), so a file of 32,767 accounts is never held whole.
constexpr int RECORDS_PER_BLOCK = 2048;

// Record `index` (from 0) of a block as the file holds it: short or empty
// where the file ends.
std::string_view record_in(std::string_view block, int index) {
  const auto at = static_cast<std::size_t>(index) * ACCOUNT_RECORD_SIZE;
  return at < block.size() ? block.substr(at, ACCOUNT_RECORD_SIZE) : std::string_view();
}

// The name bytes of a record as they lie; fewer where the file ends, whose
// missing bytes count as blanks.
std::string_view stored_name(std::string_view record) {
  return record.substr(0, std::min<std::size_t>(record.size(), NAME_WIDTH));
}

// A stored name without its padding; zero bytes pad too.
std::string_view trimmed(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  return name;
}

// Shows the stored names of records 1 to account_count in turn, where they
// lie in the file, until `matches` accepts one; then that record is decoded into
// the slot and record_number is its number. When none matches, the slot
// holds the last record counted and record_number is 0. Returns false (and
// changes nothing) when the file cannot be read.
template <typename Matches>
bool search_accounts(int slot, const Matches& matches) {
  const int count = config_value(CV_ACCOUNT_COUNT);
  // Opened once for the whole search, its blocks read into one buffer that
  // is never cleared: only the bytes read are looked at.
  FileSystem& files = *env().files;
  const std::unique_ptr<OpenedFile> file = files.open_to_read(ACCOUNT_FILE_NAME);
  if (!file) {
    if (files.readable(ACCOUNT_FILE_NAME)) report_failed_read("the accounts");
    return false;
  }
  const auto room = std::make_unique_for_overwrite<char[]>(
      static_cast<std::size_t>(std::clamp(count, 0, RECORDS_PER_BLOCK)) * ACCOUNT_RECORD_SIZE);
  std::string_view block;
  int block_first = 1;  // the record number of the block's first record
  int block_records = 0;
  int found = 0;
  bool file_ended = false;
  // The first block is read even when no account is counted: a file that
  // cannot be read must still say so.
  for (;;) {
    block_records = std::clamp(count - block_first + 1, 0, RECORDS_PER_BLOCK);
    const auto block_size = static_cast<std::size_t>(block_records) * ACCOUNT_RECORD_SIZE;
    const int64_t got =
        file->read_at(record_offset(block_first), room.get(), static_cast<int64_t>(block_size));
    if (got < 0) {
      report_failed_read("the accounts");  // it opened: it is there
      return false;
    }
    block = std::string_view(room.get(), static_cast<std::size_t>(got));
    for (int i = 0; i < block_records && found == 0; ++i)
      if (matches(stored_name(record_in(block, i)))) found = block_first + i;
    file_ended = block.size() < block_size;
    if (found != 0 || file_ended || block_first + block_records > count) break;
    block_first += block_records;
  }
  const int last_read = block_first + block_records - 1;
  // Every record counted behind the file's end has a blank name.
  if (found == 0 && file_ended && count > last_read && matches(std::string_view()))
    found = last_read + 1;

  UserSlot& s = user_slot(slot);
  s.record_number = static_cast<int16_t>(found);
  const int shown = found != 0 ? found : count;
  if (shown >= block_first && shown <= last_read)
    load_into(s, record_in(block, shown - block_first));
  else if (shown >= 1)
    load_into(s, "");
  return true;
}

char upper_case(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

UserRecordBytes user_record_bytes(const UserRecord& record) {
  UserRecordBytes out;
  std::copy(record.name.bytes.begin(), record.name.bytes.end(), out.begin());
  char* at = out.data() + NAME_WIDTH;
  for (int16_t value :
       {record.balance, record.time_cops, record.booby_traps, record.robberies_today,
        record.in_jail, record.paroled, record.wounded, record.withdrawn_today}) {
    store_int16(at, value);
    at += 2;
  }
  return out;
}

std::string encode_user_record(const UserRecord& record) {
  const UserRecordBytes bytes = user_record_bytes(record);
  return std::string(bytes.data(), bytes.size());
}

UserRecord decode_user_record(std::string_view bytes) {
  // A short record is first made whole with what its missing bytes read as,
  // so every field is then taken from where it lies.
  UserRecordBytes whole;
  const char* from = bytes.data();
  if (bytes.size() < whole.size()) {
    std::fill(whole.begin(), whole.begin() + NAME_WIDTH, ' ');
    std::fill(whole.begin() + NAME_WIDTH, whole.end(), '\0');
    bytes.copy(whole.data(), whole.size());
    from = whole.data();
  }
  UserRecord record;
  std::copy(from, from + NAME_WIDTH, record.name.bytes.begin());
  const char* at = from + NAME_WIDTH;
  for (int16_t* field :
       {&record.balance, &record.time_cops, &record.booby_traps, &record.robberies_today,
        &record.in_jail, &record.paroled, &record.wounded, &record.withdrawn_today}) {
    *field = load_int16(at);
    at += 2;
  }
  return record;
}

bool account_find_or_create(int slot, std::string_view name) {
  // The stored name holds 42 characters, so the search uses the same 42;
  // otherwise a caller with a longer name would get a new account each time.
  FixedText<NAME_WIDTH> wanted;
  wanted.set(name);
  const std::string wanted_name = wanted.trimmed();
  // Most names differ in their first bytes; only a name that starts as the
  // caller's is trimmed.
  const bool exists = search_accounts(slot, [&](std::string_view stored) {
    return stored.starts_with(wanted_name) && trimmed(stored).size() == wanted_name.size();
  });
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
  if (!write_file_at(*env().files, ACCOUNT_FILE_NAME, record_offset(s.record_number),
                     encode_user_record(s))) {
    static_cast<UserRecord&>(s) = UserRecord{};
    s.record_number = 0;
    return true;
  }
  count = s.record_number;
  return true;
}

bool account_find_by_prefix(int slot, std::string_view text) {
  return search_accounts(slot, [&](std::string_view stored) {
    return stored.size() >= text.size() &&
           std::equal(text.begin(), text.end(), stored.begin(),
                      [](char a, char b) { return upper_case(a) == upper_case(b); }) &&
           trimmed(stored).size() >= text.size();
  });
}

bool account_read(int slot) {
  FileSystem& files = *env().files;
  if (!files.readable(ACCOUNT_FILE_NAME)) return false;
  UserSlot& s = user_slot(slot);
  if (s.record_number < 1) return true;  // no record to read
  const std::optional<std::string> bytes =
      files.read_at(ACCOUNT_FILE_NAME, record_offset(s.record_number), ACCOUNT_RECORD_SIZE);
  if (!bytes) {
    report_failed_read("record " + std::to_string(s.record_number));
    return false;
  }
  load_into(s, *bytes);
  return true;
}

bool account_write(int slot) {
  return account_write_record(user_slot(slot));
}

bool account_write_record(const UserSlot& record) {
  FileSystem& files = *env().files;
  if (!files.readable(ACCOUNT_FILE_NAME)) return false;
  if (record.record_number < 1) return false;  // record 0 would land before the file's start
  return write_file_at(files, ACCOUNT_FILE_NAME, record_offset(record.record_number),
                       encode_user_record(record));
}

bool account_file_writable() {
  return write_file_at(*env().files, ACCOUNT_FILE_NAME, 0, "");
}

std::string account_file_write_refusal() {
  const int error = env().files->write_error();
  return std::string(ACCOUNT_FILE_NAME) + ": " +
         (error != 0 ? std::strerror(error) : "it cannot be written");
}

namespace {

int16_t add_int16(int16_t on_disk, int16_t now, int16_t before) {
  return static_cast<int16_t>(std::clamp<int>(on_disk + (now - before), INT16_MIN, INT16_MAX));
}

int16_t flag(int16_t on_disk, int16_t now, int16_t before) {
  return now != before ? now : on_disk;
}

}  // namespace

UserRecord merged_record(const UserRecord& on_disk, const UserRecord& slot,
                         const UserRecord& base) {
  UserRecord merged = on_disk;
  merged.name = slot.name;
  merged.balance = add_int16(on_disk.balance, slot.balance, base.balance);
  merged.time_cops = add_int16(on_disk.time_cops, slot.time_cops, base.time_cops);
  merged.booby_traps = add_int16(on_disk.booby_traps, slot.booby_traps, base.booby_traps);
  merged.robberies_today =
      add_int16(on_disk.robberies_today, slot.robberies_today, base.robberies_today);
  merged.withdrawn_today =
      add_int16(on_disk.withdrawn_today, slot.withdrawn_today, base.withdrawn_today);
  merged.in_jail = flag(on_disk.in_jail, slot.in_jail, base.in_jail);
  merged.paroled = flag(on_disk.paroled, slot.paroled, base.paroled);
  merged.wounded = flag(on_disk.wounded, slot.wounded, base.wounded);
  return merged;
}

bool account_merge(int slot, UserRecord& base, bool write) {
  FileSystem& files = *env().files;
  UserSlot& s = user_slot(slot);
  if (s.record_number < 1 || !files.readable(ACCOUNT_FILE_NAME)) return false;
  const FileLock lock(ACCOUNT_LOCK_FILE_NAME, ACCOUNT_LOCK_WAIT_SECONDS);
  if (!lock.held()) return false;
  const std::optional<std::string> bytes =
      files.read_at(ACCOUNT_FILE_NAME, record_offset(s.record_number), ACCOUNT_RECORD_SIZE);
  if (!bytes) return false;
  const UserRecord merged = merged_record(decode_user_record(*bytes), s, base);
  if (write && !write_file_at(files, ACCOUNT_FILE_NAME, record_offset(s.record_number),
                              encode_user_record(merged)))
    return false;
  static_cast<UserRecord&>(s) = merged;
  base = merged;
  return true;
}

bool account_change(int slot, const std::function<void(UserSlot&)>& change) {
  UserSlot& s = user_slot(slot);
  if (!game.run.many_nodes) {
    change(s);
    return account_write(slot);
  }
  const FileLock lock(ACCOUNT_LOCK_FILE_NAME, ACCOUNT_LOCK_WAIT_SECONDS);
  if (!lock.held()) {
    change(s);
    return false;
  }
  // A record that could not be read anew is not written: the slot would
  // store what the file held before over what it holds now.
  if (!account_read(slot)) return false;
  change(s);
  return account_write(slot);
}
