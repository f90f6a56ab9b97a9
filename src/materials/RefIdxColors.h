// One stop of a colour map from refractive index (n or k) to colour.
#pragma once

#include <cstdint>

#include "kit/archive/Archive.h"

// A colour as 0x00BBGGRR.
using COLORREF = std::uint32_t;

class CRefIdxColors {
 public:
  CRefIdxColors() = default;
  CRefIdxColors(double dIndex, COLORREF crColor) : m_dIndex(dIndex), m_crColor(crColor) {}

  double m_dIndex = 0.0;  // the value of n or k at the stop
  COLORREF m_crColor = 0;

  bool operator==(const CRefIdxColors&) const = default;

  // The double index, then the 32-bit colour; no tag.
  void Serialize(kit::Archive& ar) {
    if (ar.IsStoring()) {
      ar.Writer().WriteDouble(m_dIndex);
      ar.Writer().WriteU32(m_crColor);
    } else {
      m_dIndex = ar.Reader().ReadDouble();
      m_crColor = ar.Reader().ReadU32();
    }
  }

  static constexpr std::size_t kRecordSize = 12;
};
