// The telnet filter on any bytes a client might send. Besides not crashing:
// the result does not depend on where the bytes were split into reads; every
// answer is a whole three-byte option command; no command keeps swallowing
// the caller's keys after it; and the caller's own data, escaped as a telnet
// client sends it, comes through unchanged and unanswered.
//
// Input: the first byte chooses the read sizes (1 to 16 bytes), the rest is
// the client's stream.
#include <string>
#include <string_view>

#include "codecs/telnet_filter.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

void check_replies(std::string_view reply) {
  fuzz_check(reply.size() % 3 == 0, "an answer must be whole commands");
  for (size_t i = 0; i + 2 < reply.size(); i += 3) {
    const auto iac = static_cast<unsigned char>(reply[i]);
    const auto verb = static_cast<unsigned char>(reply[i + 1]);
    fuzz_check(iac == TELNET_IAC && verb >= TELNET_WILL && verb <= TELNET_DONT,
               "an answer must be IAC WILL/WONT/DO/DONT option");
  }
}

}  // namespace

ZELMOR_FUZZ_TARGET(telnet_filter) {
  if (input.empty()) return;
  const size_t piece = 1 + static_cast<unsigned char>(input[0]) % 16;
  const std::string_view stream = input.substr(1);

  TelnetFilter whole;
  std::string whole_data, whole_reply;
  whole_reply = whole.start();
  whole.feed(stream, whole_data, whole_reply);
  check_replies(whole_reply);

  TelnetFilter split;
  std::string split_data, split_reply = split.start();
  for (size_t i = 0; i < stream.size(); i += piece)
    split.feed(stream.substr(i, piece), split_data, split_reply);
  fuzz_check(split_data == whole_data, "the data must not depend on the reads");
  fuzz_check(split_reply == whole_reply, "the answers must not depend on the reads");

  // However the stream ends, no command swallows the caller's keys for good:
  // after a bounded run of plain bytes they come through again.
  whole.feed(std::string(TELNET_SUBNEGOTIATION_LIMIT + 2, 'x') + "ok", whole_data, whole_reply);
  fuzz_check(whole_data.ends_with("ok"), "a command must not swallow the keys after it for good");
  check_replies(whole_reply);

  // A CR would swallow a following LF or NUL; the rest passes exactly.
  std::string typed;
  for (char c : stream)
    if (c != '\r') typed += c;
  TelnetFilter fresh;
  std::string data, reply;
  fresh.feed(telnet_escape_output(typed), data, reply);
  fuzz_check(data == typed, "escaped data must come through unchanged");
  fuzz_check(reply.empty(), "data must not be answered");
}
