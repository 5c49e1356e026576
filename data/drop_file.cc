// Reading and rewriting the drop file. The BBS may write its lines with CR LF
// or LF alone; we always write CR LF back, exactly 34 lines, into the very
// file the BBS reads (a symlink's target), whole or not at all.
#include "data/drop_file.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "data/game_state.h"
#include "platform/env.h"
#include "platform/print_local.h"

std::string drop_file_name() {
  if (const char* name = std::getenv("ZELMOR_DROPFILE"); name && *name) return name;
  return game.drop_file_path.trimmed();
}

double drop_file_number(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  std::string number;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) number += line[i++];
  bool point = false;
  while (i < line.size()) {
    const char c = line[i];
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

int32_t nearest_int32(double value) {
  constexpr double LIMIT = 1 << 30;
  const double rounded = std::nearbyint(value);
  if (rounded > LIMIT) return static_cast<int32_t>(LIMIT);
  if (rounded < -LIMIT) return static_cast<int32_t>(-LIMIT);
  return static_cast<int32_t>(rounded);
}

bool drop_file_io(int direction) {
  FileSystem& files = *env().files;
  const std::string name = drop_file_name();
  if (direction == DROP_FILE_DIRECTION_READ) {
    const std::optional<std::string> content = files.read_file(name);
    if (!content) {
      // A file the BBS wrote but we may not read is a setup fault the sysop
      // must see as such, not as a missing caller.
      if (files.file_size(name) < 0)
        print_local(name + " file not found. Terminating program.");
      else
        print_local(name + " cannot be read: " + std::strerror(files.read_error()) +
                    ". Terminating program.");
      return false;
    }
    std::size_t start = 0;
    for (int line = 1; line <= DROP_FILE_LINE_COUNT; ++line) {
      std::string text;
      if (start < content->size()) {
        std::size_t end = content->find('\n', start);
        if (end == std::string::npos) end = content->size();
        text = content->substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        start = end + 1;
      }
      game.drop_file_lines(line) = text;
    }
    return true;
  }
  if (files.file_size(name) < 0) return false;  // vanished: the BBS has moved on
  std::string content;
  for (const std::string& line : game.drop_file_lines) content += line + "\r\n";
  return files.replace_bbs_file(name, content);
}
