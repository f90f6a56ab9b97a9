// One layer of a grating periodic in one direction.
//
// Per block, left to right across one period: a model entry (model type and entry
// index), the update flag and the width as a fraction of the period; plus the layer's
// thickness in micrometres. The four arrays have the same size, the block count, and
// the widths sum to 1, so the running sum of the widths is each block's right edge.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/archive/Archive.h"

class CGratingLayerStructure {
 public:
  std::vector<int> m_arModelType;    // IndexModel code of each block
  std::vector<int> m_arModelEntry;   // model entry index of each block
  std::vector<int> m_arUpdateIndex;  // non-zero: evaluate at each swept wavelength
  std::vector<double> m_arWidth;     // width of each block as a fraction of the period
  double m_dThickness = 0.0;         // micrometres

  int GetBlockCount() const { return static_cast<int>(m_arWidth.size()); }

  // True when the four block arrays have the same size.
  bool HasConsistentBlocks() const {
    const auto n = m_arWidth.size();
    return m_arModelType.size() == n && m_arModelEntry.size() == n && m_arUpdateIndex.size() == n;
  }

  bool operator==(const CGratingLayerStructure&) const = default;

  // The record as the document file holds it: the three int32 arrays, the double array
  // and the thickness, no tag. Loading throws kit::ArchiveError on a bad stream.
  void Serialize(kit::Archive& ar) {
    if (ar.IsStoring()) {
      kit::ArchiveWriter& w = ar.Writer();
      WriteInts(w, m_arModelType);
      WriteInts(w, m_arModelEntry);
      WriteInts(w, m_arUpdateIndex);
      w.WriteArray(m_arWidth);
      w.WriteDouble(m_dThickness);
    } else {
      kit::ArchiveReader& r = ar.Reader();
      m_arModelType = ReadInts(r);
      m_arModelEntry = ReadInts(r);
      m_arUpdateIndex = ReadInts(r);
      m_arWidth = r.ReadDoubleArray();
      m_dThickness = r.ReadDouble();
    }
  }

  // Bytes of the smallest stored record: four empty arrays and the thickness.
  static constexpr std::size_t kMinRecordSize = 4 * 2 + 8;

 private:
  static void WriteInts(kit::ArchiveWriter& w, const std::vector<int>& v) {
    w.WriteCount(v.size());
    for (int x : v) w.WriteI32(x);
  }
  static std::vector<int> ReadInts(kit::ArchiveReader& r) {
    const std::vector<std::int32_t> raw = r.ReadIntArray();
    return std::vector<int>(raw.begin(), raw.end());
  }
};
