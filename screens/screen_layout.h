// The fixed layout of the main screen: the 15 menu entries and the labels of
// the 26 information fields (field n uses layout row n + 15), and the seven
// panels with their titles.
#pragma once

#include <string_view>

#include "data/game_state.h"

struct ScreenLayoutRow {
  std::string_view label;
  int row;
  int column;
  int key_position;  // 1-based position of the menu key letter in the label
};

constexpr int SCREEN_LAYOUT_ROWS = 41;
constexpr int MENU_ROWS = 15;
constexpr int INFORMATION_FIELDS = 26;

// Layout row r, 1-based.
const ScreenLayoutRow& screen_layout(int r);

struct PanelLayout {
  std::string_view title;  // stored with its cursor position, sent behind CSI
  int first_layout_row;    // 0 when the panel has no layout rows
  int last_layout_row;
  int value_colour;  // for the information panels
};

const PanelLayout& panel_layout(PanelId panel);
