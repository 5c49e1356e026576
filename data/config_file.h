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

#include <string>

constexpr const char* CONFIG_FILE_NAME = "ZELMOR.CFG";
constexpr const char* CONFIG_TEMP_FILE_NAME = "ZELMOR.TMP";
constexpr int CONFIG_FILE_SIZE = 268;

// True when ZELMOR.CFG can be opened for reading.
bool config_file_exists();

// Reads ZELMOR.CFG into the shared state. When it is missing, says so on the
// local screen in two lines; when it is not 268 bytes long, says that it is
// damaged, with its size and the size expected, and leaves the state alone.
// Returns true only when the file was read.
bool load_config();

// Which command saves: each one owns a part of the file (the door run its
// counters, jackpot, jail, Great Orb, account count and maintenance date;
// maintenance the statistics and the date; the editor the drop file path and
// the settings of its menus).
enum class ConfigWriter { door_run, maintenance, editor };

// Writes all 268 bytes to a temporary file and renames it over ZELMOR.CFG,
// so a crash or a full disk leaves the old file or the new one. On failure
// the old file stays and the local screen says so. Returns success.
bool save_config(ConfigWriter writer = ConfigWriter::door_run);

// The default settings, in memory only; counters, jail, Great Orb and the
// maintenance date keep their values.
void set_default_config();

// Fills ConfigItemTable and ConfigMenuMap from the fixed data.
void build_config_item_table();

// The file image of the shared state, and back.
std::string encode_config();
void decode_config(const std::string& bytes);
