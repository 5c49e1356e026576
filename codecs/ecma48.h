// The byte classes of ECMA-48 control sequences (CSI parameter,
// intermediate and final bytes), shared by the key decoder and the console
// filter so both read a sequence the same way.
#pragma once

inline bool is_parameter(unsigned char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
inline bool is_intermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
inline bool is_final(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}
