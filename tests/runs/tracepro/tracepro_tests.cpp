// The TracePro export without a window: the header classification, the azimuths, the
// inversion and its undoing, the index rows and the whole property file.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../FileSizeLimit.h"
#include "SweepTestUtil.h"
#include "kit/text/CText.h"
#include "runs/tracepro/TraceProExport.h"

namespace {

using sweeptest::Layer;
using tracepro::Azimuth;

// Results that tell the point, the polarisation and the side apart: the reflected
// efficiencies grow with the superstrate's index (the inverted pass sees the user's
// substrate), all of them with phi, alpha and the wavelength.
int Fill(const sweep::Solve1DArgs& a, sweep::CEffTable& eff, int) {
  // One column per order, -nOrder to nOrder, and the sum goes into column n + 1. With nOrder = 1
  // the orders fill columns 1 to 3 and the sum column 4.
  const int n = 2 * a.nOrder + 1;
  // Small enough to leave the column pattern readable: phi = 90, alpha = 90 and wavelength 1.1
  // give 0.003 + 0.0005 + 0.001 = 0.0045, against 0.01 between neighbouring reflected orders.
  const double shift =
      0.001 * a.dPhi / 30 + (a.dAlpha > 45 ? 0.0005 : 0) + 0.01 * (a.dLambda - 1);
  double sr = 0, st = 0;
  for (int j = 1; j <= n; ++j) {
    eff[1][j] = 0.01 * j + 0.05 * (a.dSuperN - 1) + shift;
    eff[2][j] = 0.02 * j + shift;
    eff[3][j] = 10 * j + a.dPhi / 10;
    eff[4][j] = -5 * j - a.dAlpha / 10;
    sr += eff[1][j];
    st += eff[2][j];
  }
  eff[1][n + 1] = sr;
  eff[2][n + 1] = st;
  return 0;
}

// The clock is passed in as a value, so the dates in the written file do not change from run to
// run. The members not set here stay zero through the value-initialisation.
std::tm FixedTime() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;  // March
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  return t;
}

// Gives 2 wavelengths, 1 theta, 4 phi and 2 alpha values: 16 points in blocks of 8. The theta
// increment is 1 although start equals stop, because a zero increment is refused even then. The
// temperature differs from 300 on purpose of the index rows, which must show 300 regardless.
tracepro::Setup SmallSetup() {
  tracepro::Setup s;
  s.dThetaStart = s.dThetaStop = 10;
  s.dThetaInc = 1;
  s.dPhiStart = 0;
  s.dPhiStop = 90;
  s.dPhiInc = 30;
  s.dLambdaStart = 1.0;
  s.dLambdaStop = 1.1;
  s.dLambdaInc = 0.1;
  s.dTemperature = 295.5;
  s.strDescription = "lamellar test grating";
  s.nOrders = 1;
  return s;
}

// Splits at CR LF only, so a lone line feed stays inside its line and shows up in a comparison.
// Text that ends in CR LF yields no empty last element; an unterminated rest is kept as a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The rows after the nth line equal to title and the skip - 1 header lines after it, up
// to the next line that is empty or starts with a letter.
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& title,
                                 int nth = 0, std::size_t skip = 2) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The short circuit matters: nth is decremented only on a line that equals the title, so it
    // counts matches and not lines. A title that does not occur often enough leaves the result
    // empty.
    if (lines[i] != title || nth-- > 0) continue;
    for (std::size_t j = i + skip; j < lines.size(); ++j) {
      if (lines[j].empty() || std::isalpha(static_cast<unsigned char>(lines[j][0]))) break;
      out.push_back(lines[j]);
    }
    break;
  }
  return out;
}

// An empty cell between two tabs is kept, but one after a final tab is not, since getline finds
// nothing more to read. The tests use at(), which throws on a row that is too short.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, '\t')) f.push_back(cell);
  return f;
}

// Holds one document, one grid and one export object that both passes share. The order is fixed:
// apply the set-up, run, collect the first pass, invert, run again, write, restore. The second run
// reuses the grid, so the first pass has to be collected before it.
class TraceProExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sweeptest::SetUpMaterials();
    doc.OnNewDocument();
    doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);   // "Ones"
    doc.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 3, 0);     // "absorbing"
    // Thickness, block widths and material entries. The two layers differ in all three, so a layer
    // taken in the wrong order can be told from the right one.
    doc.m_arLayers = {Layer(0.5, {0.3, 0.7}, {2, 0}), Layer(0.2, {1.0}, {1})};
    solver.fill = Fill;
    options.nThreads = 1;
  }

  // Runs the sweep on the document as it stands now: the same call gives the first pass before
  // Invert and the second pass after it.
  sweep::RunResult Pass() {
    sweep::CRunSweep1D run(doc, grid, solver);
    return run.Run(options, hooks);
  }

  // The first pass, kept; false when the grid could not be read.
  bool FirstPass(const tracepro::Setup& s) {
    // Must come before the run and before PassBlockRows, since both take the sweep ranges from the
    // document that this call rewrites.
    tracepro::ApplySetup(doc, s);
    doc.m_bTraceProRun = 1;
    if (Pass().outcome != sweep::RunOutcome::Completed) return false;
    exp.Begin(s);
    return exp.CollectFirstPass(grid, tracepro::PassBlockRows(doc));
  }

  // Both passes and the file as text.
  std::string File(const tracepro::Setup& s, const std::string& path = "/data/out/small grating.txt") {
    // ASSERT macros need a void function, so a failed step comes back as text here and then fails
    // the caller's comparison.
    if (!FirstPass(s)) return "first pass failed";
    exp.Invert(doc);
    if (Pass().outcome != sweep::RunOutcome::Completed) return "second pass failed";
    const tracepro::PassData second = tracepro::ReadPass(grid);
    // The second pass is held to the block length of the first, because the writer uses one list
    // of azimuth rows for both.
    if (!tracepro::IsExportable(second, exp.BlockRows())) return "second pass not exportable";
    std::ostringstream out;
    tracepro::WriteTraceProFile(out, exp.MakeFileSpec(doc, path, FixedTime()), exp.FirstPass(),
                                second, exp.Azimuths(), exp.BlockRows());
    // Only after the file is written: Restore also clears the azimuths that the writer reads. It
    // puts the user's media and layers back, so a test can call File again on the same document.
    exp.Restore(doc);
    return out.str();
  }

  kit::RecordingServices rec;
  CNimbrelV50Doc doc;
  CFormResultsListWnd grid;
  sweeptest::FakeSolver1D solver;
  sweep::RunOptions options;
  sweep::RunHooks hooks;
  tracepro::CTraceProExport exp;
};

// Binary mode keeps CR LF as it is on every platform. A file that cannot be opened reads as an
// empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two wavelengths, one theta, phi 0..90 by 30, orders 1, a fixed clock. The file was
// checked line by line; NIMBREL_UPDATE_GOLDEN=1 in the environment writes it anew.
TEST_F(TraceProExportTest, SmallCaseWritesTheGoldenFile) {
  const std::string text = File(SmallSetup());
  const std::filesystem::path golden =
      std::filesystem::path(NIMBREL_TEST_DATA) / "tracepro" / "small_grating.txt";
  if (std::getenv("NIMBREL_UPDATE_GOLDEN")) {
    // The temporary stream is closed at the end of this statement, so the comparison below already
    // reads the new content.
    std::ofstream(golden, std::ios::binary) << text;
  }
  EXPECT_EQ(text, ReadFile(golden));
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(TraceProExportTest, TheThreeDateLinesAreTheSame) {
  const std::vector<std::string> lines = Lines(File(SmallSetup()));
  std::vector<std::string> dates;
  for (const std::string& l : lines)
    if (l.rfind("Data generated at ", 0) == 0) dates.push_back(l);
  // Stops the test here if the count is off, since the lines below index the vector without a
  // check.
  ASSERT_EQ(dates.size(), 3u);
  EXPECT_EQ(dates[0], "Data generated at 07:08:09 March 05, 2026");
  EXPECT_EQ(dates[1], dates[0]);
  EXPECT_EQ(dates[2], dates[0]);
}

TEST_F(TraceProExportTest, SideAndOrderRowsCoverEveryPoint) {
  // Three wavelengths, two thetas, phi 0..90 by 30 (seven azimuths), M = 2.
  tracepro::Setup s = SmallSetup();
  s.dLambdaStop = 1.2;
  s.dThetaStop = 11;
  s.nOrders = 2;
  const std::vector<std::string> lines = Lines(File(s));
  for (const char* side : {"Side1_Data", "Side2_Data"}) {
    // Character 4 is the digit in "Side1_Data". The order tables of both sides carry the same
    // title, so side 1 takes the first match and side 2 the second.
    const int nth = side[4] == '1' ? 0 : 1;
    const std::vector<std::string> rows = Section(lines, side);
    const std::vector<std::string> orders = Section(lines, "AnisotropicGratingData", nth);
    // 3 wavelengths x 2 thetas x 7 azimuths are 42 side rows; with 2 x 2 + 1 = 5 orders each there
    // are 210 order rows.
    EXPECT_EQ(rows.size(), 3u * 2u * 7u) << side;
    EXPECT_EQ(orders.size(), 3u * 2u * 7u * 5u) << side;
    for (const std::string& r : rows) EXPECT_EQ(Fields(r).size(), 22u);
    // Orders from the last reflected column to the first (the columns are numbered
    // 2, 1, 0, -1, -2 from left to right): -2 .. 2 per point.
    for (std::size_t i = 0; i < orders.size(); ++i)
      EXPECT_EQ(Fields(orders[i]).at(4), std::to_string(int(i % 5) - 2)) << i;
  }
}

TEST_F(TraceProExportTest, OrdersZeroGivesOneOrderRowPerPoint) {
  tracepro::Setup s = SmallSetup();
  s.nOrders = 0;
  const std::vector<std::string> lines = Lines(File(s));
  const std::vector<std::string> rows = Section(lines, "Side1_Data");
  const std::vector<std::string> orders = Section(lines, "AnisotropicGratingData");
  // 2 wavelengths x 1 theta x 7 azimuths, the seven being 0, 30, 60, 90 and the mirrored 270, 300,
  // 330.
  ASSERT_EQ(rows.size(), 14u);
  ASSERT_EQ(orders.size(), 14u);
  for (const std::string& o : orders) EXPECT_EQ(Fields(o).at(4), "0");
  // The phases are order 0's polarisation angles in radians: r = 10 + phi / 10 at
  // phi = 0, t = -5 - alpha / 10 at alpha = 0.
  EXPECT_EQ(Fields(rows[0]).at(10), kit::Format("%.*g", 14, 10 * 3.141592653589793 / 180));
  // Compared as text with 14 significant digits, so the number format of the file is tested along
  // with the value.
  EXPECT_EQ(Fields(rows[0]).at(11), kit::Format("%.*g", 14, -5 * 3.141592653589793 / 180));
}

// Rows count from 1 within a block, and each phi takes two of them, alpha 0 and alpha 90. The k-th
// phi, counted from 0, thus has its alpha-0 row at 1 + 2k: 60 in steps of 30 is k = 2, row 5.
struct AzimuthCase {
  const char* name;
  double dStart, dStop, dInc;
  std::vector<std::pair<double, int>> expected;  // value, alpha-0 row
};

// Joins the fixture to the parameter interface, so a TEST_P body can use FirstPass and File.
class AzimuthTest : public TraceProExportTest, public ::testing::WithParamInterface<AzimuthCase> {};

TEST_P(AzimuthTest, MirrorsSortsAndDropsRepeats) {
  const AzimuthCase& c = GetParam();
  tracepro::Setup s = SmallSetup();
  s.dPhiStart = c.dStart;
  s.dPhiStop = c.dStop;
  s.dPhiInc = c.dInc;
  // Only the first pass is run, because the azimuths come from it and File would clear them in
  // Restore. The document is not inverted yet, so File below can start over from the beginning.
  ASSERT_TRUE(FirstPass(s));
  std::vector<std::pair<double, int>> got;
  for (const Azimuth& a : exp.Azimuths()) got.emplace_back(a.dPhi, a.nRow);
  EXPECT_EQ(got, c.expected);
  // Every azimuth has its side data row in each (wavelength, theta) block.
  const std::string text = File(s);
  EXPECT_EQ(Section(Lines(text), "Side1_Data").size(), 2 * c.expected.size());
}

// A mirrored azimuth is 360 - phi and reads the row of the phi it came from: 300 uses row 5 of 60.
// In full90 the pass computes 270 itself in row 7, yet row 3 of its mirror 90 is expected; 180
// mirrors onto itself, and 0 and 360 make one entry.
INSTANTIATE_TEST_SUITE_P(
    Phi, AzimuthTest,
    ::testing::Values(
        AzimuthCase{"by30", 0, 90, 30, {{0, 1}, {30, 3}, {60, 5}, {90, 7}, {270, 7}, {300, 5}, {330, 3}}},
        AzimuthCase{"single0", 0, 0, 1, {{0, 1}}},
        AzimuthCase{"full90", 0, 360, 90, {{0, 1}, {90, 3}, {180, 5}, {270, 3}}}),
    [](const ::testing::TestParamInfo<AzimuthCase>& i) { return std::string(i.param.name); });

// The first case spans 0.1, less than four increments of 0.1, so the step becomes 0.1 / 4.01,
// about 0.02494. Four steps reach 1.09975, just below the stop; dividing by 4.01 and not 4 keeps
// rounding from pushing the fifth row past it.
TEST(TraceProIndexRows, StepRule) {
  struct Case {
    double start, stop, inc;
    std::size_t rows;
    double last;
  } cases[] = {
      {1.0, 1.1, 0.1, 5, 1.0 + 4 * (0.1 / 4.01)},  // shorter than four increments
      {1.0, 1.0, 0.1, 1, 1.0},                     // one row at start, step 1
      {1.0, 2.0, 0.25, 5, 2.0},                    // four increments: the increment
      {2.0, 1.0, 0.1, 0, 0.0},                     // start above stop: none
  };
  for (const Case& c : cases) {
    const std::vector<double> w = tracepro::IndexWavelengths(c.start, c.stop, c.inc, 1000);
    ASSERT_EQ(w.size(), c.rows) << c.start << " " << c.stop;
    // front() and back() are undefined on an empty vector, which is what a start above the stop
    // gives.
    if (c.rows) {
      EXPECT_EQ(w.front(), c.start);
      EXPECT_NEAR(w.back(), c.last, 1e-12);
    }
  }
  // A step below the wavelength's resolution ends instead of running for ever.
  EXPECT_EQ(tracepro::IndexWavelengths(1.0, 2.0, 1e-300, 1000).size(), 1u);
  // Starting from 0, a step of 1e-9 does advance and would give about a thousand million rows; the
  // last argument cuts the list at 1000.
  EXPECT_EQ(tracepro::IndexWavelengths(0.0, 1.0, 1e-9, 1000).size(), 1000u);
}

TEST_F(TraceProExportTest, IndexRowsOfBothMedia) {
  const std::vector<std::string> lines = Lines(File(SmallSetup()));
  const char* header = "Temperature\tWavelength\tIndex\tAbsorption";
  // The title searched for is itself the column header, so only one line is skipped. The same
  // header stands above both media, hence nth 0 and 1.
  const std::vector<std::string> one = Section(lines, header, 0, 1);
  const std::vector<std::string> two = Section(lines, header, 1, 1);
  // Two wavelengths 0.1 apart: five rows by 0.1 / 4.01; 300 K whatever the set-up said.
  ASSERT_EQ(one.size(), 5u);
  ASSERT_EQ(two.size(), 5u);
  const double w = 1.0 + 0.1 / 4.01;
  EXPECT_EQ(Fields(one[1]), (std::vector<std::string>{"300", kit::Format("%.*g", 14, w), "1", "0"}));
  // The absorption is 0.004 pi k / wavelength with k = 0.5, about 0.00613 at the second row's
  // wavelength of 1.02494.
  EXPECT_EQ(Fields(two[1]), (std::vector<std::string>{
                                "300", kit::Format("%.*g", 14, w), "2",
                                kit::Format("%.*g", 14, 0.004 * 3.141592653589793 * 0.5 / w)}));
}

TEST_F(TraceProExportTest, NanometreDocumentWritesTheMicrometreFile) {
  const std::string microns = File(SmallSetup());
  // The same grating in nanometres: the Run tab and the document hold display units,
  // the set-up takes micrometres.
  doc.m_dUnitFactor = 1000;
  doc.m_nUnits = 1;
  const std::string nanometres = File(SmallSetup());
  std::vector<std::string> a = Lines(microns), b = Lines(nanometres);
  ASSERT_EQ(a.size(), b.size());
  // Shows that the second run really swept in nanometres: 1.0 from the set-up times the factor
  // 1000. Without this check, a factor that was ignored would also give two equal files.
  EXPECT_EQ(doc.m_dWavelengthStart, 1000.0);
  // Fill works the wavelength into the efficiencies, so equal lines also mean that the solver got
  // the same wavelengths in both runs. Comparing line by line names the place of a difference.
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "line " << i;
}

TEST_F(TraceProExportTest, InversionExchangesTheMediaAndReversesTheLayers) {
  doc.m_propSuperstrate = CRefractiveIndexProp(MODEL_CONSTANT, 0, 1);
  doc.m_propSubstrate = CRefractiveIndexProp(MODEL_DRUDE, 0, 0);
  // A separate copy to compare with, since Invert rearranges the document's own layers. With three
  // layers the outer two change places and the middle one stays.
  const std::vector<CGratingLayerStructure> layers = {Layer(0.5, {0.3, 0.7}, {2, 0}),
                                                      Layer(0.2, {1.0}, {1}),
                                                      Layer(0.1, {0.2, 0.3, 0.5}, {0, 1, 2})};
  doc.m_arLayers = layers;
  // Invert comes after a collected first pass, as in a real export; this also means the set-up and
  // the run have left media and layers alone.
  ASSERT_TRUE(FirstPass(SmallSetup()));
  exp.Invert(doc);
  EXPECT_EQ(doc.m_bTraceProInverted, 1);
  EXPECT_EQ(doc.m_propSuperstrate.m_nModelType, MODEL_DRUDE);
  EXPECT_EQ(doc.m_propSuperstrate.m_nModelEntry, 0);
  EXPECT_EQ(doc.m_propSuperstrate.m_bUpdateRefractiveIndex, 1);  // flags stay with their sides
  EXPECT_EQ(doc.m_propSubstrate.m_nModelType, MODEL_CONSTANT);
  EXPECT_EQ(doc.m_propSubstrate.m_bUpdateRefractiveIndex, 0);
  ASSERT_EQ(doc.m_arLayers.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(doc.m_arLayers[i].m_arWidth, layers[2 - i].m_arWidth);  // blocks keep their order
    EXPECT_EQ(doc.m_arLayers[i].m_arModelEntry, layers[2 - i].m_arModelEntry);
    EXPECT_EQ(doc.m_arLayers[i].m_dThickness, layers[2 - i].m_dThickness);
  }
  // Side 1 is still the user's superstrate.
  const tracepro::FileSpec spec = exp.MakeFileSpec(doc, "x.txt", FixedTime());
  // Asked while the document is still inverted, so the names cannot simply be read from its
  // current superstrate and substrate.
  EXPECT_EQ(spec.side1.strName, "Ones");
  EXPECT_EQ(spec.side2.strName, "Aluminum");
  exp.Restore(doc);
  EXPECT_EQ(doc.m_bTraceProRun, 0);
  EXPECT_EQ(doc.m_bTraceProInverted, 0);
  EXPECT_EQ(doc.m_propSuperstrate.m_nModelType, MODEL_CONSTANT);
  EXPECT_EQ(doc.m_propSuperstrate.m_bUpdateRefractiveIndex, 1);
  EXPECT_EQ(doc.m_propSubstrate.m_nModelType, MODEL_DRUDE);
  EXPECT_EQ(doc.m_propSubstrate.m_bUpdateRefractiveIndex, 0);
  ASSERT_EQ(doc.m_arLayers.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(doc.m_arLayers[i].m_arWidth, layers[i].m_arWidth);
  // After Restore the export object holds no state of the finished run and is ready for another
  // Begin.
  EXPECT_FALSE(exp.Active());
  EXPECT_TRUE(exp.Azimuths().empty());
}

TEST_F(TraceProExportTest, SetupRewritesTheSweepAndCountsBothPasses) {
  // All four sweeps that the export does not use are switched on first, so that the zero sum below
  // proves they were switched off.
  doc.m_bVaryBeta = doc.m_bVaryDepth = doc.m_bVaryPeriod = doc.m_bVaryOrders = 1;
  doc.m_dUnitFactor = 1000;
  tracepro::ApplySetup(doc, SmallSetup());
  EXPECT_EQ(doc.m_bVaryBeta + doc.m_bVaryDepth + doc.m_bVaryPeriod + doc.m_bVaryOrders, 0);
  EXPECT_EQ(doc.m_bVaryWavelength + doc.m_bVaryTheta + doc.m_bVaryPhi + doc.m_bVaryAlpha, 4);
  EXPECT_EQ(doc.m_dWavelengthStart, 1000.0);
  EXPECT_EQ(doc.m_dWavelengthStop, 1100.0);
  // Alpha runs over 0 and 90 only, the two polarisations; this gives every phi its pair of rows in
  // a block.
  EXPECT_EQ(doc.m_dAlphaStop, 90.0);
  EXPECT_EQ(doc.m_dAlphaInc, 90.0);
  EXPECT_EQ(doc.m_nOrders, 1);
  // 2 wavelengths x 1 theta x 4 phi x 2 alpha.
  EXPECT_EQ(tracepro::CountPassPoints(doc), 16u);
  // A block covers one wavelength and one theta: 4 phi x 2 alpha = 8 rows, so the 16 points make
  // two blocks.
  EXPECT_EQ(tracepro::PassBlockRows(doc), 8);
  // Phi stops at 360 in a pass: 300 .. 360 by 100 runs 300 only.
  doc.m_dPhiStart = 300;
  doc.m_dPhiStop = 360;
  doc.m_dPhiInc = 100;
  // One phi is left, times two alphas.
  EXPECT_EQ(tracepro::PassBlockRows(doc), 2);
}

TEST(TraceProSetup, ZeroIncrementsAreRefused) {
  for (int which = 0; which < 3; ++which) {
    tracepro::Setup s = SmallSetup();
    (which == 0 ? s.dThetaInc : which == 1 ? s.dPhiInc : s.dLambdaInc) = 0;
    // Theta has start equal to stop in this set-up, and its zero increment is refused with the
    // same text as the other two.
    EXPECT_EQ(tracepro::CheckSetupIncrements(s), std::string("Parameter Start<Stop with Inc<=0"));
  }
  EXPECT_FALSE(tracepro::CheckSetupIncrements(SmallSetup()));
}

TEST(TraceProHeaders, Classification) {
  // The position in the list is the column number, with column 0 left blank. Capital R and T mark
  // efficiencies, small r and t polarisation angles. "SumR" and "SumT" end in the same letters but
  // must not be taken for orders, nor must "Orders".
  const std::vector<std::string> headers = {"",        " -2R ", " 0R ", "SumR", " 1T ",  "SumT",
                                            "Total",   "lambda", " theta ", "phi", "alpha", " 0r ",
                                            " -1t ",   "Orders"};
  const tracepro::PassColumns c = tracepro::ClassifyHeaders(headers);
  EXPECT_EQ(c.arReflCols, (std::vector<int>{1, 2}));
  EXPECT_EQ(c.arReflOrders, (std::vector<int>{-2, 0}));
  EXPECT_EQ(c.arTranCols, (std::vector<int>{4}));
  EXPECT_EQ(c.arTranOrders, (std::vector<int>{1}));
  EXPECT_EQ(c.arReflPolOrders, (std::vector<int>{0}));
  EXPECT_EQ(c.arTranPolCols, (std::vector<int>{12}));
  EXPECT_EQ(c.arTranPolOrders, (std::vector<int>{-1}));
  EXPECT_EQ(c.nColSumR, 3);
  EXPECT_EQ(c.nColSumT, 5);
  EXPECT_EQ(c.nColTotal, 6);
  EXPECT_EQ(c.nColLambda, 7);
  EXPECT_EQ(c.nColTheta, 8);
  EXPECT_EQ(c.nColPhi, 9);
  EXPECT_TRUE(c.HasNamedColumns());
  std::vector<std::string> missing = headers;
  // Replaces "Total"; losing a single named column is enough for the check to fail.
  missing[6] = "Sum";
  EXPECT_FALSE(tracepro::ClassifyHeaders(missing).HasNamedColumns());
}

TEST_F(TraceProExportTest, GridsThatAreNoPassAreRefused) {
  ASSERT_TRUE(FirstPass(SmallSetup()));
  // 8 rows, from 4 phi and 2 alpha. Removing one of the 16 grid rows leaves 15, which is no
  // multiple of 8.
  const int block = exp.BlockRows();
  struct Case {
    const char* name;
    std::function<void(CFormResultsListWnd&)> spoil;
  } cases[] = {
      {"a named column missing",
       [](CFormResultsListWnd& g) {
         for (int c = 1; c <= g.GetColCount(); ++c)
           if (g.GetCellText(0, c) == "Total") g.SetCellText(0, c, "x");
       }},
      {"rows not whole blocks", [](CFormResultsListWnd& g) { g.SetRowCount(g.GetRowCount() - 1); }},
      {"fewer transmitted columns",
       [](CFormResultsListWnd& g) {
         for (int c = 1; c <= g.GetColCount(); ++c)
           if (g.GetCellText(0, c) == " 1T ") g.SetCellText(0, c, "x");
       }},
      {"no rows", [](CFormResultsListWnd& g) { g.SetRowCount(0); }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damage of one from reaching the next. Row 0 holds the
    // headers and lies outside the row count, which is why the loops below run from 0 up to and
    // including the counts.
    CFormResultsListWnd copy;
    copy.SetRowCount(grid.GetRowCount());
    copy.SetColCount(grid.GetColCount());
    for (int r = 0; r <= grid.GetRowCount(); ++r)
      for (int col = 0; col <= grid.GetColCount(); ++col) copy.SetCellText(r, col, grid.GetCellText(r, col));
    // The undamaged copy has to pass first, so that the refusal afterwards can only come from the
    // damage.
    EXPECT_TRUE(tracepro::IsExportable(tracepro::ReadPass(copy), block)) << c.name;
    c.spoil(copy);
    EXPECT_FALSE(tracepro::IsExportable(tracepro::ReadPass(copy), block)) << c.name;
  }
}

TEST_F(TraceProExportTest, UnwritableFileIsReported) {
  ASSERT_TRUE(FirstPass(SmallSetup()));
  // The steps are done by hand because WriteExportFile needs the document still inverted and the
  // second pass in the grid, while File would have restored the document.
  exp.Invert(doc);
  ASSERT_EQ(Pass().outcome, sweep::RunOutcome::Completed);
  const std::string path = "/nonexistent-folder/out.txt";
  EXPECT_FALSE(tracepro::WriteExportFile(exp, doc, grid, path, FixedTime()));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.LastText(), "File /nonexistent-folder/out.txt could not be written!");
  // A writable path gets the whole file.
  const std::filesystem::path ok = std::filesystem::temp_directory_path() / "tracepro_export_test.txt";
  // The same export object and grid are used again, so a failed write must leave them fit for
  // another try.
  EXPECT_TRUE(tracepro::WriteExportFile(exp, doc, grid, ok.string(), FixedTime()));
  const std::string text = ReadFile(ok);
  EXPECT_EQ(text.rfind("TracePro Surface Property Data\r\n", 0), 0u);
  // "SAVE-DATA" and its CR LF are 11 characters; finding them at the very end shows that the file
  // was not cut short.
  EXPECT_EQ(text.substr(text.size() - 11), "SAVE-DATA\r\n");
  std::filesystem::remove(ok);
}

TEST_F(TraceProExportTest, AFailedWriteOrAGridErrorLeavesThePreviousFileWhole) {
  ASSERT_TRUE(FirstPass(SmallSetup()));
  exp.Invert(doc);
  ASSERT_EQ(Pass().outcome, sweep::RunOutcome::Completed);
  namespace fs = std::filesystem;
  // The process id keeps test runs side by side out of each other's folder, which also matters for
  // the count of entries at the end.
  const fs::path dir = fs::temp_directory_path() / ("tracepro_full_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "out.txt";
  ASSERT_TRUE(tracepro::WriteExportFile(exp, doc, grid, out.string(), FixedTime()));
  // The size of a complete export, measured so that the limit below falls in the middle of the
  // same output.
  const std::uintmax_t size = fs::file_size(out);
  const std::string previous = "the user's previous file\r\n";
  std::ofstream(out, std::ios::binary) << previous;
  {
    // The disk fills up halfway through the new file.
    ScopedFileSizeLimit full(size / 2);
    // If the limit could not be set, the write would succeed and the test would say nothing about
    // a full disk.
    ASSERT_TRUE(full.Ok());
    EXPECT_FALSE(tracepro::WriteExportFile(exp, doc, grid, out.string(), FixedTime()));
  }
  EXPECT_EQ(rec.LastText(), "File " + out.string() + " could not be written!");
  EXPECT_EQ(ReadFile(out), previous);
  // A grid that is no pass: the error is shown and the file is not emptied.
  const int rows = grid.GetRowCount();
  // 15 rows do not divide into blocks of 8, so the grid is refused although there is room on the
  // disk again.
  grid.SetRowCount(rows - 1);
  EXPECT_FALSE(tracepro::WriteExportFile(exp, doc, grid, out.string(), FixedTime()));
  EXPECT_EQ(ReadFile(out), previous);
  // Counts the entries of the folder: only out.txt may remain, so neither failure has left a
  // partial or temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

}  // namespace
