/*
 * Draws all numbers from one shared state, so a sequence depends on the seed and on the order of
 * all calls; nothing here locks it.
 */
#include "runs/ga/RandomSource.h"

namespace runs::ga {

namespace {
std::uint32_t g_state = 1;
}  // namespace

void SeedRandom(std::uint32_t seed) { g_state = seed; }

std::uint32_t RandomState() { return g_state; }

int NextRandom() {
  // Unsigned wrap-around supplies the modulus. State 1 becomes 2745024, which returns 41.
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 32767u);
}

double RandomUniform(double lo, double hi) {
  const double r = static_cast<double>(NextRandom()) * (1.0 / 32768.0);
  return r * (hi - lo) + lo;
}

// The largest draw is 32767 / 32768, so n = 10 gives at most 9.
int RandomIndex(int n) { return static_cast<int>(RandomUniform(0.0, static_cast<double>(n))); }

double RandomUnit() { return RandomUniform(0.0, 1.0); }

}  // namespace runs::ga
