/*
 * Turns a results grid into numbers the export can index and decides whether they form a complete
 * pass. ReadPass copies the cells and has ClassifyHeaders locate the columns; IsExportable then
 * checks the outcome, and BuildAzimuths derives the file's azimuths from the first block.
 * BuildAzimuths relies on those checks, so it belongs after a positive answer.
 */
#include "runs/tracepro/TraceProData.h"

#include <algorithm>
#include <cmath>

#include "kit/grid/GridModel.h"
#include "kit/text/CText.h"

namespace tracepro {

bool PassColumns::HasNamedColumns() const {
  return nColLambda != 0 && nColTheta != 0 && nColPhi != 0 && nColSumR != 0 && nColSumT != 0 &&
         nColTotal != 0;
}

PassColumns ClassifyHeaders(const std::vector<std::string>& headers) {
  PassColumns p;
  auto add = [](std::vector<int>& cols, std::vector<int>& orders, int col, const std::string& h) {
    cols.push_back(col);
    orders.push_back(kit::AtoI(h));
  };
  for (std::size_t c = 1; c < headers.size(); ++c) {
    const std::string h = kit::Trim(headers[c]);
    if (h.empty()) continue;
    const int col = static_cast<int>(c);
    const char last = h.back();
    // Excluding a leading 'S' lets SumR and SumT fall through to the exact names below.
    if (last == 'R' && h.front() != 'S') add(p.arReflCols, p.arReflOrders, col, h);
    else if (last == 'T' && h.front() != 'S') add(p.arTranCols, p.arTranOrders, col, h);
    else if (last == 'r') add(p.arReflPolCols, p.arReflPolOrders, col, h);
    else if (last == 't') add(p.arTranPolCols, p.arTranPolOrders, col, h);
    else if (h == "lambda") p.nColLambda = col;
    else if (h == "theta") p.nColTheta = col;
    else if (h == "phi") p.nColPhi = col;
    else if (h == "SumR") p.nColSumR = col;
    else if (h == "SumT") p.nColSumT = col;
    else if (h == "Total") p.nColTotal = col;
  }
  return p;
}

PassData ReadPass(const kit::GridModel& grid) {
  PassData pass;
  const int R = std::max(grid.RowCount(), 0);
  const int C = std::max(grid.ColCount(), 0);
  std::vector<std::string> headers(std::size_t(C) + 1);
  for (int c = 1; c <= C; ++c) headers[std::size_t(c)] = grid.GetCellText(0, c);
  pass.cols = ClassifyHeaders(headers);
  pass.table.nRows = R;
  pass.table.nCols = C;
  pass.table.values.assign((std::size_t(R) + 1) * (std::size_t(C) + 1), 0.0);
  // With 3 columns a row takes 4 slots, so row 2, column 1 lands at 2 * 4 + 1 = 9, where
  // PassTable::At looks for it.
  for (int r = 1; r <= R; ++r)
    for (int c = 1; c <= C; ++c)
      pass.table.values[std::size_t(r) * std::size_t(C + 1) + std::size_t(c)] =
          kit::AtoF(std::string(grid.CellTextView(r, c)));
  return pass;
}

namespace {

int IndexOfOrder(const std::vector<int>& orders, int order) {
  const auto it = std::find(orders.begin(), orders.end(), order);
  return it == orders.end() ? -1 : static_cast<int>(it - orders.begin());
}

}  // namespace

bool IsExportable(const PassData& pass, int nBlock) {
  const PassColumns& c = pass.cols;
  if (!c.HasNamedColumns() || nBlock <= 0) return false;
  // Zero rows would pass the remainder test alone; the minimum also keeps the phi loop below
  // inside the table.
  if (pass.table.nRows < nBlock || pass.table.nRows % nBlock != 0) return false;
  if (c.arReflOrders != c.arTranOrders) return false;
  // A NaN phi would break the ordering that the sort in BuildAzimuths needs.
  for (int r = 1; r < nBlock; r += 2)
    if (!std::isfinite(pass.table.At(r, c.nColPhi))) return false;
  return IndexOfOrder(c.arReflPolOrders, 0) >= 0 && IndexOfOrder(c.arTranPolOrders, 0) >= 0;
}

std::vector<Azimuth> BuildAzimuths(const PassData& pass, int nBlock) {
  std::vector<Azimuth> az;
  for (int r = 1; r < nBlock && r <= pass.table.nRows; r += 2) {
    const double phi = pass.table.At(r, pass.cols.nColPhi);
    az.push_back({phi, r});
    az.push_back({360.0 - phi, r});
  }
  std::stable_sort(az.begin(), az.end(),
                   [](const Azimuth& a, const Azimuth& b) { return a.dPhi < b.dPhi; });
  // Runs from the back so that an erase shifts only entries already visited. Phi 0, 90, 180 give
  // 0, 90, 180, 180, 270, 360 after sorting and 0, 90, 180, 270 here.
  for (std::size_t i = az.size(); i-- > 1;)
    if (az[i].dPhi == az[i - 1].dPhi || az[i].dPhi == 360.0)
      az.erase(az.begin() + static_cast<std::ptrdiff_t>(i));
  return az;
}

}  // namespace tracepro
