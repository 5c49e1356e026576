// Scratch directories for end-to-end tests; see scratch_dir.h.
#include "tests/harness/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace harness {

// Gives a test its own directory and works on the files in it by bare name, joined to the one path
// fixed at construction. Contents pass through in binary mode, so CR LF and other bytes survive
// unchanged. Snapshots and drop files are built on the same plain read and write calls.
ScratchDir::ScratchDir() {
  const char* root = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the pattern would point into the root directory.
  std::string pattern = std::string(root && *root ? root : "/tmp") + "/zelmor-e2e-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and the pattern afterwards
  // holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // This asks about the test now running, so the object has to be destroyed before that test ends.
  if (::testing::Test::HasFailure()) {
    std::cerr << "scratch directory kept: " << path_ << "\n";
    return;
  }
  // With an error code, remove_all reports trouble here instead of throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::path_of(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDir::write_file(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_of(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path_of(name));
}

std::optional<std::string> ScratchDir::read_file(std::string_view name) const {
  std::ifstream in(path_of(name), std::ios::binary);
  // An empty file still opens and yields an empty string, not nullopt.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::exists(std::string_view name) const {
  std::error_code ignored;
  return std::filesystem::exists(path_of(name), ignored);
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order; sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> ScratchDir::data_files() const {
  std::map<std::string, std::string> files;
  for (const std::string& name : entries()) {
    if (name != "ZELMSYS.LOG") files[name] = read_file(name).value_or("");
  }
  return files;
}

void ScratchDir::write_drop_file(std::string_view name, const std::map<int, std::string>& lines,
                                 int line_count) const {
  std::string text;
  for (int n = 1; n <= line_count; ++n) {
    auto line = lines.find(n);
    // Lines {1: "a", 3: "b"} with a count of 3 give "a", CR LF, CR LF, "b", CR LF; numbers above
    // the count are not written.
    if (line != lines.end()) text += line->second;
    text += "\r\n";
  }
  write_file(name, text);
}

std::vector<std::string> split_crlf_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace harness
