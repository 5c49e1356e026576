// The game's draws of chance, from the platform's generator (env().random),
// seeded once at start-up from the time of day.
#pragma once

#include <random>

#include "platform/env.h"

void seed_random(double seed);
// Uniform in [0, 1).
double random_fraction();
// A whole number from 0 to k - 1: the whole-number part of k times a uniform
// fraction.
int roll(int k);

// A 64-bit Mersenne Twister; the quality is ample for a door game and the
// sequence is reproducible for a given seed, which the tests rely on.
class MersenneGenerator : public Generator {
 public:
  void seed(double seed) override;
  double fraction() override;

 private:
  std::mt19937_64 engine_{0};
};
