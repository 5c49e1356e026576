// The event log ZELMOR.LOG: notices for callers, appended as things happen
// to their accounts, found and marked seen by the log view, and thinned out
// by daily maintenance. The purge replaces the log whole through a temporary
// file of its own, so a failure part-way leaves the old log as it was.
#include "data/event_log.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "data/coding.h"
#include "data/file_lock.h"
#include "data/file_policies.h"
#include "platform/env.h"

namespace {

// A notice is kept while its date key lies less than this from today's:
// about a month within one year, never across a new year (log_date_key).
constexpr int32_t MONTH_KEY_SPAN = 31;

// Where a record's seen flag and date stand.
constexpr std::size_t SEEN_OFFSET = 2;
constexpr std::size_t DATE_OFFSET = 4;

// Creates an empty log when there is none, so every operation finds one.
void open_log() {
  FileSystem& files = *env().files;
  // One that cannot be created shows as an empty log to every reader.
  if (!files.readable(LOG_FILE_NAME)) static_cast<void>(append_to_file(files, LOG_FILE_NAME, ""));
}

// The number of whole records in a log of `bytes` bytes: a torn last append
// is not a record.
int whole_records(int64_t bytes) {
  return bytes < 0 ? 0 : static_cast<int>(bytes / LOG_RECORD_SIZE);
}

int log_record_count() {
  return whole_records(env().files->file_size(LOG_FILE_NAME));
}

std::string_view record_at(std::string_view log, int index) {
  return log.substr(static_cast<std::size_t>(index) * LOG_RECORD_SIZE, LOG_RECORD_SIZE);
}

int64_t record_offset(int index) {
  return static_cast<int64_t>(index) * LOG_RECORD_SIZE;
}

// The number that the leading digits of a date field spell, after any
// leading blanks; 0 when there are none, so a blank date cannot fail.
int32_t digits_value(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  int32_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    value = value * 10 + (field[i] - '0');
  return value;
}

std::string_view field_of(std::string_view date, std::size_t from, std::size_t size) {
  return from < date.size() ? date.substr(from, size) : std::string_view();
}

// Records a search reads at a time: a block of about 160 KiB.
constexpr int READ_AHEAD_RECORDS = 1024;
constexpr int64_t READ_AHEAD_BYTES = static_cast<int64_t>(READ_AHEAD_RECORDS) * LOG_RECORD_SIZE;

}  // namespace

LogRecordBytes log_record_bytes(const LogRecord& record) {
  LogRecordBytes out;
  store_int16(out.data(), record.owner);
  store_int16(out.data() + SEEN_OFFSET, record.seen);
  char* at =
      std::copy(record.date.bytes.begin(), record.date.bytes.end(), out.data() + DATE_OFFSET);
  at = std::copy(record.time.bytes.begin(), record.time.bytes.end(), at);
  for (const auto& line : record.text) at = std::copy(line.bytes.begin(), line.bytes.end(), at);
  return out;
}

std::string encode_log_record(const LogRecord& record) {
  const LogRecordBytes bytes = log_record_bytes(record);
  return std::string(bytes.data(), bytes.size());
}

LogRecord decode_log_record(std::string_view bytes) {
  LogRecord record;
  std::size_t pos = 0;
  record.owner = get_int16(bytes, pos);
  record.seen = get_int16(bytes, pos);
  get_text(bytes, pos, record.date);
  get_text(bytes, pos, record.time);
  for (auto& line : record.text) get_text(bytes, pos, line);
  return record;
}

// Each line but the last breaks after the last blank within its first 48
// characters and keeps that blank. Two cases the program's own notices never
// meet: a text that would need a fourth line keeps its first three lines and
// loses the rest; a line that has no blank within its first 48 characters
// (a word longer than 48) takes the first 48 characters of that word, and the
// rest of the word, with the blank after it, is dropped, so the next line
// starts at the next word.
Table<FixedText<LOG_LINE_WIDTH>, 3> wrap_log_text(std::string_view text) {
  Table<FixedText<LOG_LINE_WIDTH>, 3> lines;
  std::string_view rest = text;
  std::size_t line = 1;
  for (; line <= lines.size() && rest.size() > LOG_LINE_WIDTH; ++line) {
    const std::size_t blank = rest.rfind(' ', LOG_LINE_WIDTH - 1);
    if (blank != std::string_view::npos) {
      lines(line).set(rest.substr(0, blank + 1));
      rest.remove_prefix(blank + 1);
    } else {
      lines(line).set(rest.substr(0, LOG_LINE_WIDTH));
      const std::size_t word_end = rest.find(' ', LOG_LINE_WIDTH);
      rest.remove_prefix(word_end == std::string_view::npos ? rest.size() : word_end + 1);
    }
  }
  if (line <= lines.size()) lines(line).set(rest);
  return lines;
}

int32_t log_date_key(std::string_view date) {
  const int32_t month = digits_value(field_of(date, 0, 2));
  const int32_t day = digits_value(field_of(date, 3, 2));
  const int32_t year = digits_value(field_of(date, 6, 4));
  return year * 65536 + ((month - 1) & 15) * 32 + ((day - 1) & 31);
}

LogStamp log_stamp_now() {
  LogStamp stamp;
  stamp.date.set(env().clock->system_date());
  stamp.time.set(env().clock->system_time().substr(0, 5));
  return stamp;
}

LogRecord new_log_record(std::string_view text, int owner, const LogStamp& stamp) {
  LogRecord record;
  record.text = wrap_log_text(text);
  record.owner = static_cast<int16_t>(owner);
  record.seen = 0;
  record.date = stamp.date;
  record.time = stamp.time;
  return record;
}

LogRecord new_log_record(std::string_view text, int owner) {
  return new_log_record(text, owner, log_stamp_now());
}

void log_post_message(std::string_view text, int owner) {
  LogRecord& record = game.current_log;
  record = new_log_record(text, owner);
  // Other nodes post notices too: the end of the log is found and written
  // under their common lock, so two notices never land on one place.
  std::optional<FileLock> lock;
  if (game.run.many_nodes) {
    lock.emplace(LOG_LOCK_FILE_NAME, LOG_LOCK_WAIT_SECONDS);
    if (!lock->held()) return;
  }
  open_log();
  // Behind the last whole record: a torn earlier append is overwritten
  // instead of shifting this record and every later one off the grid. A
  // notice that cannot be written is lost; no minute hangs on it.
  static_cast<void>(write_file_at(*env().files, LOG_FILE_NAME, record_offset(log_record_count()),
                                  encode_log_record(record)));
}

bool log_find_next(int owner, int& index, LogScan& scan) {
  if (!scan.file) {
    // A log the door may not write is still shown; its marks are lost.
    FileSystem& files = *env().files;
    scan.file = files.open_to_update(LOG_FILE_NAME);
    if (!scan.file) scan.file = files.open_to_read(LOG_FILE_NAME);
    if (!scan.file) return false;
  }
  if (index < 0) index = 0;
  for (;; ++index) {
    if (index < scan.first || index >= scan.first + scan.held) {
      // Taken once and never cleared: only the bytes read are looked at.
      if (!scan.block) scan.block = std::make_unique_for_overwrite<char[]>(READ_AHEAD_BYTES);
      const int64_t got =
          scan.file->read_at(record_offset(index), scan.block.get(), READ_AHEAD_BYTES);
      scan.first = index;
      scan.held = whole_records(got);
      if (scan.held == 0) return false;
    }
    const char* bytes = scan.block.get() + record_offset(index - scan.first);
    if (load_int16(bytes) == owner) {
      game.current_log = decode_log_record(std::string_view(bytes, LOG_RECORD_SIZE));
      return true;
    }
  }
}

bool log_find_next(int owner, int& index) {
  LogScan scan;
  return log_find_next(owner, index, scan);
}

void log_mark_seen_unflushed(int index, LogScan& scan) {
  if (index < scan.first || index >= scan.first + scan.held) return;
  std::string seen;
  put_int16(seen, 1);
  if (write_record_unsynced(*scan.file, record_offset(index) + SEEN_OFFSET, seen))
    scan.marks_unflushed = true;
  game.current_log.seen = 1;
}

void log_flush_marks(LogScan& scan) {
  if (!scan.marks_unflushed) return;
  // The marks are in the file already; a crash of the machine may only
  // show a notice once more.
  static_cast<void>(scan.file->sync());
  scan.marks_unflushed = false;
}

void for_each_kept_run(std::string_view log, int32_t today_key,
                       const std::function<void(std::string_view)>& keep_run) {
  const int count = whole_records(static_cast<int64_t>(log.size()));
  // Notices come in days: a date like the last one has the same key. The
  // last date is copied, as `keep_run` may move records within `log`.
  std::array<char, DATE_WIDTH> last_date{};
  bool any_date = false;
  bool last_date_kept = false;
  std::size_t run_start = 0;
  std::size_t run_end = 0;
  for (int index = 0; index < count; ++index) {
    const std::string_view bytes = record_at(log, index);
    bool keep = load_int16(bytes.data() + SEEN_OFFSET) == 0;
    if (keep) {
      const std::string_view date = bytes.substr(DATE_OFFSET, DATE_WIDTH);
      if (!any_date || date != std::string_view(last_date.data(), last_date.size())) {
        const int64_t age = static_cast<int64_t>(today_key) - log_date_key(date);
        date.copy(last_date.data(), last_date.size());
        any_date = true;
        last_date_kept = age > -MONTH_KEY_SPAN && age < MONTH_KEY_SPAN;
      }
      keep = last_date_kept;
    }
    if (!keep) continue;
    const std::size_t at = static_cast<std::size_t>(index) * LOG_RECORD_SIZE;
    if (at != run_end) {
      if (run_end != run_start) keep_run(log.substr(run_start, run_end - run_start));
      run_start = at;
    }
    run_end = at + LOG_RECORD_SIZE;
  }
  if (run_end != run_start) keep_run(log.substr(run_start, run_end - run_start));
}
