// Reading and rewriting the drop file. The BBS may write its lines with CR LF
// or LF alone; we always write CR LF back, exactly 34 lines.
#include "startup/drop_file.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "data/game_state.h"
#include "platform/env.h"
#include "terminal/output.h"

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

bool drop_file_io(int direction) {
  const std::string name = drop_file_name();
  if (!env().files->exists(name)) {
    print_local(name + " file not found. Terminating program.");
    return false;
  }
  if (direction == DROP_FILE_DIRECTION_READ) {
    const std::string content = env().files->read_file(name).value_or("");
    std::size_t start = 0;
    for (int line = 1; line <= DROP_FILE_LINE_COUNT; ++line) {
      std::string text;
      if (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        text = content.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        start = end + 1;
      }
      game.drop_file_lines(line) = text;
    }
  } else {
    std::string content;
    for (const std::string& line : game.drop_file_lines) content += line + std::string(CRLF);
    // Through a temporary file beside it, so a full disk or a crash leaves
    // the BBS the old drop file or the new one, never half of one.
    const std::string temporary = name + ".tmp";
    if (!env().files->write_file(temporary, content) || !env().files->rename(temporary, name)) {
      env().files->remove(temporary);
      print_local("Could not write " + name + ": the BBS keeps the caller's old time.");
    }
  }
  return true;
}
