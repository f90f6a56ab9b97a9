#include "solver/MirrorFrame.h"

#include <cmath>
#include <vector>

#include "solver/RealTraits.h"

namespace {

using Cx = Complex<double>;

// A piece of the period [left, right) holding material id.
struct Piece {
  double left, right;
  int id;
};

// The centre of mirror symmetry of pieces that tile [0, 1) in order, or -1. Pieces of
// zero width are dropped, neighbours with the same material joined (the last with the
// first across the end of the period).
double MirrorCentre(std::vector<Piece> p) {
  std::vector<Piece> q;
  for (const Piece& s : p) {
    if (!(s.right > s.left)) continue;
    if (!q.empty() && q.back().id == s.id)
      q.back().right = s.right;
    else
      q.push_back(s);
  }
  if (q.empty()) return -1.0;
  if (q.size() > 1 && q.front().id == q.back().id) {
    q.front().left = q.back().left - 1.0;
    q.pop_back();
  }
  const int n = static_cast<int>(q.size());
  auto width = [&](int k) { return q[static_cast<std::size_t>(k)].right - q[static_cast<std::size_t>(k)].left; };
  for (int s = 0; s < n; ++s) {
    bool mirrored = true;
    for (int k = 1; 2 * k <= n && mirrored; ++k) {
      const int up = (s + k) % n;
      const int down = ((s - k) % n + n) % n;
      mirrored = q[static_cast<std::size_t>(up)].id == q[static_cast<std::size_t>(down)].id &&
                 std::fabs(width(up) - width(down)) <= kMirrorWidthTolerance;
    }
    if (!mirrored) continue;
    double c = 0.5 * (q[static_cast<std::size_t>(s)].left + q[static_cast<std::size_t>(s)].right);
    if (c < 0.0) c += 1.0;
    if (c >= 1.0) c -= 1.0;
    return c;
  }
  return -1.0;
}

// The number of pieces a count c (a double, the layer vector's "count less 1") stands
// for, or 0 when it is not a whole number in 0..kMirrorMaxPieces - 1.
int PieceCount(double c) {
  if (!(c >= 0.0) || !(c < kMirrorMaxPieces) || std::floor(c) != c) return 0;
  return static_cast<int>(c) + 1;
}

// Right edges e[0..n-1] rising within 0..1, the last exactly 1.
bool EdgesValid(const std::vector<double>& e) {
  double prev = 0.0;
  for (double x : e) {
    if (!(x >= prev) || !(x <= 1.0)) return false;
    prev = x;
  }
  return !e.empty() && e.back() == 1.0;
}

// Ids for a list of keys (equal keys, equal ids).
template <class Key, class Same>
std::vector<int> Ids(const std::vector<Key>& keys, Same same) {
  std::vector<int> ids(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ids[i] = static_cast<int>(i);
    for (std::size_t j = 0; j < i; ++j)
      if (same(keys[i], keys[j])) {
        ids[i] = ids[j];
        break;
      }
  }
  return ids;
}

std::vector<Piece> Pieces(const std::vector<double>& edges, const std::vector<int>& ids) {
  std::vector<Piece> p(edges.size());
  double left = 0.0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    p[i] = Piece{left, edges[i], ids[i]};
    left = edges[i];
  }
  return p;
}

// The even part of the integral of e^(i 2 pi m t) over lo..hi taken about c: for m = 0 the
// width, otherwise (sin(2 pi m (hi - c)) - sin(2 pi m (lo - c))) / (2 pi m).
double EvenWeight(int m, double lo, double hi, double c) {
  if (m == 0) return hi - lo;
  const double w = RealTraits<double>::TwoPi() * static_cast<double>(m);
  return (std::sin(w * (hi - c)) - std::sin(w * (lo - c))) / w;
}

}  // namespace

double LayerMirrorCentre(const double* blocks, double blockCountLess1) {
  const int b = PieceCount(blockCountLess1);
  if (b == 0) return -1.0;
  std::vector<double> edges(static_cast<std::size_t>(b));
  std::vector<double> eps(static_cast<std::size_t>(b));
  for (int j = 1; j <= b; ++j) {
    if (blocks[3 * j] != 0.0 || !std::isfinite(blocks[3 * j - 1])) return -1.0;
    edges[static_cast<std::size_t>(j - 1)] = blocks[3 * j - 2];
    eps[static_cast<std::size_t>(j - 1)] = blocks[3 * j - 1];
  }
  if (!EdgesValid(edges)) return -1.0;
  return MirrorCentre(Pieces(edges, Ids(eps, [](double x, double y) { return x == y; })));
}

void CentredFourierCoefficients(int a, const double* blocks, double blockCountLess1, double c,
                                Cx* epsCoef, Cx* recipCoef) {
  for (int k = 1; k <= 2 * a - 1; ++k) {
    const int m = a - k;
    double e = 0.0, r = 0.0;
    double left = 0.0;
    for (int j = 1; static_cast<double>(j - 1) <= blockCountLess1; ++j) {
      const double right = blocks[3 * j - 2];
      const double eps = blocks[3 * j - 1];
      const double w = EvenWeight(m, left, right, c);
      e += eps * w;
      if (eps != 0.0) r += w / eps;
      left = right;
    }
    epsCoef[k] = Cx{e, 0.0};
    if (recipCoef != nullptr) recipCoef[k] = Cx{r, 0.0};
  }
}

namespace {

// The crossed cell list as a grid: x edges (shared by all groups), y edges, and the
// cells' permittivities eps[f * ng + g]. False when the list is not such a grid of real
// permittivities with edges rising to 1.
struct CrossedGrid {
  std::vector<double> x, y, eps;
  int nf = 0, ng = 0;
};

bool ReadCrossedGrid(const double* list, double P, double Q, CrossedGrid& grid) {
  const int nf = PieceCount(P), ng = PieceCount(Q);
  if (nf == 0 || ng == 0 || static_cast<long long>(nf) * ng > kMirrorMaxCells) return false;
  const long long stride = 3LL * nf + 1;
  grid.nf = nf, grid.ng = ng;
  grid.x.assign(static_cast<std::size_t>(nf), 0.0);
  grid.y.assign(static_cast<std::size_t>(ng), 0.0);
  grid.eps.assign(static_cast<std::size_t>(nf) * ng, 0.0);
  for (int g = 0; g < ng; ++g) {
    const double* grp = list + g * stride;
    grid.y[static_cast<std::size_t>(g)] = grp[1];
    for (int f = 0; f < nf; ++f) {
      const double xe = grp[3 * f + 2];
      if (g == 0)
        grid.x[static_cast<std::size_t>(f)] = xe;
      else if (xe != grid.x[static_cast<std::size_t>(f)])
        return false;
      if (grp[3 * f + 4] != 0.0 || !std::isfinite(grp[3 * f + 3])) return false;
      grid.eps[static_cast<std::size_t>(f) * ng + g] = grp[3 * f + 3];
    }
  }
  return EdgesValid(grid.x) && EdgesValid(grid.y);
}

}  // namespace

bool CrossedMirrorCentres(const double* list, double P, double Q, double* cx, double* cy) {
  CrossedGrid grid;
  if (!ReadCrossedGrid(list, P, Q, grid)) return false;
  const std::size_t nf = static_cast<std::size_t>(grid.nf), ng = static_cast<std::size_t>(grid.ng);
  // Columns compared by their cells from bottom to top, rows by theirs from left to right.
  std::vector<std::size_t> cols(nf), rows(ng);
  for (std::size_t f = 0; f < nf; ++f) cols[f] = f;
  for (std::size_t g = 0; g < ng; ++g) rows[g] = g;
  const auto sameCol = [&](std::size_t a, std::size_t b) {
    for (std::size_t g = 0; g < ng; ++g)
      if (grid.eps[a * ng + g] != grid.eps[b * ng + g]) return false;
    return true;
  };
  const auto sameRow = [&](std::size_t a, std::size_t b) {
    for (std::size_t f = 0; f < nf; ++f)
      if (grid.eps[f * ng + a] != grid.eps[f * ng + b]) return false;
    return true;
  };
  const double x = MirrorCentre(Pieces(grid.x, Ids(cols, sameCol)));
  if (x < 0.0) return false;
  const double y = MirrorCentre(Pieces(grid.y, Ids(rows, sameRow)));
  if (y < 0.0) return false;
  *cx = x;
  *cy = y;
  return true;
}

void CentredCrossedCoefficients(int nx, int ny, const double* list, double P, double Q,
                                double cx, double cy, Cx* epsCoef, Cx* recipCoef) {
  CrossedGrid grid;
  const bool ok = ReadCrossedGrid(list, P, Q, grid);
  const int ns = 2 * nx - 1, nt = 2 * ny - 1;
  if (!ok) {  // not called for such a list; the coefficients then stay defined
    for (int k = 1; k <= ns * nt; ++k) epsCoef[k] = recipCoef[k] = Cx{0.0, 0.0};
    return;
  }
  const std::size_t nf = static_cast<std::size_t>(grid.nf), ng = static_cast<std::size_t>(grid.ng);
  std::vector<double> wy(static_cast<std::size_t>(nt) * ng), wx(nf), sumE(ng), sumR(ng);
  for (int t = 1; t <= nt; ++t)
    for (std::size_t g = 0; g < ng; ++g)
      wy[static_cast<std::size_t>(t - 1) * ng + g] =
          EvenWeight(ny - t, g == 0 ? 0.0 : grid.y[g - 1], grid.y[g], cy);
  for (int s = 1; s <= ns; ++s) {
    for (std::size_t f = 0; f < nf; ++f) wx[f] = EvenWeight(nx - s, f == 0 ? 0.0 : grid.x[f - 1], grid.x[f], cx);
    // Sums over x per row g, then over y per t.
    for (std::size_t g = 0; g < ng; ++g) {
      double e = 0.0, r = 0.0;
      for (std::size_t f = 0; f < nf; ++f) {
        const double eps = grid.eps[f * ng + g];
        e += wx[f] * eps;
        if (eps != 0.0) r += wx[f] / eps;
      }
      sumE[g] = e;
      sumR[g] = r;
    }
    for (int t = 1; t <= nt; ++t) {
      double e = 0.0, r = 0.0;
      const double* w = wy.data() + static_cast<std::size_t>(t - 1) * ng;
      for (std::size_t g = 0; g < ng; ++g) {
        e += w[g] * sumE[g];
        r += w[g] * sumR[g];
      }
      const int k = s + (t - 1) * ns;
      epsCoef[k] = Cx{e, 0.0};
      recipCoef[k] = Cx{r, 0.0};
    }
  }
}

void ShiftToPeriodFrame(Cx** T, int ns, int len, const Cx* d) {
  for (int i = 1; i <= ns; ++i) {
    const Cx di = d[(i - 1) % len + 1];
    const Cx ci{di.re, -di.im};
    Cx* row = T[i];
    for (int j = 1; j <= ns; ++j) row[j] = Cmul(Cmul(ci, row[j]), d[(j - 1) % len + 1]);
  }
}

void MirrorPhases1D(int N, double c, Cx* d) {
  const double w = RealTraits<double>::TwoPi() * c;
  for (int k = 1; k <= 2 * N + 1; ++k) {
    const double psi = w * static_cast<double>(k - N - 1);
    d[k] = Cx{std::cos(psi), std::sin(psi)};
  }
}

void MirrorPhasesCrossed(int nx, int ny, double cx, double cy, Cx* d) {
  const double two = RealTraits<double>::TwoPi();
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      const double psi = two * (static_cast<double>(i - (nx + 1) / 2) * cx +
                                static_cast<double>(j - (ny + 1) / 2) * cy);
      d[i + (j - 1) * nx] = Cx{std::cos(psi), std::sin(psi)};
    }
}
