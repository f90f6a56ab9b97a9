/*
 * Walks a run of variable-length layer records and stops at the first rule broken, leaving the
 * reason in *pWhy. Each record's two counts are validated first, because they locate everything
 * behind them; then its length, which must cover the cells and stay inside the array; only then
 * are its values read. The length also gives the start of the next record, so one bad record ends
 * the walk.
 */
#include "shell/LayerRecordCheck.h"

#include <cmath>
#include <cstdint>

#include "solver/CallLayoutCrossed.h"

namespace {

bool Fail(std::string* pWhy, const std::string& why) {
  if (pWhy) *pWhy = why;
  return false;
}

// A count read as the walk reads it, non-negative and small enough that the index it
// leads to (base + count) still lies inside an array of `size` elements.
bool ReadCount(double v, std::int64_t base, std::int64_t size, std::int64_t& out) {
  // base + count is itself an index the caller reads next: for nY it is the place of the X count,
  // for nX the last X edge. The sum is 64-bit, so a huge count cannot wrap.
  int n = 0;
  if (!CrossedRecordInt(v, n) || n < 0 || base + n >= size) return false;
  out = n;
  return true;
}

// NaN fails both comparisons and is rejected.
bool IsFraction(double v) { return v >= 0.0 && v <= 1.0; }

}  // namespace

bool CheckLayerRecords(const std::vector<double>& ar, int nRecords, bool bNeedTail,
                       std::string* pWhy, RecordCells cells) {
  return CheckLayerRecordsFrom(ar, 1, nRecords, bNeedTail, pWhy, cells);
}

bool CheckLayerRecordsFrom(std::span<const double> ar, std::size_t first, int nRecords,
                           bool bNeedTail, std::string* pWhy, RecordCells cells) {
  const std::int64_t size = static_cast<std::int64_t>(ar.size());
  if (nRecords < 0) return Fail(pWhy, "negative number of layer records");
  std::int64_t s = static_cast<std::int64_t>(first);
  for (int k = 1; k <= nRecords; ++k) {
    const std::string rec = "layer record " + std::to_string(k);
    if (s + 2 >= size) return Fail(pWhy, rec + " starts past the end of the array");
    std::int64_t nY = 0, nX = 0;
    if (!ReadCount(ar[s + 2], s + 5, size, nY)) return Fail(pWhy, rec + ": bad Y transition count");
    // A version-4 layer whose X count is below 0 has no blocks: no X fractions, no cells;
    // its record holds the count itself.
    int nXRead = 0;
    const bool bNoBlocks = cells == RecordCells::Indices &&
                           CrossedRecordInt(ar[s + nY + 5], nXRead) && nXRead < 0;
    if (bNoBlocks)
      nX = -1;
    else if (!ReadCount(ar[s + nY + 5], s + nY + 7, size, nX))
      return Fail(pWhy, rec + ": bad X transition count");
    // nY and nX lie below size here; the cell count is compared in floating point first.
    const double dCells = (static_cast<double>(nX) + 1.0) * (static_cast<double>(nY) + 1.0);
    // With nY = 1 and nX = 2 this is 11 elements ahead of the cells plus 2 * 3 * 2 = 12 cell
    // values, 23 in all. Without blocks the record ends at its X count, so nY = 1 needs 7.
    const std::int64_t minLength = bNoBlocks ? nY + 6 : nX + nY + 8 + 2 * (nX + 1) * (nY + 1);
    int length = 0;
    if (!CrossedRecordInt(ar[s], length) || dCells > static_cast<double>(size) ||
        length < minLength)
      return Fail(pWhy, rec + ": length does not hold its cells");
    // From here on the record's edges and cells can be indexed freely. The length is at least 6 by
    // now, so the walk also moves forward.
    if (s + length > size) return Fail(pWhy, rec + " runs past the end of the array");
    if (!std::isfinite(ar[s + 1])) return Fail(pWhy, rec + ": thickness not finite");
    if (cells == RecordCells::ModelEntries) {
      for (std::int64_t i = 0; i <= nY; ++i)
        if (!IsFraction(ar[s + 4 + i]))
          return Fail(pWhy, rec + ": a Y transition lies outside the period");
      for (std::int64_t j = 0; j <= nX; ++j)
        if (!IsFraction(ar[s + nY + 7 + j]))
          return Fail(pWhy, rec + ": an X transition lies outside the period");
    }
    // The loop counts values, two per cell; nX = -1 makes the product 0 and skips it.
    const std::int64_t cellBase = s + nY + nX + 8;
    for (std::int64_t c = 0; c < 2 * (nX + 1) * (nY + 1); ++c) {
      const double v = ar[cellBase + c];
      int unused = 0;
      if (cells == RecordCells::ModelEntries ? !CrossedRecordInt(v, unused) : !std::isfinite(v))
        return Fail(pWhy, rec + (cells == RecordCells::ModelEntries
                                     ? ": a cell holds no model entry"
                                     : ": a cell's index is not finite"));
    }
    s += length;
  }
  if (bNeedTail) {
    // Only the six elements right after the last record are tested; what follows them may hold
    // anything.
    if (size - s < 6) return Fail(pWhy, "no tail after the last layer record");
    for (std::int64_t i = s; i < s + 6; ++i)
      if (ar[i] != 0.0) return Fail(pWhy, "the tail after the last layer record is not zeros");
  }
  return true;
}
