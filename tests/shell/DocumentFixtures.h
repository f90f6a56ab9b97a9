// Documents and byte helpers shared by the document tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/archive/Archive.h"
#include "shell/NimbrelV50Doc.h"

namespace docfix {

using Bytes = std::vector<std::uint8_t>;

// Little-endian helpers of our own, independent of the archive under test.
inline void Put16(Bytes& b, std::uint16_t v) {
  // The cast keeps the low 8 bits, so the low byte goes out first: 0x1234 is appended as 34 and
  // then 12.
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  // Shifts of 0, 8, 16 and 24 pick the bytes from lowest to highest whatever the host's byte
  // order: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Conversion to unsigned works modulo 2^32, so a negative value keeps its two's complement
// pattern: -1 becomes four FF bytes.
inline void PutI32(Bytes& b, std::int32_t v) { Put32(b, static_cast<std::uint32_t>(v)); }
inline void PutDouble(Bytes& b, double v) {
  std::uint64_t bits;
  // Copying the bits avoids the aliasing violation of a pointer cast. The loop then puts them out
  // lowest byte first, so 1.0 becomes six 00 bytes, F0 and 3F.
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The same Serialize writes here and reads in Load; the writer or reader handed to the Archive
// sets the direction.
inline Bytes Save(CNimbrelV50Doc& doc) {
  kit::ArchiveWriter w;
  kit::Archive ar(w);
  doc.Serialize(ar);
  return w.TakeBytes();
}

// Nothing is caught here, so an exception from Serialize reaches the calling test.
inline void Load(CNimbrelV50Doc& doc, const Bytes& bytes) {
  kit::ArchiveReader r(bytes);
  kit::Archive ar(r);
  doc.Serialize(ar);
}

inline std::unique_ptr<COpaqueGridParam> GridParam(std::uint16_t version, std::size_t size,
                                                   std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // The cast wraps the sum at 256. As 3 shares no factor with 256, no value repeats within 256
  // consecutive bytes, so a shifted payload compares unequal. Seed 1 with 40 bytes gives 1, 4, 7
  // up to 118.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 3 * i);
  return std::make_unique<COpaqueGridParam>(version, std::move(bytes));
}

// Two crossed-grating records and a tail of zeros: record 1 with one Y and one X
// transition (length 18), record 2 with none and one spare element (length 11).
inline std::vector<double> CrossedRecords() {
  // This element comes before the records, so record 1 fills indexes 1 to 18, record 2 fills 19 to
  // 29 and the zeros 30 to 37. Each record starts with its own length, which has to change
  // whenever elements are added or removed.
  std::vector<double> a = {0.0};
  const double rec1[] = {18, 0.2, 1, 0, 0.5, 1, 1, 0, 0.3, 1, 1, 0, 5, 2, 1, 4, 2, 1};
  const double rec2[] = {11, 0.1, 0, 0, 1, 0, 0, 1, 3, 1, 0};
  a.insert(a.end(), std::begin(rec1), std::end(rec1));
  a.insert(a.end(), std::begin(rec2), std::end(rec2));
  a.insert(a.end(), 8, 0.0);
  return a;
}

inline CGratingLayerStructure Layer(int blocks, double thickness, int seed) {
  CGratingLayerStructure l;
  for (int i = 0; i < blocks; ++i) {
    // The modulo keeps types within 1 to 7. Layer(3, 0.5, 2) gets types 3, 4, 5, entries 20, 21,
    // 22 and update indexes 0, 1, 0; the four arrays grow together and stay equally long.
    l.m_arModelType.push_back(1 + (seed + i) % 7);
    l.m_arModelEntry.push_back(seed * 10 + i);
    l.m_arUpdateIndex.push_back((seed + i) % 2);
    // Equal shares that add up to 1 within rounding. With zero blocks the loop never runs, so
    // nothing is divided and the arrays stay empty.
    l.m_arWidth.push_back(1.0 / blocks);
  }
  l.m_dThickness = thickness;
  return l;
}

// A document in which every stored member differs from its new-document value.
inline void Populate(CNimbrelV50Doc& d) {
  // Runs before the assignments below so that it can't reset what they set.
  d.OnNewDocument();
  d.m_canvasModel.SetSize(5000, 7500);
  d.m_canvasModel.InsertComponent(
      kit::CanvasComponent{0, kit::CanvasShapeKind::Polygon, {{0, 0}, {5000, 0}, {2500, 900}}, {}, 0});
  // The two payloads differ in version, length and content, so swapping them would show up in
  // ExpectSameGridParam.
  d.m_pListingParam = GridParam(7, 40, 1);
  d.m_pAnglesParam = GridParam(2, 300, 9);  // GA stays null between the two
  d.m_dWavelength = 0.6328;
  d.m_dUnitFactor = 1000.0;
  d.m_nUnits = 3;
  d.m_dPeriod = 1.75;
  d.m_dPeriodY = 0.9;
  d.m_dAlpha = 12.5;
  d.m_dBeta = -7.25;
  d.m_dTheta = 33.0;
  d.m_dPhi = 4.5;
  d.m_dDiagramAngle1 = 10.0;
  d.m_dDiagramAngle2 = 10.0;
  d.m_nOrderSign = -1;
  d.m_nListingRow = 7;
  d.m_nListingRows = 31;
  d.m_nGARow = 4;
  d.m_nGARows = 22;
  d.m_nOrders = 9;
  d.m_bVaryWavelength = 1;
  d.m_bVaryTheta = 0;
  d.m_bVaryPhi = 1;
  d.m_bVaryAlpha = 1;
  d.m_bVaryBeta = 0;
  d.m_bVaryDepth = 1;
  d.m_bVaryPeriod = 0;
  d.m_bVaryOrders = 1;
  d.m_dWavelengthStart = 400, d.m_dWavelengthStop = 700, d.m_dWavelengthInc = 5;
  d.m_dThetaStart = -10, d.m_dThetaStop = 80, d.m_dThetaInc = 0.5;
  d.m_dPhiStart = 1, d.m_dPhiStop = 2, d.m_dPhiInc = 0.25;
  d.m_dAlphaStart = 3, d.m_dAlphaStop = 4, d.m_dAlphaInc = 0.125;
  d.m_dBetaStart = 5, d.m_dBetaStop = 6, d.m_dBetaInc = 0.0625;
  d.m_dDepthStart = 100, d.m_dDepthStop = 900, d.m_dDepthInc = 50;
  d.m_dPeriodStart = 1200, d.m_dPeriodStop = 1800, d.m_dPeriodInc = 20;
  d.m_nOrdersStart = 3, d.m_nOrdersStop = 15, d.m_nOrdersInc = 2;
  d.m_dVerticalScale = 2.5;
  d.m_arRealColorMap = {{0.5, 0x010203}, {1.7, 0xA0B0C0}, {3.0, 0x00FF00}};
  d.m_arImagColorMap = {{0.0, 0x123456}, {9.0, 0x654321}};
  d.m_propSuperstrate = CRefractiveIndexProp(MODEL_TABLE, 4, 1);
  d.m_propSubstrate = CRefractiveIndexProp(MODEL_SELLMEIER, 7, 0);
  // Layers of 1, 3 and 2 blocks have different lengths, so reading them with one fixed size would
  // lose the position.
  d.m_arLayers = {Layer(1, 0.25, 1), Layer(3, 0.5, 2), Layer(2, 0.125, 3)};
  d.m_dCrossOver = 0.45;
  d.m_dWeight = 0.85;
  d.m_nMaxIterations = 60;
  d.m_nRealParams = 2;
  d.m_nStrategy = 3;
  d.m_nPopulation = 40;
  // The goal arrays run in parallel: the first goal has order -1, type 1, value 0.9 and weight
  // 2.0. The parameter limits have two entries each, in line with m_nRealParams.
  d.m_arGoalOrder = {-1, 0};
  d.m_arGoalType = {1, 4};
  d.m_arGoalValue = {0.9, 12.5};
  d.m_arGoalWeight = {2.0, 0.5};
  d.m_arParamMin = {0.1, 0.2};
  d.m_arParamMax = {0.8, 1.9};
  d.m_n3DLayer = 3;
  // Matches the two records from CrossedRecords; the two counts below match the single X and Y
  // transition of record 1.
  d.m_n3DLayers = 2;
  d.m_n3DNx = 1;
  d.m_n3DNy = 1;
  d.m_ar3DLayers = CrossedRecords();
}

inline void ExpectSameGridParam(const IGridParamPayload* a, const IGridParamPayload* b,
                                const char* name) {
  // A failed ASSERT leaves only this function, so the caller goes on to its other members. Past
  // this line both pointers are null or neither is, which is why testing a alone is enough.
  ASSERT_EQ(a == nullptr, b == nullptr) << name;
  if (!a) return;
  kit::ArchiveWriter wa, wb;
  a->SavePayload(wa);
  // Payloads are compared through the bytes they save, as the interface pointer doesn't expose
  // their contents directly; the version is checked separately.
  b->SavePayload(wb);
  EXPECT_EQ(a->PayloadVersion(), b->PayloadVersion()) << name;
  EXPECT_EQ(wa.Bytes(), wb.Bytes()) << name;
}

// Every member that the file holds.
inline void ExpectSameStoredMembers(const CNimbrelV50Doc& a, const CNimbrelV50Doc& b) {
  EXPECT_TRUE(a.m_canvasModel == b.m_canvasModel);
  ExpectSameGridParam(a.m_pListingParam.get(), b.m_pListingParam.get(), "listing");
  ExpectSameGridParam(a.m_pGAParam.get(), b.m_pGAParam.get(), "GA");
  ExpectSameGridParam(a.m_pAnglesParam.get(), b.m_pAnglesParam.get(), "angles");
// #m adds the member's name to the failure message. Doubles are compared exactly, without
// tolerance, so a value that changes at all in a round trip fails.
#define SAME(m) EXPECT_EQ(a.m, b.m) << #m
  SAME(m_dWavelength); SAME(m_dUnitFactor); SAME(m_nUnits); SAME(m_dPeriod); SAME(m_dPeriodY);
  SAME(m_dAlpha); SAME(m_dBeta); SAME(m_dTheta); SAME(m_dPhi);
  SAME(m_dDiagramAngle1); SAME(m_dDiagramAngle2);
  SAME(m_nOrderSign); SAME(m_nListingRow); SAME(m_nListingRows); SAME(m_nGARow); SAME(m_nGARows);
  SAME(m_nOrders);
  SAME(m_bVaryWavelength); SAME(m_bVaryTheta); SAME(m_bVaryPhi); SAME(m_bVaryAlpha);
  SAME(m_bVaryBeta); SAME(m_bVaryDepth); SAME(m_bVaryPeriod); SAME(m_bVaryOrders);
  SAME(m_dWavelengthStart); SAME(m_dWavelengthStop); SAME(m_dWavelengthInc);
  SAME(m_dThetaStart); SAME(m_dThetaStop); SAME(m_dThetaInc);
  SAME(m_dPhiStart); SAME(m_dPhiStop); SAME(m_dPhiInc);
  SAME(m_dAlphaStart); SAME(m_dAlphaStop); SAME(m_dAlphaInc);
  SAME(m_dBetaStart); SAME(m_dBetaStop); SAME(m_dBetaInc);
  SAME(m_dDepthStart); SAME(m_dDepthStop); SAME(m_dDepthInc);
  SAME(m_dPeriodStart); SAME(m_dPeriodStop); SAME(m_dPeriodInc);
  SAME(m_nOrdersStart); SAME(m_nOrdersStop); SAME(m_nOrdersInc);
  SAME(m_dVerticalScale);
  SAME(m_arRealColorMap); SAME(m_arImagColorMap);
  SAME(m_propSuperstrate); SAME(m_propSubstrate);
  SAME(m_arReserved); SAME(m_arLayers);
  SAME(m_dCrossOver); SAME(m_dWeight); SAME(m_nMaxIterations); SAME(m_nRealParams);
  SAME(m_nStrategy); SAME(m_nPopulation);
  SAME(m_arGoalOrder); SAME(m_arGoalType); SAME(m_arGoalValue); SAME(m_arGoalWeight);
  SAME(m_arParamMin); SAME(m_arParamMax);
  SAME(m_n3DLayer); SAME(m_n3DLayers); SAME(m_n3DNx); SAME(m_n3DNy); SAME(m_ar3DLayers);
#undef SAME
}

}  // namespace docfix
