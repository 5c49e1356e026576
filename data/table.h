// A fixed-size table indexed from 1, as every table of the game is counted:
// ConfigValues(22), UserSlot 1, JailCells 3. An index outside 1..N is a
// programming error; it stops the program with a message in every build,
// because a write past the table would corrupt the state that is saved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// Stops the program unless first <= index <= last. One comparison on the
// good path; `table` names the table in the message.
inline void check_table_index(const char* table, std::size_t index, std::size_t first,
                              std::size_t last) {
  if (index >= first && index <= last) [[likely]]
    return;
  std::fprintf(stderr, "zelmor: index %zu outside %s(%zu..%zu)\n", index, table, first, last);
  std::abort();
}

template <typename T, std::size_t N>
struct Table {
  std::array<T, N> items{};

  T& operator()(std::size_t index) {
    check_table_index("Table", index, 1, N);
    return items[index - 1];
  }
  const T& operator()(std::size_t index) const {
    check_table_index("Table", index, 1, N);
    return items[index - 1];
  }
  static constexpr std::size_t size() { return N; }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
};
