// What the sysop's terminal is allowed to see. Everything sent to the caller
// is mirrored on the local console, and that includes whatever the caller
// typed (echoed lines, chat), so the caller could otherwise send sequences
// that retitle, reprogram or query the sysop's terminal and have its answer
// typed into the door as if the sysop had pressed keys. The filter passes
// only the sequences the program itself draws with:
//   CSI row ; col f   and   CSI row ; col H     cursor position
//   CSI params m                                 colour (SGR): only the
//                                                reset, bold and the eight
//                                                fore- and backgrounds
//   CSI 2 J                                      clear screen
//   CSI ? 25 h   and   CSI ? 25 l                show and hide the cursor
// Every other escape sequence is dropped whole: other CSI finals, ESC plus
// intermediates and a final (charset switches, resets), and the string
// sequences OSC, DCS, SOS, PM and APC up to their terminator.
//
// Of the control characters only CR, LF, BS and TAB pass: they move the
// cursor and nothing else. The rest are dropped: BEL (a caller could ring
// the sysop's bell without end), ENQ (the terminal answers it), SO and SI
// (they switch the terminal to a line-drawing set), VT, FF, CAN, SUB, NUL and
// DEL. With a UTF-8 terminal the remaining bytes are code page 437 and
// become UTF-8. Without one they pass as they are, except 128-159, which an
// 8-bit terminal takes as C1 controls (155 would be a CSI): those show as "?".
#pragma once

#include <string>
#include <string_view>

class ConsoleFilter {
 public:
  explicit ConsoleFilter(bool utf8) : utf8_(utf8) {}

  // Filters the next piece of the stream. A sequence split across calls is
  // held back until it is complete; what it came to then appears in the
  // output of the call that completes it.
  std::string feed(std::string_view bytes);

 private:
  enum class State {
    text,
    escape,           // after ESC
    escape_sequence,  // ESC, intermediates, waiting for the final
    csi,              // collecting a control sequence in `sequence_`
    csi_discard,      // a control sequence too long to be ours, up to its final
    string,           // an OSC, DCS, SOS, PM or APC body
    string_escape,    // ESC inside such a body
  };

  void step(unsigned char byte, std::string& out);
  void text_byte(unsigned char byte, std::string& out);
  void csi_byte(unsigned char byte, std::string& out);
  void start_escape();

  bool utf8_;
  State state_ = State::text;
  std::string sequence_;  // parameter and intermediate bytes of the CSI
};

// True when `parameters` (the bytes between CSI and the final) with `final`
// form one of the sequences the filter passes.
bool console_sequence_allowed(std::string_view parameters, char final);

// Text for a video-memory write: every byte shows as its code page 437
// glyph and none acts as a control character. For a UTF-8 terminal the
// glyphs become UTF-8; otherwise control bytes and 128-159 show as "?".
std::string console_glyphs(std::string_view cp437, bool utf8);

// The SGR sequence for a PC text attribute: low nibble foreground, high
// nibble background, in the PC's colour order (blue 1, green 2, cyan 3,
// red 4, magenta 5, brown 6, light grey 7, +8 bright). A bright background
// (the blink bit on a PC) is shown with the normal colour.
std::string attribute_sgr(int attribute);

// The bytes of a video-memory write: save the cursor, put `text` at the
// 1-based row and column in `attribute`, reset the colour and restore the
// cursor, so the text appears without disturbing the console stream.
std::string video_write_sequence(int row, int column, std::string_view text, int attribute,
                                 bool utf8);
