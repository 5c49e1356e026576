// The help texts as a table, and the command that shows them. The texts are
// the caller's own words as they have always stood, trailing blanks and
// empty lines included: "Press A Key To Continue" follows the last line
// right where it ends.
#include "screens/help.h"

#include <cctype>
#include <string>

#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

constexpr int FIRST_HELP_ROW = 22;
// Must cover the longest line in the table, since this many blanks erase it. The first line of T
// is exactly 77 characters; a longer one would leave its tail on the screen.
constexpr int BLANKED_WIDTH = 77;  // columns 2 to 78

// Each count must match the strings given, up to three. Strings left out become empty views that
// the count keeps from being sent, while a trailing "" that is counted places the cursor on a row
// of its own for the key prompt.
constexpr HelpEntry HELP_TEXTS[] = {
    {'W',
     3,
     {"Used to withdraw time from your account. You are limited by the amount of",
      "time in your account and your maximum daily withdraw limits.", ""}},
    {'D',
     3,
     {"Used to deposit time into your account for later use. Any time deposited is",
      "deducted from your time left. You can't deposit more than this amount. Your",
      "account can never exceed the maximum allowed. "}},
    {'X',
     3,
     {"Used to transfer time to another user. Any transfer is deducted from your",
      "account. If the recipient user can't be found, the transfer is aborted.", ""}},
    {'R',
     2,
     {"This option allows you to attempt to steal from someone else's account. You",
      "could get wounded or jailed should you get caught. "}},
    {'H',
     3,
     {"Used to lease a Cybernetic Time Cop Unit to guard your account from",
      "criminals. Besides the initial cost, there is also a daily fee.", ""}},
    {'T',
     2,
     {"Used to release a Cybernetic Time Cop Unit from service. Your account will be",
      "credited with the resale value. "}},
    {'P',
     3,
     {"Used to buy a Booby Trap to help protect your account from criminals.",
      "These require no maintenance and have no resale value.", ""}},
    {'B',
     3,
     {"Used to buy a 'Pick Four' lottery ticket. The cost of the ticket is deducted",
      "from your account. Winnings are based on the number of matches made. All",
      "winnings are credited to your account. "}},
    {'V',
     2,
     {"The Great Orb shows the all time great lottery winnings and biggest crimes.",
      "Names of the Great criminals remain annonymous. "}},
    {'J', 2, {"Shows who is currently in jail and their crimes. There are only 3 cells.", ""}},
    {'S', 2, {"Shows recent crimes that were committed against you. ", ""}},
    {'L',
     2,
     {"Displays lottery related information such as prize values, ticket costs, and",
      "daily stats. "}},
    {'C',
     2,
     {"Displays crime related information such as protection costs, fees, and daily", "stats. "}},
    {'?', 1, {"Allows brief option information. "}},
    {'Q', 1, {"Exits the time bank. "}},
};

// `k` counts from 1, as the loops in show_help do: k = 1 gives row 22 and k = 3 gives row 24.
std::string help_row(int k) {
  return cursor_to(FIRST_HELP_ROW - 1 + k, 2);
}

}  // namespace

// A linear search with an exact match, so 'w' finds nothing. The pointer leads into the constant
// table and stays valid for the whole run.
const HelpEntry* help_entry(char key) {
  for (const HelpEntry& entry : HELP_TEXTS)
    if (entry.key == key) return &entry;
  return nullptr;
}

void show_help() {
  show_status_line(ansi_colour(GREEN, 1) + "Help With Which Menu Option?", 0);
  bool timed_out = false;
  const std::string key = get_key(&timed_out);
  if (timed_out || key.empty()) return;
  // The cast to unsigned char comes first because toupper is undefined for negative values, which
  // a char above 127 can be.
  const HelpEntry* entry =
      help_entry(static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
  if (entry == nullptr) return;

  // Entries of one or two lines never reach row 24, so it is blanked here before the text is
  // drawn.
  send_text(cursor_to(24, 2) + std::string(BLANKED_WIDTH, ' '));
  send_text(ansi_colour(GREEN, 1));
  for (int k = 1; k <= entry->line_count; ++k)
    send_text(help_row(k) + std::string(entry->lines[static_cast<std::size_t>(k - 1)]));
  press_any_key();
  // Only the rows this entry used are cleared: for Q that is row 22 alone.
  for (int k = 1; k <= entry->line_count; ++k)
    send_text(help_row(k) + std::string(BLANKED_WIDTH, ' '));
}
