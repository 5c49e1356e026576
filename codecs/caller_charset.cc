// The caller's character set: the setting, the question to the terminal and
// the coding both ways.
#include "codecs/caller_charset.h"

#include <utility>

#include "codecs/cp437.h"

namespace {

constexpr char ESC = 27;

// Home, one box character (U+2502, code page 437's 0xB3) in UTF-8, and the
// request for the cursor position. Home rather than a carriage return: a
// telnet line wants CR followed by LF or NUL, and the screen is cleared at
// once anyway.
constexpr std::string_view QUESTION =
    "\x1b[H"
    "\xE2\x94\x82"
    "\x1b[6n";
// The row the question drew on, wiped, and the cursor home again.
constexpr std::string_view WIPE = "\x1b[H\x1b[K";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Reads digits at `i`; false when there are none or too many to be a
// position.
bool read_number(std::string_view bytes, size_t& i, int& value) {
  const size_t start = i;
  value = 0;
  while (i < bytes.size() && is_digit(bytes[i])) {
    if (i - start >= 4) return false;
    value = value * 10 + (bytes[i] - '0');
    ++i;
  }
  return i > start;
}

std::string lower(std::string_view text) {
  std::string out;
  for (char c : text) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

}  // namespace

std::optional<Charset> charset_setting(std::string_view value) {
  const std::string name = lower(value);
  if (name.empty() || name == "cp437") return Charset::cp437;
  if (name == "utf8") return Charset::utf8;
  if (name == "auto") return Charset::ask;
  return std::nullopt;
}

std::optional<CursorReport> find_cursor_report(std::string_view bytes) {
  for (size_t at = bytes.find(ESC); at != std::string_view::npos; at = bytes.find(ESC, at + 1)) {
    size_t i = at + 1;
    if (i >= bytes.size() || bytes[i] != '[') continue;
    ++i;
    int row = 0;
    int column = 0;
    if (!read_number(bytes, i, row) || i >= bytes.size() || bytes[i] != ';') continue;
    ++i;
    if (!read_number(bytes, i, column) || i >= bytes.size() || bytes[i] != 'R') continue;
    return CursorReport{at, i + 1 - at, column};
  }
  return std::nullopt;
}

CallerCharset::CallerCharset(Charset setting)
    : utf8_(setting == Charset::utf8), asking_(setting == Charset::ask) {}

std::string CallerCharset::start() const {
  return asking_ ? std::string(QUESTION) : std::string();
}

std::string CallerCharset::give_up(std::string& keys) {
  if (!asking_) return {};
  asking_ = false;
  utf8_ = false;
  keys += held_;
  held_.clear();
  return std::string(WIPE);
}

std::string CallerCharset::encode(std::string_view cp437) const {
  return utf8_ ? cp437_to_utf8(cp437) : std::string(cp437);
}

std::string CallerCharset::feed(std::string_view bytes, std::string& keys) {
  if (!asking_) {
    decode(bytes, keys);
    return {};
  }
  held_.append(bytes);
  const std::optional<CursorReport> answer = find_cursor_report(held_);
  if (!answer) return {};
  asking_ = false;
  utf8_ = answer->column == 2 || answer->column == 3;
  held_.erase(answer->at, answer->length);
  std::string typed;
  typed.swap(held_);
  decode(typed, keys);
  return std::string(WIPE);
}

void CallerCharset::decode(std::string_view bytes, std::string& keys) {
  if (!utf8_) {
    keys.append(bytes);
    return;
  }
  // A character cut off last time goes on with these bytes.
  std::string joined;
  std::string_view rest = bytes;
  if (!partial_.empty()) {
    joined = std::exchange(partial_, {});
    joined.append(bytes);
    rest = joined;
  }
  while (!rest.empty()) {
    const Utf8Char c = decode_utf8(rest);
    if (c.length == 0) {
      partial_.assign(rest);
      return;
    }
    if (c.code_point < 0x80) {
      keys += static_cast<char>(c.code_point);
    } else if (c.code_point != 0xFFFD) {
      if (const auto byte = cp437_from_unicode(c.code_point)) keys += static_cast<char>(*byte);
    }
    rest.remove_prefix(c.length);
  }
}
