// Fixed-width little-endian encoding of the data files, in one place. Every
// record of ZELMOR.CFG, ZLMRUSER.DAT and ZELMOR.LOG is built and taken apart
// field by field with these helpers, written with byte shifts so the layout
// never depends on how the compiler lays out a struct.
//
// Readers are forgiving: a field that lies wholly or partly past the end of
// the bytes reads its missing bytes as 0 (integers) or blanks (text), so a
// short or truncated file decodes to blanks and zeros instead of overrunning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/fixed_text.h"

// Writes the value as two bytes at `at`, low byte first (-1 becomes FF FF).
inline void store_int16(char* at, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  at[0] = static_cast<char>(bits & 0xFF);
  at[1] = static_cast<char>(bits >> 8);
}

// The two bytes at `at` as a signed little-endian value.
inline int16_t load_int16(const char* at) {
  return static_cast<int16_t>(static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[1])
                                                                      << 8);
}

// Appends the value as two bytes, as store_int16 lays them.
void put_int16(std::string& out, int16_t value);

// Reads the two bytes at `pos` as a signed little-endian value and moves
// `pos` past them.
int16_t get_int16(std::string_view in, std::size_t& pos);

// Appends all N bytes of the field, padding included.
template <std::size_t N>
void put_text(std::string& out, const FixedText<N>& text) {
  out.append(text.bytes.data(), N);
}

// Reads N bytes at `pos` into the field, byte for byte (so a never-set field
// keeps whatever the file holds), and moves `pos` past them.
template <std::size_t N>
void get_text(std::string_view in, std::size_t& pos, FixedText<N>& text) {
  text.bytes.fill(' ');
  if (pos < in.size()) in.substr(pos, N).copy(text.bytes.data(), N);
  pos += N;
}
