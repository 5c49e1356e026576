// Reading and rewriting the drop file. The BBS may write its lines with CR LF
// or LF alone; we always write CR LF back, exactly 34 lines, into the very
// file the BBS reads (a symlink's target, where the link may lead there),
// whole or not at all.
#include "data/drop_file.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/file_policies.h"
#include "data/game_state.h"
#include "data/sysop_log.h"
#include "platform/env.h"

std::string drop_file_name() {
  if (!game.run.drop_file_argument.empty()) return game.run.drop_file_argument;
  if (const auto name = env().process->variable("ZELMOR_DROPFILE"); name && !name->empty())
    return *name;
  return game.drop_file_path.trimmed();
}

bool read_drop_file() {
  FileSystem& files = *env().files;
  const std::string name = drop_file_name();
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
  game.drop_file_text = *content;
  const std::vector<std::string> lines = drop_file_text_lines(*content);
  for (int line = 1; line <= DROP_FILE_LINE_COUNT; ++line)
    game.drop_file_lines(line) =
        static_cast<std::size_t>(line) <= lines.size() ? lines[line - 1] : std::string();
  return true;
}

bool write_drop_file() {
  std::string content;
  for (const std::string& line : game.drop_file_lines) content += line + "\r\n";
  return drop_file_rewrite(content);
}

bool drop_file_rewrite(std::string_view content) {
  FileSystem& files = *env().files;
  const std::string name = drop_file_name();
  if (files.file_size(name) < 0) return false;  // vanished: the BBS has moved on
  return replace_file(files, name, content);
}
