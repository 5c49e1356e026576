// The sysop's log: the line layout and the one append of each line.
#include "data/sysop_log.h"

#include <optional>
#include <string>

#include "data/file_policies.h"
#include "platform/env.h"

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when none starts there.
size_t utf8_sequence_length(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                        : lead >= 0xe0 && lead <= 0xef ? 3
                        : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                       : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

bool is_c1(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9f;
}

// Control characters would break a line in two or reach the sysop's
// terminal as commands when he reads the log: C0, DEL and C1 alike, a C1
// as a byte of its own (0x9b is a CSI to many terminals) or in UTF-8. The
// bytes of any other UTF-8 character stay as they are.
std::string one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const size_t length = utf8_sequence_length(text, i);
    if (length > 0) {
      const bool c1 = byte == 0xc2 && is_c1(static_cast<unsigned char>(text[i + 1]));
      line += c1 ? std::string_view("?") : text.substr(i, length);
      i += length;
      continue;
    }
    line += byte < 0x20 || byte == 0x7f || is_c1(byte) ? '?' : static_cast<char>(byte);
    ++i;
  }
  return line;
}

// mm-dd-yyyy as yyyy-mm-dd, so the log sorts by date; any other shape as
// it is.
std::string log_date(const std::string& date) {
  // This test also keeps the substr calls in range. 03-09-2031 becomes 2031-03-09; only length and
  // dashes are checked, not the digits.
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return date;
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

std::string caller_field() {
  const UserSlot& caller = user_slot(1);
  // No account is loaded. The bare dash stays distinct from a name, which is always quoted.
  if (caller.record_number <= 0) return "-";
  std::string name = caller.name.trimmed();
  for (char& c : name) {
    // A double quote inside the name would end the quoted field early.
    if (c == '"') c = '\'';
  }
  return "\"" + name + "\"";
}

std::string signed_number(int32_t value) {
  // to_string supplies the minus itself, so 90 gives +90, -60 gives -60 and 0 stays unsigned.
  return (value > 0 ? "+" : "") + std::to_string(value);
}

}  // namespace

void print_local(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  env().console->write(line);
  game.run.sysop_message_on_screen = true;
  // Passes on the text without the CR LF added for the screen, which one_line would turn into two
  // question marks.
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
    // A run whose end was never set is reported as refused too.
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
  // The newline is added after one_line has run, since one_line would replace it as well.
  return log_date(clock.system_date()) + " " + clock.system_time() + " node=" + node + " " +
         one_line(word) + " " + one_line(text) + "\n";
}

void sysop_log_write(std::string_view text) {
  FileSystem& files = *env().files;
  std::string line = sysop_log_line(text);
  // A last line cut off before its LF (a full disk, an editor) must not
  // swallow the beginning of this one.
  const int64_t size = files.file_size(SYSOP_LOG_FILE_NAME);
  if (size > 0) {
    const std::optional<std::string> last = files.read_at(SYSOP_LOG_FILE_NAME, size - 1, 1);
    if (last && *last != "\n") line.insert(0, "\n");
  }
  if (append_to_file(files, SYSOP_LOG_FILE_NAME, line) || game.run.sysop_log_loss_told) return;
  // Once a run: every later line would fail the same way.
  game.run.sysop_log_loss_told = true;
  env().console->notify_sysop(std::string(SYSOP_LOG_FILE_NAME) +
                              " cannot be written: the sysop's log loses lines of this run.");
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
  // The time figure is in seconds, unlike the minutes of the tally: a budget of 3600 at entry and
  // 3000 now gives time=-600.
  std::string text = "end=" + std::string(run_end_word(game.run.end)) +
                     " caller=" + caller_field() +
                     " time=" + signed_number(game.run.time_budget - game.run.time_budget_at_entry);
  // Zero figures are written too, so every such line has the same fields in the same order.
  for (const auto& figure : figures)
    text += " " + std::string(figure.name) + "=" + std::to_string(figure.minutes);
  return text;
}
