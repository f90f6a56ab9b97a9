/*
 * Writes and reads one grid tab's cell data as an object reference followed by a version, a byte
 * length and the payload. The length lets loading hand the object a reader bounded to its own
 * bytes. Loaded objects come from one program-wide factory, which must be installed before a
 * document is read for its type to be used.
 */
#include "shell/GridPayload.h"

#include <limits>
#include <stdexcept>

namespace {

GridParamFactory& Factory() {
  static GridParamFactory factory;
  return factory;
}

}  // namespace

void SetGridParamFactory(GridParamFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<IGridParamPayload> CreateGridParam() {
  if (const auto& f = Factory()) {
    // A factory that returns null falls back to the opaque object, so ReadGridParam can use the
    // result unchecked.
    if (auto p = f()) return p;
  }
  return std::make_unique<COpaqueGridParam>();
}

void WriteGridParam(kit::ArchiveWriter& out, const IGridParamPayload* pParam) {
  if (!out.WriteObject(pParam, kGridParamClassName, kGridParamSchema)) return;
  // The length precedes the bytes but is known only after saving, so the payload is built apart.
  kit::ArchiveWriter payload;
  pParam->SavePayload(payload);
  if (payload.Size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("grid cell data too large to store");
  out.WriteU16(pParam->PayloadVersion());
  out.WriteU32(static_cast<std::uint32_t>(payload.Size()));
  out.WriteBytes(payload.Bytes());
}

std::unique_ptr<IGridParamPayload> ReadGridParam(kit::ArchiveReader& in) {
  const kit::ObjectTag tag = in.ReadObjectTag();
  switch (tag.kind) {
    case kit::ObjectTag::Kind::Null:
      return nullptr;
    case kit::ObjectTag::Kind::Earlier:
      throw kit::ArchiveError("grid cell data: a second reference to one object");
    case kit::ObjectTag::Kind::New:
      break;
  }
  if (tag.className != kGridParamClassName)
    throw kit::ArchiveError("grid cell data: unexpected class \"" + tag.className + "\"");
  const std::uint16_t version = in.ReadU16();
  const std::uint32_t length = in.ReadU32();
  kit::ArchiveReader block = in.SubReader(length);
  auto param = CreateGridParam();
  param->LoadPayload(version, block);
  return param;
}
