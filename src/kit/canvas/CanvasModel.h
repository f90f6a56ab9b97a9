// The drawing of the graphical editor as the document stores it.
//
// Until the diagram model is built this holds the drawing as an opaque, versioned
// payload: the model stores it at the start of the document file as
//   u16 payload version, u32 payload length, the payload bytes
// and reads back exactly what it wrote. The modified flag says whether the drawing has
// changes that were not saved; the document's save prompt asks it.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/archive/Archive.h"

namespace kit {

class CanvasModel {
 public:
  // Version given to a payload when none is named.
  static constexpr std::uint16_t kDefaultPayloadVersion = 1;

  // Back to an empty drawing without unsaved changes.
  void Reset();
  bool IsEmpty() const { return m_payload.empty(); }

  std::uint16_t PayloadVersion() const { return m_version; }
  const std::vector<std::uint8_t>& Payload() const { return m_payload; }
  // Replaces the drawing; it then counts as changed.
  void SetPayload(std::vector<std::uint8_t> payload,
                  std::uint16_t version = kDefaultPayloadVersion);

  bool IsModified() const { return m_bModified; }
  void SetModified(bool bModified) { m_bModified = bModified; }

  // Stores or loads the drawing; afterwards it has no unsaved changes. Loading throws
  // kit::ArchiveError on a truncated or malformed block.
  void Serialize(Archive& ar);

  bool operator==(const CanvasModel& other) const {
    return m_version == other.m_version && m_payload == other.m_payload;
  }

 private:
  std::uint16_t m_version = kDefaultPayloadVersion;
  std::vector<std::uint8_t> m_payload;
  bool m_bModified = false;
};

}  // namespace kit
