// Prompt-line messages and field redraws of the bank operations.
#include "bank/bank_messages.h"

#include <string>

#include "screens/main_screen.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

// Callers pass 0 when their own pause_for_key(2) follows, and 2 when they return right after, as
// transfer_time does.
void show_refusal(std::string_view text, double pause_seconds) {
  show_bright(RED, text, pause_seconds);
}

void show_notice(std::string_view text, double pause_seconds) {
  show_bright(CYAN, text, pause_seconds);
}

void show_done(double pause_seconds) {
  show_bright(WHITE, "Done!", pause_seconds);
}

void redraw_fields(std::initializer_list<int> fields) {
  // Sent once ahead of the loop, so even an empty list sends the colour; a deposit lists one
  // field, a withdrawal two.
  send_text(ansi_colour(CYAN, 1));
  for (int field : fields) show_field(field);
}
