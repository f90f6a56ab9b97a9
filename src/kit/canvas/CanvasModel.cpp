#include "kit/canvas/CanvasModel.h"

#include <limits>

namespace kit {

void CanvasModel::Reset() {
  m_version = kDefaultPayloadVersion;
  m_payload.clear();
  m_bModified = false;
}

void CanvasModel::SetPayload(std::vector<std::uint8_t> payload, std::uint16_t version) {
  if (payload.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("canvas model: drawing too large");
  m_payload = std::move(payload);
  m_version = version;
  m_bModified = true;
}

void CanvasModel::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ArchiveWriter& w = ar.Writer();
    w.WriteU16(m_version);
    w.WriteU32(static_cast<std::uint32_t>(m_payload.size()));
    w.WriteBytes(m_payload);
  } else {
    ArchiveReader& r = ar.Reader();
    const std::uint16_t version = r.ReadU16();
    const std::uint32_t length = r.ReadU32();
    m_payload = r.ReadBytes(length);
    m_version = version;
  }
  m_bModified = false;
}

}  // namespace kit
