// The program's one random generator, seeded once at start-up from the time
// of day. Every chance in the game draws from it.
#pragma once

#include <cstdint>
#include <vector>

void seed_random(double seed);
// Uniform in [0, 1).
double random_fraction();
// A whole number from 0 to k - 1: the whole-number part of k times a uniform
// fraction.
int roll(int k);

// For tests that reach a branch of chance on purpose: the next draws of
// random_fraction (and so of roll) return these fractions in order, then the
// generator takes over again. An empty list ends a script early.
void script_random_fractions(std::vector<double> fractions);
