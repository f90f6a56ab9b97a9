// Cell data of the three grid tabs ("Listing/RUN", "GA", "Angles Calc") as the
// document holds and stores it.
//
// The document owns one object per grid tab, null until the tab's grid creates one.
// In the document file each is an object reference of the class "CGXGridParam": the
// null tag, or the class tag followed by a block of our own,
//   u16 payload version, u32 payload length, the payload bytes,
// so that the document's stream keeps its shape whatever the grid model stores.
//
// The grid model implements IGridParamPayload and installs a factory with
// SetGridParamFactory; until then COpaqueGridParam keeps the bytes as they were read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kit/archive/Archive.h"

class IGridParamPayload {
 public:
  virtual ~IGridParamPayload() = default;

  // Version of the payload that SavePayload writes.
  virtual std::uint16_t PayloadVersion() const = 0;
  // Writes the payload (the document adds version and length around it).
  virtual void SavePayload(kit::ArchiveWriter& out) const = 0;
  // Reads a payload of the given version; `in` holds exactly the payload's bytes.
  // Throws kit::ArchiveError (or another std::exception) on bad data.
  virtual void LoadPayload(std::uint16_t version, kit::ArchiveReader& in) = 0;
};

// Keeps a payload as opaque bytes and writes it back unchanged.
class COpaqueGridParam final : public IGridParamPayload {
 public:
  COpaqueGridParam() = default;
  COpaqueGridParam(std::uint16_t version, std::vector<std::uint8_t> bytes)
      : m_nVersion(version), m_arBytes(std::move(bytes)) {}

  std::uint16_t PayloadVersion() const override { return m_nVersion; }
  void SavePayload(kit::ArchiveWriter& out) const override { out.WriteBytes(m_arBytes); }
  void LoadPayload(std::uint16_t version, kit::ArchiveReader& in) override {
    m_nVersion = version;
    m_arBytes = in.ReadBytes(in.Remaining());
  }

  std::uint16_t m_nVersion = 1;
  std::vector<std::uint8_t> m_arBytes;
};

// Class name and schema of the object references.
inline constexpr const char* kGridParamClassName = "CGXGridParam";
inline constexpr std::uint16_t kGridParamSchema = 1;

using GridParamFactory = std::function<std::unique_ptr<IGridParamPayload>()>;
// Installs the factory that builds the objects read from files and the ones the grid
// tabs create; an empty function restores the default (COpaqueGridParam).
void SetGridParamFactory(GridParamFactory factory);
// A new, empty object from the installed factory.
std::unique_ptr<IGridParamPayload> CreateGridParam();

// Writes an object reference (null allowed) with its payload block.
void WriteGridParam(kit::ArchiveWriter& out, const IGridParamPayload* pParam);
// Reads an object reference: null, or a new object of the class "CGXGridParam" whose
// payload block follows. Any other class, or a reference to an object read before,
// throws kit::ArchiveError.
std::unique_ptr<IGridParamPayload> ReadGridParam(kit::ArchiveReader& in);
