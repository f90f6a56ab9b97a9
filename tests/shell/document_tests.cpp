#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DocumentFixtures.h"
#include "materials/Materials.h"
#include "shell/DocumentSize.h"
#include "shell/Nimbrel40Doc.h"
#include "shell/NimbrelV50Doc.h"
#include "solver/Memory.h"

using namespace docfix;

namespace {

// Offsets in the file of a new document (its empty drawing takes 6 bytes).
constexpr std::size_t kRow2 = 6;     // real colour map
constexpr std::size_t kRow7 = 156;   // goal orders
constexpr std::size_t kRow14 = 378;  // layer count
constexpr std::size_t kRow23 = 702;  // grid cell data
constexpr std::size_t kNewDocSize = 756;

TEST(GratingDocument, NewDocumentDefaults) {
  CNimbrelV50Doc d;
  ASSERT_TRUE(d.OnNewDocument());
  EXPECT_EQ(d.m_arRealColorMap.size(), 5u);
  EXPECT_EQ(d.m_arImagColorMap.size(), 4u);
  EXPECT_TRUE(d.m_arLayers.empty());
  EXPECT_EQ(d.m_ar3DLayers, std::vector<double>(20, 0.0));
  EXPECT_EQ(d.m_pListingParam, nullptr);
  EXPECT_EQ(d.m_pGAParam, nullptr);
  EXPECT_EQ(d.m_pAnglesParam, nullptr);
  EXPECT_EQ(d.m_wndResults, nullptr);
  EXPECT_EQ(d.m_propSuperstrate, CRefractiveIndexProp(MODEL_CONSTANT, 0, 0));
  EXPECT_EQ(d.m_propSubstrate, CRefractiveIndexProp(MODEL_CONSTANT, 2, 0));
  EXPECT_EQ(d.m_arParamMin, std::vector<double>(3, 0.0));
  EXPECT_EQ(d.m_arParamMax, std::vector<double>(3, 1.0));
  EXPECT_EQ(d.m_dDiagramAngle1, 10.0);
  EXPECT_EQ(d.m_dDiagramAngle2, 10.0);
  EXPECT_EQ(d.m_dVerticalScale, 1.0);
  EXPECT_EQ(d.m_nOrders, 5);
  EXPECT_EQ(d.m_dMaxThickness, 0.7);
  EXPECT_EQ(d.m_dRelError, 0.001);
  EXPECT_FALSE(d.IsModified());
  // The second diagram angle has its value from construction on.
  CNimbrelV50Doc fresh;
  EXPECT_EQ(fresh.m_dDiagramAngle2, 10.0);
}

TEST(GratingDocument, DeleteContentsEmptiesDrawingAndColourMapsOnly) {
  CNimbrelV50Doc d;
  Populate(d);
  d.DeleteContents();
  EXPECT_TRUE(d.m_canvasModel.IsEmpty());
  EXPECT_TRUE(d.m_arRealColorMap.empty());
  EXPECT_TRUE(d.m_arImagColorMap.empty());
  EXPECT_EQ(d.m_arLayers.size(), 3u);
  EXPECT_EQ(d.m_dWavelength, 0.6328);
}

struct ColorCase {
  bool real;
  double value;
  COLORREF expected;
};

TEST(GratingDocument, ColourLookupInterpolatesAndClamps) {
  CNimbrelV50Doc d;
  d.OnNewDocument();
  const ColorCase cases[] = {
      {true, 0.5, 0x7F7F7F},   // 127.5 truncated on each channel
      {true, 1.0, 0xFFFFFF},   // equals an interior stop: the pair 0..1 with t = 1
      {true, 5.0, 0x321414},   // above the last stop
      {true, -1.0, 0x000000},  // below the first stop
      {true, 4.0, 0x321414},
      {true, 2.0, 0x96FAC8},   // 1.5..2.5: red 250->150, green 250, blue 50->250
      {false, 1.5, 0x969632},  // red 50, green 150, blue 150
      {false, 15.0, 0x3232FA},
      {false, 0.0, 0xFAFAFA},
      {false, 8.5, 0x963296},  // 2..15 at t = 0.5: red 50->250, blue 250->50
  };
  for (const auto& c : cases) {
    const COLORREF got = c.real ? d.GetRealColor(c.value) : d.GetImagColor(c.value);
    EXPECT_EQ(got, c.expected) << (c.real ? "n = " : "k = ") << c.value;
  }
  EXPECT_EQ(d.GetRealColor(std::nan("")), 0x000000u);
  // Stops a file could not bring (the load check refuses them) still give a colour of the
  // map and no undefined conversion: NaN and infinite stops, stops out of order.
  d.m_arRealColorMap = {{1.0, 0x000000}, {std::nan(""), 0xFFFFFF}, {3.0, 0x0000FF}};
  for (double n : {0.5, 1.5, 2.5}) EXPECT_EQ(d.GetRealColor(n), 0x000000u) << n;  // t = 0
  EXPECT_EQ(d.GetRealColor(3.5), 0x0000FFu);
  d.m_arRealColorMap = {{1.0, 0x000000}, {INFINITY, 0x0000FF}, {-INFINITY, 0x00FF00}};
  EXPECT_EQ(d.GetRealColor(2.0), 0x00FF00u);  // at or above the last stop
  d.m_arRealColorMap = {{1.0, 0x000000}, {5.0, 0x0000FF}, {3.0, 0x00FF00}};
  EXPECT_EQ(d.GetRealColor(2.0), 0x00003Fu);  // between 1 and 5: red 0 -> 255 at t = 0.25
  d.DeleteContents();
  EXPECT_EQ(d.GetRealColor(1.0), 0x64C8C8u);
  EXPECT_EQ(d.GetImagColor(1.0), 0xFFFFFFu);
}

TEST(GratingDocument, LayerSelfAssignmentChangesNothing) {
  CGratingLayerStructure l = Layer(3, 0.5, 2);
  const CGratingLayerStructure copy = l;
  CGratingLayerStructure& alias = l;
  l = alias;
  EXPECT_EQ(l, copy);
}

// The file of a new document after the drawing, row by row.
Bytes NewDocumentRows() {
  Bytes b;
  PutI32(b, 5);  // 2
  for (auto [n, c] : {std::pair{0.0, 0x000000u}, {1.0, 0xFFFFFFu}, {1.5, 0x32FAFAu},
                      {2.5, 0xFAFA96u}, {4.0, 0x321414u}}) {
    PutDouble(b, n);
    Put32(b, c);
  }
  PutI32(b, 4);  // 3
  for (auto [k, c] : {std::pair{0.0, 0xFAFAFAu}, {1.0, 0x32FA32u}, {2.0, 0xFA3232u},
                      {15.0, 0x3232FAu}}) {
    PutDouble(b, k);
    Put32(b, c);
  }
  for (int v : {1, 1, 0, 0}) PutI32(b, v);  // 4: schema, constant model, entry 0, no update
  for (int v : {1, 1, 2, 0}) PutI32(b, v);  // 5
  for (int i = 0; i < 5; ++i) Put16(b, 0);  // 6..10
  Put16(b, 3);                              // 11
  for (int i = 0; i < 3; ++i) PutDouble(b, 0.0);
  Put16(b, 3);                              // 12
  for (int i = 0; i < 3; ++i) PutDouble(b, 1.0);
  Put16(b, 20);                             // 13
  for (int i = 0; i < 20; ++i) PutDouble(b, 0.0);
  PutI32(b, 0);                             // 14
  for (double v : {1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0}) PutDouble(b, v);  // 15
  PutI32(b, 0);                             // 16
  PutDouble(b, 11.0);                       // 17: scale 1 adds 1/1 to the first angle
  PutDouble(b, 10.0);
  PutI32(b, 1);                             // 18
  PutI32(b, 5);
  for (int i = 0; i < 8; ++i) PutI32(b, 0); // 19
  for (double v : {1.0, 2.0, 0.1, 0.0, 88.0, 2.0, 0.0, 90.0, 2.0, 0.0, 90.0, 2.0, 0.0, 45.0,
                   5.0, 0.0, 1.0, 0.1, 1.0, 2.0, 0.1})
    PutDouble(b, v);                        // 20
  for (int v : {1, 5, 1}) PutI32(b, v);     // 21
  for (int v : {1, 20, 1, 20}) PutI32(b, v);  // 22
  for (int i = 0; i < 3; ++i) Put16(b, 0);  // 23
  PutDouble(b, 0.3);                        // 24
  PutDouble(b, 0.7);
  for (int v : {25, 3, 6, 25}) PutI32(b, v);  // 25
  for (int i = 0; i < 4; ++i) PutI32(b, 0); // 26
  return b;
}

TEST(GratingDocumentFile, GoldenBytesOfANewDocument) {
  CNimbrelV50Doc d;
  d.OnNewDocument();
  const Bytes file = Save(d);
  ASSERT_EQ(file.size(), kNewDocSize);
  // The empty drawing: version 1, no bytes.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + kRow2), (Bytes{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(file.begin() + kRow2, file.end()), NewDocumentRows());
  EXPECT_EQ(Bytes(file.begin() + kRow2, file.begin() + kRow2 + 6), (Bytes{5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(file.begin() + kRow14, file.begin() + kRow14 + 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Bytes(file.begin() + kRow23, file.begin() + kRow23 + 6), Bytes(6, 0));
}

TEST(GratingDocumentFile, NewDocumentReadsBackWithScaleOne) {
  CNimbrelV50Doc d;
  d.OnNewDocument();
  const Bytes file = Save(d);
  CNimbrelV50Doc e;
  Load(e, file);
  EXPECT_EQ(e.m_dVerticalScale, 1.0);
  EXPECT_EQ(e.m_pListingParam, nullptr);
  EXPECT_EQ(e.m_pGAParam, nullptr);
  EXPECT_EQ(e.m_pAnglesParam, nullptr);
  // The first angle comes back one degree higher; both are set to 10 again by the
  // Parameters tab when it shows the document.
  EXPECT_EQ(e.m_dDiagramAngle1, 11.0);
  EXPECT_EQ(e.m_dDiagramAngle2, 10.0);
  e.m_dDiagramAngle1 = 10.0;
  ExpectSameStoredMembers(d, e);
}

TEST(GratingDocumentFile, FullyPopulatedDocumentRoundTrips) {
  CNimbrelV50Doc d;
  Populate(d);
  const Bytes file = Save(d);
  CNimbrelV50Doc e;
  e.OnNewDocument();
  Load(e, file);
  ExpectSameStoredMembers(d, e);
  EXPECT_FALSE(e.m_canvasModel.IsModified());
  // Saved again, the loaded document gives the same bytes.
  EXPECT_EQ(Save(e), file);
}

TEST(GratingDocumentFile, GridCellDataUsesOneClassRecordAndClassReferences) {
  CNimbrelV50Doc d;
  d.OnNewDocument();
  d.m_pListingParam = GridParam(7, 3, 1);
  d.m_pAnglesParam = GridParam(2, 0, 0);
  const Bytes file = Save(d);
  Bytes expected = {0xFF, 0xFF, 0x01, 0x00, 0x0C, 0x00};
  for (char c : std::string("CGXGridParam")) expected.push_back(static_cast<std::uint8_t>(c));
  Put16(expected, 7);
  Put32(expected, 3);
  for (int v : {1, 4, 7}) expected.push_back(static_cast<std::uint8_t>(v));
  Put16(expected, 0);           // GA: null
  Put16(expected, 0x8001);      // the same class again
  Put16(expected, 2);
  Put32(expected, 0);
  EXPECT_EQ(Bytes(file.begin() + kRow23, file.begin() + kRow23 + expected.size()), expected);
}

struct ScaleCase {
  double scale;
  double a1, a2;  // NaN: not pinned to exact bytes
  double readBack;
  double tolerance;
};

TEST(GratingDocumentFile, VerticalScaleTravelsInTheDiagramAngles) {
  const double nan = std::nan("");
  const ScaleCase cases[] = {
      {1.0, 11.0, 10.0, 1.0, 0.0},
      {2.5, 10.5, 10.5, 2.5, 0.0},
      {0.25, 10.0, 10.25, 0.25, 0.0},
      {2.0, 10.5, 10.0, 2.0, 0.0},
      // Where 1/n or f would lose bits in the whole degrees, another pair of fractions
      // of the same form is written, one that reads back exactly.
      {3.0, nan, nan, 3.0, 0.0},
      {7.75, nan, nan, 7.75, 0.0},
      {1.5, nan, nan, 1.5, 0.0},
      {1.0001, nan, nan, 1.0001, 0.0},
      {1.9999, nan, nan, 1.9999, 0.0},
      // Scales below 1 go as f in the second angle alone.
      {0.999, 10.0, nan, 0.999, 1e-12},
  };
  for (const auto& c : cases) {
    CNimbrelV50Doc d;
    d.OnNewDocument();
    d.m_dVerticalScale = c.scale;
    d.m_dDiagramAngle1 = 10.0;
    d.m_dDiagramAngle2 = 10.0;
    const auto code = CNimbrelV50Doc::EncodeVerticalScale(c.scale, 10.0, 10.0);
    EXPECT_EQ(std::trunc(code.dA1), c.scale == 1.0 ? 11.0 : 10.0) << c.scale;
    EXPECT_EQ(std::trunc(code.dA2), 10.0) << c.scale;
    if (!std::isnan(c.a1)) {
      EXPECT_EQ(code.dA1, c.a1) << c.scale;
    }
    if (!std::isnan(c.a2)) {
      EXPECT_EQ(code.dA2, c.a2) << c.scale;
    }
    const Bytes file = Save(d);
    EXPECT_EQ(d.m_dVerticalScale, c.scale) << "a save leaves the scale alone";
    CNimbrelV50Doc e;
    Load(e, file);
    EXPECT_NEAR(e.m_dVerticalScale, c.readBack, c.tolerance) << c.scale;
  }
}

// The scale read back is the scale saved, bit for bit, so that saving again and again
// does not move it; angles other than 10 too. Scales up to 1 may round once (the second
// angle's whole degrees hold the fraction) and then stay.
TEST(GratingDocumentFile, VerticalScaleReadsBackUnchanged) {
  struct Row {
    double scale;
    double angle;
    bool exact;
  };
  const Row rows[] = {{5.0, 10, true},    {3.0, 10, true},    {3.3, 10, true},
                      {7.1, 10, true},    {1.7, 10, true},    {1.0001, 10, true},
                      {1000.0, 10, true}, {12345.678, 10, true}, {2.75, 10, true},
                      {6.3, 45, true},    {1.25, 359, true},  {123.456, 0.5, true},
                      {0.25, 10, true},   {0.3, 10, false},   {0.07, 180, false}};
  for (const Row& r : rows) {
    CNimbrelV50Doc d;
    d.OnNewDocument();
    d.m_dVerticalScale = r.scale;
    double first = 0;
    for (int round = 0; round < 5; ++round) {
      d.m_dDiagramAngle1 = r.angle;
      d.m_dDiagramAngle2 = r.angle;
      const Bytes file = Save(d);
      CNimbrelV50Doc e;
      Load(e, file);
      if (round == 0) first = e.m_dVerticalScale;
      if (r.exact) {
        EXPECT_EQ(e.m_dVerticalScale, r.scale) << r.scale << " round " << round;
      } else {
        EXPECT_NEAR(e.m_dVerticalScale, r.scale, 1e-13) << r.scale;
        EXPECT_EQ(e.m_dVerticalScale, first) << r.scale << " round " << round;
      }
      d.m_dVerticalScale = e.m_dVerticalScale;
    }
  }
}

TEST(GratingDocumentFile, DiagramAnglesAreStoredAsWholeDegrees) {
  CNimbrelV50Doc d;
  d.OnNewDocument();
  d.m_dVerticalScale = 0.5;
  d.m_dDiagramAngle1 = 12.7;
  d.m_dDiagramAngle2 = -3.2;
  const Bytes file = Save(d);
  EXPECT_EQ(d.m_dDiagramAngle1, 12.0);
  EXPECT_EQ(d.m_dDiagramAngle2, 4.0);  // |floor(-3.2)|
  CNimbrelV50Doc e;
  Load(e, file);
  EXPECT_EQ(e.m_dDiagramAngle1, 12.0);
  EXPECT_EQ(e.m_dDiagramAngle2, 4.0);
  EXPECT_EQ(e.m_dVerticalScale, 0.5);

  struct Decode {
    double a1, a2, scale;
  } decodes[] = {{10.0, 10.0, 1.0},     // no fractions: 1.0
                 {10.0, 10.0, 1.0},
                 {10.5, 10.0, 2.0},
                 {-10.5, 10.0, 1.0},     // -2 is not greater than 0
                 {std::nan(""), 1.0, 1.0}};
  for (const auto& c : decodes) {
    double s, x, y;
    CNimbrelV50Doc::DecodeVerticalScale(c.a1, c.a2, s, x, y);
    EXPECT_EQ(s, c.scale) << c.a1 << " " << c.a2;
  }
}

TEST(GratingDocumentFile, CountsAtTheSixteenBitBoundary) {
  for (std::size_t n : {std::size_t(65534), std::size_t(65535)}) {
    CNimbrelV50Doc d;
    d.OnNewDocument();
    for (std::size_t i = 0; i < n; ++i) {
      d.m_arGoalOrder.push_back(static_cast<double>(i % 11) - 5);
      d.m_arGoalType.push_back(1 + static_cast<int>(i % 4));
      d.m_arGoalValue.push_back(0.001 * static_cast<double>(i));
      d.m_arGoalWeight.push_back(1.0);
    }
    const Bytes file = Save(d);
    const Bytes count(file.begin() + kRow7, file.begin() + kRow7 + (n < 0xFFFF ? 2 : 6));
    const Bytes expected = n < 0xFFFF ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    EXPECT_EQ(count, expected);
    CNimbrelV50Doc e;
    Load(e, file);
    EXPECT_EQ(e.m_arGoalOrder, d.m_arGoalOrder);
    EXPECT_EQ(e.m_arGoalType, d.m_arGoalType);
    EXPECT_EQ(e.m_arGoalValue, d.m_arGoalValue);
    EXPECT_EQ(e.m_arGoalWeight, d.m_arGoalWeight);
  }
}

TEST(GratingDocumentFile, SaveAndOpenResetTheWorkingSettings) {
  CNimbrelV50Doc d;
  d.OnNewDocument();
  std::vector<DocumentEvent> events;
  d.AddObserver([&](DocumentEvent e) { events.push_back(e); });
  auto dirty = [&] {
    d.m_nMethod = 2;
    d.m_nPrecision = 1;
    d.m_bAllowGain = -1;
    d.m_dMaxThickness = 0.2;
    d.m_dRelError = 1e-6;
    d.m_bTraceProRun = 1;
    d.m_bTraceProInverted = 1;
    g_materials.m_bAllowGain = -1;
  };
  auto expectReset = [&](const char* when) {
    EXPECT_EQ(d.m_nMethod, 0) << when;
    EXPECT_EQ(d.m_nPrecision, 0) << when;
    EXPECT_EQ(d.m_bAllowGain, 0) << when;
    EXPECT_EQ(d.m_dMaxThickness, 0.7) << when;
    EXPECT_EQ(d.m_dRelError, 0.001) << when;
    EXPECT_EQ(d.m_bTraceProRun, 0) << when;
    EXPECT_EQ(d.m_bTraceProInverted, 0) << when;
    EXPECT_EQ(g_materials.m_bAllowGain, 0) << when;
  };
  dirty();
  const Bytes file = Save(d);
  expectReset("after a save");
  ASSERT_EQ(events, (std::vector<DocumentEvent>{DocumentEvent::Storing, DocumentEvent::WorkingSettingsReset}));
  dirty();
  Load(d, file);
  expectReset("after an open");
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(events.back(), DocumentEvent::WorkingSettingsReset);
}

// What an observer brings up to date when the document is about to be stored is in the
// file.
TEST(GratingDocumentFile, StoringIsSentBeforeAnythingIsWritten) {
  CNimbrelV50Doc d;
  d.OnNewDocument();
  d.AddObserver([&](DocumentEvent e) {
    if (e == DocumentEvent::Storing) d.m_dPeriod = 2.5;
  });
  CNimbrelV50Doc e;
  Load(e, Save(d));
  EXPECT_EQ(e.m_dPeriod, 2.5);
}

// Breaks one invariant of a populated document before it is saved.
struct BrokenCase {
  const char* what;
  void (*breakIt)(CNimbrelV50Doc&);
};

TEST(GratingDocumentFile, InconsistentFilesAreRefusedAndTheDocumentIsUntouched) {
  const BrokenCase cases[] = {
      {"period 0", [](CNimbrelV50Doc& d) { d.m_dPeriod = 0.0; }},
      {"negative period", [](CNimbrelV50Doc& d) { d.m_dPeriod = -1.0; }},
      {"period NaN", [](CNimbrelV50Doc& d) { d.m_dPeriod = std::nan(""); }},
      {"unit factor 0", [](CNimbrelV50Doc& d) { d.m_dUnitFactor = 0.0; }},
      {"units -1", [](CNimbrelV50Doc& d) { d.m_nUnits = -1; }},
      {"units 7", [](CNimbrelV50Doc& d) { d.m_nUnits = 7; }},
      {"layer widths short", [](CNimbrelV50Doc& d) { d.m_arLayers[1].m_arWidth.pop_back(); }},
      {"layer types long", [](CNimbrelV50Doc& d) { d.m_arLayers[0].m_arModelType.push_back(1); }},
      {"goal types short", [](CNimbrelV50Doc& d) { d.m_arGoalType.pop_back(); }},
      {"goal weights long", [](CNimbrelV50Doc& d) { d.m_arGoalWeight.push_back(1); }},
      {"negative record count", [](CNimbrelV50Doc& d) { d.m_n3DLayers = -1; }},
      {"a record too many", [](CNimbrelV50Doc& d) { d.m_n3DLayers = 3; }},
      {"record length 0", [](CNimbrelV50Doc& d) { d.m_ar3DLayers[1] = 0; }},
      {"record too short for its cells", [](CNimbrelV50Doc& d) { d.m_ar3DLayers[1] = 17; }},
      {"record past the end", [](CNimbrelV50Doc& d) { d.m_ar3DLayers[19] = 1e6; }},
      {"negative count", [](CNimbrelV50Doc& d) { d.m_ar3DLayers[3] = -1; }},
      {"huge count", [](CNimbrelV50Doc& d) { d.m_ar3DLayers[3] = 1e300; }},
      {"no tail", [](CNimbrelV50Doc& d) { d.m_ar3DLayers.resize(30); }},
      {"tail not starting with 0", [](CNimbrelV50Doc& d) { d.m_ar3DLayers[30] = 5; }},
      {"empty crossed array", [](CNimbrelV50Doc& d) { d.m_ar3DLayers.clear(); d.m_n3DLayers = 0; d.m_n3DLayer = 0; }},
      {"current record out of range", [](CNimbrelV50Doc& d) { d.m_n3DLayer = 4; }},
      {"colour stop NaN", [](CNimbrelV50Doc& d) { d.m_arRealColorMap[1].m_dIndex = std::nan(""); }},
      {"colour stop infinite", [](CNimbrelV50Doc& d) { d.m_arImagColorMap[0].m_dIndex = -INFINITY; }},
      {"layer thickness NaN", [](CNimbrelV50Doc& d) { d.m_arLayers[2].m_dThickness = std::nan(""); }},
      {"layer thickness infinite", [](CNimbrelV50Doc& d) { d.m_arLayers[0].m_dThickness = INFINITY; }},
      {"block width NaN", [](CNimbrelV50Doc& d) { d.m_arLayers[1].m_arWidth[2] = std::nan(""); }},
      {"crossed thickness NaN", [](CNimbrelV50Doc& d) { d.m_ar3DLayers[2] = std::nan(""); }},
      {"crossed fraction infinite", [](CNimbrelV50Doc& d) { d.m_ar3DLayers[5] = INFINITY; }},
  };
  for (const auto& c : cases) {
    CNimbrelV50Doc bad;
    Populate(bad);
    c.breakIt(bad);
    const Bytes file = Save(bad);
    CNimbrelV50Doc target, reference;
    Populate(target);
    Populate(reference);
    target.m_nMethod = 2;
    try {
      Load(target, file);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const CFileFormatError& e) {
      EXPECT_STREQ(e.what(), "Unexpected file format.") << c.what;
    }
    EXPECT_EQ(target.m_nMethod, 2) << c.what;
    ExpectSameStoredMembers(target, reference);
  }
}

TEST(GratingDocumentFile, OnlyTheGridClassBuildsObjects) {
  CNimbrelV50Doc d;
  d.OnNewDocument();
  const Bytes good = Save(d);
  auto withRow23 = [&](const Bytes& row23) {
    Bytes b;
    for (std::size_t i = 0; i < kRow23; ++i) b.push_back(good.at(i));
    for (std::uint8_t v : row23) b.push_back(v);
    for (std::size_t i = kRow23 + 6; i < good.size(); ++i) b.push_back(good.at(i));
    return b;
  };
  auto tag = [](const std::string& name) {
    Bytes b = {0xFF, 0xFF, 0x01, 0x00};
    Put16(b, static_cast<std::uint16_t>(name.size()));
    for (char c : name) b.push_back(static_cast<std::uint8_t>(c));
    Put16(b, 1);  // payload version
    Put32(b, 0);  // empty payload
    return b;
  };
  {
    Bytes row = tag("CGXGridParam");
    Put16(row, 0);
    Put16(row, 0);
    CNimbrelV50Doc e;
    Load(e, withRow23(row));
    EXPECT_NE(e.m_pListingParam, nullptr);
    EXPECT_EQ(e.m_pGAParam, nullptr);
  }
  {
    Bytes row = tag("CWrongClass");
    Put16(row, 0);
    Put16(row, 0);
    CNimbrelV50Doc e;
    EXPECT_THROW(Load(e, withRow23(row)), CFileFormatError);
  }
  {
    // The second pointer refers back to the first object: two owners of one object.
    Bytes row = tag("CGXGridParam");
    Put16(row, 2);
    Put16(row, 0);
    CNimbrelV50Doc e;
    EXPECT_THROW(Load(e, withRow23(row)), CFileFormatError);
  }
}

TEST(GratingDocumentFile, NegativeAndOversizedCountsAreRefused) {
  CNimbrelV50Doc d;
  d.OnNewDocument();
  const Bytes good = Save(d);
  auto patched = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  for (const Bytes& b : {patched(kRow2, 0xFFFFFFFF), patched(kRow2, 0x7FFFFFFF),
                         patched(kRow14, 0xFFFFFFFE), patched(kRow14, 0x7FFFFFFF),
                         patched(kRow14, 1)}) {
    CNimbrelV50Doc e;
    EXPECT_THROW(Load(e, b), CFileFormatError);
  }
}

class TempDir {
 public:
  TempDir() : m_path(std::filesystem::temp_directory_path() /
                     ("nm5_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() { std::filesystem::remove_all(m_path); }
  std::string File(const char* name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

TEST(GratingDocumentFile, OpenAndSaveThroughFiles) {
  TempDir dir;
  CNimbrelV50Doc d;
  Populate(d);
  EXPECT_TRUE(d.IsModified());  // the drawing changed
  std::string error;
  ASSERT_TRUE(d.OnSaveDocument(dir.File("grating.nm5"), &error)) << error;
  EXPECT_FALSE(d.IsModified());
  EXPECT_EQ(d.GetTitle(), "grating.nm5");

  CNimbrelV50Doc e;
  ASSERT_TRUE(e.OnOpenDocument(dir.File("grating.nm5"), &error)) << error;
  ExpectSameStoredMembers(d, e);
  EXPECT_FALSE(e.IsModified());
  EXPECT_EQ(e.GetPathName(), dir.File("grating.nm5"));

  EXPECT_FALSE(e.OnOpenDocument(dir.File("missing.nm5"), &error));
  EXPECT_EQ(error, "Failed to open document.");

  Bytes cut = Save(d);
  cut.resize(cut.size() / 2);
  ASSERT_TRUE(kit::WriteFileBytes(dir.File("cut.nm5"), cut));
  EXPECT_FALSE(e.OnOpenDocument(dir.File("cut.nm5"), &error));
  EXPECT_EQ(error, "Unexpected file format.");
  ExpectSameStoredMembers(d, e);
  EXPECT_EQ(e.GetPathName(), dir.File("grating.nm5"));

  // A save that fails keeps the unsaved drawing counted as a change.
  e.m_canvasModel.SetSize(900, 900);
  EXPECT_FALSE(e.OnSaveDocument(dir.File("no/such/dir.nm5"), &error));
  EXPECT_EQ(error, "Failed to save document.");
  EXPECT_TRUE(e.IsModified());
}

// A save changes the open document (working settings back to their defaults, the
// diagram angles to the whole degrees written, the drawing saved) only when it has
// written the file: one that fails, here under a path whose folder is a regular file,
// leaves all of it as it was and tells no one of a reset.
TEST(GratingDocumentFile, ASaveThatFailsChangesNothing) {
  TempDir dir;
  ASSERT_TRUE(kit::WriteFileBytes(dir.File("a.nm5"), Bytes{1}));
  struct Row {
    const char* path;
    bool saves;
  };
  const Row rows[] = {{"a.nm5/x.nm5", false}, {"b.nm5", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    CNimbrelV50Doc d;
    d.OnNewDocument();
    d.m_canvasModel.SetSize(900, 900);
    d.m_nMethod = 1;
    d.m_nPrecision = 2;
    d.m_bAllowGain = -1;
    d.m_dMaxThickness = 0.2;
    d.m_dRelError = 1e-6;
    d.m_dDiagramAngle1 = 12.75;
    d.m_dDiagramAngle2 = -3.5;
    g_materials.m_bAllowGain = -1;
    std::vector<DocumentEvent> events;
    d.AddObserver([&](DocumentEvent e) { events.push_back(e); });
    std::string error;
    EXPECT_EQ(d.OnSaveDocument(dir.File(row.path), &error), row.saves);
    if (row.saves) {
      EXPECT_EQ(d.m_nMethod, 0);
      EXPECT_EQ(d.m_nPrecision, 0);
      EXPECT_EQ(d.m_bAllowGain, 0);
      EXPECT_EQ(d.m_dMaxThickness, 0.7);
      EXPECT_EQ(d.m_dRelError, 0.001);
      EXPECT_EQ(d.m_dDiagramAngle1, 12.0);
      EXPECT_EQ(d.m_dDiagramAngle2, 4.0);
      EXPECT_EQ(g_materials.m_bAllowGain, 0);
      EXPECT_FALSE(d.IsModified());
      EXPECT_EQ(events, (std::vector<DocumentEvent>{DocumentEvent::Storing,
                                                    DocumentEvent::WorkingSettingsReset}));
    } else {
      EXPECT_EQ(error, "Failed to save document.");
      EXPECT_EQ(d.m_nMethod, 1);
      EXPECT_EQ(d.m_nPrecision, 2);
      EXPECT_EQ(d.m_bAllowGain, -1);
      EXPECT_EQ(d.m_dMaxThickness, 0.2);
      EXPECT_EQ(d.m_dRelError, 1e-6);
      EXPECT_EQ(d.m_dDiagramAngle1, 12.75);
      EXPECT_EQ(d.m_dDiagramAngle2, -3.5);
      EXPECT_EQ(g_materials.m_bAllowGain, -1);
      EXPECT_TRUE(d.IsModified());
      EXPECT_EQ(d.GetPathName(), "");
      EXPECT_EQ(events, std::vector<DocumentEvent>{DocumentEvent::Storing});
    }
  }
  g_materials.m_bAllowGain = 0;
}

// Address space for the length of a scope: the current use and `extraBytes` more, so
// that a large allocation fails at once (std::bad_alloc) instead of being made. Not
// under AddressSanitizer, whose shadow memory takes more address space than any limit.
class ScopedAddressSpaceLimit {
 public:
  explicit ScopedAddressSpaceLimit(rlim_t extraBytes) {
#if defined(__SANITIZE_ADDRESS__)
    (void)extraBytes;
#else
    ::getrlimit(RLIMIT_AS, &m_old);
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    if (pages <= 0) return;
    rlimit limit = m_old;
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                     extraBytes;
    m_ok = ::setrlimit(RLIMIT_AS, &limit) == 0;
#endif
  }
  ~ScopedAddressSpaceLimit() {
    if (m_ok) ::setrlimit(RLIMIT_AS, &m_old);
  }
  ScopedAddressSpaceLimit(const ScopedAddressSpaceLimit&) = delete;
  ScopedAddressSpaceLimit& operator=(const ScopedAddressSpaceLimit&) = delete;
  bool Ok() const { return m_ok; }

 private:
  rlimit m_old{};
  bool m_ok = false;
};

// A file of the given size that takes no room on the disk, beginning with `head`.
bool MakeSparseFile(const std::string& path, std::uint64_t size,
                    const std::vector<std::uint8_t>& head = {}) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = ::ftruncate(::fileno(f), static_cast<off_t>(size)) == 0 &&
                  (head.empty() || std::fwrite(head.data(), 1, head.size(), f) == head.size());
  return std::fclose(f) == 0 && ok;
}

// The bytes this process has read so far by read calls of every kind (rchar of
// /proc/self/io), or nothing where the system does not count them.
std::optional<std::uint64_t> BytesReadSoFar() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return std::nullopt;
  char key[32];
  unsigned long long value = 0;
  std::optional<std::uint64_t> bytes;
  while (!bytes && std::fscanf(f, "%31s %llu", key, &value) == 2)
    if (std::strcmp(key, "rchar:") == 0) bytes = value;
  std::fclose(f);
  return bytes;
}

// First bytes that either document reader takes to begin a file: an empty drawing for a
// .nm5 file, and for a version-4 file a period of 1 (its fourth double).
std::vector<std::uint8_t> DocumentHead() {
  std::vector<std::uint8_t> head(32, 0);
  head[0] = 1;
  const double period = 1.0;
  std::memcpy(head.data() + 24, &period, sizeof period);
  return head;
}

// A file larger than any document, or than the memory there is, is refused by its size
// before anything is read or allocated; one that fits opens.
TEST(GratingDocumentFile, FilesAreRefusedByTheirSizeBeforeTheyAreRead) {
  TempDir dir;
  CNimbrelV50Doc d, fresh;
  Populate(d);
  fresh.OnNewDocument();
  ASSERT_TRUE(kit::WriteFileBytes(dir.File("grating.nm5"), Save(d)));
  ASSERT_TRUE(MakeSparseFile(dir.File("huge.nm5"), kMaxDocumentBytes + 1, DocumentHead()));
  ASSERT_TRUE(MakeSparseFile(dir.File("largest.nm5"), kMaxDocumentBytes, DocumentHead()));
  ASSERT_TRUE(MakeSparseFile(dir.File("checked.nm5"), kDocumentMemoryCheckBytes, DocumentHead()));
  const std::int64_t kPlenty = std::numeric_limits<std::int64_t>::max();
  const auto kLargest = static_cast<std::int64_t>(kMaxDocumentBytes);
  const auto kChecked = static_cast<std::int64_t>(kDocumentMemoryCheckBytes);
  struct Row {
    const char* file;
    std::int64_t memory;  // the available memory
    const char* error;    // nullptr: opens
  };
  const Row rows[] = {
      {"huge.nm5", kPlenty, "The file is too large to be a Nimbrel document."},
      {"largest.nm5", kLargest - 1, "Not enough memory to open the document."},
      {"checked.nm5", kChecked - 1, "Not enough memory to open the document."},
      {"checked.nm5", kChecked, "Unexpected file format."},  // read, and found no document
      {"grating.nm5", 0, nullptr},  // too small to be checked
  };
  // Reading the sparse files would take all the address space there is.
  ScopedAddressSpaceLimit limit(rlim_t{256} << 20);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " with " + std::to_string(row.memory) + " bytes");
    const std::int64_t before = SetAvailableMemoryOverride(row.memory);
    CNimbrelV50Doc e;
    e.OnNewDocument();
    std::string error;
    const bool ok = e.OnOpenDocument(dir.File(row.file), &error);
    SetAvailableMemoryOverride(before);
    if (row.error) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, row.error);
      EXPECT_EQ(e.GetPathName(), "");
      ExpectSameStoredMembers(fresh, e);
    } else {
      EXPECT_TRUE(ok) << error;
      ExpectSameStoredMembers(d, e);
    }
  }
  CNimbrel40Doc v4;
  std::string error;
  EXPECT_FALSE(v4.OnOpenDocument(dir.File("huge.nm5"), &error));
  EXPECT_EQ(error, "The file is too large to be a Nimbrel document.");
}

// A file whose first bytes cannot begin a drawing block is no document: refused from
// those bytes, before its size is weighed or anything else is read. A head that can
// begin one leaves the file to the size checks and the full read.
TEST(GratingDocumentFile, AFileThatIsNoDocumentIsToldByItsFirstBytes) {
  TempDir dir;
  const std::uint64_t kSize = std::uint64_t{1} << 30;
  struct Row {
    const char* name;
    std::vector<std::uint8_t> head;
    const char* error;
  };
  const Row rows[] = {
      {"text", {'H', 'e', 'l', 'l', 'o', ' '}, "Unexpected file format."},
      {"zeros", {0, 0, 0, 0, 0, 0}, "Unexpected file format."},
      {"empty drawing of version 3", {3, 0, 0, 0, 0, 0}, "Unexpected file format."},
      {"unknown version", {7, 0, 16, 0, 0, 0}, "Unexpected file format."},
      {"longer than the file", {3, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "Unexpected file format."},
      // Heads a drawing can have: the file is weighed (and here, too large for the
      // memory there is).
      {"empty drawing", {1, 0, 0, 0, 0, 0}, "Not enough memory to open the document."},
      {"version 3", {3, 0, 0, 1, 0, 0}, "Not enough memory to open the document."},
      {"version 2", {2, 0, 0, 1, 0, 0}, "Not enough memory to open the document."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.File("big.nm5");
    ASSERT_TRUE(MakeSparseFile(path, kSize));
    {
      std::FILE* f = std::fopen(path.c_str(), "r+b");
      ASSERT_TRUE(f);
      ASSERT_EQ(std::fwrite(row.head.data(), 1, row.head.size(), f), row.head.size());
      ASSERT_EQ(std::fclose(f), 0);
    }
    const std::int64_t before = SetAvailableMemoryOverride(static_cast<std::int64_t>(kSize) - 1);
    CNimbrelV50Doc e;
    e.OnNewDocument();
    std::string error;
    EXPECT_FALSE(e.OnOpenDocument(path, &error));
    SetAvailableMemoryOverride(before);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(e.GetPathName(), "");
  }
  // A document still opens.
  CNimbrelV50Doc d, e;
  Populate(d);
  ASSERT_TRUE(kit::WriteFileBytes(dir.File("grating.nm5"), Save(d)));
  std::string error;
  EXPECT_TRUE(e.OnOpenDocument(dir.File("grating.nm5"), &error)) << error;
  ExpectSameStoredMembers(d, e);
}

// The same for a version-4 file: a period that is not greater than 0 (zeros) is told
// from the file's first bytes; a head with a period leaves the file to the size checks.
TEST(GratingDocumentFile, AVersion4FileWithoutAPeriodIsToldByItsFirstBytes) {
  TempDir dir;
  const std::uint64_t kSize = std::uint64_t{1} << 30;
  struct Row {
    const char* name;
    double period;
    const char* error;
  };
  const Row rows[] = {
      {"zeros", 0.0, "Unexpected file format."},
      {"negative period", -1.0, "Unexpected file format."},
      {"period NaN", std::nan(""), "Unexpected file format."},
      {"period 1", 1.0, "Not enough memory to open the document."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::uint8_t> head(32, 0);
    std::memcpy(head.data() + 24, &row.period, sizeof row.period);
    const std::string path = dir.File("big.nm4");
    ASSERT_TRUE(MakeSparseFile(path, kSize, head));
    const std::int64_t before = SetAvailableMemoryOverride(static_cast<std::int64_t>(kSize) - 1);
    CNimbrel40Doc v4;
    std::string error;
    EXPECT_FALSE(v4.OnOpenDocument(path, &error));
    SetAvailableMemoryOverride(before);
    EXPECT_EQ(error, row.error);
  }
}

// The system's files report a size of 0 and give bytes, /proc/self/pagemap hundreds of
// GB of them (its first bytes are zeros): both readers refuse it at once, having read no
// more than its first bytes.
TEST(GratingDocumentFile, AFileThatReportsNoSizeIsNotReadWithoutEnd) {
  const char* path = "/proc/self/pagemap";
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
    GTEST_SKIP() << path << " is not a regular file of size 0 here";
  // Reading on would take far more than this.
  ScopedAddressSpaceLimit limit(rlim_t{256} << 20);
  const std::optional<std::uint64_t> before = BytesReadSoFar();
  std::string error;
  CNimbrelV50Doc d;
  d.OnNewDocument();
  EXPECT_FALSE(d.OnOpenDocument(path, &error));
  EXPECT_EQ(error, "Failed to open document.");
  CNimbrel40Doc v4;
  error.clear();
  EXPECT_FALSE(v4.OnOpenDocument(path, &error));
  EXPECT_EQ(error, "Failed to open document.");
  const std::optional<std::uint64_t> after = BytesReadSoFar();
  if (before && after) {
    EXPECT_LT(*after - *before, std::uint64_t{1} << 20);
  }
}

// An allocation that fails while a file is opened (here the file's own bytes) is told as
// such, not as an error of the program.
TEST(GratingDocumentFile, AnAllocationFailureWhileOpeningIsReported) {
  TempDir dir;
  ASSERT_TRUE(MakeSparseFile(dir.File("big.nm5"), std::uint64_t{1} << 30, DocumentHead()));
  ScopedAddressSpaceLimit limit(rlim_t{256} << 20);
  if (!limit.Ok()) GTEST_SKIP() << "no address-space limit here";
  const std::int64_t before = SetAvailableMemoryOverride(std::numeric_limits<std::int64_t>::max());
  CNimbrelV50Doc e;
  e.OnNewDocument();
  std::string error;
  bool ok = true;
  EXPECT_NO_THROW(ok = e.OnOpenDocument(dir.File("big.nm5"), &error));
  SetAvailableMemoryOverride(before);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "Not enough memory to open the document.");
}

TEST(GratingDocument, ModifiedFlagCombinesDocumentAndDrawing) {
  CNimbrelV50Doc d;
  d.OnNewDocument();
  EXPECT_FALSE(d.IsModified());
  d.SetModifiedFlag();
  EXPECT_TRUE(d.IsModified());
  d.SetModifiedFlag(false);
  d.m_canvasModel.InsertComponent(kit::CanvasComponent{});
  EXPECT_TRUE(d.IsModified());
  d.m_canvasModel.SetModified(false);
  EXPECT_FALSE(d.IsModified());
}

TEST(GratingDocument, ObserversHearUpdatesUntilRemoved) {
  CNimbrelV50Doc d;
  int calls = 0;
  const int id = d.AddObserver([&](DocumentEvent e) {
    if (e == DocumentEvent::UpdateAllViews) ++calls;
  });
  d.UpdateAllViews();
  d.RemoveObserver(id);
  d.UpdateAllViews();
  EXPECT_EQ(calls, 1);
}

}  // namespace
