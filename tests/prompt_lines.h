// Reading the prompt line back from what the door sent: every message on row
// 24 starts by blanking the row, so the bytes between two blankings are one
// message together with whatever followed it (typed echo, field redraws).
#pragma once

#include <string>
#include <vector>

// The bytes after each blanking of row 24, up to the next one, in order.
inline std::vector<std::string> prompt_lines(const std::string& sent) {
  const std::string blanking = "\x1b[24;2f" + std::string(79, ' ') + "\x1b[24;2f";
  std::vector<std::string> lines;
  std::size_t at = sent.find(blanking);
  while (at != std::string::npos) {
    const std::size_t from = at + blanking.size();
    at = sent.find(blanking, from);
    lines.push_back(sent.substr(from, at == std::string::npos ? std::string::npos : at - from));
  }
  return lines;
}
