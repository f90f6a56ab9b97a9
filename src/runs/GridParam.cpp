/*
 * Keeps a grid tab's cells as a versioned block of bytes in the document and turns such bytes back
 * into a grid. The installed factory supplies the document with fresh objects, and AdoptGridParam
 * gets the grid out of a slot, running opaque bytes through LoadPayload first.
 */
#include "runs/GridParam.h"

#include <exception>
#include <memory>
#include <span>
#include <string>

#include "kit/grid/GridSerial.h"

std::uint16_t CGridParam::PayloadVersion() const {
  return static_cast<std::uint16_t>(kit::GridPayloadVersionOf(m_grid));
}

void CGridParam::SavePayload(kit::ArchiveWriter& out) const {
  const std::string bytes = kit::SaveGridPayload(m_grid);
  out.WriteBytes(bytes.data(), bytes.size());
}

void CGridParam::LoadPayload(std::uint16_t version, kit::ArchiveReader& in) {
  if (version < 1 || version > kit::kGridPayloadVersion)
    throw kit::ArchiveError("grid cell data: unknown version " + std::to_string(version));
  // Takes everything left in the archive as cell data, so nothing may follow the grid in its
  // payload.
  const std::vector<std::uint8_t> bytes = in.ReadBytes(in.Remaining());
  std::string error;
  if (!kit::LoadGridPayload(m_grid,
                            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            &error))
    throw kit::ArchiveError("grid cell data: " + error);
}

void InstallGridParamFactory() {
  SetGridParamFactory([] { return std::make_unique<CGridParam>(); });
}

kit::GridModel* GridOf(IGridParamPayload* param) {
  auto* p = dynamic_cast<CGridParam*>(param);
  return p ? &p->Grid() : nullptr;
}

kit::GridModel& AdoptGridParam(std::unique_ptr<IGridParamPayload>& slot, bool& bCreated) {
  bCreated = false;
  if (kit::GridModel* grid = GridOf(slot.get())) return *grid;
  auto param = std::make_unique<CGridParam>();
  bCreated = true;
  if (auto* opaque = dynamic_cast<COpaqueGridParam*>(slot.get())) {
    try {
      kit::ArchiveReader in(std::span<const std::uint8_t>(opaque->m_arBytes.data(), opaque->m_arBytes.size()));
      param->LoadPayload(opaque->m_nVersion, in);
      // Reached only when LoadPayload did not throw; otherwise bCreated stays true and the slot
      // gets an empty grid.
      bCreated = false;
    } catch (const std::exception&) {
      param = std::make_unique<CGridParam>();
    }
  }
  kit::GridModel& grid = param->Grid();
  // The reference stays valid because the move hands over the pointer, not the grid. The slot's
  // former object, opaque bytes included, is destroyed here.
  slot = std::move(param);
  return grid;
}
