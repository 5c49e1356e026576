// The integer half of the file encoding; the text half is a template in the
// header.
#include "data/coding.h"

void put_int16(std::string& out, int16_t value) {
  char bytes[2];
  store_int16(bytes, value);
  out.append(bytes, 2);
}

int16_t get_int16(std::string_view in, std::size_t& pos) {
  auto byte = [&](std::size_t at) -> unsigned {
    return at < in.size() ? static_cast<unsigned char>(in[at]) : 0u;
  };
  const auto bits = static_cast<uint16_t>(byte(pos) | byte(pos + 1) << 8);
  pos += 2;
  return static_cast<int16_t>(bits);
}
