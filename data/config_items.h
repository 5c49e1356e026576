// The configuration item table: each setting's label, range and default,
// and the order in which the editor shows the rows. Both are built from
// fixed data; the defaults of ZELMOR.CFG come from the same rows.
#pragma once

#include "data/game_state.h"

constexpr int CONFIG_ITEM_COUNT = 44;

using ConfigItemTable = Table<ConfigItem, CONFIG_ITEM_COUNT>;
using ConfigMenuMap = Table<int16_t, CONFIG_ITEM_COUNT>;

// The item table as the fixed data makes it: row 1 the drop-file path
// (label only), rows 2 and 3 the tier pair, copied into rows 4 to 21, then
// rows 22 to 44. Labels are blank-padded (and cut) to 40 characters.
ConfigItemTable make_config_item_table();

// Editor position -> item row: positions 1 to 20 show rows 2 to 21, the
// rest follow the fixed list.
ConfigMenuMap make_config_menu_map();

// The ConfigValues index that item row `row` edits: row - 1 for rows 2 to
// 21, row for rows 22 to 44. REQUIRES: 2 <= row <= 44 (row 1 is the path).
inline int config_value_index(int row) {
  return row <= 21 ? row - 1 : row;
}
