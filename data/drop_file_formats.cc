// Reading the hosts' drop files into one record, and DOOR.SYS's way back.
// Line numbers below are the hosts' published layouts; a line the file
// lacks reads as empty, so a short file gives the defaults of the README.
#include "data/drop_file_formats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace {

// DOOR32.SYS
constexpr int D32_COMM_TYPE = 1;
constexpr int D32_HANDLE = 2;
constexpr int D32_REAL_NAME = 6;
constexpr int D32_ALIAS = 7;
constexpr int D32_SECURITY_LEVEL = 8;
constexpr int D32_MINUTES_LEFT = 9;
constexpr int D32_EMULATION = 10;
constexpr int D32_NODE = 11;
constexpr int D32_COMM_TELNET = 2;

// DOOR.SYS
constexpr int DS_COM_PORT = 1;
constexpr int DS_NODE = 4;
constexpr int DS_NAME = 10;
constexpr int DS_SECURITY_LEVEL = 15;
constexpr int DS_SECONDS_LEFT = 18;
constexpr int DS_MINUTES_LEFT = 19;
constexpr int DS_GRAPHICS = 20;
constexpr int DS_ALIAS = 36;     // the 52-line form only
constexpr int DS_SHORTEST = 31;  // the older form; the newer has 52 lines
// The most seconds some hosts write into line 18; the time may be longer.
constexpr double DS_SECONDS_CAP = 32767;

// The 34-line file
constexpr int L34_NAME = 2;
constexpr int L34_REMOTE = 5;
constexpr int L34_PORT = 6;
constexpr int L34_MINUTES_LEFT = 7;
constexpr int L34_ANSI = 10;
constexpr int L34_SECURITY_LEVEL = 11;
constexpr int L34_TIME_ADJUSTMENT = 16;

// Only ASCII letters change; bytes outside a to z pass through as they are, so accented names keep
// their original bytes whatever the locale.
std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// The highest node number the sysop's log gives as it is, as for ZELMOR_NODE.
constexpr double MAX_NODE = 99999;

// A node number as the file gives it; a figure that is no node (below 1, or
// too large for any BBS) names none, rather than a number of its own making.
int node_number(double figure) {
  return figure >= 1 && figure <= MAX_NODE ? nearest_int32(figure) : 0;
}

class Lines {
 public:
  explicit Lines(std::string_view content) : lines_(drop_file_text_lines(content)) {}
  // Line n (1-based), or "" past the end.
  std::string text(int n) const {
    return n >= 1 && static_cast<size_t>(n) <= lines_.size() ? lines_[n - 1] : std::string();
  }
  std::string trimmed(int n) const { return trim_right(text(n)); }
  double number(int n) const { return drop_file_number(text(n)); }
  int count() const { return static_cast<int>(lines_.size()); }

 private:
  std::vector<std::string> lines_;
};

// The name the sysop chose, else the other one when the chosen is blank.
std::string account_name(const std::string& real, const std::string& handle, NameChoice names) {
  // Only a DOOR.SYS asks for its default here, which is its real name.
  if (names == NameChoice::format_default) names = NameChoice::real;
  const std::string& chosen = names == NameChoice::real ? real : handle;
  const std::string& other = names == NameChoice::real ? handle : real;
  return upper(chosen.empty() ? other : chosen);
}

std::string figure_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// The first refusal that holds for a file's name and time figures (each in
// seconds, with the line it came from), or "".
std::string caller_refusal(const DropFileCaller& caller,
                           std::initializer_list<std::pair<int, double>> figures) {
  for (const auto& [line, seconds] : figures) {
    if (!(std::fabs(seconds) <= MAX_TIME_FIGURE_SECONDS))
      return "line " + std::to_string(line) + " gives " + figure_text(seconds) +
             " seconds, more than the door can carry";
  }
  if (trim_right(caller.name).empty()) return "it names no caller";
  return "";
}

// A descriptor number as DOOR32.SYS line 2 must give it: digits alone.
std::optional<int> descriptor_number(const std::string& text) {
  const std::string digits =
      trim_right(text.substr(std::min(text.find_first_not_of(' '), text.size())));
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoi(digits);
}

DropFileCaller read_lines34(const Lines& lines) {
  DropFileCaller caller;
  caller.name = lines.text(L34_NAME);
  caller.remote = lines.number(L34_REMOTE) > 0;
  caller.port = caller.remote ? nearest_int32(lines.number(L34_PORT)) : 0;
  caller.seconds_left = nearest_int32(lines.number(L34_MINUTES_LEFT) * 60);
  caller.ansi = lines.trimmed(L34_ANSI) == "TRUE";
  caller.security_level = lines.number(L34_SECURITY_LEVEL);
  caller.time_adjustment = lines.number(L34_TIME_ADJUSTMENT);
  caller.refusal = caller_refusal(caller, {{L34_MINUTES_LEFT, lines.number(L34_MINUTES_LEFT) * 60},
                                           {L34_TIME_ADJUSTMENT, caller.time_adjustment}});
  return caller;
}

// One connection per DOOR32.SYS: the door's port 1, whatever it is.
DropFileCaller read_door32_sys(const Lines& lines, NameChoice names) {
  DropFileCaller caller;
  if (names == NameChoice::format_default) names = NameChoice::handle;
  caller.name = account_name(lines.trimmed(D32_REAL_NAME), lines.trimmed(D32_ALIAS), names);
  const int comm_type = nearest_int32(lines.number(D32_COMM_TYPE));
  caller.remote = comm_type != 0;
  caller.port = caller.remote ? 1 : 0;
  if (comm_type == D32_COMM_TELNET) {
    if (const std::optional<int> handle = descriptor_number(lines.text(D32_HANDLE)))
      caller.socket = *handle;
    else
      caller.socket_fault =
          "DOOR32.SYS line 2 (\"" + lines.text(D32_HANDLE) + "\") names no socket";
  }
  caller.seconds_left = nearest_int32(lines.number(D32_MINUTES_LEFT) * 60);
  caller.refusal =
      caller_refusal(caller, {{D32_MINUTES_LEFT, lines.number(D32_MINUTES_LEFT) * 60}});
  // An emulation line the host left empty says nothing: today's callers
  // have ANSI, and the door needs it.
  caller.ansi = lines.trimmed(D32_EMULATION).empty() || lines.number(D32_EMULATION) >= 1;
  caller.security_level = lines.number(D32_SECURITY_LEVEL);
  caller.node = node_number(lines.number(D32_NODE));
  return caller;
}

DropFileCaller read_door_sys(const Lines& lines, NameChoice names) {
  DropFileCaller caller;
  caller.name = account_name(lines.trimmed(DS_NAME), lines.trimmed(DS_ALIAS), names);
  // "COM0:" is a log-on at the BBS's own console, "COM2:" port 2.
  const std::string com = upper(lines.trimmed(DS_COM_PORT));
  const std::string number = com.starts_with("COM") ? com.substr(3) : com;
  caller.port = std::max(0, nearest_int32(drop_file_number(number)));
  caller.remote = caller.port > 0;
  // The seconds are the finer figure; a host that leaves them 0 still gives
  // the minutes, and so does one whose seconds stand at their cap.
  const double seconds = lines.number(DS_SECONDS_LEFT);
  const double minutes = lines.number(DS_MINUTES_LEFT);
  double left = seconds != 0 ? seconds : minutes * 60;
  if (seconds == DS_SECONDS_CAP) left = std::max(seconds, minutes * 60);
  caller.seconds_left = nearest_int32(left);
  const std::string graphics = upper(lines.trimmed(DS_GRAPHICS));
  caller.ansi = graphics.empty() || graphics == "GR";
  caller.security_level = lines.number(DS_SECURITY_LEVEL);
  caller.node = node_number(lines.number(DS_NODE));
  // Anything shorter is some other file, or a torn one; and which of the
  // two time figures would go back is a guess when they disagree in sign.
  if (lines.count() < DS_SHORTEST)
    caller.refusal = "it has " + std::to_string(lines.count()) + " lines, where a DOOR.SYS has " +
                     std::to_string(DS_SHORTEST) + " or more";
  else if (seconds * minutes < 0)
    caller.refusal = "line 18 gives " + figure_text(seconds) + " seconds but line 19 " +
                     figure_text(minutes) + " minutes";
  else
    caller.refusal =
        caller_refusal(caller, {{DS_SECONDS_LEFT, seconds}, {DS_MINUTES_LEFT, minutes * 60}});
  return caller;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return upper(a) == upper(b);
}

}  // namespace

// Only the file name decides, never the content: "/bbs/node1/door.sys" is door_sys, and every name
// not recognised is read as the 34-line form.
DropFileFormat drop_file_format(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (same_ignoring_case(base, "DOOR32.SYS")) return DropFileFormat::door32_sys;
  if (same_ignoring_case(base, "DOOR.SYS")) return DropFileFormat::door_sys;
  return DropFileFormat::lines34;
}

// Empty lines are kept, since the readers count by position, but a final line feed adds none:
// "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> drop_file_text_lines(std::string_view content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string line(content.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // After a last line without a line feed this is one past the size, which still ends the loop.
    start = end + 1;
  }
  return lines;
}

DropFileCaller read_drop_file_caller(DropFileFormat format, std::string_view content,
                                     NameChoice names) {
  const Lines lines(content);
  switch (format) {
    case DropFileFormat::door32_sys:
      return read_door32_sys(lines, names);
    case DropFileFormat::door_sys:
      return read_door_sys(lines, names);
    case DropFileFormat::lines34:
      break;
  }
  return read_lines34(lines);
}

std::optional<NameChoice> name_choice_setting(const char* value) {
  const std::string text = upper(value ? value : "");
  if (text.empty()) return NameChoice::format_default;
  if (text == "HANDLE") return NameChoice::handle;
  if (text == "REAL") return NameChoice::real;
  return std::nullopt;
}

std::optional<TimeReturn> time_return_setting(const char* value, DropFileFormat format) {
  const std::string text = upper(value ? value : "");
  if (text.empty())
    return format == DropFileFormat::lines34 ? TimeReturn::line16 : TimeReturn::none;
  if (text == "NONE") return TimeReturn::none;
  if (text == "LINE16" && format == DropFileFormat::lines34) return TimeReturn::line16;
  if (text == "DOORSYS" && format == DropFileFormat::door_sys) return TimeReturn::doorsys;
  if (text == "MODUSER" && format == DropFileFormat::door32_sys) return TimeReturn::moduser;
  return std::nullopt;
}

std::string door_sys_with_time_left(std::string_view content, int64_t seconds_left) {
  const int64_t minutes_left = seconds_left >= 0 ? seconds_left / 60 : -((59 - seconds_left) / 60);
  std::string result;
  size_t start = 0;
  int line = 0;
  while (start < content.size() || line < DS_MINUTES_LEFT) {
    ++line;
    std::string_view text;
    std::string_view end = "\r\n";
    if (start < content.size()) {
      size_t stop = content.find('\n', start);
      const size_t next = stop == std::string_view::npos ? content.size() : stop + 1;
      if (stop == std::string_view::npos) stop = content.size();
      size_t text_end = stop;
      if (text_end > start && content[text_end - 1] == '\r') --text_end;
      text = content.substr(start, text_end - start);
      end = content.substr(text_end, next - text_end);
      // A last line without a line feed gets a whole line end when lines
      // must follow it (a lone CR would join it to the next).
      if (!end.ends_with('\n') && line < DS_MINUTES_LEFT) end = "\r\n";
      start = next;
    }
    if (line == DS_SECONDS_LEFT)
      result += std::to_string(seconds_left);
    else if (line == DS_MINUTES_LEFT)
      result += std::to_string(minutes_left);
    else
      result += text;
    result += end;
  }
  return result;
}

// Only a sign, digits and one point are collected, so strtod never sees an exponent, hex or "inf":
// "1e5" reads as 1 and "12.5 min" as 12.5. Only spaces are skipped in front.
double drop_file_number(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  std::string number;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) number += line[i++];
  bool point = false;
  while (i < line.size()) {
    const char c = line[i];
    // isdigit is undefined for negative values, which a plain char above 127 can be.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      number += c;
    } else if (c == '.' && !point) {
      point = true;
      number += c;
    } else {
      break;
    }
    ++i;
  }
  return std::strtod(number.c_str(), nullptr);  // "" and "-" read as 0
}

// Clamps to plus or minus 1073741824 before the cast, because converting an out-of-range double is
// undefined. An absurdly long number, even one strtod turns into infinity, therefore ends at the
// limit.
int32_t nearest_int32(double value) {
  constexpr double LIMIT = 1 << 30;
  const double rounded = std::nearbyint(value);
  if (rounded > LIMIT) return static_cast<int32_t>(LIMIT);
  if (rounded < -LIMIT) return static_cast<int32_t>(-LIMIT);
  return static_cast<int32_t>(rounded);
}
