// ZELMOR.CFG: the settings, the counters, the jail and the Great Orb in one
// 268-byte record, always rewritten whole.
//
// Offset | Size | Field
// -------+------+---------------------------------------------------------
//      0 |   42 | drop_file_path, blank-padded
//     42 |  102 | ConfigValues(1..51), int16 each
//    144 |   10 | last_maintenance_date
//    154 |   42 | Great Orb wins 1..3: winner (2), date (10), minutes (2)
//    196 |   54 | Great Orb robberies 1..3: victim (2), date (10),
//        |      |   minutes_lost (2), cops_lost (2), traps_lost (2)
//    250 |   18 | JailCells 1..3: prisoner (2), victim (2), cop_kills (2)
//
// Integers are 16-bit signed, little-endian. No header, no checksum.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

constexpr const char* CONFIG_FILE_NAME = "ZELMOR.CFG";
// The lock every writer of ZELMOR.CFG holds while it reads, merges and
// replaces the file. It is a file of its own because ZELMOR.CFG is replaced
// by a rename: a lock on the old file's inode would not keep out a writer
// that opens the new one. It stays, empty, in the door directory.
constexpr const char* CONFIG_LOCK_FILE_NAME = "ZELMOR.LCK";
constexpr int CONFIG_FILE_SIZE = 268;

// True when ZELMOR.CFG is there, whether or not it can be read: a file
// this process may not open is not a missing one, and must never be
// replaced by the defaults.
bool config_file_exists();

// Reads ZELMOR.CFG into the shared state. When it is missing, says so on the
// local screen in two lines; when it is not 268 bytes long, says that it is
// damaged, with its size and the size expected, and leaves the state alone.
// Returns true only when the file was read. A price or fee the file holds
// below 0 is used as 0 (see use_negative_prices_as_zero).
bool load_config();

// The settings that are minutes changing hands (costs, fees, payoffs, the
// jackpot's minimum) set to 0 where they stand below 0: a negative one
// would pay the caller for buying, or feed the jackpot from a payout. The
// first time in a program run that one is set, the local screen names
// each; the file itself is left as it is.
void use_negative_prices_as_zero();

// The jackpot as ZELMOR.CFG holds it; the jackpot in memory when the file
// cannot tell.
int16_t jackpot_on_disk();

// True unless ZELMOR.CFG is known to be as the last load_config read it:
// another command may have saved it since.
bool config_changed_since_load();

// Which command saves: each one owns a part of the file (the door run its
// counters, jackpot, jail, Great Orb, account count and maintenance date;
// maintenance the statistics and the date; the editor the drop file path and
// the settings of its menus).
enum class ConfigWriter { door_run, maintenance, editor };

// How long a writer waits for another to let go of ZELMOR.LCK. A save holds
// it for a moment only; a holder that keeps it longer is stopped or stalled,
// and waiting on would leave the caller in front of a blank screen.
constexpr double CONFIG_LOCK_WAIT_SECONDS = 5;

// Holds the lock on ZELMOR.CFG's writers for its lifetime. It waits up to
// CONFIG_LOCK_WAIT_SECONDS for another holder, and not at all once a
// hang-up or stop signal has come. When the lock cannot be had (held past
// the wait, a signal, a ZELMOR.LCK that cannot be opened) the local screen
// says why and held() is false: the writer then changes nothing. ZELMOR.CFG
// itself is never locked instead, since every save replaces it by a rename.
class ConfigFileLock {
 public:
  ConfigFileLock();
  ~ConfigFileLock();
  ConfigFileLock(const ConfigFileLock&) = delete;
  ConfigFileLock& operator=(const ConfigFileLock&) = delete;

  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// The image `writer` stores: the file as it stands on disk with the parts
// that `writer` owns taken from memory. A missing file, or one of the wrong
// size, is replaced by the whole image from memory.
std::string merged_config(const std::optional<std::string>& on_disk, ConfigWriter writer);

// Under the lock, re-reads ZELMOR.CFG, puts in what `writer` owns, keeps the
// rest as the file holds it and replaces the file in one step (replace_file),
// so a crash or a full disk leaves the old file or the new one, and a sysop's
// edit and a caller's game made at the same time both survive. On failure
// the old file stays and the local screen says so, as it does when the lock
// cannot be had. Returns success.
bool save_config(ConfigWriter writer = ConfigWriter::door_run);

// With several nodes (ZELMOR_NODES=many) the door run's save puts in each
// shared figure (the day's statistics, the jackpot) as the file holds it
// plus what this run added since it last read or wrote the file, the higher
// account count, and keeps the file's jail, Great Orb and maintenance date;
// memory then holds the same. One node's save thus never takes back what
// another's did.

// The shared figures, jail, Great Orb and maintenance date brought up to
// the 268-byte image `on_disk`, as the save above merges them; the
// settings stay as this run has them. A shorter image changes nothing.
void take_shared_figures(const std::string& on_disk);

// The same from ZELMOR.CFG as it stands; false when it cannot be read.
bool refresh_shared_figures();

// True when this run has changed a shared figure since it last read or
// wrote the file.
bool shared_figures_changed();

// Runs `change` (a change of the jail or the Great Orb) and saves it. With
// several nodes, under the settings lock, on the tables and figures as the
// file holds them, and saved at once: another node's change made meanwhile
// is never undone. With one node it changes memory only, saved at the exit.
// False when the lock could not be had or the save failed (the local
// screen says so); the change is then made in memory only.
bool change_shared_tables(const std::function<void()>& change);

// The door run's save with `jackpot` in the file instead of the jackpot in
// memory, which stays as it is.
bool save_config_with_jackpot(int16_t jackpot);

// The default settings, in memory only; counters, jail, Great Orb and the
// maintenance date keep their values.
void set_default_config();

// Fills ConfigItemTable and ConfigMenuMap from the fixed data.
void build_config_item_table();

// ConfigValues(index) as the file image `bytes` holds it, without decoding
// the rest; nothing when the image is not 268 bytes long.
std::optional<int16_t> config_value_in_file(const std::string& bytes, int index);

// The maintenance date as the file image `bytes` holds it, its 10 bytes;
// "" when the image is not 268 bytes long.
std::string maintenance_date_in_file(const std::string& bytes);

// The file image of the shared state, and back.
std::string encode_config();
void decode_config(const std::string& bytes);
