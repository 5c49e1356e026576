// A private working directory for one end-to-end test: the program runs in
// it and finds its data files there. It is removed when the test passes and
// kept (its path printed) when the test failed, so the files can be looked
// at afterwards.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

class ScratchDir {
 public:
  // Creates a new directory zelmor-e2e-XXXXXX in $TMPDIR, or in /tmp.
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The full path of `name` inside the directory.
  std::string path_of(std::string_view name) const;

  // Creates or replaces the file with exactly these bytes.
  void write_file(std::string_view name, std::string_view bytes) const;
  // The file's bytes, or nothing when it does not exist.
  std::optional<std::string> read_file(std::string_view name) const;
  bool exists(std::string_view name) const;
  // The names of all entries in the directory, sorted.
  std::vector<std::string> entries() const;
  // Every file by name with its bytes, but ZELMSYS.LOG, the sysop's log,
  // which every run adds a line to: what a run must leave as it was.
  std::map<std::string, std::string> data_files() const;

  // Writes a drop file of `line_count` lines, each ended by CR LF; line n
  // (1-based) is lines[n], missing lines are empty.
  void write_drop_file(std::string_view name, const std::map<int, std::string>& lines,
                       int line_count = 34) const;

 private:
  std::string path_;
};

// Splits text at CR LF. A last line without CR LF is kept; nothing follows
// a final CR LF.
std::vector<std::string> split_crlf_lines(std::string_view text);

}  // namespace harness
