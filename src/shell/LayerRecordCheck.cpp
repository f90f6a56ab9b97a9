#include "shell/LayerRecordCheck.h"

#include <cmath>
#include <cstdint>

namespace {

// The record walk reads counts and lengths by truncation to int: accept a value that
// truncates to a whole number in [lo, hi].
bool ReadWhole(double v, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  if (!std::isfinite(v)) return false;
  const double t = std::trunc(v);
  if (t < static_cast<double>(lo) || t > static_cast<double>(hi)) return false;
  out = static_cast<std::int64_t>(t);
  return true;
}

bool Fail(std::string* pWhy, const std::string& why) {
  if (pWhy) *pWhy = why;
  return false;
}

}  // namespace

bool CheckLayerRecords(const std::vector<double>& ar, int nRecords, bool bNeedTail,
                       std::string* pWhy) {
  const std::int64_t size = static_cast<std::int64_t>(ar.size());
  if (nRecords < 0) return Fail(pWhy, "negative number of layer records");
  std::int64_t s = 1;
  for (int k = 1; k <= nRecords; ++k) {
    const std::string rec = "layer record " + std::to_string(k);
    if (s + 2 >= size) return Fail(pWhy, rec + " starts past the end of the array");
    std::int64_t nY, nX, length;
    if (!ReadWhole(ar[s + 2], 0, size, nY) || s + nY + 5 >= size)
      return Fail(pWhy, rec + ": bad Y transition count");
    if (!ReadWhole(ar[s + nY + 5], 0, size, nX)) return Fail(pWhy, rec + ": bad X transition count");
    const std::int64_t minLength = nX + nY + 8 + 2 * (nX + 1) * (nY + 1);
    if (!ReadWhole(ar[s], 1, size, length) || length < minLength)
      return Fail(pWhy, rec + ": length does not hold its cells");
    if (s + length > size) return Fail(pWhy, rec + " runs past the end of the array");
    s += length;
  }
  if (bNeedTail) {
    if (size - s < 6) return Fail(pWhy, "no tail after the last layer record");
    if (ar[s] != 0.0) return Fail(pWhy, "the tail after the last layer record does not start with 0");
  }
  return true;
}
