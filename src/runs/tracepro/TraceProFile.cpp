/*
 * Turns two computed passes of the grating into the text of one TracePro property file.
 * WriteTraceProFile emits the header, one data section per side through WritePass, then one index
 * table per medium through WriteMaterial. Text goes out through Line and Row, which add the line
 * end, and computed values are formatted by G. Nothing is kept between calls: the spec, the pass
 * tables and the azimuth list are passed in, and a write failure shows only in the stream's state,
 * read once at the end.
 */
#include "runs/tracepro/TraceProFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "kit/text/CText.h"

namespace tracepro {

namespace {

constexpr int kDigits = 14;
constexpr double kPi = 3.141592653589793;
// The CR is written explicitly, so the stream should be in binary mode: a Windows text stream
// would expand the LF again and give CR CR LF.
constexpr const char* kEol = "\r\n";
constexpr const char* kSideHeader =
    "Temperature\tWavelength\tIncAngle\tAziAngle\tAbso_S\tAbso_P\tRefl_S\tRefl_P\tTran_S\t"
    "Tran_P\tPhaseRefl\tPhaseTran\tBRDF_A\tBRDF_B\tBRDF_By\tBRDF_g\tBRDF_gy\tBTDF_A\tBTDF_B\t"
    "BTDF_By\tBTDF_g\tBTDF_gy";
constexpr const char* kOrderHeader =
    "Temperature\tWavelength\tIncAngle\tAziAngle\tOrder\tEff_Refl_S\tEff_Refl_P\tEff_Tran_S\t"
    "Eff_Tran_P";
// The largest number of index rows a material block holds.
constexpr std::size_t kMaxIndexRows = 10'000'000;

// 14 significant digits drop the noise of double arithmetic: 0.1 + 0.2 prints as 0.3, not
// 0.30000000000000004.
std::string G(double v) { return kit::Format("%.*g", kDigits, v); }

// Writes the values joined by tabs, then the line end.
void Row(std::ostream& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i) out << '\t';
    out << cells[i];
  }
  out << kEol;
}

void Line(std::ostream& out, const std::string& text) { out << text << kEol; }

// cols and orders are parallel lists: the position of the order in orders picks its grid column.
// Returns 0 when the order is not listed.
int ColumnOfOrder(const std::vector<int>& cols, const std::vector<int>& orders, int order) {
  for (std::size_t i = 0; i < orders.size(); ++i)
    if (orders[i] == order) return cols[i];
  return 0;
}

// The side data rows and the order rows of one pass.
void WritePass(std::ostream& out, const FileSpec& spec, const PassData& pass,
               const std::vector<Azimuth>& azimuths, int nBlock) {
  const PassColumns& c = pass.cols;
  const PassTable& t = pass.table;
  const int colReflPol = ColumnOfOrder(c.arReflPolCols, c.arReflPolOrders, 0);
  const int colTranPol = ColumnOfOrder(c.arTranPolCols, c.arTranPolOrders, 0);
  const double f = spec.dUnitFactor;
  const std::string temp = G(spec.dTemperature);
  // Visits the points block by block, and within a block in the order of azimuths. Rows count from
  // 1 and a.nRow is the row inside the first block: with nBlock 6 and a.nRow 3 the visits reach
  // rows 3, 9, 15. nBlock must be above 0, or the loop would not advance.
  auto forEachPoint = [&](const auto& visit) {
    for (int b = 1; b <= t.nRows; b += nBlock)
      for (const Azimuth& a : azimuths) visit(a.nRow + b - 1, a.dPhi);
  };
  Line(out, kSideHeader);
  // Row r holds alpha 0 (the S cells) and row r + 1 alpha 90 (the P cells). Absorption is what the
  // total efficiency leaves of 1; the total is capped at 1 first, so a rounded 1.0000001 gives 0
  // and not a negative absorption. The wavelength is divided back to micrometres (550 at factor
  // 1000 gives 0.55), and the phases, taken from row r alone, are converted from degrees to
  // radians.
  forEachPoint([&](int r, double phi) {
    Row(out, {temp, G(t.At(r, c.nColLambda) / f), G(t.At(r, c.nColTheta)), G(phi),
              G(1 - std::min(t.At(r, c.nColTotal), 1.0)),
              G(1 - std::min(t.At(r + 1, c.nColTotal), 1.0)), G(t.At(r, c.nColSumR)),
              G(t.At(r + 1, c.nColSumR)), G(t.At(r, c.nColSumT)), G(t.At(r + 1, c.nColSumT)),
              G(t.At(r, colReflPol) * kPi / 180), G(t.At(r, colTranPol) * kPi / 180), G(0),
              G(0.1), G(0.1), G(0), G(0), G(0), G(0.1), G(0.1), G(0), G(0)});
  });
  Line(out, "AnisotropicGratingData");
  Line(out, kOrderHeader);
  forEachPoint([&](int r, double phi) {
    const std::string lambda = G(t.At(r, c.nColLambda) / f);
    const std::string theta = G(t.At(r, c.nColTheta));
    // Orders are written from the last list entry to the first. k-- > 0 tests before decrementing,
    // which lets the unsigned index stop after 0. One k serves reflection and transmission, so
    // both lists must run over the same orders; at() throws if the transmission list is shorter.
    for (std::size_t k = c.arReflCols.size(); k-- > 0;) {
      const int cr = c.arReflCols[k];
      const int ct = c.arTranCols.at(k);
      Row(out, {temp, lambda, theta, G(phi), kit::Format("%ld", long(c.arReflOrders[k])),
                G(t.At(r, cr)), G(t.At(r + 1, cr)), G(t.At(r, ct)), G(t.At(r + 1, ct))});
    }
  });
}

void WriteStamp(std::ostream& out, const FileSpec& spec) {
  Line(out, kit::Format("TracePro Release: %d %d %d", 4, 0, 0));
  Line(out, kit::Format("Database Version: %d %d %d", 3, 3, 0));
  Line(out, DateLine(spec.time));
  Line(out, "");
}

void WriteMaterial(std::ostream& out, const FileSpec& spec, const Medium& medium) {
  Line(out, "File Name\tTracePro.mdb");
  WriteStamp(out, spec);
  Line(out, "Name   " + medium.strName + " ");
  Line(out, "Catalog\t From_NimbrelV50");
  Line(out, "Description Nimbrel Table Model");
  Line(out, "MILSPEC");
  Line(out, kit::Format("WaveStart %f", spec.dWaveStart));
  Line(out, kit::Format("WaveEnd %f", spec.dWaveStop));
  for (const char* text : {"Equation\t0", "User_Data\t1", "Coefficients\tBulk_is_alpha",
                           "0\t0\t0\t0\t0", "0\t0\t0\t0\t0"})
    Line(out, text);
  Line(out, "Temperature\tWavelength\tIndex\tAbsorption");
  // The index is evaluated on its own wavelength steps, not read from the pass tables, and the
  // Temperature cell is the constant 300 rather than the set-up's value.
  for (double w : IndexWavelengths(spec.dWaveStart, spec.dWaveStop, spec.dWaveInc, kMaxIndexRows)) {
    // A medium without an index function gets n = k = 0 rather than a call on an empty
    // std::function, which would throw.
    const auto [n, k] = medium.index ? medium.index(w) : std::pair<double, double>(0.0, 0.0);
    // 0.004 pi k / w equals 4 pi k / lambda with lambda in nanometres, as w is in micrometres: k =
    // 1 at w = 0.5 gives about 0.0251.
    Row(out, {G(300), G(w), G(n), G(0.004 * kPi * k / w)});
  }
  Line(out, "SAVE-DATA");
}

}  // namespace

std::string DateLine(const std::tm& t) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
  // tm_mon counts from 0 and tm_year from 1900; a month outside 0..11 prints "?" instead of
  // reading past the table.
  const char* month = t.tm_mon >= 0 && t.tm_mon < 12 ? kMonths[t.tm_mon] : "?";
  return kit::Format("Data generated at %02d:%02d:%02d %s %02d, %d", t.tm_hour, t.tm_min,
                     t.tm_sec, month, t.tm_mday, t.tm_year + 1900);
}

std::vector<double> IndexWavelengths(double dStart, double dStop, double dInc, std::size_t nCap) {
  std::vector<double> w;
  const double range = std::fabs(dStart - dStop);
  // From 0.4 to 0.7 by 0.1 only three steps fit, so the step becomes 0.3 / 4.01, about 0.0748, and
  // five rows result, the last near 0.6993. Dividing by 4.01 rather than 4 keeps that fifth row
  // below dStop despite rounding.
  double step = range / dInc >= 4 ? dInc : range / 4.01;
  // Written as a negation so that NaN is caught too. With dStart equal to dStop the step is 0
  // here; 1 then yields exactly one row.
  if (!(step > 0)) step = 1;
  if (dStart > dStop) return w;
  for (double x = dStart; x <= dStop && w.size() < nCap; x += step) {
    w.push_back(x);
    // Without this the loop would push the same wavelength until nCap is reached.
    if (x + step == x) break;  // a step below the wavelength's resolution
  }
  return w;
}

bool WriteTraceProFile(std::ostream& out, const FileSpec& spec, const PassData& first,
                       const PassData& second, const std::vector<Azimuth>& azimuths,
                       int nBlock) {
  const std::filesystem::path path(spec.strPath);
  Line(out, "TracePro Surface Property Data");
  Line(out, "File Name\t" + spec.strPath);
  WriteStamp(out, spec);
  // The property name is the file name without folder and extension: "lens.txt" gives "lens".
  Line(out, "Name\t" + path.stem().string());
  Line(out, "Catalog\tFrom_NimbrelV50");
  Line(out, "Description\t" + spec.strDescription);
  Line(out, kit::Format("Coating\t%ld\t%.*g", 7L, kDigits, spec.dPeriod));
  Line(out, kit::Format("Scatter\t%ld", 0L));
  Line(out, kit::Format("Interaction\t%ld", 0L));
  Line(out, kit::Format("Polarization\t%d", 1));
  Line(out, kit::Format("User_Data\t%d", 1));
  Line(out, "Solve\tABSORP");
  Line(out, "");
  Line(out, "MaterialCatalog_Side1\tFrom_NimbrelV50");
  Line(out, "MaterialProperty_Side1\t" + spec.side1.strName);
  Line(out, "MaterialCatalog_Side2\tFrom_NimbrelV50");
  Line(out, "MaterialProperty_Side2\t" + spec.side2.strName);
  Line(out, "");
  Line(out, "Side1_Data");
  WritePass(out, spec, first, azimuths, nBlock);
  Line(out, "Side2_Data");
  WritePass(out, spec, second, azimuths, nBlock);
  Line(out, "SAVE-DATA");
  Line(out, "TracePro Material Property Data");
  WriteMaterial(out, spec, spec.side1);
  Line(out, "TracePro Material Property Data");
  WriteMaterial(out, spec, spec.side2);
  // Buffered output may fail only when it is flushed, so the flush must come before the state is
  // read.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace tracepro
