// A fixed-size table indexed from 1, as every table of the game is counted:
// ConfigValues(22), UserSlot 1, JailCells 3. An index outside 1..N is a
// programming error and stops the program in a debug build.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>

template <typename T, std::size_t N>
struct Table {
  std::array<T, N> items{};

  T& operator()(std::size_t index) {
    assert(index >= 1 && index <= N);
    return items[index - 1];
  }
  const T& operator()(std::size_t index) const {
    assert(index >= 1 && index <= N);
    return items[index - 1];
  }
  static constexpr std::size_t size() { return N; }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
};
