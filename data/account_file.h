// ZLMRUSER.DAT: one 58-byte record per caller who ever used the door. Record
// n (from 1) starts at (n - 1) * 58. Records are never deleted or moved; the
// number of valid records is account_count (ConfigValues(21)), not the size.
//
// Offset | Size | Field
// -------+------+-----------------
//      0 |   42 | name, blank-padded
//     42 |    2 | balance
//     44 |    2 | time_cops
//     46 |    2 | booby_traps
//     48 |    2 | robberies_today
//     50 |    2 | in_jail
//     52 |    2 | paroled
//     54 |    2 | wounded
//     56 |    2 | withdrawn_today
//
// Integers are 16-bit signed, little-endian.
//
// Every operation works on one UserSlot and returns whether ZLMRUSER.DAT
// exists (and, for account_read, whether the record could be read); when it
// does not, nothing changes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "data/game_state.h"

constexpr const char* ACCOUNT_FILE_NAME = "ZLMRUSER.DAT";
constexpr int ACCOUNT_RECORD_SIZE = 58;

// Finds the account whose name equals `name` (trailing blanks ignored, case
// counts) or creates it as record account_count + 1, raising account_count.
// When the file holds more whole records than account_count says (a count
// lost to a failed save), the new account goes behind the last of them, so
// no existing account is ever overwritten. A name longer than 42 characters
// is cut to 42 for both, so a caller always finds his account. When no
// record number is left (32,767 accounts) or the new record could not be
// written, record_number stays 0 and the count is not raised. The result
// says only whether the account file could be searched (false when it is
// missing or unreadable); record_number says whether an account is open.
bool account_find_or_create(int slot, std::string_view name);

// Finds the first account whose name begins with `text`, letters a-z
// compared without case. record_number stays 0 when none matches.
bool account_find_by_prefix(int slot, std::string_view text);

// Reads record record_number into the slot. A record the file is too short
// to hold reads as a blank name and zeros. Returns false, with the slot as
// it was and the sysop's log told, when the file is there but the read
// failed: such a slot must not be written back.
bool account_read(int slot);

// Writes the slot as record record_number. Returns false when the file is
// missing, the slot holds no record (record_number below 1) or the write
// failed, so the exit path can book accordingly and say so.
bool account_write(int slot);

// account_write for a record that is not a slot's: the slot's content as a
// caller wants it stored, while the slot itself stays as it is.
bool account_write_record(const UserSlot& record);

// With several nodes inside at once (ZELMOR_NODES=many), every change of a
// record is made under ZLMRUSER.LCK, an empty file every writer of an
// account locks for the moment of its read and write, on the record as the
// file holds it at that moment.
constexpr const char* ACCOUNT_LOCK_FILE_NAME = "ZLMRUSER.LCK";
// As for the settings: a holder keeps it for a moment only.
constexpr double ACCOUNT_LOCK_WAIT_SECONDS = 5;

// Changes another caller's account (slot 2): `change` applied to its record
// and written. With several nodes, under the account lock, on the record
// read anew, so that what his own node or a third one wrote meanwhile
// stays. False when the write (or the lock) failed; the slot then holds
// what `change` made of it.
bool account_change(int slot, const std::function<void(UserSlot&)>& change);

// The slot's record as the file holds it (`on_disk`) with the slot's own
// changes since `base` put in: each count (balance, cops, traps, robberies,
// minutes withdrawn) the file's plus the slot's difference from `base`,
// each flag (jail, parole, wounds) the slot's where it differs from `base`,
// else the file's.
UserRecord merged_record(const UserRecord& on_disk, const UserRecord& slot, const UserRecord& base);

// Under the account lock, reads the slot's record, merges the slot's changes
// since `base` into it, writes the result when `write`, and puts it in both
// the slot and `base`. False, with neither changed, when the lock, the read
// or the write failed.
bool account_merge(int slot, UserRecord& base, bool write);

// True when ZLMRUSER.DAT can be opened for writing (an empty write at its
// start, which changes nothing).
bool account_file_writable();

// Why ZLMRUSER.DAT could not be written, for the sysop: the file's name and
// the system's reason ("ZLMRUSER.DAT: Permission denied").
std::string account_file_write_refusal();

// A record's 58 bytes as the file holds them, for a caller that writes many
// records and wants no heap string for each.
using UserRecordBytes = std::array<char, ACCOUNT_RECORD_SIZE>;
UserRecordBytes user_record_bytes(const UserRecord& record);

std::string encode_user_record(const UserRecord& record);
// Bytes short of a whole record read as blanks in the name and zeros in the
// numbers.
UserRecord decode_user_record(std::string_view bytes);
