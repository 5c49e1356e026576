// Reading and writing ZELMOR.CFG, and the default settings. The file is one
// record in the field order of the table in config_file.h. It is replaced
// whole through a temporary file of its own, so a crash or a full disk
// during a save leaves either the old file or the new one on disk, never a
// torn mixture; a file of the wrong size is reported and never used, so
// nothing later writes half-read settings back over it. Three commands write
// it (the door run, maintenance, the editor); each save merges what its
// command owns into the file as it stands, under one lock.
#include "data/config_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/coding.h"
#include "data/config_items.h"
#include "data/file_lock.h"
#include "data/file_policies.h"
#include "data/game_state.h"
#include "data/sysop_log.h"
#include "platform/env.h"

namespace {

constexpr std::size_t value_offset(int index) {
  return 42 + 2 * static_cast<std::size_t>(index - 1);
}

constexpr std::array<int, 11> PRICE_VALUES = {
    CV_MIN_JACKPOT,          CV_LOTTO_TICKET_COST,     CV_TIME_COP_COST,        CV_BOOBY_TRAP_COST,
    CV_TIME_COP_DAILY_FEE,   CV_TIME_COP_RESALE_VALUE, CV_ROBBERY_ATTEMPT_COST, CV_JAIL_FEE,
    CV_LOTTO_MATCH_1_PAYOFF, CV_LOTTO_MATCH_2_PAYOFF,  CV_LOTTO_MATCH_3_PAYOFF,
};

}  // namespace

std::optional<int16_t> config_value_in_file(const std::string& bytes, int index) {
  if (bytes.size() != static_cast<std::size_t>(CONFIG_FILE_SIZE) || index < 1 ||
      index > CONFIG_VALUE_COUNT)
    return std::nullopt;
  std::size_t at = value_offset(index);
  return get_int16(bytes, at);
}

std::string maintenance_date_in_file(const std::string& bytes) {
  if (bytes.size() != static_cast<std::size_t>(CONFIG_FILE_SIZE)) return "";
  return bytes.substr(value_offset(CONFIG_VALUE_COUNT + 1), DATE_WIDTH);
}

bool config_file_exists() {
  return env().files->file_size(CONFIG_FILE_NAME) >= 0;
}

std::string encode_config() {
  std::string out;
  out.reserve(CONFIG_FILE_SIZE);
  put_text(out, game.drop_file_path);
  for (int16_t value : game.config_values) put_int16(out, value);
  put_text(out, game.last_maintenance_date);
  for (const GreatOrbWin& row : game.great_orb.wins) {
    put_int16(out, row.winner);
    put_text(out, row.date);
    put_int16(out, row.minutes);
  }
  for (const GreatOrbRobbery& row : game.great_orb.robberies) {
    put_int16(out, row.victim);
    put_text(out, row.date);
    put_int16(out, row.minutes_lost);
    put_int16(out, row.cops_lost);
    put_int16(out, row.traps_lost);
  }
  for (const JailCell& cell : game.jail_cells) {
    put_int16(out, cell.prisoner);
    put_int16(out, cell.victim);
    put_int16(out, cell.cop_kills);
  }
  return out;
}

void decode_config(const std::string& bytes) {
  std::size_t pos = 0;
  get_text(bytes, pos, game.drop_file_path);
  for (int16_t& value : game.config_values) value = get_int16(bytes, pos);
  get_text(bytes, pos, game.last_maintenance_date);
  for (GreatOrbWin& row : game.great_orb.wins) {
    row.winner = get_int16(bytes, pos);
    get_text(bytes, pos, row.date);
    row.minutes = get_int16(bytes, pos);
  }
  for (GreatOrbRobbery& row : game.great_orb.robberies) {
    row.victim = get_int16(bytes, pos);
    get_text(bytes, pos, row.date);
    row.minutes_lost = get_int16(bytes, pos);
    row.cops_lost = get_int16(bytes, pos);
    row.traps_lost = get_int16(bytes, pos);
  }
  for (JailCell& cell : game.jail_cells) {
    cell.prisoner = get_int16(bytes, pos);
    cell.victim = get_int16(bytes, pos);
    cell.cop_kills = get_int16(bytes, pos);
  }
}

bool load_config() {
  FileSystem& files = *env().files;
  if (!config_file_exists()) {
    print_local("ZELMOR.CFG file not found, terminating program.");
    print_local("Use the ZELMOR CONFIG command to create.");
    return false;
  }
  // Taken before the read, so a save in between shows as a change later.
  const std::string stamp = files.file_stamp(CONFIG_FILE_NAME);
  const std::optional<std::string> bytes = files.read_file(CONFIG_FILE_NAME);
  if (!bytes) {
    print_local("ZELMOR.CFG cannot be read, terminating program.");
    return false;
  }
  if (bytes->size() != static_cast<std::size_t>(CONFIG_FILE_SIZE)) {
    print_local("ZELMOR.CFG is damaged: " + std::to_string(bytes->size()) + " bytes, " +
                std::to_string(CONFIG_FILE_SIZE) + " expected.");
    print_local("Restore it from a backup; ZELMOR CONFIG will not replace it.");
    return false;
  }
  // No command ever lowers the account count below 0: a file that says so
  // is damaged, and new accounts would get record numbers before the file's
  // start, where nothing they book is ever stored.
  if (const int16_t count = *config_value_in_file(*bytes, CV_ACCOUNT_COUNT); count < 0) {
    print_local("ZELMOR.CFG is damaged: it counts " + std::to_string(count) + " accounts.");
    print_local("Restore it from a backup; ZELMOR CONFIG will not replace it.");
    return false;
  }
  decode_config(*bytes);
  game.on_disk.config_values = game.config_values;
  use_negative_prices_as_zero();
  game.config_file_stamp = stamp;
  return true;
}

void use_negative_prices_as_zero() {
  const ConfigItemTable items = make_config_item_table();
  bool any = false;
  for (int index : PRICE_VALUES) {
    int16_t& value = config_value(index);
    if (value >= 0) continue;
    // Every price lies past the tiers, where the item row is the index.
    if (!game.negative_prices_reported)
      print_local("ZELMOR.CFG: " + items(index).label.trimmed() + " is " + std::to_string(value) +
                  "; used as 0.");
    value = 0;
    any = true;
  }
  // A door run loads the same file twice: the sysop is told once.
  if (any) game.negative_prices_reported = true;
}

int16_t jackpot_on_disk() {
  // Other nodes move the file's jackpot too: what this run owes or is owed
  // is measured from the jackpot it last read or wrote.
  if (game.run.many_nodes) return game.on_disk.config_values(CV_CURRENT_JACKPOT);
  const std::string file = env().files->read_file(CONFIG_FILE_NAME).value_or("");
  return config_value_in_file(file, CV_CURRENT_JACKPOT).value_or(config_value(CV_CURRENT_JACKPOT));
}

bool config_changed_since_load() {
  return game.config_file_stamp.empty() ||
         env().files->file_stamp(CONFIG_FILE_NAME) != game.config_file_stamp;
}

namespace {

// A run of bytes of the file image.
struct ByteRange {
  std::size_t offset;
  std::size_t size;
};
constexpr std::size_t values_size(int first, int last) {
  return 2 * static_cast<std::size_t>(last - first + 1);
}

constexpr ByteRange DROP_FILE_PATH_BYTES{0, NAME_WIDTH};
constexpr ByteRange TIER_BYTES{value_offset(1), values_size(1, 20)};
constexpr ByteRange ACCOUNT_COUNT_BYTES{value_offset(CV_ACCOUNT_COUNT), 2};
constexpr ByteRange RULE_BYTES{value_offset(CV_MAX_ACCOUNT_BALANCE),
                               values_size(CV_MAX_ACCOUNT_BALANCE, CV_LOTTO_MATCH_3_PAYOFF)};
constexpr ByteRange STATISTICS_BYTES{value_offset(CV_TOTAL_CRIMES_TODAY),
                                     values_size(CV_TOTAL_CRIMES_TODAY, CV_PAYOUTS_TODAY)};
constexpr ByteRange JACKPOT_BYTES{value_offset(CV_CURRENT_JACKPOT), 2};
constexpr ByteRange MAINTENANCE_DATE_BYTES{144, DATE_WIDTH};
constexpr ByteRange GREAT_ORB_AND_JAIL_BYTES{154, CONFIG_FILE_SIZE - 154};

// The figures every node's run changes: the account count and the day's
// statistics and jackpot.
constexpr std::array<int, 8> SHARED_FIGURES = {
    CV_ACCOUNT_COUNT, CV_TOTAL_CRIMES_TODAY, CV_COPS_KILLED_TODAY, CV_TIME_STOLEN_TODAY,
    CV_ARRESTS_TODAY, CV_TICKETS_SOLD_TODAY, CV_PAYOUTS_TODAY,     CV_CURRENT_JACKPOT,
};

// What each writer puts into the file; everything else it keeps as it finds
// it.
std::vector<ByteRange> owned_bytes(ConfigWriter writer) {
  switch (writer) {
    case ConfigWriter::door_run:
      return {ACCOUNT_COUNT_BYTES, STATISTICS_BYTES, JACKPOT_BYTES, MAINTENANCE_DATE_BYTES,
              GREAT_ORB_AND_JAIL_BYTES};
    case ConfigWriter::maintenance:
      return {STATISTICS_BYTES, MAINTENANCE_DATE_BYTES};
    case ConfigWriter::editor:
      return {DROP_FILE_PATH_BYTES, TIER_BYTES, RULE_BYTES};
  }
  return {};
}

}  // namespace

ConfigFileLock::ConfigFileLock() {
  const LockOutcome outcome =
      wait_for_lock(CONFIG_LOCK_FILE_NAME, CONFIG_LOCK_WAIT_SECONDS, LockKind::exclusive);
  held_ = outcome.state == LockWait::locked;
  report_lock_outcome(CONFIG_LOCK_FILE_NAME, outcome, CONFIG_LOCK_WAIT_SECONDS);
}

ConfigFileLock::~ConfigFileLock() {
  if (held_) env().files->unlock(CONFIG_LOCK_FILE_NAME);
}

std::string merged_config(const std::optional<std::string>& on_disk, ConfigWriter writer) {
  const std::string from_memory = encode_config();
  if (!on_disk || on_disk->size() != static_cast<std::size_t>(CONFIG_FILE_SIZE)) return from_memory;
  std::string merged = *on_disk;
  for (const ByteRange& range : owned_bytes(writer))
    merged.replace(range.offset, range.size, from_memory, range.offset, range.size);
  return merged;
}

void take_shared_figures(const std::string& on_disk) {
  if (on_disk.size() != static_cast<std::size_t>(CONFIG_FILE_SIZE)) return;
  Table<int16_t, CONFIG_VALUE_COUNT>& base = game.on_disk.config_values;
  for (int index : SHARED_FIGURES) {
    const int16_t file = *config_value_in_file(on_disk, index);
    int16_t& value = config_value(index);
    if (index == CV_ACCOUNT_COUNT) {
      // Accounts are only ever added: the higher count holds them all.
      value = std::max(value, file);
    } else {
      const int ours = value - base(index);
      value = file;
      add_to_counter(value, ours);
    }
    base(index) = file;
  }
  // The jail, the Great Orb and the maintenance date change only under the
  // settings lock, saved at once (change_shared_tables): the file's are the
  // latest. The settings and the drop file path stay as this run has them.
  const FixedText<NAME_WIDTH> drop_file_path = game.drop_file_path;
  const Table<int16_t, CONFIG_VALUE_COUNT> values = game.config_values;
  decode_config(on_disk);
  game.drop_file_path = drop_file_path;
  game.config_values = values;
}

bool shared_figures_changed() {
  for (int index : SHARED_FIGURES)
    if (config_value(index) != game.on_disk.config_values(index)) return true;
  return false;
}

bool refresh_shared_figures() {
  const std::optional<std::string> on_disk = env().files->read_file(CONFIG_FILE_NAME);
  if (!on_disk || on_disk->size() != static_cast<std::size_t>(CONFIG_FILE_SIZE)) return false;
  take_shared_figures(*on_disk);
  return true;
}

namespace {

// The save under the lock; `change`, when given, runs on the state as the
// file and this run's own figures make it, before it is written; `jackpot`,
// when given, stands in the file in place of the jackpot in memory (with
// several nodes: the file's own, without this run's part of it).
bool store_config(ConfigWriter writer, std::optional<int16_t> jackpot,
                  const std::function<void()>& change) {
  FileSystem& files = *env().files;
  const ConfigFileLock lock;
  if (lock.held()) {
    const std::optional<std::string> on_disk =
        files.readable(CONFIG_FILE_NAME) ? files.read_file(CONFIG_FILE_NAME) : std::nullopt;
    const bool shared = writer == ConfigWriter::door_run && game.run.many_nodes;
    if (shared && on_disk) take_shared_figures(*on_disk);
    if (change) change();
    std::string image = merged_config(on_disk, writer);
    if (jackpot) {
      std::string value;
      put_int16(value, shared ? game.on_disk.config_values(CV_CURRENT_JACKPOT) : *jackpot);
      image.replace(JACKPOT_BYTES.offset, JACKPOT_BYTES.size, value);
    }
    if (replace_file(files, CONFIG_FILE_NAME, image)) {
      if (shared)
        for (int index : SHARED_FIGURES)
          if (!jackpot || index != CV_CURRENT_JACKPOT)
            game.on_disk.config_values(index) = config_value(index);
      return true;
    }
  } else if (change) {
    change();
  }
  print_local("ZELMOR.CFG could not be saved; the file on disk is unchanged.");
  return false;
}

}  // namespace

bool save_config(ConfigWriter writer) {
  return store_config(writer, std::nullopt, nullptr);
}

bool change_shared_tables(const std::function<void()>& change) {
  if (!game.run.many_nodes) {
    change();
    return true;
  }
  return store_config(ConfigWriter::door_run, std::nullopt, change);
}

bool save_config_with_jackpot(int16_t jackpot) {
  return store_config(ConfigWriter::door_run, jackpot, nullptr);
}

void set_default_config() {
  const ConfigItemTable items = make_config_item_table();
  game.drop_file_path.set("D:\\SF\\SFMAIN.DAT");
  for (int row = 2; row <= CONFIG_ITEM_COUNT; ++row)
    config_value(config_value_index(row)) = items(row).default_value;
}
