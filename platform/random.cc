// A 64-bit Mersenne Twister; the quality is ample for a door game and the
// sequence is reproducible for a given seed, which the tests rely on.
#include "platform/random.h"

#include <cstring>
#include <deque>
#include <random>

namespace {
std::mt19937_64& generator() {
  static std::mt19937_64 engine(0);
  return engine;
}

std::deque<double>& scripted() {
  static std::deque<double> fractions;
  return fractions;
}
}  // namespace

void seed_random(double seed) {
  uint64_t bits = 0;
  std::memcpy(&bits, &seed, sizeof bits);
  generator().seed(bits);
}

double random_fraction() {
  if (!scripted().empty()) {
    const double fraction = scripted().front();
    scripted().pop_front();
    return fraction;
  }
  // 53 random bits give every double in [0, 1) on an even grid.
  return static_cast<double>(generator()() >> 11) * 0x1.0p-53;
}

int roll(int k) {
  return static_cast<int>(k * random_fraction());
}

void script_random_fractions(std::vector<double> fractions) {
  scripted().assign(fractions.begin(), fractions.end());
}
