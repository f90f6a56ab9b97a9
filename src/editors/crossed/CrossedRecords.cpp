/*
 * Locates, inserts and removes layer records in the document's flat array, and decides whether
 * more would fit. Insertion and deletion both find their positions with FindLayerRecord, which
 * also overwrites the document's current transition counts, and then adjust the layer count to
 * match the array. The size arithmetic saturates at INT64_MAX instead of wrapping, so an oversized
 * request still looks oversized when CrossedRecordsFit tests it. That test changes nothing and has
 * to come before the insertion, which checks no limits itself.
 */
#include "editors/crossed/CrossedRecords.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kit/text/CText.h"
#include "editors/nm4/LayerPicture.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/Memory.h"

namespace {

// A count read from the array as every reader reads it (CrossedRecordInt); one that does
// not read as an int, or reads as a negative one, makes the record malformed.
int CountAt(const std::vector<double>& ar, std::size_t i) {
  // The bounds-checked at() throws the same exception type, so a truncated array and a bad count
  // reach the caller alike.
  int n = 0;
  if (!CrossedRecordInt(ar.at(i), n) || n < 0) throw std::out_of_range("crossed record: bad count");
  return n;
}

// A product of sizes, or INT64_MAX when it leaves 64 bits.
std::int64_t SizeProduct(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? INT64_MAX : r;
}

}  // namespace

std::int64_t CrossedSizeSum(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}

std::int64_t CrossedRecordLength(std::int64_t nY, std::int64_t nX) {
  // For nY = 1, nX = 2 there are 6 cells, and the length is 3 + 8 + 12 = 23.
  const std::int64_t cells = SizeProduct(CrossedSizeSum(nX, 1), CrossedSizeSum(nY, 1));
  return CrossedSizeSum(CrossedSizeSum(CrossedSizeSum(nX, nY), 8), SizeProduct(2, cells));
}

CrossedRecordRef FindLayerRecord(CNimbrelV50Doc& doc, int n) {
  const std::vector<double>& ar = doc.m_ar3DLayers;
  CrossedRecordRef r;
  r.s = CrossedRecordStart(ar, n);
  r.nY = CountAt(ar, r.s + 2);
  // The Y fractions end at s + 4 + nY, so nX follows at s + nY + 5. At the place after the last
  // record both counts come from the zero tail, the second from its sixth element, hence the
  // minimum of six.
  r.nX = CountAt(ar, r.s + static_cast<std::size_t>(r.nY) + 5);
  doc.m_n3DNy = r.nY;
  doc.m_n3DNx = r.nX;
  return r;
}

void InsertLayerRecords(CNimbrelV50Doc& doc, int nCurrent, const std::vector<double>& records,
                        int nNew, int nExtraTail) {
  const int at = std::max(0, std::min(nCurrent, doc.m_n3DLayers));
  // Kept as an offset because the insertion may reallocate the array. In a document without layers
  // this is element 1, the start of the tail.
  const std::size_t l = FindLayerRecord(doc, at).s;
  std::vector<double>& ar = doc.m_ar3DLayers;
  // `records` must not be the document's own array, as a vector cannot insert a range of itself.
  ar.insert(ar.begin() + static_cast<std::ptrdiff_t>(l), records.begin(), records.end());
  ar.insert(ar.end(), static_cast<std::size_t>(std::max(0, nExtraTail)), 0.0);
  // nNew is not compared with the contents of `records`; a wrong count would make later walks stop
  // at the wrong place.
  doc.m_n3DLayers += nNew;
}

bool DeleteLayerRecord(CNimbrelV50Doc& doc, int c) {
  if (c < 1 || c > doc.m_n3DLayers) return false;
  const std::size_t a = FindLayerRecord(doc, c).s;
  // The end of record c is the start of the next one, or of the tail when c is the last. This
  // second lookup leaves the document's counts describing whatever moves into c's place.
  const std::size_t b = FindLayerRecord(doc, c + 1).s;
  // erase needs an ordered range, so a walk that does not advance is stopped before anything is
  // removed.
  if (b <= a) throw std::out_of_range("crossed record walk");
  std::vector<double>& ar = doc.m_ar3DLayers;
  ar.erase(ar.begin() + static_cast<std::ptrdiff_t>(a), ar.begin() + static_cast<std::ptrdiff_t>(b));
  doc.m_n3DLayers -= 1;
  return true;
}

std::int64_t CrossedInsertBytes(const CNimbrelV50Doc& doc, std::int64_t nMore,
                                std::int64_t nCells) {
  const auto have = static_cast<std::int64_t>(doc.m_ar3DLayers.size());
  const auto d = static_cast<std::int64_t>(sizeof(double));
  // With 100 elements present and 50 more, the new records take 50, the old storage 100 and the
  // new storage 150: 300 = 2 * (50 + 100).
  const std::int64_t elements = SizeProduct(CrossedSizeSum(nMore, have), 2);
  return CrossedSizeSum(SizeProduct(d, elements),
                 SizeProduct(nCells, static_cast<std::int64_t>(sizeof(CLayerPictureRect))));
}

bool CrossedRecordsFit(const CNimbrelV50Doc& doc, std::int64_t nMore, std::int64_t nCells,
                       std::string* pWhy) {
  const auto have = static_cast<std::int64_t>(doc.m_ar3DLayers.size());
  // Subtracting from the limit avoids the sum nMore + have, which could overflow for nMore =
  // INT64_MAX.
  if (!(nMore >= 0 && nMore <= kMaxCrossedElements - have && nCells >= 0 &&
        nCells <= kMaxCrossedElements)) {
    // A size of INT64_MAX stands for one that does not even fit in 64 bits.
    if (pWhy)
      *pWhy = nMore == INT64_MAX
                  ? kit::Format("The new layers are too large: at most %lld values fit.",
                                static_cast<long long>(kMaxCrossedElements - have))
                  : kit::Format("The new layers are too large: they would need %lld values, "
                                "at most %lld fit.",
                                static_cast<long long>(nMore),
                                static_cast<long long>(kMaxCrossedElements - have));
    return false;
  }
  const std::int64_t need = CrossedInsertBytes(doc, nMore, nCells);
  const std::int64_t open = AvailableMemoryBytes();
  // A negative amount of available memory skips this test, leaving only the element limit.
  if (open >= 0 && need > open) {
    if (pWhy)
      *pWhy = kit::Format("Not enough memory for the new layers: Required memory: %lld "
                          "bytes, Open memory: %lld bytes",
                          static_cast<long long>(need), static_cast<long long>(open));
    return false;
  }
  return true;
}
