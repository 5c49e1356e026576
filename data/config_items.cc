// The fixed data of the configuration item table, and the two builders that
// turn it into ConfigItemTable and ConfigMenuMap. The menu list comes first
// and the rows after it, as the table has always been read; the ten security
// tiers are stored once and copied.
#include "data/config_items.h"

#include <array>
#include <cstddef>

#include "data/config_file.h"

namespace {

struct ItemData {
  const char* label;
  int16_t minimum;
  int16_t maximum;
  int16_t default_value;
};

// Item rows shown at editor positions 21 to 44.
constexpr std::array<int16_t, 24> MENU_MAP_LIST = {1,  22, 26, 27, 42, 43, 44, 23, 24, 28, 29, 30,
                                                   31, 39, 40, 41, 25, 32, 33, 34, 35, 36, 37, 38};

constexpr const char* PATH_LABEL = "Path & Drop File";

// Rows 2 and 3: one security tier.
constexpr std::array<ItemData, 2> TIER_ROWS = {{
    {"Security Level (0-999)", 0, 999, 0},
    {"Max Daily Withdrawal (0-360 Min)", 0, 360, 30},
}};

// Rows 22 to 44.
constexpr std::array<ItemData, 23> RULE_ROWS = {{
    {"Maximum Account Balance (30-9999 Min)", 30, 9999, 3000},
    {"Maximum Time Cops per User (1-250)", 1, 250, 50},
    {"Maximum Booby Traps per User (1-250)", 1, 250, 25},
    {"Maximum Robbery Attempts per Day (0-10)", 0, 10, 3},
    {"Minimum Jackpot (5-5000 Min)", 5, 5000, 180},
    {"Lotto Ticket Cost (1-20 Min)", 1, 20, 5},
    {"Time Cop Cost (1-30 Min)", 1, 30, 5},
    {"Booby Trap Cost (1-30 Min)", 1, 30, 15},
    {"Time Cop Daily Fee (0-10 Min)", 0, 10, 1},
    {"Time Cop Resale Value (0-30 Min)", 0, 30, 2},
    {"Cost per Robbery Attempt (0-20 Min)", 0, 20, 5},
    {"Maximum Account Stealable (1-100%)", 1, 100, 25},
    {"Arrest Success Rate (1-75%)", 1, 75, 25},
    {"Cop Elude Chance (10-90%)", 10, 90, 30},
    {"Cop Kill Chance (5-75%)", 5, 75, 40},
    {"Chance of Booby Trap Trigger (1-90%)", 1, 90, 35},
    {"Get Out of Jail Fee (1-45 Min)", 1, 45, 15},
    {"Check for 'Sandman' Every (5-180 Seconds)", 5, 180, 15},
    {"Chance for 'Sandman' (1-75%)", 1, 75, 42},
    {"<RESERVED>", 0, 100, 0},
    {"Lotto Match 1 of 4 Payoff (0-60)", 0, 60, 15},
    {"Lotto Match 2 of 4 Payoff (0-180)", 0, 180, 25},
    {"Lotto Match 3 of 4 Payoff (0-360)", 0, 360, 50},
}};

ConfigItem make_item(const ItemData& data) {
  ConfigItem item;
  item.label.set(data.label);
  item.minimum = data.minimum;
  item.maximum = data.maximum;
  item.default_value = data.default_value;
  return item;
}

}  // namespace

ConfigMenuMap make_config_menu_map() {
  ConfigMenuMap map;
  for (int p = 1; p <= 20; ++p) map(p) = static_cast<int16_t>(p + 1);
  for (std::size_t i = 0; i < MENU_MAP_LIST.size(); ++i) map(21 + i) = MENU_MAP_LIST[i];
  return map;
}

ConfigItemTable make_config_item_table() {
  ConfigItemTable table;
  table(1).label.set(PATH_LABEL);
  table(2) = make_item(TIER_ROWS[0]);
  table(3) = make_item(TIER_ROWS[1]);
  for (int r = 4; r <= 21; ++r) table(r) = table(r % 2 + 2);
  for (std::size_t i = 0; i < RULE_ROWS.size(); ++i) table(22 + i) = make_item(RULE_ROWS[i]);
  return table;
}

void build_config_item_table() {
  game.config_menu_map = make_config_menu_map();
  game.config_items = make_config_item_table();
}
