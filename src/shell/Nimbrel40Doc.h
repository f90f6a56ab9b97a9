// Reader of version-4 grating files (".nm4").
//
// The "Import NM4.20c" commands of the graphical and 3-D editors build one of these,
// open the chosen file with it and copy what they need into the current document; it
// is never shown or written. The file is a binary archive without header: a fixed run
// of doubles and 32-bit integers, the layer records as an array of doubles, and, from
// version 3 on, the material assignments and link ids.
//
// A truncated, malformed or inconsistent file throws CFileFormatError ("Unexpected file
// format.") and leaves the reader as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kit/archive/Archive.h"
#include "shell/DocumentErrors.h"

// One material assignment of a version-4 grating.
class CSelIndexes {
 public:
  int m_nType = 0;   // version-4 material-type code (see CNimbrel40Doc::TranslateModelType)
  int m_nEntry = 0;  // entry index within that model's list
  int m_nLink = 0;   // -1 the substrate, -2 the superstrate, else a cell of m_arLayerData
  bool operator==(const CSelIndexes&) const = default;

  // Bytes of one stored record: a 4-byte header that carries nothing, then the three.
  static constexpr std::size_t kRecordSize = 16;
};

// A link record of a version-4 grating; never stored, never read from a file.
class CLinkDC {
 public:
  CLinkDC() = default;
  CLinkDC(int a, int b, int c) : m_nA(a), m_nB(b), m_nC(c) {}
  int m_nA = 0;
  int m_nB = 0;
  int m_nC = 0;
  bool operator==(const CLinkDC&) const = default;
};

class CNimbrel40Doc {
 public:
  CNimbrel40Doc() = default;

  // Reads the version-4 archive; this system never writes one (storing throws
  // std::logic_error).
  void Serialize(kit::Archive& ar);

  // Reads the file at strPath. False on failure with the message for the user in
  // *pError ("Failed to open document." or "Unexpected file format."); a file whose
  // period (the fourth double) is not greater than 0 is refused from its first bytes.
  bool OnOpenDocument(const std::string& strPath, std::string* pError = nullptr);
  const std::string& GetPathName() const { return m_strPathName; }
  void SetPathName(const std::string& strPath) { m_strPathName = strPath; }

  // The model code of a version-4 material-type code: 1 Drude, 2 Sellmeier, 3 Schott,
  // 4 Herzberger, 5 polynomial, 6 table; any other code is a constant index.
  static int TranslateModelType(int nV4Type);

  double m_dUnitFactor = 1.0;  // not in the file; 1.0 after every file read

  std::vector<CSelIndexes> m_arSelIndexes;  // material assignments (version 3 and later)
  int m_nLayers = 0;    // number of layer records in m_arLayerData
  int m_nVersion = 0;   // format version of the file
  int m_nCells = 0;     // offset added when matching CSelIndexes::m_nLink to cells

  double m_dSuperstrateN = 0.0;
  double m_dSubstrateK = 0.0;
  double m_dSubstrateN = 0.0;
  double m_dPeriod = 0.0;
  double m_dPeriodY = 0.0;
  double m_dAlpha = 0.0;
  double m_dBeta = 0.0;
  double m_dTheta = 0.0;
  double m_dPhi = 0.0;
  double m_dWavelength = 0.0;
  int m_nOrders = 0;

  double m_dAlphaStart = 0.0, m_dAlphaStop = 0.0, m_dAlphaInc = 0.0;
  double m_dBetaStart = 0.0, m_dBetaStop = 0.0, m_dBetaInc = 0.0;
  double m_dThetaStart = 0.0, m_dThetaStop = 0.0, m_dThetaInc = 0.0;
  double m_dPhiStart = 0.0, m_dPhiStop = 0.0, m_dPhiInc = 0.0;
  int m_nOrdersStart = 0, m_nOrdersStop = 0, m_nOrdersInc = 0;

  int m_bVaryAlpha = 0;
  int m_bVaryBeta = 0;
  int m_bVaryTheta = 0;
  int m_bVaryPhi = 0;
  int m_bVaryOrders = 0;

  // The layer records in the crossed-grating record layout, except that a cell's two
  // values are n and k; a record with nY = 0 is a one-dimensional layer.
  std::vector<double> m_arLayerData;
  std::vector<int> m_arLinkIds;   // one integer per link (version 3 and later)
  std::vector<CLinkDC> m_arLinks;

  // Transition counts of the record last located by an importer's record walk.
  int m_nNy = 0;
  int m_nNx = 0;

  // Values the file holds twice; the second copies are the ones kept. Nothing in this
  // system reads them.
  double m_dV1 = 0.0;
  int m_nV2 = 0;
  double m_dV3 = 0.0;
  int m_nV4 = 0;

 private:
  // The file's first kHeadBytes hold the period at kPeriodOffset.
  static constexpr std::size_t kPeriodOffset = 3 * 8;
  static constexpr std::size_t kHeadBytes = kPeriodOffset + 8;
  static bool PeriodFits(double dPeriod);
  static bool HeadFits(std::span<const std::uint8_t> head, std::uint64_t nFileSize);
  void Load(kit::ArchiveReader& r);
  void CheckLoaded() const;

  std::string m_strPathName;
};
