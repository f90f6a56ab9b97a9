// The determinant of the truncated Toeplitz matrix (a orders) of a two-block profile,
// eps | air at fill f, or with reciprocal of 1/eps | 1, in long double. The matrix is
// Hermitian, so the determinant is real: its sign is what a search for the fills where
// it vanishes needs. Shared by the singular-layer tests and their sweep bench.
#pragma once

#include <complex>
#include <utility>
#include <vector>

inline long double ToeplitzDet(double eps, long double f, int a, bool reciprocal) {
  using cl = std::complex<long double>;
  const long double e1 = reciprocal ? 1.0L / eps : eps;
  const long double pi = 3.141592653589793238462643383279502884L;
  const auto coef = [&](int k) -> cl {
    if (k == 0) return cl(e1 * f + (1.0L - f));
    const long double w = 2.0L * pi * k;
    return (e1 - 1.0L) * (cl(1.0L) - std::exp(cl(0.0L, -w * f))) / cl(0.0L, w);
  };
  std::vector<std::vector<cl>> m(a, std::vector<cl>(a));
  for (int i = 0; i < a; ++i)
    for (int j = 0; j < a; ++j) m[i][j] = coef(i - j);
  cl det = 1.0L;
  for (int k = 0; k < a; ++k) {
    int p = k;
    for (int i = k + 1; i < a; ++i)
      if (std::abs(m[i][k]) > std::abs(m[p][k])) p = i;
    if (p != k) {
      std::swap(m[p], m[k]);
      det = -det;
    }
    det *= m[k][k];
    if (m[k][k] == cl(0.0L)) return 0.0L;
    for (int i = k + 1; i < a; ++i) {
      const cl t = m[i][k] / m[k][k];
      for (int j = k; j < a; ++j) m[i][j] -= t * m[k][j];
    }
  }
  return det.real();
}
