// The cell data of a grid tab ("Listing/RUN", "GA", "Angles Calc") as the document
// holds it: an evaluating grid model that the document stores in its file through
// the grid parameter object interface.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/grid/GridModel.h"
#include "shell/GridPayload.h"

class CGridParam final : public IGridParamPayload {
 public:
  CGridParam() : m_grid(true) {}

  kit::GridModel& Grid() { return m_grid; }
  const kit::GridModel& Grid() const { return m_grid; }

  std::uint16_t PayloadVersion() const override;
  void SavePayload(kit::ArchiveWriter& out) const override;
  // Throws kit::ArchiveError when the payload is not a grid of a known version;
  // the grid is then unchanged.
  void LoadPayload(std::uint16_t version, kit::ArchiveReader& in) override;

 private:
  kit::GridModel m_grid;
};

// Makes the document create CGridParam objects for the grid tabs (call once at
// start-up, before documents are opened).
void InstallGridParamFactory();

// The grid model of a document's grid-tab object, or null when the object is not a
// CGridParam (still opaque bytes) or null.
kit::GridModel* GridOf(IGridParamPayload* param);

// The grid of a grid tab's slot in the document (m_pListingParam, m_pGAParam, ...): the
// object's grid; opaque bytes read before the factory was installed are read into a
// CGridParam; a null slot, or bytes that are no grid, get a new empty CGridParam, and
// bCreated tells the caller to write its grid.
kit::GridModel& AdoptGridParam(std::unique_ptr<IGridParamPayload>& slot, bool& bCreated);
