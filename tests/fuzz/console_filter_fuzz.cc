// The console filter on anything the caller could get mirrored to the
// sysop's screen. Besides not crashing: the output holds no escape sequence
// but cursor position, colour, clear screen and cursor show/hide, no control
// character but CR, LF, BS and TAB, and no C1 control (raw or, for a UTF-8
// terminal, encoded); the result does not depend on how the stream was split;
// and whatever came before, the program's next sequence gets through whole.
//
// Input: the first byte chooses UTF-8 (bit 0) and the piece size for the
// split feed (the rest), the remaining bytes are the stream.
#include <string>
#include <string_view>

#include "codecs/console_filter.h"
#include "codecs/cp437.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

bool is_parameter_or_intermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x3F;
}

// Checks the output alphabet of one filtered stream.
void check_output(std::string_view out, bool utf8) {
  size_t i = 0;
  while (i < out.size()) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte == 0x1B) {
      fuzz_check(i + 1 < out.size() && out[i + 1] == '[', "ESC must start a CSI");
      size_t end = i + 2;
      while (end < out.size() && is_parameter_or_intermediate(static_cast<unsigned char>(out[end])))
        ++end;
      fuzz_check(end < out.size(), "a CSI must be complete");
      const std::string_view parameters = out.substr(i + 2, end - i - 2);
      fuzz_check(console_sequence_allowed(parameters, out[end]),
                 "sequence CSI " + std::string(parameters) + out[end] + " must not pass");
      i = end + 1;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      fuzz_check(byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t',
                 "control character " + std::to_string(byte) + " must not pass");
      ++i;
      continue;
    }
    if (byte >= 0x80 && utf8) {
      const Utf8Char c = decode_utf8(out.substr(i));
      fuzz_check(c.length > 0 && c.code_point != 0xFFFD, "the output must be whole UTF-8");
      fuzz_check(c.code_point < 0x80 || c.code_point > 0x9F, "no C1 control in UTF-8");
      i += c.length;
      continue;
    }
    fuzz_check(byte < 0x80 || byte > 0x9F, "no raw C1 control");
    ++i;
  }
}

}  // namespace

ZELMOR_FUZZ_TARGET(console_filter) {
  if (input.empty()) return;
  const auto options = static_cast<unsigned char>(input[0]);
  const bool utf8 = options & 1;
  const size_t piece = 1 + (options >> 1) % 32;
  const std::string_view stream = input.substr(1);

  ConsoleFilter whole(utf8);
  const std::string out = whole.feed(stream);
  check_output(out, utf8);

  ConsoleFilter split(utf8);
  std::string split_out;
  for (size_t i = 0; i < stream.size(); i += piece)
    split_out += split.feed(stream.substr(i, piece));
  fuzz_check(split_out == out, "the output must not depend on the pieces");

  const std::string ours = "\x1b[1;1f\x1b[0;1;37mZ";
  fuzz_check(whole.feed(ours) == ours, "the program's next sequence must get through");
}
