// ZELMOR.LOG: notices for callers about what happened to their accounts while
// they were away. Records are numbered from 0; record k starts at k * 163.
//
// Offset | Size | Field
// -------+------+------------------------------------------------------
//      0 |    2 | owner: record number of the account the notice is for
//      2 |    2 | seen: 0 not yet shown, 1 shown
//      4 |   10 | date written, mm-dd-yyyy
//     14 |    5 | time written, hh:mm
//     19 |  144 | text: three lines of 48 characters, blank-padded
//
// Integers are 16-bit signed, little-endian. Each operation opens the log,
// creating it empty when missing, and closes it again; a scan (LogScan)
// holds it open from its first search to its end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/game_state.h"
#include "platform/env.h"

constexpr const char* LOG_FILE_NAME = "ZELMOR.LOG";
constexpr int LOG_RECORD_SIZE = 163;
// With several nodes, the lock every poster of a notice holds while it
// finds the log's end and writes there.
constexpr const char* LOG_LOCK_FILE_NAME = "ZELMLOG.LCK";
constexpr double LOG_LOCK_WAIT_SECONDS = 5;

// The system date and the hour and minute, as a notice is stamped.
struct LogStamp {
  FixedText<DATE_WIDTH> date;
  FixedText<5> time;
};
LogStamp log_stamp_now();

// A new notice for `owner`: the text word-wrapped into its three lines,
// unseen, stamped with the system date and time (or with `stamp`, for many
// notices written at once).
LogRecord new_log_record(std::string_view text, int owner);
LogRecord new_log_record(std::string_view text, int owner, const LogStamp& stamp);

// Word-wraps the text into the three lines of the current log record and
// appends it, unseen, for `owner`, stamped with the system date and time.
void log_post_message(std::string_view text, int owner);

// A search of the log that goes on from where the last one stopped: the
// log held open from the first search to the end of the scan, read forward
// in blocks of whole records into one buffer, so each record is read once.
// Records past the block are read when the search gets there, so notices
// appended meanwhile are found too.
struct LogScan {
  std::unique_ptr<OpenedFile> file;  // opened to update where the door may
  std::unique_ptr<char[]> block;     // room for a block, taken at the first read
  int first = 0;                     // the record number of the block's first record
  int held = 0;                      // the whole records the block holds
  bool marks_unflushed = false;
};

// Searches records index, index + 1, ... for the first one of `owner`. When
// found, index is left on it and the record is in the current log record.
// Only the record found is decoded.
bool log_find_next(int owner, int& index, LogScan& scan);
bool log_find_next(int owner, int& index);

// Marks record index, which the scan just found, seen (two bytes) and the
// current log record too, through the scan's file: in the file at once (a
// killed process leaves it there) but put on disk only by log_flush_marks,
// one flush for all the marks of a scan.
void log_mark_seen_unflushed(int index, LogScan& scan);
void log_flush_marks(LogScan& scan);

// The purge: the unseen notices of a piece of a log that starts on a
// record, handed to `keep` in runs of records that lie next to each other,
// in their order, and only those whose date key (log_date_key) differs from
// today_key, today's, by less than 31 either way. Within a year that is
// about a month; a notice of another year never qualifies, so a three-day-
// old December notice is dropped on 2 January. A torn last record is
// dropped. `keep` may move the runs it is given to earlier places in the
// piece.
void for_each_kept_run(std::string_view log, int32_t today_key,
                       const std::function<void(std::string_view)>& keep);

// The three 48-character lines the word wrap makes of a text.
Table<FixedText<LOG_LINE_WIDTH>, 3> wrap_log_text(std::string_view text);

// year * 65536 + (month - 1) * 32 + (day - 1) of a mm-dd-yyyy date.
int32_t log_date_key(std::string_view date);

// A record's 163 bytes as the file holds them, for a caller that writes many
// records and wants no heap string for each.
using LogRecordBytes = std::array<char, LOG_RECORD_SIZE>;
LogRecordBytes log_record_bytes(const LogRecord& record);

std::string encode_log_record(const LogRecord& record);
LogRecord decode_log_record(std::string_view bytes);
