// The key decoder on any bytes the sysop's terminal might send. Besides not
// crashing: a decoded key always consumes bytes that are really there; with
// the escape time over nothing is left undecided; every code is a character
// or one of the extended keys; and each proper prefix of a decoded key is
// "partial", so a sequence split across reads is never taken apart early.
#include <string_view>

#include "codecs/key_decoder.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

bool known_code(int code) {
  if (code >= 1 && code <= 255) return true;
  if (code >= KEY_CODE_F1 && code <= KEY_CODE_F1 + 9) return true;
  switch (code) {
    case KEY_CODE_F11:
    case KEY_CODE_F12:
    case KEY_CODE_HOME:
    case KEY_CODE_UP:
    case KEY_CODE_PAGE_UP:
    case KEY_CODE_LEFT:
    case KEY_CODE_RIGHT:
    case KEY_CODE_END:
    case KEY_CODE_DOWN:
    case KEY_CODE_PAGE_DOWN:
    case KEY_CODE_INSERT:
    case KEY_CODE_DELETE:
      return true;
    default:
      return false;
  }
}

void check_one(std::string_view bytes, KeyDecodeOptions options) {
  const DecodedKey decoded = decode_key(bytes, options);
  if (bytes.empty()) {
    fuzz_check(decoded.status == KeyStatus::none, "no bytes must decode to none");
    return;
  }
  fuzz_check(decoded.status != KeyStatus::none, "bytes must not decode to none");
  if (decoded.status == KeyStatus::partial) {
    fuzz_check(!options.timed_out, "partial after the escape time");
    return;
  }
  fuzz_check(decoded.length >= 1 && decoded.length <= bytes.size(),
             "a key must consume bytes that are there");
  if (decoded.status == KeyStatus::key)
    fuzz_check(known_code(decoded.code), "unknown key code " + std::to_string(decoded.code));
  if (options.timed_out) return;
  for (size_t n = 1; n < decoded.length; ++n) {
    fuzz_check(decode_key(bytes.substr(0, n), options).status == KeyStatus::partial,
               "a prefix of a key must be partial");
  }
}

// Decodes the whole stream as the console does: at its end the escape time
// runs out, and every byte must then be taken.
void check_stream(std::string_view bytes, bool utf8) {
  size_t position = 0;
  while (position < bytes.size()) {
    const std::string_view rest = bytes.substr(position);
    DecodedKey decoded = decode_key(rest, {utf8, false});
    if (decoded.status == KeyStatus::partial) decoded = decode_key(rest, {utf8, true});
    fuzz_check(decoded.length >= 1, "the stream must move on");
    position += decoded.length;
  }
}

}  // namespace

ZELMOR_FUZZ_TARGET(key_decoder) {
  for (bool utf8 : {false, true}) {
    for (bool timed_out : {false, true}) check_one(input, {utf8, timed_out});
    check_stream(input, utf8);
  }
}
