// The notice pages of the log viewer. The three places on a page stand at
// rows 5-8, 10-13 and 15-18 from column 30; a new page is written over the
// old one, and the places it does not fill are blanked.
#include "screens/log_viewer.h"

#include <string>

#include "data/event_log.h"
#include "data/game_state.h"
#include "screens/main_screen.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

constexpr int BOX_TALL_RIGHT = 4;

constexpr int FIRST_ENTRY_ROW = 5;
constexpr int ENTRY_ROWS = 5;  // date line, three text lines, one empty row
constexpr int ENTRIES_PER_PAGE = 3;
constexpr int ENTRY_COLUMN = 30;

void send_entry(int row) {
  const LogRecord& record = game.current_log;
  send_text(ansi_colour(YELLOW, 1));
  send_text(cursor_to(row, ENTRY_COLUMN) + "Date: " + record.date.full() +
            "   Time: " + record.time.full());
  for (int k = 1; k <= 3; ++k)
    send_text(cursor_to(row + k, ENTRY_COLUMN) + record.text(static_cast<std::size_t>(k)).full());
}

// The marks of what was shown are in the file as each notice is shown, so
// a run that ends at any key wait (a hang-up, the time over) keeps them;
// they reach the disk once, when the view ends, however it ends.
struct FlushMarksAtEnd {
  LogScan& scan;
  ~FlushMarksAtEnd() { log_flush_marks(scan); }
};

void wait_at_foot() {
  send_text(std::string(CSI) + "20;43f");
  press_any_key();
}

}  // namespace

void show_logs() {
  show_status_line("", 0);
  draw_frame(BOX_TALL_RIGHT);
  draw_panel(LOGS_AND_REPORTS);

  const int owner = user_slot(1).record_number;
  int row = FIRST_ENTRY_ROW;
  int index = 0;
  int entries_on_page = 0;
  LogScan scan;
  const FlushMarksAtEnd flush{scan};
  while (log_find_next(owner, index, scan)) {
    log_mark_seen_unflushed(index, scan);
    send_entry(row);
    row += ENTRY_ROWS;
    if (++entries_on_page == ENTRIES_PER_PAGE) {
      wait_at_foot();
      row = FIRST_ENTRY_ROW;
      entries_on_page = 0;
    }
    index += 1;
  }
  for (int place = entries_on_page + 1; place <= ENTRIES_PER_PAGE; ++place) {
    for (int k = 0; k < 4; ++k)
      send_text(cursor_to(row + k, ENTRY_COLUMN) + std::string(LOG_LINE_WIDTH, ' '));
    row += ENTRY_ROWS;
  }
  send_text(ansi_colour(WHITE, 1));
  send_text(std::string(CSI) + "19;49fEnd Of Logs");
  // While the caller reads the last page.
  log_flush_marks(scan);
  wait_at_foot();
  restore_lower_panel();
}
