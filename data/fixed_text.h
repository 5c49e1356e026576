// Fixed-width, blank-padded text fields as they stand in the data files.
// A FixedText<N> always holds exactly N bytes; nothing is NUL-terminated,
// so a field can be copied to and from a file record byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

template <std::size_t N>
struct FixedText {
  std::array<char, N> bytes{};

  // An empty field is all blanks, also in a file that never set it.
  FixedText() { bytes.fill(' '); }

  // Stores the text cut to N characters and padded with blanks.
  void set(std::string_view text) {
    bytes.fill(' ');
    text.copy(bytes.data(), text.size() < N ? text.size() : N);
  }
  // All N characters, trailing blanks included.
  std::string full() const { return std::string(bytes.data(), N); }
  // The text without trailing blanks; zero bytes count as blanks, since a
  // field that was never written may hold them.
  std::string trimmed() const {
    std::size_t end = N;
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
    return std::string(bytes.data(), end);
  }
  static constexpr std::size_t width() { return N; }
  bool operator==(const FixedText&) const = default;
};

// Removes trailing blanks (only blanks, as the data files pad with them).
inline std::string trim_right(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}
