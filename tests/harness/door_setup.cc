// The settings come from the program's own encoder: the byte layout has its
// own fixtures, and here only a valid file is needed.
#include "tests/harness/door_setup.h"

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "platform/posix_clock.h"

namespace harness {

std::string today() {
  PosixClock clock;
  return clock.system_date();
}

std::string default_config(const std::string& drop_path, const std::string& maintained_on) {
  // The encoder takes no argument: the settings travel through the global `game`. A test that runs
  // the game in its own process therefore loses its drop path and maintenance date to each call,
  // and must build the file before it sets up state of its own.
  reset_game_state();
  set_default_config();
  game.drop_file_path.set(drop_path);
  game.last_maintenance_date.set(maintained_on);
  return encode_config();
}

std::map<int, std::string> caller_lines(const std::string& name, bool on_line,
                                        const std::string& minutes) {
  return {{2, name},
          {5, on_line ? "1" : "0"},
          {6, on_line ? "1" : "0"},
          {7, minutes},
          {10, "TRUE"},
          {11, "100"},
          {16, "0"}};
}

std::string caller_drop_file(const std::string& name, bool on_line) {
  const std::map<int, std::string> lines = caller_lines(name, on_line);
  std::string content;
  // Counts from 1, as the map's keys do. A number the map lacks still gives a bare CR LF, so the
  // caller's seven lines become a file of full length.
  for (int n = 1; n <= DROP_FILE_LINE_COUNT; ++n)
    content += (lines.count(n) ? lines.at(n) : "") + "\r\n";
  return content;
}

void prepare_door(const ScratchDir& dir, const std::map<int, std::string>& drop_lines,
                  int line_count) {
  // Called without arguments, so the settings name DROP_FILE; the drop file below has to be
  // written under that same name.
  dir.write_file("ZELMOR.CFG", default_config());
  dir.write_file("ZLMRUSER.DAT", "");
  dir.write_drop_file(DROP_FILE, drop_lines, line_count);
}

LaunchOptions door_options(bool on_line) {
  LaunchOptions options;
  options.args = {"RUN"};
  options.with_line = on_line;
  return options;
}

std::string account_record(const std::string& name, int balance, int in_jail) {
  UserRecord record;
  record.name.set(name);
  // The record holds 16 bits, so a balance must lie within -32768..32767; 40000 would be stored as
  // -25536.
  record.balance = static_cast<int16_t>(balance);
  record.in_jail = static_cast<int16_t>(in_jail);
  return encode_user_record(record);
}

}  // namespace harness
