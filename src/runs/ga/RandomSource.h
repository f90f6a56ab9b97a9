// The optimiser's random source: one process-wide 15-bit generator with the classic
// run-time recurrence s = s * 214013 + 2531011 (mod 2^32), each value (s >> 16) & 32767.
// It is ours, not the C library's, so that a seeded run repeats on every machine.
//
// The "GA" tab seeds it from the clock when it makes a new grid; the grid's initial
// parameter values, "GA test" and DESolver::Setup / the strategies draw from it. Tests
// seed it. Everything runs on the user-interface thread.
#pragma once

#include <cstdint>

namespace runs::ga {

inline constexpr int kRandMax = 32767;

// Sets the state (as srand does). A fresh process starts in state 1.
void SeedRandom(std::uint32_t seed);
// The current state, for tests that need to repeat a sequence.
std::uint32_t RandomState();
// Advances the state and returns a value r from 0 to 32767.
int NextRandom();

// U(lo, hi) = (r * 2^-15) * (hi - lo) + lo, in that order of operations.
double RandomUniform(double lo, double hi);
// I(n): U(0, n) truncated towards zero, 0..n-1.
int RandomIndex(int n);
// The crossover draw r / 32768, in [0, 1).
double RandomUnit();

}  // namespace runs::ga
