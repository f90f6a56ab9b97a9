/*
 * Loads CNimbrel40Doc from byte images built in memory and compares its members with the fields
 * those bytes came from. A V4File, default or altered, becomes bytes through Write, and Read runs
 * the document's Serialize on them. The default image stores version number 3; version 2 has a
 * test of its own. Damaged images must end in CFileFormatError.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "V4Writer.h"
#include "materials/Materials.h"
#include "shell/Nimbrel40Doc.h"

using v4fix::Bytes;
using v4fix::V4File;

namespace {

// Lets Serialize run without a file on disk. Its exceptions pass straight through, which the
// refusal tests below rely on.
void Read(CNimbrel40Doc& doc, const Bytes& bytes) {
  kit::ArchiveReader r(bytes);
  kit::Archive ar(r);
  doc.Serialize(ar);
}

TEST(Version4File, Version3ReadsEveryField) {
  const V4File f;
  CNimbrel40Doc d;
  // Starts away from the expected 1.0, so the check further down shows that loading resets the
  // factor.
  d.m_dUnitFactor = 25.0;
  Read(d, f.Write());
  EXPECT_EQ(d.m_dSubstrateN, f.substrateN);
  EXPECT_EQ(d.m_dSubstrateK, f.substrateK);
  EXPECT_EQ(d.m_dSuperstrateN, f.superstrateN);
  EXPECT_EQ(d.m_dPeriod, f.period);
  EXPECT_EQ(d.m_dPeriodY, f.periodY);
  EXPECT_EQ(d.m_dAlpha, f.alpha);
  EXPECT_EQ(d.m_dBeta, f.beta);
  EXPECT_EQ(d.m_dWavelength, f.wavelength);
  EXPECT_EQ(d.m_dPhi, f.phi);
  EXPECT_EQ(d.m_dTheta, f.theta);
  EXPECT_EQ(d.m_nOrders, f.orders);
  EXPECT_EQ(d.m_dAlphaStart, f.alphaStart);
  EXPECT_EQ(d.m_dAlphaStop, f.alphaStop);
  EXPECT_EQ(d.m_dAlphaInc, f.alphaInc);
  EXPECT_EQ(d.m_dBetaStart, f.betaStart);
  EXPECT_EQ(d.m_dBetaStop, f.betaStop);
  EXPECT_EQ(d.m_dBetaInc, f.betaInc);
  EXPECT_EQ(d.m_dThetaStart, f.thetaStart);
  EXPECT_EQ(d.m_dThetaStop, f.thetaStop);
  EXPECT_EQ(d.m_dThetaInc, f.thetaInc);
  EXPECT_EQ(d.m_dPhiStart, f.phiStart);
  EXPECT_EQ(d.m_dPhiStop, f.phiStop);
  EXPECT_EQ(d.m_dPhiInc, f.phiInc);
  EXPECT_EQ(d.m_nOrdersStart, f.ordersStart);
  EXPECT_EQ(d.m_nOrdersStop, f.ordersStop);
  EXPECT_EQ(d.m_nOrdersInc, f.ordersInc);
  EXPECT_EQ(d.m_bVaryAlpha, f.varyAlpha);
  EXPECT_EQ(d.m_bVaryBeta, f.varyBeta);
  EXPECT_EQ(d.m_bVaryTheta, f.varyTheta);
  EXPECT_EQ(d.m_bVaryPhi, f.varyPhi);
  EXPECT_EQ(d.m_bVaryOrders, f.varyOrders);
  EXPECT_EQ(d.m_nCells, f.cells);
  EXPECT_EQ(d.m_nVersion, 3);
  EXPECT_EQ(d.m_nLayers, 1);
  EXPECT_EQ(d.m_arLayerData, f.layerData);
  EXPECT_EQ(d.m_dUnitFactor, 1.0);
  // The 4-byte headers of the selection records carry nothing and are skipped.
  const std::vector<CSelIndexes> sel = {{2, 4, -1}, {9, 3, -2}, {6, 1, 10}};
  EXPECT_EQ(d.m_arSelIndexes, sel);
  EXPECT_EQ(d.m_arLinkIds, (std::vector<int>{5, 6}));
  EXPECT_EQ(d.m_arLinks, std::vector<CLinkDC>{CLinkDC(-1, 0, 0)});
}

TEST(Version4File, SecondCopiesOfTheRepeatedValuesRemain) {
  const V4File f;
  CNimbrel40Doc d;
  Read(d, f.Write());
  EXPECT_EQ(d.m_dV1, 111.0);
  EXPECT_EQ(d.m_nV2, 222);
  EXPECT_EQ(d.m_dV3, 333.0);
  EXPECT_EQ(d.m_nV4, 444);
}

TEST(Version4File, Version2HasNoSelectionsAndDefaultLinks) {
  V4File f;
  f.version = 2;
  CNimbrel40Doc d;
  // Version 2 brings no selections, so this seeded entry disappears only if loading clears the
  // list.
  d.m_arSelIndexes = {{1, 1, 1}};
  Read(d, f.Write());
  EXPECT_EQ(d.m_nVersion, 2);
  EXPECT_TRUE(d.m_arSelIndexes.empty());
  EXPECT_EQ(d.m_arLinkIds, std::vector<int>{0});
  EXPECT_EQ(d.m_arLinks, std::vector<CLinkDC>{CLinkDC(-1, 0, 0)});
  EXPECT_EQ(d.m_arLayerData, f.layerData);
}

TEST(Version4File, Version3WithAnEmptySelection) {
  V4File f;
  f.sel.clear();
  // The ids follow the selections in the file, so a reader that took a wrong number of bytes for
  // the empty list would get them wrong.
  f.linkIds = {7, 8, 9};
  CNimbrel40Doc d;
  Read(d, f.Write());
  EXPECT_TRUE(d.m_arSelIndexes.empty());
  EXPECT_EQ(d.m_arLinkIds, (std::vector<int>{7, 8, 9}));
}

TEST(Version4File, MaterialCodesTranslateToModels) {
  // Codes 1 to 6 each have their own model; 0 and codes outside that range, such as 7 or -1, give
  // MODEL_CONSTANT.
  const std::pair<int, int> table[] = {
      {1, MODEL_DRUDE},    {2, MODEL_SELLMEIER},  {3, MODEL_SCHOTT},
      {4, MODEL_HERZBERGER}, {5, MODEL_POLYNOMIAL}, {6, MODEL_TABLE},
      {0, MODEL_CONSTANT}, {7, MODEL_CONSTANT},   {9, MODEL_CONSTANT}, {-1, MODEL_CONSTANT}};
  for (auto [v4, model] : table) EXPECT_EQ(CNimbrel40Doc::TranslateModelType(v4), model) << v4;
}

TEST(Version4File, EveryTruncationIsRefusedAndTheReaderKeepsItsValues) {
  const V4File f;
  const Bytes full = f.Write();
  CNimbrel40Doc d;
  Read(d, full);
  for (std::size_t n = 0; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + n);
    try {
      Read(d, cut);
      ADD_FAILURE() << "prefix of " << n << " bytes accepted";
    } catch (const CFileFormatError& e) {
      EXPECT_STREQ(e.what(), "Unexpected file format.");
    }
  }
  // The document has been through a failed load for each prefix, yet still holds what the first,
  // complete load gave it.
  EXPECT_EQ(d.m_dV1, 111.0);
  EXPECT_EQ(d.m_arLayerData, f.layerData);
  EXPECT_EQ(d.m_arSelIndexes.size(), 3u);
}

TEST(Version4File, InconsistentFilesAreRefused) {
  struct Case {
    const char* what;
    void (*breakIt)(V4File&);
  } cases[] = {
      {"period 0", [](V4File& f) { f.period = 0; }},
      {"negative layer count", [](V4File& f) { f.layers = -1; }},
      {"a layer more than the records", [](V4File& f) { f.layers = 2; }},
      {"record length short", [](V4File& f) { f.layerData[1] = 12; }},
      {"record past the end", [](V4File& f) { f.layerData[1] = 30; }},
      {"negative transition count", [](V4File& f) { f.layerData[3] = -2; }},
      {"thickness NaN", [](V4File& f) { f.layerData[2] = std::nan(""); }},
      {"transition infinite", [](V4File& f) { f.layerData[8] = INFINITY; }},
  };
  for (const auto& c : cases) {
    // A fresh V4File for each case, so that the image has just the one defect named.
    V4File f;
    c.breakIt(f);
    CNimbrel40Doc d;
    EXPECT_THROW(Read(d, f.Write()), CFileFormatError) << c.what;
  }
  // A selection count that the bytes left cannot hold.
  V4File f;
  Bytes b = f.Write();
  // Counted back from the end: two 4-byte link ids and their 2-byte count make 10, three selection
  // records of 16 bytes make 48, and the selection count itself takes 2, so it starts 60 bytes
  // before the end. Other default selections or link ids would move it.
  const std::size_t selCount = b.size() - (2 + 4 * 2) - 3 * 16 - 2;
  ASSERT_EQ(b[selCount], 3);
  // The count is stored low byte first, so FF FE reads as 0xFEFF, or 65279 records, with only 58
  // bytes left after it.
  b[selCount] = 0xFF;
  b[selCount + 1] = 0xFE;
  CNimbrel40Doc d;
  EXPECT_THROW(Read(d, b), CFileFormatError);
}

TEST(Version4File, OpenThroughTheFileSystem) {
  CNimbrel40Doc d;
  std::string error;
  EXPECT_FALSE(d.OnOpenDocument("/nonexistent/dir/file.nm4", &error));
  EXPECT_EQ(error, "Failed to open document.");
  CNimbrel40Doc w;
  kit::ArchiveWriter writer;
  kit::Archive ar(writer);
  // An archive over a writer means saving, which Serialize refuses for this document.
  EXPECT_THROW(w.Serialize(ar), std::logic_error);
}

}  // namespace
