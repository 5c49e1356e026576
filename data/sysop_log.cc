// The sysop's log: the line layout and the one append of each line.
#include "data/sysop_log.h"

#include <string>

#include "platform/env.h"

namespace {

// Control characters would break a line in two or reach the sysop's
// terminal as commands when he reads the log.
std::string one_line(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return line;
}

// mm-dd-yyyy as yyyy-mm-dd, so the log sorts by date; any other shape as
// it is.
std::string log_date(const std::string& date) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return date;
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

std::string caller_field() {
  const UserSlot& caller = user_slot(1);
  if (caller.record_number <= 0) return "-";
  std::string name = caller.name.trimmed();
  for (char& c : name) {
    if (c == '"') c = '\'';
  }
  return "\"" + name + "\"";
}

std::string signed_number(int32_t value) {
  return (value > 0 ? "+" : "") + std::to_string(value);
}

}  // namespace

void print_local(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  env().console->write(line);
  game.run.sysop_message_on_screen = true;
  tell_sysop(text);
}

void tell_sysop(std::string_view text) {
  sysop_log_write(text);
  env().console->notify_sysop(text);
}

std::string_view run_end_word(RunEnd end) {
  switch (end) {
    case RunEnd::quit:
      return "quit";
    case RunEnd::time:
      return "time";
    case RunEnd::inactivity:
      return "inactivity";
    case RunEnd::carrier:
      return "carrier";
    case RunEnd::jail:
      return "jail";
    case RunEnd::maintained:
      return "maintained";
    case RunEnd::not_due:
      return "not_due";
    case RunEnd::failed:
      return "failed";
    case RunEnd::refused:
    case RunEnd::none:
      break;
  }
  return "refused";
}

std::string sysop_log_line(std::string_view text) {
  Clock& clock = *env().clock;
  const std::string node = game.run.node > 0 ? std::to_string(game.run.node) : "-";
  const std::string word = game.run.command.empty() ? "-" : game.run.command;
  return log_date(clock.system_date()) + " " + clock.system_time() + " node=" + node + " " +
         one_line(word) + " " + one_line(text) + "\n";
}

void sysop_log_write(std::string_view text) {
  // The sysop's log is a record for him, not part of the books: a line it
  // will not take is lost, and the run goes on.
  static_cast<void>(env().files->append(SYSOP_LOG_FILE_NAME, sysop_log_line(text)));
}

std::string run_line_text() {
  const RunTally& tally = game.run.tally;
  const struct {
    const char* name;
    int32_t minutes;
  } figures[] = {
      {"deposited", tally.deposited},
      {"withdrawn", tally.withdrawn},
      {"transferred", tally.transferred},
      {"bought", tally.bought},
      {"sold", tally.sold},
      {"robbery_fees", tally.robbery_fees},
      {"stolen", tally.stolen},
      {"tickets", tally.tickets},
      {"won", tally.won},
      {"jail_fees", tally.jail_fees},
      {"sandman_given", tally.sandman_given},
      {"sandman_taken", tally.sandman_taken},
      {"day_fees", tally.day_fees},
  };
  std::string text = "end=" + std::string(run_end_word(game.run.end)) +
                     " caller=" + caller_field() +
                     " time=" + signed_number(game.run.time_budget - game.run.time_budget_at_entry);
  for (const auto& figure : figures)
    text += " " + std::string(figure.name) + "=" + std::to_string(figure.minutes);
  return text;
}
