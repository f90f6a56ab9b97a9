/*
 * Loads a version-4 grating file into plain members for the importers to copy from. Opening first
 * tests the period in the leading bytes, then Serialize fills a temporary reader, checks it as a
 * whole and only then moves it over this object, so a failed load changes nothing here. Load has
 * no field names or offsets to go by: the sequence of its reads is the file format, and values
 * that are not kept must still be read past.
 */
#include "shell/Nimbrel40Doc.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "materials/Materials.h"
#include "shell/LayerRecordCheck.h"

int CNimbrel40Doc::TranslateModelType(int nV4Type) {
  switch (nV4Type) {
    case 1: return MODEL_DRUDE;
    case 2: return MODEL_SELLMEIER;
    case 3: return MODEL_SCHOTT;
    case 4: return MODEL_HERZBERGER;
    case 5: return MODEL_POLYNOMIAL;
    case 6: return MODEL_TABLE;
    default: return MODEL_CONSTANT;
  }
}

void CNimbrel40Doc::Serialize(kit::Archive& ar) {
  if (ar.IsStoring()) throw std::logic_error("version-4 files are never written");
  CNimbrel40Doc fresh;
  try {
    fresh.Load(ar.Reader());
  } catch (const std::bad_alloc&) {
    // Passed on unchanged, since the handler below would turn a lack of memory into a format
    // error.
    throw;
  } catch (const std::exception& e) {
    throw CFileFormatError(e.what());
  }
  // Kept outside the try block: CheckLoaded throws CFileFormatError itself, and rewrapping that
  // would replace its detail with the general user message.
  fresh.CheckLoaded();
  // The move below replaces all members, so the path has to be carried over first.
  fresh.m_strPathName = m_strPathName;
  *this = std::move(fresh);
}

void CNimbrel40Doc::Load(kit::ArchiveReader& r) {
  auto skipDoubles = [&r](int n) {
    for (int i = 0; i < n; ++i) r.ReadDouble();
  };
  auto skipInts = [&r](int n) {
    for (int i = 0; i < n; ++i) r.ReadI32();
  };

  // 1
  m_dSubstrateN = r.ReadDouble();
  m_dSubstrateK = r.ReadDouble();
  m_dSuperstrateN = r.ReadDouble();
  m_dPeriod = r.ReadDouble();
  m_dPeriodY = r.ReadDouble();
  m_dAlpha = r.ReadDouble();
  m_dBeta = r.ReadDouble();
  skipDoubles(1);  // U1
  m_dWavelength = r.ReadDouble();
  m_dPhi = r.ReadDouble();
  skipDoubles(1);  // U2
  m_dTheta = r.ReadDouble();
  skipDoubles(1);  // U3
  m_dV1 = r.ReadDouble();
  // 2
  m_nV2 = r.ReadI32();
  m_dV3 = r.ReadDouble();
  m_nV4 = r.ReadI32();
  // 3
  m_dAlphaInc = r.ReadDouble();
  m_dBetaInc = r.ReadDouble();
  skipDoubles(3);  // U4..U6
  // 4
  m_nOrdersInc = r.ReadI32();
  // 5
  m_dPhiInc = r.ReadDouble();
  skipDoubles(1);  // U7
  m_dThetaInc = r.ReadDouble();
  skipDoubles(1);  // U8
  // 6
  m_nOrders = r.ReadI32();
  // 7
  m_dAlphaStart = r.ReadDouble();
  m_dBetaStart = r.ReadDouble();
  skipDoubles(3);  // U9..U11
  // 8
  m_nOrdersStart = r.ReadI32();
  // 9
  m_dPhiStart = r.ReadDouble();
  skipDoubles(1);  // U12
  m_dThetaStart = r.ReadDouble();
  skipDoubles(1);  // U13
  m_dAlphaStop = r.ReadDouble();
  m_dBetaStop = r.ReadDouble();
  skipDoubles(3);  // U14..U16
  // 10
  m_nOrdersStop = r.ReadI32();
  // 11
  m_dPhiStop = r.ReadDouble();
  skipDoubles(1);  // U17
  m_dThetaStop = r.ReadDouble();
  skipDoubles(1);  // U18
  // 12
  m_bVaryPhi = r.ReadI32();
  m_bVaryAlpha = r.ReadI32();
  m_bVaryBeta = r.ReadI32();
  skipInts(2);  // I1, I2
  m_bVaryTheta = r.ReadI32();
  m_bVaryOrders = r.ReadI32();
  skipInts(5);  // I3..I7
  m_nCells = r.ReadI32();
  skipInts(2);  // I8, I9
  // Decides further down whether the assignments and link ids are read at all.
  m_nVersion = r.ReadI32();
  m_nLayers = r.ReadI32();
  skipInts(4);  // I10..I13
  // This and the next three reads overwrite the values taken in blocks 1 and 2; the earlier reads
  // are still needed to keep the position right.
  m_nV2 = r.ReadI32();
  m_nV4 = r.ReadI32();
  // 13
  m_dV1 = r.ReadDouble();
  m_dV3 = r.ReadDouble();
  // 14
  m_arLayerData = r.ReadDoubleArray();

  m_arLinkIds.clear();
  // Files up to version 2 keep this single placeholder link and id. Later ones replace the ids
  // below, while m_arLinks stays at one entry however many ids there are.
  m_arLinks.assign(1, CLinkDC(-1, 0, 0));
  m_arLinkIds.assign(1, 0);
  m_arSelIndexes.clear();

  // 15
  if (m_nVersion > 2) {
    const std::uint64_t n = r.ReadCount(CSelIndexes::kRecordSize);
    std::vector<CSelIndexes> sel(static_cast<std::size_t>(n));
    for (auto& s : sel) {
      // These 4 bytes and the three 32-bit integers make up the 16 of kRecordSize.
      r.Skip(4);  // a header from the writing process, not ours
      s.m_nType = r.ReadI32();
      s.m_nEntry = r.ReadI32();
      s.m_nLink = r.ReadI32();
    }
    m_arSelIndexes = std::move(sel);
    const std::vector<std::int32_t> ids = r.ReadIntArray();
    m_arLinkIds.assign(ids.begin(), ids.end());
  }
  m_dUnitFactor = 1.0;
}

// NaN compares false and is refused too.
bool CNimbrel40Doc::PeriodFits(double dPeriod) { return dPeriod > 0.0; }

bool CNimbrel40Doc::HeadFits(std::span<const std::uint8_t> head, std::uint64_t /*nFileSize*/) {
  // Fewer than 32 bytes cannot hold the period; such a file is left for Load to fail on.
  if (head.size() < kHeadBytes) return true;
  kit::ArchiveReader r(head);
  // Three doubles of 8 bytes come before the period, which therefore starts at byte 24.
  r.Skip(kPeriodOffset);
  return PeriodFits(r.ReadDouble());
}

void CNimbrel40Doc::CheckLoaded() const {
  // Tested again because Serialize can be called without OnOpenDocument and its head check.
  if (!PeriodFits(m_dPeriod)) throw CFileFormatError("version-4 file: period not greater than 0");
  if (m_nLayers < 0) throw CFileFormatError("version-4 file: negative layer count");
  std::string why;
  if (!CheckLayerRecords(m_arLayerData, m_nLayers, false, &why, RecordCells::Indices))
    throw CFileFormatError("version-4 file: " + why);
  // For index cells the record check looks only at thickness and cell values; this also covers the
  // edges, element 0 and spare elements.
  for (double v : m_arLayerData)
    if (!std::isfinite(v)) throw CFileFormatError("version-4 file: layer value not finite");
}

bool CNimbrel40Doc::OnOpenDocument(const std::string& strPath, std::string* pError) {
  if (!ReadDocumentFile(strPath, pError, [this](kit::Archive& ar) { Serialize(ar); },
                        {kHeadBytes, &HeadFits}))
    return false;
  // Set only after a successful read, so a failed open keeps the previous path.
  m_strPathName = strPath;
  return true;
}
