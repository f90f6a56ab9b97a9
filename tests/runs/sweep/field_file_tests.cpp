// The field file of every sweep that writes one (the Run tab's, the 3D Run tab's and the
// grid listing's), with the real solver: the file is opened by the first point the solver
// computes, so a refused first point loses nothing of the points after it; a file that
// cannot be opened fails the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "ExampleGratings.h"
#include "SweepTestUtil.h"
#include "kit/grid/GridModel.h"
#include "runs/GratingListing.h"
#include "runs/sweep/ListingSweep.h"
#include "runs/sweep/RunSweep1D.h"
#include "runs/sweep/RunSweep3D.h"
#include "runs/sweep/SweepSolver1D.h"
#include "runs/sweep/SweepSolverCrossed.h"
#include "solver/Efficiencies.h"

namespace {

using sweep::RunOutcome;
using sweep::RunResult;

// Three points; with bRefusedFirst the first of them is one the solver refuses.
struct SweepKind {
  const char* name;
  const char* header;  // the file's first line
  const char* block;   // what the line of order 0 begins with: one per written block
  std::function<RunResult(bool bRefusedFirst, const std::string& file)> run;
};

void PrintTo(const SweepKind& kind, std::ostream* os) { *os << kind.name; }

// Runs run(options) with a field file requested, as the views do; the request is used up.
template <class Options, class Run>
RunResult WithFieldFile(const std::string& file, const Run& run) {
  Options options;
  options.nFieldFileMode = 2;
  options.strFieldFile = file;
  const RunResult r = run(options);
  EXPECT_EQ(options.nFieldFileMode, 0);
  return r;
}

// The Run tabs' THETA from -90 (refused: grazing) to -70 by 10, or from -80 to -60.
void SweepTheta(CNimbrelV50Doc& doc, bool bRefusedFirst) {
  doc.m_bVaryWavelength = 0;
  doc.m_bVaryTheta = 1;
  doc.m_dThetaStart = bRefusedFirst ? -90 : -80;
  doc.m_dThetaStop = bRefusedFirst ? -70 : -60;
  doc.m_dThetaInc = 10;
}

// The Run tab: the lamellar example.
RunResult RunTab(bool bRefusedFirst, const std::string& file) {
  CNimbrelV50Doc doc;
  examples::LamellarWavelength(doc);
  doc.m_nOrders = 2;
  SweepTheta(doc, bRefusedFirst);
  CFormResultsListWnd grid;
  sweep::CSolver1D solver;
  return WithFieldFile<sweep::RunOptions>(file, [&](sweep::RunOptions& options) {
    return sweep::CRunSweep1D(doc, grid, solver).Run(options, {});
  });
}

// The 3D Run tab: pillars of "One.5", one order each way.
RunResult Run3DTab(bool bRefusedFirst, const std::string& file) {
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  const std::pair<int, int> air{MODEL_CONSTANT, 0}, glass{MODEL_CONSTANT, 2};
  sweeptest::SetCrossedRecords(
      doc, {sweeptest::CrossedRecord(0.3, {0.3, 0.7, 1.0}, {0.3, 0.7, 1.0},
                                     {air, air, air, air, glass, air, air, air, air})});
  doc.m_propSubstrate = CRefractiveIndexProp(MODEL_CONSTANT, 2, 1);
  doc.m_dWavelength = 0.6;
  doc.m_dPeriodY = 0.9;
  SweepTheta(doc, bRefusedFirst);
  CFormResultsListWnd grid;
  sweep::CSolverCrossed solver;
  return WithFieldFile<sweep::RunOptions>(file, [&](sweep::RunOptions& options) {
    return sweep::CRunSweep3D(doc, grid, solver).Run(1, options, {});
  });
}

// The grid listing: steps 0, 1, 2 of D5; phi follows D5 from 1e200 (refused: beyond the
// range of the wave numbers) to about 0.
RunResult ListingTab(bool bRefusedFirst, const std::string& file) {
  CNimbrelV50Doc doc;
  examples::LamellarWavelength(doc);
  doc.m_nOrders = 2;
  kit::GridModel listing(true);
  listing::RowLinks links;
  listing::LayoutListing(listing, doc, links);
  listing.SetCellText(listing::kRowPhi, 2, bRefusedFirst ? "=1e200/(1+D5*1e300)" : "=D5");
  listing.SetCellText(5, 4, "0");
  listing.SetCellText(5, 5, "1");
  listing.SetCellText(5, 6, "2");
  CFormResultsListWnd results;
  sweep::CSolver1D solver;
  return WithFieldFile<sweep::ListingSweepOptions>(file, [&](sweep::ListingSweepOptions& options) {
    return sweep::RunListingSweep(doc, listing, results, solver, options, {});
  });
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class FieldFile : public ::testing::TestWithParam<SweepKind> {
 protected:
  void SetUp() override {
    sweeptest::SetUpMaterials();
    file = (std::filesystem::temp_directory_path() /
            ("fields_" + std::to_string(::getpid()) + "_" + GetParam().name + ".txt"))
               .string();
    std::filesystem::remove(file);
  }
  void TearDown() override { std::filesystem::remove(file); }

  kit::RecordingServices rec;
  std::string file;
};

// A run whose first point the solver refuses writes the blocks of the points after it
// into one file with one header, as the same run without the refused point does; the
// refusal is told, the run completes.
TEST_P(FieldFile, TheFirstComputedPointOpensTheFile) {
  const SweepKind& kind = GetParam();
  for (bool bRefusedFirst : {true, false}) {
    SCOPED_TRACE(bRefusedFirst ? "first point refused" : "every point computed");
    rec.Clear();
    std::filesystem::remove(file);
    const RunResult r = kind.run(bRefusedFirst, file);
    EXPECT_EQ(r.outcome, RunOutcome::Completed) << r.strMessage;
    EXPECT_EQ(r.nRowsCompleted, 3);
    EXPECT_EQ(r.nSolverFailures, bRefusedFirst ? 1 : 0);
    ASSERT_EQ(rec.messages.size(), bRefusedFirst ? 1u : 0u);
    if (bRefusedFirst) {
      EXPECT_EQ(rec.messages[0].text.rfind("Solver argument out of range: ", 0), 0u)
          << rec.messages[0].text;
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string text = FileText(file);
    EXPECT_EQ(text.rfind(kind.header, 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(Count(text, kind.header), 1);
    EXPECT_EQ(Count(text, kind.block), bRefusedFirst ? 2 : 3);
    // Closed after the run.
    EXPECT_EQ(text.substr(text.size() - 4), "\n\n\n\n");
  }
}

// A file that cannot be opened is told once and fails the run; its rows are written.
TEST_P(FieldFile, AFileThatCannotBeOpenedFailsTheRun) {
  const std::string missing =
      (std::filesystem::temp_directory_path() / "no-such-folder-for-fields" / "f.txt").string();
  const RunResult r = GetParam().run(false, missing);
  EXPECT_EQ(r.outcome, RunOutcome::Failed);
  EXPECT_EQ(r.strMessage, fieldout::kFieldOpenError);
  EXPECT_EQ(r.nRowsCompleted, 3);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, fieldout::kFieldOpenError);
  EXPECT_EQ(rec.messages[0].caption, "NIMBREL ERROR");
  // The writer's stream is free for the next run.
  const RunResult again = GetParam().run(false, file);
  EXPECT_EQ(again.outcome, RunOutcome::Completed) << again.strMessage;
  EXPECT_TRUE(std::filesystem::exists(file));
}

INSTANTIATE_TEST_SUITE_P(
    EverySweep, FieldFile,
    ::testing::Values(SweepKind{"Run", " NIMBREL Field calculation \n", "\t[0]R:", RunTab},
                      SweepKind{"Run3D", " NIMBREL Long Field calculation \n", "\t[0,0]R:", Run3DTab},
                      SweepKind{"Listing", " NIMBREL Field calculation \n", "\t[0]R:", ListingTab}),
    [](const ::testing::TestParamInfo<SweepKind>& info) { return std::string(info.param.name); });

}  // namespace
