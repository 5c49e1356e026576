// The hosts' drop files (DOOR32.SYS, DOOR.SYS) as any host or damaged disk
// might leave them. Reading never gives a name with a line end or a lower
// case letter, a negative port or a time beyond the 32-bit guard; the
// DOOR.SYS rewrite keeps every other line, holds the time it was given in
// lines 18 and 19 (below zero too), reads back as that time, and a second
// rewrite with the same time changes nothing.
#include <cmath>
#include <string>
#include <string_view>

#include "data/drop_file_formats.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

void check_caller(const DropFileCaller& caller, DropFileFormat format) {
  fuzz_check(caller.name.find('\n') == std::string::npos, "a name must not hold a line end");
  for (char c : caller.name)
    fuzz_check(!(c >= 'a' && c <= 'z'), "a host's name must be upper case");
  fuzz_check(caller.port >= 0, "a port must not be negative");
  fuzz_check(caller.socket >= -1, "a socket is a descriptor or none");
  fuzz_check(caller.remote == (caller.port > 0), "a remote caller has a port, a local none");
  fuzz_check(caller.socket < 0 || format == DropFileFormat::door32_sys,
             "only DOOR32.SYS hands over a socket");
  fuzz_check(std::abs(static_cast<double>(caller.seconds_left)) <= (1 << 30),
             "the time must stay within the guard");
  fuzz_check(!std::isnan(caller.security_level), "a level must be a number");
  fuzz_check(caller.time_adjustment == 0, "the hosts' files carry no time adjustment");
  fuzz_check(caller.socket_fault.empty() || caller.socket < 0,
             "a socket the file could not name is none");
}

}  // namespace

ZELMOR_FUZZ_TARGET(host_drop_file) {
  for (const DropFileFormat format : {DropFileFormat::door32_sys, DropFileFormat::door_sys})
    for (const NameChoice names :
         {NameChoice::format_default, NameChoice::handle, NameChoice::real})
      check_caller(read_drop_file_caller(format, input, names), format);

  // The first bytes choose the time to write back, below zero too, the rest
  // is the file.
  int32_t seconds = 0;
  for (size_t i = 0; i < 3 && i < input.size(); ++i)
    seconds = seconds * 256 + static_cast<unsigned char>(input[i]);
  if (input.size() >= 3) seconds -= 1 << 23;
  const int32_t minutes = seconds >= 0 ? seconds / 60 : -((59 - seconds) / 60);
  const std::string_view file = input.substr(input.size() < 3 ? input.size() : 3);
  const std::string written = door_sys_with_time_left(file, seconds);
  const auto before = drop_file_text_lines(file);
  const auto after = drop_file_text_lines(written);
  fuzz_check(after.size() == (before.size() > 19 ? before.size() : 19),
             "the rewrite must keep the line count, and reach line 19");
  for (size_t i = 0; i < after.size(); ++i) {
    if (i == 17 || i == 18) continue;
    fuzz_check(after[i] == (i < before.size() ? before[i] : std::string()),
               "every other line must stay as it was");
  }
  fuzz_check(after[17] == std::to_string(seconds) && after[18] == std::to_string(minutes),
             "lines 18 and 19 must hold the seconds and the whole minutes left");
  if (seconds != 0) {
    const DropFileCaller caller =
        read_drop_file_caller(DropFileFormat::door_sys, written, NameChoice::handle);
    fuzz_check(caller.seconds_left == seconds, "the rewrite must read back as its time");
  }
  fuzz_check(door_sys_with_time_left(written, seconds) == written,
             "a second rewrite with the same time must change nothing");
}
