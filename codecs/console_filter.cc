// The console filter's state machine and the video-memory write sequence.
#include "codecs/console_filter.h"

#include <algorithm>
#include <array>

#include "codecs/cp437.h"
#include "codecs/ecma48.h"

namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char CAN = 24;
constexpr unsigned char SUB = 26;
constexpr unsigned char BEL = 7;
// Longer than any sequence the program sends; a longer one is dropped.
constexpr size_t MAX_SEQUENCE = 32;

bool is_c1(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F;
}

bool digits_and_semicolons(std::string_view parameters) {
  for (char c : parameters) {
    if ((c < '0' || c > '9') && c != ';') return false;
  }
  return true;
}

// The colours and intensities the program draws with: reset, bold, the
// eight foregrounds and backgrounds. Each parameter of an SGR must be one
// (an empty one means reset); conceal, blink, reverse and the rest could
// hide or garble the sysop's screen.
bool program_colours(std::string_view parameters) {
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(parameters.find(';', start), parameters.size());
    const std::string_view field = parameters.substr(start, end - start);
    if (field.size() > 3) return false;
    int value = 0;
    for (char c : field) value = value * 10 + (c - '0');
    const bool ours =
        value == 0 || value == 1 || (value >= 30 && value <= 37) || (value >= 40 && value <= 47);
    if (!ours) return false;
    if (end == parameters.size()) return true;
    start = end + 1;
  }
}

// The control characters that only move the cursor.
bool harmless_control(unsigned char byte) {
  return byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t';
}

}  // namespace

bool console_sequence_allowed(std::string_view parameters, char final) {
  switch (final) {
    case 'f':
    case 'H':
      return digits_and_semicolons(parameters);
    case 'm':
      return digits_and_semicolons(parameters) && program_colours(parameters);
    case 'J':
      return parameters == "2";
    case 'h':
    case 'l':
      return parameters == "?25";
    default:
      return false;
  }
}

void ConsoleFilter::start_escape() {
  state_ = State::escape;
  sequence_.clear();
}

void ConsoleFilter::text_byte(unsigned char byte, std::string& out) {
  if (byte == ESC) {
    start_escape();
  } else if (byte < 0x20 || byte == 0x7F) {
    if (harmless_control(byte)) out += static_cast<char>(byte);
  } else if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else if (utf8_) {
    append_utf8(out, cp437_glyph(byte));
  } else {
    out += is_c1(byte) ? '?' : static_cast<char>(byte);
  }
}

void ConsoleFilter::csi_byte(unsigned char byte, std::string& out) {
  if (is_parameter(byte) || is_intermediate(byte)) {
    if (state_ == State::csi && sequence_.size() < MAX_SEQUENCE) {
      sequence_ += static_cast<char>(byte);
    } else {
      state_ = State::csi_discard;
    }
    return;
  }
  const bool ours = state_ == State::csi;
  state_ = State::text;
  if (is_final(byte)) {
    if (ours && console_sequence_allowed(sequence_, static_cast<char>(byte))) {
      out += "\x1b[";
      out += sequence_;
      out += static_cast<char>(byte);
      // An ANSI console driver homes the cursor when it clears the screen;
      // xterm and the Linux console do not, so what follows a clear would
      // land wherever the cursor was.
      if (byte == 'J') out += "\x1b[H";
    }
    return;
  }
  // Anything else breaks the sequence off; the byte itself is handled as
  // text (an ESC starts the next sequence, CAN and SUB vanish).
  text_byte(byte, out);
}

void ConsoleFilter::step(unsigned char byte, std::string& out) {
  switch (state_) {
    case State::text:
      text_byte(byte, out);
      break;
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
      } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
        state_ = State::string;
      } else if (is_intermediate(byte)) {
        state_ = State::escape_sequence;
      } else if (byte >= 0x30 && byte <= 0x7E) {
        state_ = State::text;  // a two-byte escape: dropped
      } else {
        state_ = State::text;
        text_byte(byte, out);
      }
      break;
    case State::escape_sequence:
      if (is_intermediate(byte)) break;
      state_ = State::text;
      if (byte < 0x30 || byte > 0x7E) text_byte(byte, out);
      break;
    case State::csi:
    case State::csi_discard:
      csi_byte(byte, out);
      break;
    case State::string:
      // The body ends at its terminator (BEL, or ESC and a backslash) or is
      // cancelled. Any ESC ends it too, so the program's next sequence always
      // gets through even after a caller's unterminated string.
      if (byte == ESC) {
        state_ = State::string_escape;
      } else if (byte == BEL || byte == CAN || byte == SUB) {
        state_ = State::text;
      }
      break;
    case State::string_escape:
      if (byte == '\\') {
        state_ = State::text;
      } else {
        start_escape();
        step(byte, out);  // the byte after a fresh ESC
      }
      break;
  }
}

std::string ConsoleFilter::feed(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) step(static_cast<unsigned char>(c), out);
  return out;
}

std::string console_glyphs(std::string_view cp437, bool utf8) {
  if (utf8) return cp437_glyphs_to_utf8(cp437);
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
      out += ' ';
    } else if (byte < 0x20 || byte == 0x7F || is_c1(byte)) {
      out += '?';
    } else {
      out += c;
    }
  }
  return out;
}

std::string attribute_sgr(int attribute) {
  // PC colour number -> ANSI colour number.
  constexpr std::array<int, 8> ANSI_OF_PC = {0, 4, 2, 6, 1, 5, 3, 7};
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  if (foreground & 0x08) sgr += "1;";
  sgr += std::to_string(30 + ANSI_OF_PC[foreground & 0x07]);
  sgr += ';';
  sgr += std::to_string(40 + ANSI_OF_PC[background]);
  sgr += 'm';
  return sgr;
}

std::string video_write_sequence(int row, int column, std::string_view text, int attribute,
                                 bool utf8) {
  std::string out =
      "\x1b"
      "7\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
  out += attribute_sgr(attribute);
  out += console_glyphs(text, utf8);
  out +=
      "\x1b[0m\x1b"
      "8";
  return out;
}
