#include "platform/random.h"

#include <cstdint>
#include <cstring>

void seed_random(double seed) {
  env().random->seed(seed);
}

double random_fraction() {
  return env().random->fraction();
}

int roll(int k) {
  return static_cast<int>(k * random_fraction());
}

void MersenneGenerator::seed(double seed) {
  uint64_t bits = 0;
  std::memcpy(&bits, &seed, sizeof bits);
  engine_.seed(bits);
}

double MersenneGenerator::fraction() {
  // 53 random bits give every double in [0, 1) on an even grid.
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}
