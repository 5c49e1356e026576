// The telnet receive state machine and option negotiation.
#include "codecs/telnet_filter.h"

#include <initializer_list>

namespace {

bool we_accept(unsigned char option) {
  return option == TELNET_OPTION_ECHO || option == TELNET_OPTION_SGA;
}

bool they_may(unsigned char option) {
  return option == TELNET_OPTION_SGA;
}

void send_command(std::string& reply, unsigned char verb, unsigned char option) {
  reply += static_cast<char>(TELNET_IAC);
  reply += static_cast<char>(verb);
  reply += static_cast<char>(option);
}

}  // namespace

std::string TelnetFilter::start() {
  std::string offer;
  for (unsigned char option : {TELNET_OPTION_ECHO, TELNET_OPTION_SGA}) {
    if (ours_[option] != OptionState::off) continue;
    ours_[option] = OptionState::asked;
    send_command(offer, TELNET_WILL, option);
  }
  return offer;
}

void TelnetFilter::negotiate(unsigned char verb, unsigned char option, std::string& reply) {
  OptionState& our_side = ours_[option];
  OptionState& their_side = theirs_[option];
  switch (verb) {
    case TELNET_DO:  // the client asks us to enable
      if (our_side == OptionState::on) break;
      if (!we_accept(option)) {
        send_command(reply, TELNET_WONT, option);
        break;
      }
      if (our_side == OptionState::off) send_command(reply, TELNET_WILL, option);
      our_side = OptionState::on;  // an answer to our offer needs no reply
      break;
    case TELNET_DONT:  // the client wants us to disable
      if (our_side == OptionState::on) send_command(reply, TELNET_WONT, option);
      our_side = OptionState::off;
      break;
    case TELNET_WILL:  // the client offers to enable its side
      if (their_side == OptionState::on) break;
      if (!they_may(option)) {
        send_command(reply, TELNET_DONT, option);
        break;
      }
      if (their_side == OptionState::off) send_command(reply, TELNET_DO, option);
      their_side = OptionState::on;
      break;
    case TELNET_WONT:  // the client disables its side
      if (their_side == OptionState::on) send_command(reply, TELNET_DONT, option);
      their_side = OptionState::off;
      break;
  }
}

void TelnetFilter::feed(std::string_view bytes, std::string& data, std::string& reply) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::data:
        if (byte == TELNET_IAC) {
          state_ = State::iac;
          break;
        }
        // The NUL or LF after a CR belongs to the CR.
        if (after_cr_) {
          after_cr_ = false;
          if (byte == 0 || byte == '\n') break;
        }
        data += c;
        after_cr_ = byte == '\r';
        break;
      case State::iac:
        if (byte == TELNET_IAC) {
          state_ = State::data;
          data += c;
          after_cr_ = false;
        } else if (byte >= TELNET_WILL) {
          verb_ = byte;
          state_ = State::option;
        } else if (byte == TELNET_SB) {
          state_ = State::subnegotiation;
          subnegotiation_length_ = 0;
        } else {
          state_ = State::data;  // NOP, GA, AYT and the other one-byte commands
        }
        break;
      case State::option:
        negotiate(verb_, byte, reply);
        state_ = State::data;
        break;
      case State::subnegotiation:
        if (byte == TELNET_IAC) {
          state_ = State::subnegotiation_iac;
        } else if (++subnegotiation_length_ >= TELNET_SUBNEGOTIATION_LIMIT) {
          state_ = State::data;  // given up: what follows is the caller's again
        }
        break;
      case State::subnegotiation_iac:
        if (byte == TELNET_IAC) {
          // A 255 inside the parameters.
          state_ = ++subnegotiation_length_ >= TELNET_SUBNEGOTIATION_LIMIT ? State::data
                                                                           : State::subnegotiation;
        } else if (byte == TELNET_SE) {
          state_ = State::data;
        } else {
          // A client that never closes its subnegotiation: take this as the
          // command it looks like, so its data does not vanish for good.
          state_ = State::iac;
          feed(std::string_view(&c, 1), data, reply);
        }
        break;
    }
  }
}

std::string telnet_escape_output(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (static_cast<unsigned char>(c) == TELNET_IAC) out += c;
  }
  return out;
}
