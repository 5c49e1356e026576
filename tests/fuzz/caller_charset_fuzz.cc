// The caller's character set on any bytes a caller's terminal might send.
// Besides not crashing: the keys and what goes back do not depend on where
// the bytes were split into reads; every code page 437 byte sent as UTF-8
// comes back as itself; and while the set is asked for, the terminal's
// answer is taken out of the keys and nothing else is.
//
// Input: the first byte chooses the read sizes (1 to 16 bytes), the rest is
// the caller's stream.
#include <string>
#include <string_view>

#include "codecs/caller_charset.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

struct Fed {
  std::string keys;
  std::string sent;
};

Fed feed_in_pieces(Charset setting, std::string_view stream, size_t piece) {
  CallerCharset charset(setting);
  Fed fed;
  fed.sent = charset.start();
  for (size_t i = 0; i < stream.size(); i += piece)
    fed.sent += charset.feed(stream.substr(i, piece), fed.keys);
  fed.sent += charset.give_up(fed.keys);
  return fed;
}

}  // namespace

ZELMOR_FUZZ_TARGET(caller_charset) {
  if (input.empty()) return;
  const size_t piece = 1 + static_cast<unsigned char>(input[0]) % 16;
  const std::string_view stream = input.substr(1);

  for (Charset setting : {Charset::utf8, Charset::ask}) {
    const Fed whole = feed_in_pieces(setting, stream, stream.size() + 1);
    const Fed split = feed_in_pieces(setting, stream, piece);
    fuzz_check(split.keys == whole.keys, "the keys must not depend on the reads");
    fuzz_check(split.sent == whole.sent, "what goes back must not depend on the reads");
  }

  CallerCharset utf8(Charset::utf8);
  std::string keys;
  fuzz_check(utf8.feed(utf8.encode(stream), keys).empty(), "a set that is known asks nothing");
  fuzz_check(keys == stream, "code page 437 sent as UTF-8 must come back as itself");

  // A code page 437 terminal's answer amid the caller's keys.
  if (find_cursor_report(stream)) return;
  const size_t at = stream.size() / 2;
  const std::string answered =
      std::string(stream.substr(0, at)) + "\x1b[1;4R" + std::string(stream.substr(at));
  const Fed fed = feed_in_pieces(Charset::ask, answered, piece);
  fuzz_check(fed.keys == stream, "only the answer may be taken out of the keys");
}
