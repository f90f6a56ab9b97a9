// Efficiencies, polarisation angles and the field-amplitude files of the 1-D writers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "solve1d_util.h"
#include "solve_util.h"
#include "solver/Alloc.h"

using namespace s1d;

namespace {


// Amplitude vector of a orders with the reflected and transmitted vectors of order p.
template <class R>
std::vector<Complex<R>> Amplitudes(int a) {
  // Indexing starts at 1. Components lie in runs of a: reflected x, y, z from 1, a + 1 and 2a + 1,
  // transmitted x, y, z from 3a + 1, 4a + 1 and 5a + 1.
  return std::vector<Complex<R>>(8 * a + 1, Complex<R>{R(0.0), R(0.0)});
}

template <class R>
Complex<R> Cx(double re, double im) {
  return Complex<R>{R(re), R(im)};
}

std::string ReadAll(const std::filesystem::path& p) {
  // Binary mode keeps line ends as they are on disk, since the tests compare the text character by
  // character.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempDir {
  TempDir() {
    // The process id separates test processes running at the same time, and the counter separates
    // directories made within one process.
    path = std::filesystem::temp_directory_path() /
           ("solve1d_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path);
  }
  // Removes the directory with its contents, so a test must read its files while the TempDir is
  // still in scope.
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
  static inline int counter = 0;
};

}  // namespace

template <class R>
class Solve1DOutputTyped : public ::testing::Test {};
using OutputTypes = ::testing::Types<double, dd_real, qd_real>;
TYPED_TEST_SUITE(Solve1DOutputTyped, OutputTypes);

TYPED_TEST(Solve1DOutputTyped, EfficienciesSumsAndAngles) {
  using R = TypeParam;
  const int a = 3;
  // Rows 1 and 2 of the table hold the reflected and transmitted efficiencies, rows 3 and 4 the
  // matching angles. Columns 1 to a are the orders and column a + 1 holds the sums.
  Table<R> E(a);
  auto amp = Amplitudes<R>(a);
  std::vector<Complex<R>> kzI(a + 1), kzIII(a + 1);
  for (int m = 1; m <= a; ++m) {
    // An efficiency is the squared amplitude times the size of the real part of kz, divided by
    // that of the incident wave, which is the last argument, -1. Different values above and below
    // reveal a mix-up of the two media.
    kzI[m] = Cx<R>(0.8, 0.0);
    kzIII[m] = Cx<R>(-0.6, 0.0);
  }
  // Order 1: R = (0.5, 0, 0), T = (0, 0.4, 0).
  amp[1] = Cx<R>(0.5, 0.0);
  amp[4 * a + 1] = Cx<R>(0.0, 0.4);
  // Order 2: elliptic field with 60 degrees between its real and imaginary parts and
  // positive handedness, reflected and transmitted.
  const double c60 = 0.5, s60 = std::sqrt(0.75);
  // The real vector is (0.3, 0, 0) and the imaginary one (0.15, 0.26, 0), both of length 0.3;
  // their scalar product over 0.09 is 0.5, the cosine of 60 degrees.
  amp[2] = Cx<R>(0.3, 0.3 * c60);
  amp[a + 2] = Cx<R>(0.0, 0.3 * s60);
  amp[3 * a + 2] = Cx<R>(0.3, 0.3 * c60);
  amp[4 * a + 2] = Cx<R>(0.0, 0.3 * s60);
  // Order 3: evanescent in both media, large amplitudes.
  kzI[3] = Cx<R>(0.0, -1.0);
  kzIII[3] = Cx<R>(0.0, 1.0);
  // The squared amplitudes are 26 and 29, so only the vanishing real part of kz can bring these
  // efficiencies to 0.
  amp[3] = Cx<R>(5.0, 1.0);
  amp[3 * a + 3] = Cx<R>(5.0, 2.0);

  Efficiencies1D<R>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 0, "", R(-1.0));
  EXPECT_NEAR(D(E.m[1][1]), 0.2, 1e-15);    // 0.25 * 0.8 / 1
  EXPECT_NEAR(D(E.m[2][1]), 0.096, 1e-15);  // 0.16 * 0.6 / 1
  EXPECT_EQ(D(E.m[3][1]), 0.0);             // linear polarisation
  EXPECT_EQ(D(E.m[4][1]), 0.0);
  EXPECT_NEAR(D(E.m[3][2]), -60.0, 1e-12);  // reflected: opposite sign convention
  EXPECT_NEAR(D(E.m[4][2]), 60.0, 1e-12);
  EXPECT_EQ(D(E.m[1][3]), 0.0);
  EXPECT_EQ(D(E.m[2][3]), 0.0);
  // EXPECT_EQ treats -0 and +0 as equal, so the sign bit is tested on its own; a negative sign
  // carried over from the transmitted side would show up here.
  EXPECT_FALSE(std::signbit(D(E.m[2][3])));  // +0, not -0
  EXPECT_EQ(D(E.m[3][3]), 0.0);
  EXPECT_EQ(D(E.m[4][3]), 0.0);
  // The sums are formed in R, not in double, so the zero difference expected below holds in the
  // full precision of the type.
  const R sumR = E.m[1][1] + E.m[1][2] + E.m[1][3];
  const R sumT = E.m[2][1] + E.m[2][2] + E.m[2][3];
  EXPECT_EQ(D(E.m[1][a + 1] - sumR), 0.0);
  EXPECT_EQ(D(E.m[2][a + 1] - sumT), 0.0);
  EXPECT_EQ(D(E.m[3][a + 1]), 0.0);
  EXPECT_EQ(D(E.m[4][a + 1]), 0.0);

  // A close request leaves the table as it is.
  E.m[1][1] = R(7.0);
  // The amplitudes would give 0.2 for this entry, so a 7 that survives proves that mode -1
  // computes nothing.
  Efficiencies1D<R>(a, amp.data(), kzI.data(), kzIII.data(), E.m, -1, "", R(-1.0));
  EXPECT_EQ(D(E.m[1][1]), 7.0);
}

// Thresholds of the writers: below gives 0, at the threshold the value stands.
TYPED_TEST(Solve1DOutputTyped, EfficiencyThresholds) {
  using R = TypeParam;
  const int a = 1;
  Table<R> E(a);
  std::vector<Complex<R>> kzI(2, Cx<R>(1.0, 0.0)), kzIII(2, Cx<R>(-1.0, 0.0));
  struct Case {
    double r2, t2;
  } cases[] = {{1e-12, 1e-12}, {0.99e-12, 0.99e-12}, {1e-15, 1e-15}, {1e-19, 1e-19}};
  // The transmitted threshold is lower in double-double alone. The case 1e-15 tells them apart: it
  // is kept there and becomes 0 in the other two precisions, while 1e-19 lies below both limits.
  const double transThreshold = std::is_same_v<R, dd_real> ? 1e-18 : 1e-12;
  for (const Case& c : cases) {
    auto amp = Amplitudes<R>(a);
    amp[1] = Complex<R>{RSqrt(R(c.r2)), R(0.0)};
    amp[3 * a + 1] = Complex<R>{RSqrt(R(c.t2)), R(0.0)};
    Efficiencies1D<R>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 0, "", R(-1.0));
    // Squaring a rounded root need not return exactly 1e-12, so the expectation is derived from
    // the stored amplitude and not from c.r2. With both kz values and the incident one of size 1,
    // this square is the efficiency itself.
    const R sR = amp[1].re * amp[1].re;
    const R sT = amp[3 * a + 1].re * amp[3 * a + 1].re;
    EXPECT_EQ(E.m[1][1] == 0.0, sR < 1e-12) << c.r2;
    EXPECT_EQ(E.m[2][1] == 0.0, sT < transThreshold) << c.t2;
  }
}

TEST(Solve1DOutput, PolarizationTerms) {
  // Both angles are nonzero so that no factor drops out; with be = 0 the imaginary parts would
  // vanish and their signs would go untested.
  const double al = 0.5, be = 0.2;
  const complex A = PolarizationTermA<double>(al, be);
  const complex B = PolarizationTermB<double>(al, be);
  EXPECT_DOUBLE_EQ(A.re, std::sin(al) * std::cos(be));
  EXPECT_DOUBLE_EQ(A.im, std::cos(al) * std::sin(be));
  EXPECT_DOUBLE_EQ(B.re, -std::cos(al) * std::cos(be));
  EXPECT_DOUBLE_EQ(B.im, std::sin(al) * std::sin(be));
  const complexqd Aq = PolarizationTermA<qd_real>(qd_real(al), qd_real(be));
  EXPECT_NEAR(D(Aq.re), A.re, 1e-16);
}

TEST(Solve1DOutput, NumberText) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {{0.0, "0"},
               {-0.0, "0"},
               {0.5, "0.5"},
               {-0.25, "-0.25"},
               {1e-5, "1e-05"},
               {123456, "123456"},
               {1234567, "1.23457e+06"},
               {1e-4, "0.0001"}};
  // Doubles appear with six significant digits, so 1234567 becomes 1.23457e+06, and negative zero
  // loses its sign.
  for (const Case& c : cases) EXPECT_EQ(fieldout::FieldNumber(c.x), c.text) << c.x;

  // The extended types share one format: a sign even for positive values, twenty significant
  // digits and an exponent without padding. The 2/3 case below also shows that the last digit is
  // rounded, not cut.
  EXPECT_EQ(fieldout::FieldNumber(dd_real(0.5)), "+5.0000000000000000000E-1");
  EXPECT_EQ(fieldout::FieldNumber(dd_real(0.0)), "+0.0000000000000000000E0");
  EXPECT_EQ(fieldout::FieldNumber(dd_real(-1.0) / 3.0), "-3.3333333333333333333E-1");
  EXPECT_EQ(fieldout::FieldNumber(dd_real(2.0) / 3.0 * 1e12), "+6.6666666666666666667E11");
  EXPECT_EQ(fieldout::FieldNumber(qd_real(0.5)), "+5.0000000000000000000E-1");
  EXPECT_EQ(fieldout::FieldNumber(qd_real(0.0)), "+0.0000000000000000000E0");
  EXPECT_EQ(fieldout::FieldNumber(qd_real(-1.0) / 7.0), "-1.4285714285714285714E-1");
}

// The 64-bit writer: header, labels N..-N, number text, append and close.
TEST(Solve1DOutput, FieldFileOfARun) {
  TempDir dir;
  const std::string name = (dir.path / "fields.txt").string();
  // Five orders mean N = 2, so index 1 is labelled 2 and index 5 is labelled -2.
  const int a = 5;
  Table<double> E(a);
  auto amp = Amplitudes<double>(a);
  amp[1] = complex{0.5, -0.25};
  amp[a + 1] = complex{-0.0, -0.0};  // written "0"
  amp[3 * a + 1] = complex{1e-5, 123456.0};
  std::vector<complex> kzI(a + 1, complex{1.0, 0.0}), kzIII(a + 1, complex{-1.0, 0.0});

  // Mode 2 opens the file and writes the header and a first block, mode 1 adds a block to the open
  // file, and mode -1 writes the closing lines. The three calls must come in this order.
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 2, name, -1.0);
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 1, name, -1.0);
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, -1, name, -1.0);
  const std::string text = ReadAll(name);

  // The time stamp changes from run to run, so the header is matched by its shape while the blocks
  // below are compared literally.
  const std::regex header(
      "^ NIMBREL Field calculation \n"
      "Run time stamp: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} "
      "[0-9]{4}\n"
      " \n"
      " Complex field amplitudes for Reflection \\(R\\) and Transmission \\(T\\) \n"
      "  Format: \\[order\\]R\\(x, y, z\\) \\[order\\]T\\(x, y, z\\) \n"
      "  where \\(x, y, z\\) are the cartesian complex vector E-field components\n");
  EXPECT_TRUE(std::regex_search(text, header)) << text;

  const std::string first =
      "\t[2]R:  (0.5, -0.25i)  (0, 0i)  (0, 0i)\t[2]T:  (1e-05, 123456i)  (0, 0i)  (0, 0i)  \n";
  // The piece stops after the opening bracket of the transmitted label, so that each row can add
  // its own order number.
  const std::string other = "R:  (0, 0i)  (0, 0i)  (0, 0i)\t[";
  const std::string block = first + "\t[1]" + other + "1]T:  (0, 0i)  (0, 0i)  (0, 0i)  \n" +
                            "\t[0]" + other + "0]T:  (0, 0i)  (0, 0i)  (0, 0i)  \n" + "\t[-1]" +
                            other + "-1]T:  (0, 0i)  (0, 0i)  (0, 0i)  \n" + "\t[-2]" + other +
                            "-2]T:  (0, 0i)  (0, 0i)  (0, 0i)  \n" + "\n";
  const std::size_t at = text.find(block);
  ASSERT_NE(at, std::string::npos) << text;
  // Two blocks, then the closing lines: the file ends with four empty lines.
  EXPECT_EQ(text.substr(at), block + block + "\n\n\n");

  // A second run appends a second header and never truncates.
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 2, name, -1.0);
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, -1, name, -1.0);
  const std::string twice = ReadAll(name);
  // The old text must remain as an unchanged prefix; the search below starts behind it, so that it
  // cannot find the first header again.
  EXPECT_EQ(twice.substr(0, text.size()), text);
  EXPECT_NE(twice.find(" NIMBREL Field calculation \n", text.size()), std::string::npos);
}

TEST(Solve1DOutput, ExtendedFieldFilesWriteTwentyDigits) {
  TempDir dir;
  const int a = 1;
  {
    const std::string name = (dir.path / "dd.txt").string();
    Table<dd_real> E(a);
    auto amp = Amplitudes<dd_real>(a);
    amp[1] = complexdd{dd_real(0.5), dd_real(-1.0) / 3.0};
    std::vector<complexdd> kzI(2, Cx<dd_real>(1.0, 0.0)), kzIII(2, Cx<dd_real>(-1.0, 0.0));
    Efficiencies1D<dd_real>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 2, name, dd_real(-1.0));
    Efficiencies1D<dd_real>(a, amp.data(), kzI.data(), kzIII.data(), E.m, -1, name, dd_real(-1.0));
    const std::string z = "+0.0000000000000000000E0";
    // One order gives a single row labelled 0. Of the five line ends, one closes the row, one the
    // block and three come from the close call.
    const std::string line = "\t[0]R:  (+5.0000000000000000000E-1, -3.3333333333333333333E-1i)  (" +
                             z + ", " + z + "i)  (" + z + ", " + z + "i)\t[0]T:  (" + z + ", " + z +
                             "i)  (" + z + ", " + z + "i)  (" + z + ", " + z + "i)  \n\n\n\n\n";
    const std::string text = ReadAll(name);
    // Only the tail is compared, because the header in front of it holds the time stamp.
    EXPECT_EQ(text.substr(text.size() - line.size()), line) << text;
    EXPECT_EQ(text.rfind(" NIMBREL Field calculation \n", 0), 0u);
  }
  {
    const std::string name = (dir.path / "qd.txt").string();
    Table<qd_real> E(a);
    auto amp = Amplitudes<qd_real>(a);
    // Index a + 1 is the y component of the reflected vector, so the value also checks the place
    // of the second run of components.
    amp[a + 1] = complexqd{qd_real(-1.0) / 7.0, qd_real(0.0)};
    std::vector<complexqd> kzI(2, Cx<qd_real>(1.0, 0.0)), kzIII(2, Cx<qd_real>(-1.0, 0.0));
    Efficiencies1D<qd_real>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 2, name, qd_real(-1.0));
    Efficiencies1D<qd_real>(a, amp.data(), kzI.data(), kzIII.data(), E.m, -1, name, qd_real(-1.0));
    const std::string text = ReadAll(name);
    EXPECT_NE(text.find("(-1.4285714285714285714E-1, +0.0000000000000000000E0i)"),
              std::string::npos)
        << text;
  }
}

TEST(Solve1DOutput, FailedOpenShowsTheMessageAndStillFillsTheTable) {
  MessageRecorder rec;
  TempDir dir;
  // The directory "missing" is not created, which makes the open fail.
  const std::string bad = (dir.path / "missing" / "fields.txt").string();
  const int a = 1;
  Table<double> E(a);
  auto amp = Amplitudes<double>(a);
  amp[1] = complex{0.5, 0.0};
  std::vector<complex> kzI(2, complex{1.0, 0.0}), kzIII(2, complex{-1.0, 0.0});
  // The 9 is a marker that the call must overwrite with 0.5^2 = 0.25, showing that the table does
  // not depend on the file.
  E.m[1][1] = 9.0;
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 2, bad, -1.0);
  ASSERT_EQ(rec.Log().size(), 1u);
  EXPECT_EQ(rec.Log()[0].first, "File open ERROR, aborting write");
  EXPECT_EQ(rec.Log()[0].second, "NIMBREL ERROR");
  EXPECT_DOUBLE_EQ(E.m[1][1], 0.25);
  // The append and close calls after a failed open must stay silent: the log still holds one
  // message at the end, and no file has appeared.
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 1, bad, -1.0);
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, -1, bad, -1.0);
  EXPECT_FALSE(std::filesystem::exists(bad));
  EXPECT_EQ(rec.Log().size(), 1u);

  // A successful open afterwards clears the failure.
  const std::string good = (dir.path / "fields.txt").string();
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 2, good, -1.0);
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, -1, good, -1.0);
  EXPECT_NE(ReadAll(good).find("\t[0]R:  (0.5, 0i)"), std::string::npos);
}

// A file whose text cannot be written (a full disk: /dev/full takes the open and fails
// every write) is reported once per run, at the first block that failed, in every
// precision; the table is filled as usual, and the next run that writes a good file
// hears nothing of it, while a second run onto a full disk is told again.
TYPED_TEST(Solve1DOutputTyped, FailedWritesAreReportedOncePerRun) {
  using R = TypeParam;
  // The device exists only on some platforms, so the test is skipped elsewhere instead of failing.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  MessageRecorder rec;
  TempDir dir;
  const std::string good = (dir.path / "fields.txt").string();
  const int a = 1;
  Table<R> E(a);
  auto amp = Amplitudes<R>(a);
  amp[1] = Cx<R>(0.5, 0.0);
  std::vector<Complex<R>> kzI(2, Cx<R>(1.0, 0.0)), kzIII(2, Cx<R>(-1.0, 0.0));
  const auto call = [&](int mode, const std::string& name) {
    Efficiencies1D<R>(a, amp.data(), kzI.data(), kzIII.data(), E.m, mode, name, R(-1.0));
  };
  const std::vector<std::pair<std::string, std::string>> once{
      {fieldout::kFieldWriteError, "NIMBREL ERROR"}};
  struct Run {
    std::string name;
    bool bFails;
  };
  // The order matters: the good run shows that the failure is forgotten, and the second full-disk
  // run shows that having reported once does not silence later runs.
  for (const Run& run : {Run{"/dev/full", true}, Run{good, false}, Run{"/dev/full", true}}) {
    SCOPED_TRACE(run.name);
    // The log is emptied before each run, so that the comparison below counts the messages of one
    // run only.
    MessageRecorder::Log().clear();
    call(2, run.name);
    // The marker is set between the calls, so the 0.25 found afterwards must come from the append
    // call and not from the opening one.
    E.m[1][1] = R(9.0);
    call(1, run.name);
    EXPECT_DOUBLE_EQ(D(E.m[1][1]), 0.25);
    call(1, run.name);
    call(-1, run.name);
    if (run.bFails)
      EXPECT_EQ(MessageRecorder::Log(), once);
    else
      EXPECT_TRUE(MessageRecorder::Log().empty());
  }
  const std::string text = ReadAll(good);
  EXPECT_EQ(text.find(" NIMBREL Field calculation \n"), 0u);
  // The last row, its block and the closing lines contribute 1 + 1 + 3 line ends.
  EXPECT_EQ(text.substr(text.size() - 5), "\n\n\n\n\n");
}

TEST(Solve1DOutput, OpeningTwiceKeepsTheFirstFile) {
  MessageRecorder rec;
  TempDir dir;
  const std::string first = (dir.path / "a.txt").string();
  const std::string second = (dir.path / "b.txt").string();
  const int a = 1;
  Table<double> E(a);
  auto amp = Amplitudes<double>(a);
  std::vector<complex> kzI(2, complex{1.0, 0.0}), kzIII(2, complex{-1.0, 0.0});
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 2, first, -1.0);
  // The first file is still open at this point. The second open is refused with the usual message,
  // and no second file is created.
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 2, second, -1.0);
  ASSERT_EQ(rec.Log().size(), 1u);
  EXPECT_EQ(rec.Log()[0].first, "File open ERROR, aborting write");
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, -1, first, -1.0);
  EXPECT_FALSE(std::filesystem::exists(second));
  const std::string text = ReadAll(first);
  // One header, the first call's block, and the closing lines (the failed stream wrote
  // nothing more).
  EXPECT_EQ(text.find(" NIMBREL"), 0u);
  // The search starts at 1 to pass over the header at 0; another hit would mean that the refused
  // open had written a header into the first file.
  EXPECT_EQ(text.find(" NIMBREL", 1), std::string::npos);
  // Just two line ends remain, those of the row and its block, where a complete run would end with
  // five.
  EXPECT_EQ(text.substr(text.size() - 4), "  \n\n");
}

TEST(Solve1DOutput, EachPrecisionKeepsItsOwnStream) {
  TempDir dir;
  const std::string f64 = (dir.path / "d.txt").string();
  const std::string fdd = (dir.path / "dd.txt").string();
  const int a = 1;
  Table<double> E(a);
  Table<dd_real> Edd(a);
  auto amp = Amplitudes<double>(a);
  auto ampdd = Amplitudes<dd_real>(a);
  std::vector<complex> kzI(2, complex{1.0, 0.0}), kzIII(2, complex{-1.0, 0.0});
  std::vector<complexdd> kzIdd(2, Cx<dd_real>(1.0, 0.0)), kzIIIdd(2, Cx<dd_real>(-1.0, 0.0));
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, 2, f64, -1.0);
  // This opens the double-double file while the double one is still open. With a stream in common,
  // the second open would disturb the first, as in the test above.
  Efficiencies1D<dd_real>(a, ampdd.data(), kzIdd.data(), kzIIIdd.data(), Edd.m, 2, fdd,
                          dd_real(-1.0));
  Efficiencies1D<double>(a, amp.data(), kzI.data(), kzIII.data(), E.m, -1, f64, -1.0);
  Efficiencies1D<dd_real>(a, ampdd.data(), kzIdd.data(), kzIIIdd.data(), Edd.m, -1, fdd,
                          dd_real(-1.0));
  // Zero is written as "0" in double and with twenty digits in double-double, so the number format
  // shows which writer filled which file.
  EXPECT_NE(ReadAll(f64).find("(0, 0i)"), std::string::npos);
  EXPECT_NE(ReadAll(fdd).find("(+0.0000000000000000000E0, "), std::string::npos);
}
