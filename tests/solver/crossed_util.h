// Helpers of the crossed-grating solver tests: gratings, a call in the 3D Run tab's
// orientation (angle of incidence negated) and results read by the user's orders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solve_util.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/SolveCrossed.h"

namespace sx {

struct Grating {
  std::vector<CrossedLayer> layers;  // layers[0] next to the substrate
  double nInc = 1.0;
  double nSub = 1.5;
  double kSub = 0.0;
  double periodX = 1.0;
  double periodY = 1.0;
};

using solvetest::D;
using solvetest::Incidence;

// Efficiencies of one call in the precision's type, by table column p = 1..M.
template <class R>
struct Result : solvetest::Efficiencies<R> {
  using solvetest::Efficiencies<R>::N;
  using solvetest::Efficiencies<R>::Rr;
  using solvetest::Efficiencies<R>::Tt;
  int Column(int X, int Y) const { return CrossedOrderColumn(N, X, Y); }
  R Refl(int X, int Y) const { return Rr.at(Column(X, Y)); }
  R Trans(int X, int Y) const { return Tt.at(Column(X, Y)); }
};

// Calls the solver as the 3D Run tab does: the angle of incidence negated.
template <class R>
Result<R> Solve(WorkspaceCrossed<R>& ws, int N, const Grating& g, const Incidence& in,
                int method = 0, int fieldMode = 0, const std::string& fieldFile = std::string()) {
  const std::vector<double> v = BuildCrossedVector(g.layers);
  ws.Solve(N, static_cast<int>(g.layers.size()), v.data(), fieldMode, fieldFile, method,
           -in.theta, in.phi, in.alpha, in.beta, in.lambda, g.nInc, g.nSub, g.kSub, g.periodX,
           g.periodY, R(1e-8), R(0.7));
  Result<R> r;
  r.N = N;
  r.Read(ws.effTable, (2 * N + 1) * (2 * N + 1));
  return r;
}

// A layer of nx x ny cells of equal size, material (n, k) where mask(i, j) (Y interval i,
// X interval j) is true and (n0, k0) elsewhere.
template <class Mask>
CrossedLayer GridLayer(double thickness, int nxCells, int nyCells, Mask mask, double n, double k,
                       double n0 = 1.0, double k0 = 0.0) {
  CrossedLayer l;
  l.thickness = thickness;
  for (int j = 1; j <= nxCells; ++j) l.xEdges.push_back(j == nxCells ? 1.0 : double(j) / nxCells);
  for (int i = 1; i <= nyCells; ++i) l.yEdges.push_back(i == nyCells ? 1.0 : double(i) / nyCells);
  for (int i = 0; i < nyCells; ++i)
    for (int j = 0; j < nxCells; ++j)
      l.cells.push_back(mask(i, j) ? CellFromIndex(n, k) : CellFromIndex(n0, k0));
  return l;
}

// A layer with the edges given: xEdges along X, yEdges along Y, cells(i, j) per cell.
template <class Cells>
CrossedLayer EdgeLayer(double thickness, std::vector<double> xEdges, std::vector<double> yEdges,
                       Cells cells) {
  CrossedLayer l;
  l.thickness = thickness;
  l.xEdges = std::move(xEdges);
  l.yEdges = std::move(yEdges);
  for (std::size_t i = 0; i < l.yEdges.size(); ++i)
    for (std::size_t j = 0; j < l.xEdges.size(); ++j)
      l.cells.push_back(cells(static_cast<int>(i), static_cast<int>(j)));
  return l;
}

}  // namespace sx
