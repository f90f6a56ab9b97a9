#include "runs/sweep/SweepSteps.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "kit/grid/CellRange.h"
#include "kit/text/CText.h"
#include "runs/ResultsGrid.h"
#include "runs/sweep/CallData1D.h"

namespace sweep {

namespace {

constexpr const char* kNan = "NAN";

std::string NumberText(const char* fmt, double v) {
  return std::isfinite(v) ? kit::FormatNumber(fmt, v) : std::string(kNan);
}

// Whether a cell's text reads as a number above 0 (texts that are no numbers read 0).
double CellNumber(std::string_view text) {
  std::string s(text);
  const char* end = nullptr;
  const double v = kit::StrToD(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(v)) return 0.0;
  return v;
}

}  // namespace

std::string CountText(int n) {
  // " %i " without printf.
  char buf[16];
  buf[0] = ' ';
  char* end = std::to_chars(buf + 1, buf + sizeof buf - 1, n).ptr;
  *end++ = ' ';
  return std::string(buf, end);
}

std::string ValueText(double v) { return kit::FormatNumber(" %f ", v); }

std::uint64_t MaxRunCount() { return static_cast<std::uint64_t>(kit::kGridMaxRows); }

int RemoveEmptyOrderColumns(CFormResultsListWnd& grid, const RunColumns& c, int nRows) {
  const int N = c.N;
  auto isEmpty = [&](int col) {
    double sum = 0.0;
    for (int row = 1; row <= nRows; ++row) {
      sum += CellNumber(grid.CellTextView(row, col));
      if (sum > 0) break;
    }
    return sum == 0.0;
  };
  // The columns to remove, found on the grid as the run left it; removed from the
  // right so that no removal moves a column still to be removed.
  std::vector<int> remove;
  for (int j = N; j >= 1; --j)
    if (isEmpty(c.T(j))) {
      remove.push_back(c.T(j));
      remove.push_back(c.t(j));
    }
  for (int j = N; j >= 1; --j)
    if (isEmpty(c.R(j))) {
      remove.push_back(c.R(j));
      remove.push_back(c.r(j));
    }
  std::sort(remove.begin(), remove.end());
  int removed = 0;
  for (std::size_t i = remove.size(); i > 0;) {
    // A run of consecutive columns goes in one step.
    std::size_t first = i - 1;
    while (first > 0 && remove[first - 1] == remove[first] - 1) --first;
    if (remove[i - 1] <= grid.GetColCount()) {
      grid.RemoveColumns(remove[first], remove[i - 1]);
      removed += remove[i - 1] - remove[first] + 1;
    }
    i = first;
  }
  return removed;
}

// ---------------------------------------------------------------------------------
// The refusals before anything runs

std::optional<std::string> RefuseRun(const RunDemand& d) {
  if (d.nPoints > MaxRunCount())
    return "Too many points: the results grid holds at most " + std::to_string(MaxRunCount()) +
           " rows";
  if (d.nColumns > kit::kGridMaxCols)
    return kit::Format("Too many orders: %i orders need %lli columns, the results grid "
                       "holds at most %i",
                       d.nMaxOrder, static_cast<long long>(d.nColumns), kit::kGridMaxCols);
  if (d.nOpenMemory >= 0 && d.nWorkBytes > d.nOpenMemory)
    return "Not enough memory for ORDERS = " + std::to_string(d.nMaxOrder) +
           ": Required memory: " + FormatBytes(d.nWorkBytes) + " bytes, Open memory: " +
           FormatBytes(d.nOpenMemory) + " bytes";
  return std::nullopt;
}

int AffordableThreads(int nRequested, const RunDemand& d) {
  __int128 n = std::max(nRequested, 1);
  n = std::min<__int128>(n, static_cast<__int128>(std::max<std::uint64_t>(d.nPoints, 1)));
  if (d.nOpenMemory >= 0 && d.nWorkBytes > 0)
    n = std::min<__int128>(n, std::max<__int128>(d.nOpenMemory / d.nWorkBytes, 1));
  return static_cast<int>(n);
}

// ---------------------------------------------------------------------------------
// One point's row

void WritePointResults(CFormResultsListWnd& grid, const RunColumns& cols, int row,
                       const CEffTable& eff, int rc, bool bGain, const ResultFormats& formats) {
  const int N = cols.N;
  if (rc != 0) {
    for (int c = cols.R(1); c <= cols.Total(); ++c) grid.SetCellText(row, c, kNan);
    for (int j = 1; j <= N; ++j) {
      grid.SetCellText(row, cols.r(j), kNan);
      grid.SetCellText(row, cols.t(j), kNan);
    }
    return;
  }
  auto efficiency = [&](double v) {
    if (formats.bTracePro) {
      if (!std::isfinite(v) || v > 1.0001 || v < 0) return std::string("1.0001");
      return kit::FormatNumber("%1.15g", v);
    }
    if (!std::isfinite(v)) return std::string(kNan);
    if ((v > 1.0001 || v < 0) && !bGain) return std::string(kNan);
    return kit::FormatNumber(formats.efficiency, v);
  };
  for (int j = 1; j <= N + 1; ++j) {
    grid.SetCellText(row, cols.R(j), efficiency(eff[1][j]));
    grid.SetCellText(row, cols.T(j), efficiency(eff[2][j]));
  }
  for (int j = 1; j <= N; ++j) {
    grid.SetCellText(row, cols.r(j), NumberText(formats.angle, eff[3][j]));
    grid.SetCellText(row, cols.t(j), NumberText(formats.angle, eff[4][j]));
  }
  grid.SetCellText(row, cols.Total(), NumberText("%1.12g", eff[1][N + 1] + eff[2][N + 1]));
}

void WriteSweptValues(CFormResultsListWnd& grid, const RunColumns& cols, int row,
                      const std::vector<std::string>& texts, const std::vector<bool>& varied) {
  grid.SetCellText(row, 0, CountText(row));
  for (std::size_t v = 0; v < texts.size(); ++v) {
    grid.SetCellText(row, cols.Var(static_cast<int>(v)), texts[v]);
    if (v < varied.size() && varied[v]) grid.SetCellText(row, 0, texts[v]);
  }
}

void ClearRows(CFormResultsListWnd& grid, int first, int last) {
  first = std::max(first, 1);
  last = std::min(last, grid.GetRowCount());
  const int cols = grid.GetColCount();
  kit::GridBatch batch(grid);
  for (int row = first; row <= last; ++row)
    for (int col = 0; col <= cols; ++col)
      if (grid.HasCellText(row, col)) grid.SetCellText(row, col, "");
}

}  // namespace sweep
