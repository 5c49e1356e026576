// The telnet filter on tables of client input: the caller's data comes out
// clean and the answers are right wherever the reads split the stream.
#include "codecs/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a three-byte telnet command. The casts are needed because the braces take chars, and 255
// does not fit a signed one.
std::string cmd(unsigned char verb, unsigned char option) {
  return std::string{static_cast<char>(TELNET_IAC), static_cast<char>(verb),
                     static_cast<char>(option)};
}

// A one-byte string, not a char, so that it can start or join a chain of + with literals.
const std::string IAC(1, static_cast<char>(TELNET_IAC));
constexpr unsigned char ECHO = TELNET_OPTION_ECHO;
constexpr unsigned char SGA = TELNET_OPTION_SGA;
// This and the next option lie outside the pair the door offers, so a DO is answered with WONT and
// a WILL with DONT.
constexpr unsigned char NAWS = 31;
constexpr unsigned char TTYPE = 24;

// `reply` leaves out the opening offer, which the tests drop; `what` names the case when a check
// fails.
struct TelnetCase {
  const char* what;
  std::string input;
  std::string data;
  std::string reply;
};

// Every case starts after the door's opening offer (WILL ECHO, WILL SGA).
std::vector<TelnetCase> cases() {
  // Literals are cut after an escape such as "\xf0" because a following b would be read as another
  // hex digit. The window-size case passes a length of 6 because its bytes include zeros, which
  // would end a plain literal. The last two cases differ by one filler byte: at the limit less 2
  // the doubled IAC is still swallowed, at the limit less 1 it ends the subnegotiation and "ok"
  // comes through without a closing command.
  return {
      {"plain text", "hello", "hello", ""},
      {"IAC IAC is one 255", "a" + IAC + IAC + "b",
       "a\xff"
       "b",
       ""},
      {"CR NUL is CR", "1\r" + std::string(1, '\0') + "2", "1\r2", ""},
      {"CR LF is CR", "1\r\n2", "1\r2", ""},
      {"CR then a character", "\rx", "\rx", ""},
      {"LF alone stays", "\n", "\n", ""},
      {"answers to our offer need no reply", cmd(TELNET_DO, ECHO) + cmd(TELNET_DO, SGA) + "x", "x",
       ""},
      {"client's SGA accepted", cmd(TELNET_WILL, SGA), "", cmd(TELNET_DO, SGA)},
      {"other options refused", cmd(TELNET_DO, NAWS) + cmd(TELNET_WILL, TTYPE), "",
       cmd(TELNET_WONT, NAWS) + cmd(TELNET_DONT, TTYPE)},
      {"client may not echo", cmd(TELNET_WILL, ECHO), "", cmd(TELNET_DONT, ECHO)},
      {"refusals of what is off need no reply", cmd(TELNET_DONT, NAWS) + cmd(TELNET_WONT, TTYPE),
       "", ""},
      {"turning our echo off is confirmed once",
       cmd(TELNET_DO, ECHO) + cmd(TELNET_DONT, ECHO) + cmd(TELNET_DONT, ECHO), "",
       cmd(TELNET_WONT, ECHO)},
      {"subnegotiation vanishes",
       "a" + IAC + std::string("\xfa\x1f\x00\x50\x00\x18", 6) + IAC + "\xf0" + "b", "ab", ""},
      {"255 inside a subnegotiation", "a" + IAC + "\xfa\x18" + IAC + IAC + "z" + IAC + "\xf0" + "b",
       "ab", ""},
      {"one-byte commands vanish", "a" + IAC + "\xf1" + IAC + "\xf9" + IAC + "\xf6" + "b", "ab",
       ""},
      {"unclosed subnegotiation ends at the next command",
       IAC + "\xfa\x18junk" + IAC + "\xf1" + "ok", "ok", ""},
      {"long subnegotiation vanishes",
       IAC + "\xfa" + std::string(TELNET_SUBNEGOTIATION_LIMIT - 2, 'j') + IAC + IAC + IAC + "\xf0" +
           "ok",
       "ok", ""},
      {"endless subnegotiation gives the keys back",
       IAC + "\xfa" + std::string(TELNET_SUBNEGOTIATION_LIMIT - 1, 'j') + IAC + IAC + "ok", "ok",
       ""},
  };
}

// Feeds one filter piece by piece. `feed` appends to both strings, so they hold the result of the
// whole stream.
void run(TelnetFilter& filter, const std::vector<std::string>& pieces, std::string& data,
         std::string& reply) {
  for (const std::string& piece : pieces) filter.feed(piece, data, reply);
}

TEST(TelnetFilter, OpeningOfferIsEchoAndSuppressGoAhead) {
  TelnetFilter filter;
  EXPECT_EQ(filter.start(), cmd(TELNET_WILL, ECHO) + cmd(TELNET_WILL, SGA));
}

TEST(TelnetFilter, WholeInput) {
  for (const TelnetCase& c : cases()) {
    TelnetFilter filter;
    // Marks ECHO and SGA as offered. Without it a DO ECHO would count as a request and draw a WILL
    // ECHO.
    filter.start();
    std::string data, reply;
    run(filter, {c.input}, data, reply);
    EXPECT_EQ(data, c.data) << c.what;
    EXPECT_EQ(reply, c.reply) << c.what;
  }
}

TEST(TelnetFilter, SameResultAtEverySplitPoint) {
  for (const TelnetCase& c : cases()) {
    // The cut runs from 0 to the full size, so an empty read before or after the data is covered
    // too; "hello" gives six splits.
    for (size_t cut = 0; cut <= c.input.size(); ++cut) {
      TelnetFilter filter;
      filter.start();
      std::string data, reply;
      run(filter, {c.input.substr(0, cut), c.input.substr(cut)}, data, reply);
      EXPECT_EQ(data, c.data) << c.what << " cut at " << cut;
      EXPECT_EQ(reply, c.reply) << c.what << " cut at " << cut;
    }
  }
}

TEST(TelnetFilter, SameResultByteByByte) {
  for (const TelnetCase& c : cases()) {
    TelnetFilter filter;
    filter.start();
    std::string data, reply;
    // Here each multi-byte sequence is spread over several reads, so the filter has to carry its
    // state through more than one boundary.
    for (char byte : c.input) filter.feed(std::string(1, byte), data, reply);
    EXPECT_EQ(data, c.data) << c.what;
    EXPECT_EQ(reply, c.reply) << c.what;
  }
}

TEST(TelnetFilter, WithoutOurOfferARequestForEchoIsAgreed) {
  TelnetFilter filter;
  std::string data, reply;
  filter.feed(cmd(TELNET_DO, ECHO), data, reply);
  EXPECT_EQ(reply, cmd(TELNET_WILL, ECHO));
  // Needed because `feed` appends: the first WILL ECHO would otherwise still be there.
  reply.clear();
  filter.feed(cmd(TELNET_DO, ECHO), data, reply);  // a repeat only confirms
  EXPECT_EQ(reply, "");
}

TEST(TelnetFilter, TwoFiltersTalkingToEachOtherFallSilent) {
  // A peer that, like ours, answers every request it does not agree to:
  // the exchange must end, not bounce for ever.
  TelnetFilter door;
  TelnetFilter peer;
  // Going by the case table, the peer refuses ECHO, NAWS and TTYPE and accepts SGA. The door then
  // confirms only that its echo is off, and the peer has nothing to say to that, so two rounds are
  // enough.
  std::string to_peer = door.start() + cmd(TELNET_DO, NAWS) + cmd(TELNET_WILL, TTYPE);
  int rounds = 0;
  // The bound of 10 turns an endless exchange into a failed check instead of a hung test.
  while (!to_peer.empty() && rounds < 10) {
    std::string data, to_door, back;
    peer.feed(to_peer, data, to_door);
    door.feed(to_door, data, back);
    to_peer = back;
    ++rounds;
  }
  EXPECT_TRUE(to_peer.empty());
  EXPECT_LT(rounds, 10);
}

TEST(TelnetFilter, OutputDoublesOnly255) {
  // The 0xfe beside the 255 shows that neighbouring high bytes pass through single.
  EXPECT_EQ(telnet_escape_output("a\xff"
                                 "b\xfe\xff"),
            "a\xff\xff"
            "b\xfe\xff\xff");
  EXPECT_EQ(telnet_escape_output(""), "");
}

}  // namespace
