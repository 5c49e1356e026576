// The telnet protocol on a caller's line that is a TCP connection. The BBS
// may hand the door a telnet socket in place of a modem line; the door must
// then keep the protocol's commands out of the caller's keys and answer the
// client's option requests, while its own output passes with 255 doubled.
//
// Options: the door echoes what the caller types itself, so it offers ECHO
// and SUPPRESS-GO-AHEAD and accepts the client's SUPPRESS-GO-AHEAD; it
// refuses every other option. Answers follow the rule that a request which
// only confirms the state already agreed is never answered, so two sides
// cannot fall into a loop of confirmations.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

constexpr unsigned char TELNET_IAC = 255;
constexpr unsigned char TELNET_DONT = 254;
constexpr unsigned char TELNET_DO = 253;
constexpr unsigned char TELNET_WONT = 252;
constexpr unsigned char TELNET_WILL = 251;
constexpr unsigned char TELNET_SB = 250;
constexpr unsigned char TELNET_SE = 240;
constexpr unsigned char TELNET_OPTION_ECHO = 1;
constexpr unsigned char TELNET_OPTION_SGA = 3;
// The longest subnegotiation the filter waits out: far beyond any the door
// could be sent for the options it agrees to. A client that never ends one
// (no IAC SE) would otherwise swallow every key that follows.
constexpr size_t TELNET_SUBNEGOTIATION_LIMIT = 512;

class TelnetFilter {
 public:
  // Our opening offer, to send when the line opens: WILL ECHO, WILL SGA.
  std::string start();

  // Takes the next bytes from the client, which may end anywhere inside a
  // command. Appends the caller's data bytes to `data` (IAC IAC as one 255,
  // CR NUL and CR LF as CR) and any answers for the client to `reply`.
  void feed(std::string_view bytes, std::string& data, std::string& reply);

 private:
  enum class State { data, iac, option, subnegotiation, subnegotiation_iac };
  // Our side of an option, and the client's side: off, asked for by us and
  // not yet answered, or on.
  enum class OptionState : unsigned char { off, asked, on };

  void negotiate(unsigned char verb, unsigned char option, std::string& reply);

  State state_ = State::data;
  unsigned char verb_ = 0;
  size_t subnegotiation_length_ = 0;  // parameter bytes so far
  bool after_cr_ = false;
  std::array<OptionState, 256> ours_{};
  std::array<OptionState, 256> theirs_{};
};

// `text` with every 255 doubled, as telnet requires of data.
std::string telnet_escape_output(std::string_view text);
