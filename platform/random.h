// The program's one random generator, seeded once at start-up from the time
// of day. Every chance in the game draws from it.
#pragma once

#include <cstdint>

void seed_random(double seed);
// Uniform in [0, 1).
double random_fraction();
// A whole number from 0 to k - 1: the whole-number part of k times a uniform
// fraction.
int roll(int k);
