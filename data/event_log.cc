// The event log ZELMOR.LOG: notices for callers, appended as things happen
// to their accounts, found and marked seen by the log view, and thinned out
// by daily maintenance. The purge replaces the log whole through a temporary
// file of its own, so a failure part-way leaves the old log as it was.
#include "data/event_log.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "data/coding.h"
#include "platform/env.h"

namespace {

// Two dates count as less than a month apart below this key difference.
constexpr int32_t MONTH_KEY_SPAN = 31;

// Creates an empty log when there is none, so every operation finds one.
void open_log() {
  FileSystem& files = *env().files;
  if (!files.exists(LOG_FILE_NAME)) files.append(LOG_FILE_NAME, "");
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

}  // namespace

std::string encode_log_record(const LogRecord& record) {
  std::string out;
  out.reserve(LOG_RECORD_SIZE);
  put_int16(out, record.owner);
  put_int16(out, record.seen);
  put_text(out, record.date);
  put_text(out, record.time);
  for (const auto& line : record.text) put_text(out, line);
  return out;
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

LogRecord new_log_record(std::string_view text, int owner) {
  LogRecord record;
  record.text = wrap_log_text(text);
  record.owner = static_cast<int16_t>(owner);
  record.seen = 0;
  record.date.set(env().clock->system_date());
  record.time.set(env().clock->system_time().substr(0, 5));
  return record;
}

void log_post_message(std::string_view text, int owner) {
  LogRecord& record = game.current_log;
  record = new_log_record(text, owner);
  open_log();
  // Behind the last whole record: a torn earlier append is overwritten
  // instead of shifting this record and every later one off the grid.
  env().files->write_at(LOG_FILE_NAME, record_offset(log_record_count()),
                        encode_log_record(record));
}

bool log_find_next(int owner, int& index) {
  open_log();
  const std::string log = env().files->read_file(LOG_FILE_NAME).value_or("");
  const int count = whole_records(static_cast<int64_t>(log.size()));
  if (index < 0) index = 0;
  for (; index < count; ++index) {
    const LogRecord record = decode_log_record(record_at(log, index));
    if (record.owner == owner) {
      game.current_log = record;
      return true;
    }
  }
  return false;
}

void log_mark_seen(int index) {
  open_log();
  // A record past the end would be created as a fragment; there is nothing
  // there to mark.
  if (index < 0 || index >= log_record_count()) return;
  std::string seen;
  put_int16(seen, 1);
  env().files->write_at(LOG_FILE_NAME, record_offset(index) + 2, seen);
  game.current_log.seen = 1;
}

std::string purged_log(std::string_view log, std::string_view today) {
  const int32_t today_key = log_date_key(today);
  const int count = whole_records(static_cast<int64_t>(log.size()));
  std::string kept;
  kept.reserve(log.size());
  for (int index = 0; index < count; ++index) {
    const std::string_view bytes = record_at(log, index);
    const LogRecord record = decode_log_record(bytes);
    const int64_t age = static_cast<int64_t>(today_key) - log_date_key(record.date.full());
    if (record.seen == 0 && age > -MONTH_KEY_SPAN && age < MONTH_KEY_SPAN) kept.append(bytes);
  }
  return kept;
}

void log_purge() {
  FileSystem& files = *env().files;
  open_log();
  const std::optional<std::string> log = files.read_file(LOG_FILE_NAME);
  if (!log) return;  // an unreadable log is kept as it is
  files.replace_file(LOG_FILE_NAME, purged_log(*log, env().clock->system_date()));
}
