// Complex arithmetic, the 1-based allocators and the fatal-error exit.
#include "KernelTestUtil.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

template <class R>
class ComplexOps : public ::testing::Test {};
TYPED_TEST_SUITE(ComplexOps, SolverRealTypes);

struct SqrtCase {
  double re, im;          // argument
  double wantRe, wantIm;  // principal root
  bool realSignBit;       // sign bit of the real part of the result
};

TYPED_TEST(ComplexOps, SquareRootBranches) {
  using R = TypeParam;
  const SqrtCase cases[] = {
      {0.0, 0.0, 0.0, 0.0, false},  {-0.0, -0.0, 0.0, 0.0, false},
      {-4.0, 0.0, 0.0, 2.0, false}, {-4.0, -0.0, 0.0, 2.0, true},
      {3.0, 4.0, 2.0, 1.0, false},  {-3.0, -4.0, 1.0, -2.0, false},
      {-3.0, 4.0, 1.0, 2.0, false}, {4.0, 0.0, 2.0, 0.0, false},
      {0.0, -4.0, 0.0, 0.0, false},  // marker: checked approximately below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.re << " " << c.im);
    const Complex<R> s = Csqrt(C<R>(c.re, c.im));
    if (c.re == 0.0 && c.im == -4.0) {  // sqrt(-4i) = sqrt(2) (1 - i), rounded
      EXPECT_NEAR(ToDouble(s.re), std::sqrt(2.0), 1e-15);
      EXPECT_NEAR(ToDouble(s.im), -std::sqrt(2.0), 1e-15);
      continue;
    }
    EXPECT_EQ(s.re, c.wantRe);
    EXPECT_EQ(s.im, c.wantIm);
    // The sign of a zero real part is that of the 64-bit arithmetic; QD's extended
    // division does not keep the sign of a zero quotient.
    if (std::is_same_v<R, double>) {
      EXPECT_EQ(std::signbit(ToDouble(s.re)), c.realSignBit);
    }
    if (c.re == 0.0 && c.im == 0.0) {
      // Exactly +0 + 0i, every component.
      EXPECT_TRUE(SameBits(s, C<R>(0.0, 0.0)));
    }
  }
}

TYPED_TEST(ComplexOps, SquareRootTieTakesFirstFormulaAndRealPartNeverNegative) {
  using R = TypeParam;
  // |im| = |re|: r = 1 in the first formula.
  const Complex<R> s = Csqrt(C<R>(2.0, -2.0));
  const R x(2.0);
  const R w = RSqrt(x) * RSqrt(0.5 * (1.0 + RSqrt(1.0 + R(1.0) * R(1.0))));
  EXPECT_TRUE(SameBits(s.re, w));
  EXPECT_TRUE(SameBits(s.im, R(R(-2.0) / (2.0 * w))));

  std::mt19937_64 rng(7);
  for (int k = 0; k < 200; ++k) {
    const Complex<R> z{RandomReal<R>(rng), RandomReal<R>(rng)};
    const Complex<R> q = Csqrt(z);
    EXPECT_GE(q.re, 0.0);
    // q^2 reproduces z to the precision of the type.
    const Complex<R> back = Cmul(q, q);
    EXPECT_LE(ToDouble(Cabs(Csub(back, z))), 8 * Eps<R>() * ToDouble(Cabs(z)) + 1e-300);
  }
}

TYPED_TEST(ComplexOps, DivisionBySmithsMethod) {
  using R = TypeParam;
  const Complex<R> q = Cdiv(C<R>(1.0), C<R>(0.0, 2.0));
  EXPECT_EQ(q.re, 0.0);
  EXPECT_EQ(q.im, -0.5);
  // Tie |b.im| = |b.re|: r = b.im / b.re.
  const Complex<R> a = C<R>(3.0, 7.0);
  const Complex<R> b = C<R>(-5.0, 5.0);
  const R r = b.im / b.re;
  const R den = b.re + r * b.im;
  const Complex<R> t = Cdiv(a, b);
  EXPECT_TRUE(SameBits(t.re, R((a.re + r * a.im) / den)));
  EXPECT_TRUE(SameBits(t.im, R((a.im - r * a.re) / den)));
  // (3 + 7i) / (-5 + 5i) = 0.4 - i
  EXPECT_NEAR(ToDouble(t.re), 0.4, 1e-15);
  EXPECT_NEAR(ToDouble(t.im), -1.0, 1e-15);
  // In place, with the divisor being the value itself.
  Complex<R> z = C<R>(2.0, -3.0);
  CdivAssign(z, z);
  EXPECT_EQ(z.re, 1.0);
  EXPECT_EQ(z.im, 0.0);
}

TYPED_TEST(ComplexOps, ProductsSumsAndNorms) {
  using R = TypeParam;
  EXPECT_EQ(Cnorm(C<R>(3.0, 4.0)), 25.0);
  EXPECT_EQ(Cabs(C<R>(3.0, 4.0)), 5.0);
  EXPECT_EQ(Cabs1(C<R>(-3.0, 4.0)), 7.0);

  struct Case {
    double ar, ai, br, bi;
  };
  const Case cases[] = {{1, 2, 3, 4}, {-1.5, 0.5, 2, -8}, {0, 1, 0, 1}};
  for (const auto& c : cases) {
    const Complex<R> a = C<R>(c.ar, c.ai), b = C<R>(c.br, c.bi);
    const Complex<R> p = Cmul(a, b);
    EXPECT_EQ(p.re, c.ar * c.br - c.ai * c.bi);
    EXPECT_EQ(p.im, c.ar * c.bi + c.ai * c.br);
    const Complex<R> d = Csub(a, b);
    EXPECT_EQ(d.re, c.ar - c.br);
    EXPECT_EQ(d.im, c.ai - c.bi);
    Complex<R> s = a;
    CaddAssign(s, b);
    EXPECT_EQ(s.re, c.ar + c.br);
    EXPECT_EQ(s.im, c.ai + c.bi);
    // z *= z uses the old z for both parts.
    Complex<R> sq = a;
    CmulAssign(sq, sq);
    EXPECT_EQ(sq.re, c.ar * c.ar - c.ai * c.ai);
    EXPECT_EQ(sq.im, 2 * c.ar * c.ai);
    EXPECT_EQ(Cneg(a).re, -c.ar);
    EXPECT_EQ(RCmul(R(2.0), a).im, 2 * c.ai);
    EXPECT_EQ(RCmul(0.5, a).re, 0.5 * c.ar);
    EXPECT_EQ(CdivR(a, 4.0).im, c.ai / 4);
  }
}

TYPED_TEST(ComplexOps, ExponentialAndExtendedPrecision) {
  using R = TypeParam;
  const R pi = RealTraits<R>::Pi();
  const Complex<R> e = Cexp(Complex<R>{R(0.0), pi});  // e^(i pi) = -1
  EXPECT_EQ(e.re, -1.0);
  EXPECT_LE(ToDouble(RAbs(e.im)), 4 * Eps<R>());
  // sqrt(2)^2 = 2 to the precision of the type (the extended sqrt is used).
  const Complex<R> r2 = Csqrt(C<R>(2.0));
  EXPECT_LE(ToDouble(RAbs(R(r2.re * r2.re - 2.0))), 4 * Eps<R>());
}

// ---- allocators ------------------------------------------------------------------

template <class R>
class Allocators : public ::testing::Test {};
TYPED_TEST_SUITE(Allocators, SolverRealTypes);

TYPED_TEST(Allocators, OneBasedZeroFilledRowsOverOneBlock) {
  using R = TypeParam;
  const int nr = 5, nc = 7;
  Complex<R>** m = cmatrix<R>(nr, nc);
  for (int i = 1; i <= nr; ++i)
    for (int j = 1; j <= nc; ++j) EXPECT_TRUE(CisZero(m[i][j]));
  for (int i = 1; i < nr; ++i) EXPECT_EQ(m[i + 1], m[i] + nc);  // one contiguous block
  for (int i = 1; i <= nr; ++i)
    for (int j = 1; j <= nc; ++j) m[i][j] = C<R>(10.0 * i + j);
  // Rows are vectors and are exchanged by exchanging their references.
  std::swap(m[2], m[4]);
  EXPECT_EQ(m[2][3].re, 43.0);
  EXPECT_EQ(m[4][7].re, 27.0);
  free_cmatrix(nr, m);  // with rows exchanged

  Complex<R>* v = cvector<R>(3);
  R* d = dvector<R>(3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(CisZero(v[i]));
    EXPECT_EQ(d[i], 0.0);
  }
  free_cvector(v);
  free_dvector(d);
}

TYPED_TEST(Allocators, EfficiencyTableHasFourRows) {
  using R = TypeParam;
  const int n = 9;
  if constexpr (std::is_same_v<R, double>) {
    double** t = dmatrix(1, 4, 1, n);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= n; ++j) t[i][j] = i * 100 + j;
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_EQ(t[i][j], i * 100 + j);
    free_dmatrix(t, 1, 4, 1, n);
  } else {
    R** t = dmatrix<R>(n);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_EQ(t[i][j], 0.0);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= n; ++j) t[i][j] = R(i * 100.0 + j);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_EQ(t[i][j], i * 100.0 + j);
    free_dmatrix(t);
  }
}

TEST(Allocators, RealMatrixWithAnyBounds) {
  struct Bounds {
    int nrl, nrh, ncl, nch;
  };
  for (const Bounds b : {Bounds{1, 4, 1, 6}, Bounds{0, 3, -2, 2}, Bounds{3, 5, 4, 9},
                         Bounds{-2, 1, 0, 0}}) {
    double** m = dmatrix(b.nrl, b.nrh, b.ncl, b.nch);
    for (int i = b.nrl; i <= b.nrh; ++i)
      for (int j = b.ncl; j <= b.nch; ++j) EXPECT_EQ(m[i][j], 0.0);
    for (int i = b.nrl; i <= b.nrh; ++i)
      for (int j = b.ncl; j <= b.nch; ++j) m[i][j] = 1000.0 * i + j;
    for (int i = b.nrl; i <= b.nrh; ++i)
      for (int j = b.ncl; j <= b.nch; ++j) EXPECT_EQ(m[i][j], 1000.0 * i + j);
    free_dmatrix(m, b.nrl, b.nrh, b.ncl, b.nch);
  }
  int** g = imatrix(3, 4);
  int* iv = ivector(5);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(g[i][j], 0);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(iv[i], 0);  // usable as [0..n-1] and [1..n]
  free_imatrix(3, g);
  free_ivector(iv);
}

// A failed allocation writes the allocator's text to standard error and raises
// SolverError; the program goes on.
TEST(Allocators, FailureTextsAndTheProgramGoesOn) {
  struct Case {
    std::function<void()> alloc;
    const char* text;
  };
  const std::vector<Case> cases = {
      {[] { cvector<double>(1 << 20); }, "allocation failure in cvector()"},
      {[] { cvector<qd_real>(-5); }, "allocation failure in cvector()"},
      {[] { dvector<dd_real>(1 << 20); }, "allocation failure in dvector()"},
      {[] { ivector(1 << 20); }, "allocation failure in ivector()"},
      {[] { cmatrix<double>(1 << 20, 2); }, "allocation failure 1 in cmatrix()"},
      {[] { cmatrix<dd_real>(4, 1 << 16); }, "allocation failure 2 in cmatrix()"},
      {[] { dmatrix(1, 1 << 20, 1, 2); }, "allocation failure in dmatrix()"},
      {[] { dmatrix(1, 4, 1, 1 << 16); }, "allocation failure 2 in dmatrix()"},
      {[] { dmatrix<qd_real>(1 << 16); }, "allocation failure 2 in dmatrix()"},
      {[] { imatrix(1 << 20, 2); }, "allocation failure in imatrix()"},
      {[] { imatrix(4, 1 << 20); }, "allocation failure 2 in imatrix()"},
  };
  const std::size_t old = SetAllocationLimit(1 << 18);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStderr();
    try {
      c.alloc();
      ADD_FAILURE() << "no error";
    } catch (const SolverError& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);  // unchanged, no line end
  }
  SetAllocationLimit(old);
  // Normal sizes work again afterwards.
  Complex<double>** m = cmatrix<double>(10, 10);
  m[10][10] = C<double>(1.0);
  free_cmatrix(10, m);
}

TEST(Allocators, NegativeSizesFail) {
  testing::internal::CaptureStderr();
  EXPECT_THROW(cmatrix<double>(-1, 5), SolverError);
  EXPECT_THROW(dvector<double>(-2), SolverError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "allocation failure 1 in cmatrix()allocation failure in dvector()");
}

TEST(FatalError, WritesTheMessageAndThrows) {
  testing::internal::CaptureStderr();
  try {
    nrerror("CToeplz - failure");
    ADD_FAILURE();
  } catch (const SolverError& e) {
    EXPECT_STREQ(e.what(), "CToeplz - failure");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "CToeplz - failure");
}

}  // namespace

namespace {

// The "THPeligible:" line of the mapping of /proc/self/smaps that holds p (-1: no such
// mapping or line).
int HugePageEligible(const void* p) {
  std::FILE* f = std::fopen("/proc/self/smaps", "r");
  if (!f) return -1;
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  char line[512];
  bool inside = false;
  int eligible = -1;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(line, "%lx-%lx ", &lo, &hi) == 2 && std::strchr(line, '-') &&
        std::strncmp(line, "THP", 3) != 0) {
      inside = a >= lo && a < hi;
      continue;
    }
    if (inside && std::sscanf(line, "THPeligible: %d", &eligible) == 1) break;
  }
  std::fclose(f);
  return inside ? eligible : -1;
}

bool HugePagesOnAdvice() {
  std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (!f) return false;
  char mode[128] = {0};
  const bool read = std::fgets(mode, sizeof mode, f) != nullptr;
  std::fclose(f);
  return read && (std::strstr(mode, "[madvise]") || std::strstr(mode, "[always]"));
}

}  // namespace

// A large work array (1 MB or more) and a thread's large scratch lie on 2 MB boundaries
// in mappings marked for huge pages, so that their first touch costs a fault per 2 MB;
// they are zero like every new array, and small ones stay ordinary blocks.
TEST(Allocators, LargeBlocksAreOnHugePages) {
  Complex<double>** m = cmatrix<double>(400, 400);  // 2.5 MB
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m[0]) % (2u << 20), 0u);
  bool zero = true;
  for (int i = 1; i <= 400; ++i)
    for (int j = 1; j <= 400; ++j) zero = zero && m[i][j].re == 0.0 && m[i][j].im == 0.0;
  EXPECT_TRUE(zero);
  double* small = dvector<double>(100);
  EXPECT_EQ(small[100], 0.0);
  ScratchArray<double> scratch;
  double* s = scratch.Reserve(1 << 18);  // 2 MB
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % (2u << 20), 0u);
  EXPECT_EQ(scratch.Reserve(100), s);  // kept: smaller requests use the same block
  if (HugePagesOnAdvice()) {
    EXPECT_EQ(HugePageEligible(m[1]), 1);
    EXPECT_EQ(HugePageEligible(s), 1);
  }
  m[400][400] = C<double>(1.0);
  free_cmatrix(400, m);
  free_dvector(small);
}
