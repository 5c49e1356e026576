// The layout is data: labels, positions and key positions as the caller sees
// them.
#include "screens/screen_layout.h"

#include <cstddef>

#include "data/table.h"
#include "terminal/output.h"

namespace {

// Two constant tables and their lookups tell the main screen's drawing code where text goes. A
// panel entry gives a title and a range of layout rows, and draw_panel walks that range, fetching
// each label by its 1-based number. Row order is therefore part of the contract: inserting or
// moving a row shifts the panel ranges and the field numbers with it.
constexpr ScreenLayoutRow SCREEN_LAYOUT[SCREEN_LAYOUT_ROWS] = {
    {"[W]ithdraw Time", 5, 3, 2},
    {"[D]eposit Time", 6, 3, 2},
    {"[X]fer To Someone Else", 7, 3, 2},
    {"[R]ob Somebody", 8, 3, 2},
    {"[H]ire Time Cop", 9, 3, 2},
    {"[T]erminate Time Cop", 10, 3, 2},
    {"[P]urchase Booby Trap", 11, 3, 2},
    {"[B]uy a Lottery Ticket", 12, 3, 2},
    {"[V]iew the Great Orb", 13, 3, 2},
    {"[J]ail Roster", 14, 3, 2},
    {"[S]how Logs", 15, 3, 2},
    {"[L]ottery Related Info", 16, 3, 2},
    {"[C]rime Related Info", 17, 3, 2},
    {"[?] Help Me!", 18, 3, 2},
    {"[Q]uit", 19, 3, 2},
    {"Account Balance:", 5, 30, 2},
    {"Time Cops:", 6, 30, 2},
    {"Booby Traps:", 7, 30, 2},
    {"Daily Cop Fee:", 8, 30, 2},
    {"Crimes Remaining:", 9, 30, 2},
    {"Withdrawn Today:", 5, 53, 2},
    {"Current Status:", 6, 53, 2},
    {"Max Possible Savings:", 7, 53, 2},
    {"Max Daily Withdrawal:", 8, 53, 2},
    {"Max Robbery Attempts:", 9, 53, 2},
    {"Tickets Cost:", 14, 30, 2},
    {"Tickets Sold Today:", 15, 30, 2},
    {"Payouts Today:", 16, 30, 2},
    {"Current Jackpot:", 14, 55, 2},
    {"Match 3 Pays:", 15, 55, 2},
    {"Match 2 Pays:", 16, 55, 2},
    {"Match 1 Pays:", 17, 55, 2},
    {"Cop Cost:", 14, 30, 2},
    {"Cop Resale Value:", 15, 30, 2},
    {"Daily Cop Fee:", 16, 30, 2},
    {"Booby Trap Cost:", 17, 30, 2},
    {"Rob Attempt Cost:", 18, 30, 2},
    {"Total Crimes Today:", 14, 53, 2},
    {"Cops Killed Today:", 15, 53, 2},
    {"Time Stolen Today:", 16, 53, 2},
    {"Arrests Made Today:", 17, 53, 2},
};

// The PanelId value is the index, so the entries must keep that enum's order. Each title completes
// the escape sequence that CSI begins: "3;12fMENU" puts MENU at row 3, column 12. A first row of 0
// makes draw_panel stop after the title.
constexpr PanelLayout PANELS[] = {
    {"3;12fMENU", 1, 15, 0},
    {"3;46fYOUR INFORMATION", 16, 25, CYAN},
    {"12;45fLOTTERY INFORMATION", 26, 32, YELLOW},
    {"12;46fCRIME INFORMATION", 33, 41, RED},
    {"3;48fTHE GREAT ORB", 0, 0, 0},
    {"3;48fWHO'S IN JAIL", 0, 0, 0},
    {"3;47fLOGS & REPORTS", 0, 0, 0},
};

}  // namespace

const ScreenLayoutRow& screen_layout(int r) {
  // A negative r turns into a huge size_t, so it lies above the upper bound.
  check_table_index("ScreenLayout", static_cast<std::size_t>(r), 1, SCREEN_LAYOUT_ROWS);
  // Row 16, field 1's label, is element 15.
  return SCREEN_LAYOUT[r - 1];
}

const PanelLayout& panel_layout(PanelId panel) {
  return PANELS[panel];
}
