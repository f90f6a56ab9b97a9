// The crossed writer: efficiencies and thresholds of the three precisions, the crossed
// field file (header, labels, number text, its own stream) and the entry's close request.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "crossed_util.h"
#include "solve_util.h"
#include "solver/Alloc.h"
#include "solver/EfficienciesCrossed.h"

namespace {


template <class R>
Complex<R> Cx(double re, double im) {
  return Complex<R>{R(re), R(im)};
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempDir {
  TempDir() {
    path = std::filesystem::temp_directory_path() /
           ("crossed_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
  static inline int counter = 0;
};

struct MessageRecorder {
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  static void Hook(const char* text, const char* caption) {
    Log().push_back(std::string(caption) + ": " + text);
  }
  MessageRecorder() {
    Log().clear();
    previous = SetSolverMessageHook(&Hook);
  }
  ~MessageRecorder() { SetSolverMessageHook(previous); }
  SolverMessageHook previous;
};

}  // namespace

template <class R>
class CrossedOutputTyped : public ::testing::Test {};
using OutputTypes = ::testing::Types<double, dd_real, qd_real>;
TYPED_TEST_SUITE(CrossedOutputTyped, OutputTypes);

// Efficiencies, sums and angles per order p; an evanescent order and the thresholds of
// the precision (reflected 1e-12 in all three, transmitted 1e-12 / 1e-12 / 1e-18).
TYPED_TEST(CrossedOutputTyped, EfficienciesSumsAndThresholds) {
  using R = TypeParam;
  const int nx = 3, ny = 3, M = 9;
  Table<R> E(M);
  std::vector<Complex<R>> amp(8 * M + 1, Cx<R>(0.0, 0.0)), kzI(M + 1), kzIII(M + 1);
  for (int p = 1; p <= M; ++p) {
    kzI[p] = Cx<R>(0.8, 0.0);
    kzIII[p] = Cx<R>(-0.6, 0.0);
  }
  amp[2] = Cx<R>(0.5, 0.0);              // order 2: R = (0.5, 0, 0)
  amp[4 * M + 2] = Cx<R>(0.0, 0.4);      // ... T = (0, 0.4i, 0)
  kzI[3] = Cx<R>(0.0, -0.3);             // order 3 evanescent in the medium of incidence
  amp[3] = Cx<R>(3.0, 0.0);
  amp[3 * M + 4] = Cx<R>(3.1622776601683794e-8, 0.0);  // order 4: |T|^2 = 1e-15
  amp[M + 5] = Cx<R>(3.1622776601683794e-8, 0.0);      // order 5: |R|^2 = 1e-15
  // Order 6: reflected field with e = 60 degrees and h > 0.
  amp[6] = Cx<R>(1.0, 0.5);
  amp[M + 6] = Cx<R>(0.0, 0.8660254037844386);
  EfficienciesCrossed<R>(nx, ny, amp.data(), kzI.data(), kzIII.data(), E.m, 0, "", R(-1.0));
  EXPECT_NEAR(sx::D(E.m[1][2]), 0.25 * 0.8, 1e-15);
  EXPECT_NEAR(sx::D(E.m[2][2]), 0.16 * 0.6, 1e-15);
  EXPECT_EQ(sx::D(E.m[1][3]), 0.0);
  EXPECT_EQ(sx::D(E.m[3][3]), 0.0);
  const bool keepsSmallT = std::is_same_v<R, qd_real>;
  EXPECT_EQ(sx::D(E.m[2][4]) > 0.0, keepsSmallT);
  EXPECT_EQ(sx::D(E.m[1][5]), 0.0);
  EXPECT_NEAR(sx::D(E.m[3][6]), -60.0, 1e-9);
  R sumR(0.0), sumT(0.0);
  for (int p = 1; p <= M; ++p) {
    sumR = sumR + E.m[1][p];
    sumT = sumT + E.m[2][p];
  }
  EXPECT_EQ(sx::D(E.m[1][M + 1]), sx::D(sumR));
  EXPECT_EQ(sx::D(E.m[2][M + 1]), sx::D(sumT));
  EXPECT_EQ(sx::D(E.m[3][M + 1]), 0.0);
  EXPECT_EQ(sx::D(E.m[4][M + 1]), 0.0);
}

TEST(CrossedOutput, Labels) {
  EXPECT_EQ(fieldout::CrossedLabel(5, 5, 1, 1), "2,2");
  EXPECT_EQ(fieldout::CrossedLabel(5, 5, 1, 2), "2,1");
  EXPECT_EQ(fieldout::CrossedLabel(5, 5, 5, 5), "-2,-2");
  EXPECT_EQ(fieldout::CrossedLabel(1, 1, 1, 1), "0");
  EXPECT_EQ(fieldout::CrossedLabel(3, 1, 2, 1), "0");  // single number (nx + 1)/2 - p
  EXPECT_EQ(fieldout::CrossedLabel(3, 2, 1, 2), "-2");
}

// The 64-bit crossed file: header, lines in the order i then j with the labels X,Y, each
// carrying the components of its own order; the close request's lines.
TEST(CrossedOutput, FieldFileOfARun) {
  TempDir dir;
  const std::string name = (dir.path / "fields.txt").string();
  const int N = 1, nx = 3, M = 9;
  Table<double> E(M);
  std::vector<complex> amp(8 * M + 1, complex{0.0, 0.0});
  std::vector<complex> kzI(M + 1, complex{1.0, 0.0}), kzIII(M + 1, complex{-1.0, 0.0});
  for (int p = 1; p <= M; ++p) {
    amp[p] = complex{double(p), 0.0};             // R_x of order p is p
    amp[5 * M + p] = complex{0.0, -0.5 * p};      // T_z of order p is -0.5 p i
  }
  EfficienciesCrossed<double>(nx, nx, amp.data(), kzI.data(), kzIII.data(), E.m, 2, name, -1.0);
  EfficienciesCrossed<double>(nx, nx, amp.data(), kzI.data(), kzIII.data(), E.m, -1, name, -1.0);
  const std::string text = ReadAll(name);
  const std::regex header(
      "^ NIMBREL Long Field calculation \n"
      "Run time stamp: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} "
      "[0-9]{4}\n"
      " \n"
      " complex field amplitudes for Reflection \\(R\\) and Transmission \\(T\\) \n"
      "  Format: \\[order\\]R\\(x, y, z\\) \\[order\\]T\\(x, y, z\\) \n"
      "  where \\(x, y, z\\) are the cartesian complex vector E-field components\n");
  EXPECT_TRUE(std::regex_search(text, header)) << text;
  std::string block;
  for (int X = N; X >= -N; --X) {
    for (int Y = N; Y >= -N; --Y) {
      const int p = CrossedOrderColumn(N, X, Y);
      const std::string L = std::to_string(X) + "," + std::to_string(Y);
      std::ostringstream tz;
      tz << -0.5 * p;
      block += "\t[" + L + "]R:  (" + std::to_string(p) + ", 0i)  (0, 0i)  (0, 0i)\t[" + L +
               "]T:  (0, 0i)  (0, 0i)  (0, " + tz.str() + "i)  \n";
    }
  }
  const std::size_t at = text.find("\t[1,1]R:");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at), block + "\n\n\n\n");
}

// The extended writers name their type in the header and write 20 digits; N = 0 labels
// its one order with the single number 0.
TEST(CrossedOutput, ExtendedHeadersAndNumbers) {
  TempDir dir;
  {
    const std::string name = (dir.path / "dd.txt").string();
    Table<dd_real> E(1);
    std::vector<complexdd> amp(9, Cx<dd_real>(0.0, 0.0));
    amp[1] = complexdd{dd_real(0.5), dd_real(-1.0) / 3.0};
    std::vector<complexdd> kzI(2, Cx<dd_real>(1.0, 0.0)), kzIII(2, Cx<dd_real>(-1.0, 0.0));
    EfficienciesCrossed<dd_real>(1, 1, amp.data(), kzI.data(), kzIII.data(), E.m, 2, name,
                                 dd_real(-1.0));
    EfficienciesCrossed<dd_real>(1, 1, amp.data(), kzI.data(), kzIII.data(), E.m, -1, name,
                                 dd_real(-1.0));
    const std::string text = ReadAll(name);
    EXPECT_EQ(text.rfind(" NIMBREL Long Field calculation \n", 0), 0u);
    EXPECT_NE(text.find("\n complexdd field amplitudes for Reflection (R) and Transmission (T) \n"),
              std::string::npos);
    EXPECT_NE(text.find("  where (x, y, z) are the cartesian complexdd vector E-field components\n"),
              std::string::npos);
    EXPECT_NE(text.find("\t[0]R:  (+5.0000000000000000000E-1, -3.3333333333333333333E-1i)  "
                        "(+0.0000000000000000000E0, +0.0000000000000000000E0i)"),
              std::string::npos)
        << text;
  }
  {
    const std::string name = (dir.path / "qd.txt").string();
    Table<qd_real> E(1);
    std::vector<complexqd> amp(9, Cx<qd_real>(0.0, 0.0));
    amp[4] = complexqd{qd_real(-1.0) / 7.0, qd_real(0.0)};
    std::vector<complexqd> kzI(2, Cx<qd_real>(1.0, 0.0)), kzIII(2, Cx<qd_real>(-1.0, 0.0));
    EfficienciesCrossed<qd_real>(1, 1, amp.data(), kzI.data(), kzIII.data(), E.m, 2, name,
                                 qd_real(-1.0));
    EfficienciesCrossed<qd_real>(1, 1, amp.data(), kzI.data(), kzIII.data(), E.m, -1, name,
                                 qd_real(-1.0));
    const std::string text = ReadAll(name);
    EXPECT_NE(text.find("\n complexqd field amplitudes for Reflection (R) and Transmission (T) \n"),
              std::string::npos);
    EXPECT_NE(text.find("  where (x, y, z) are the cartesian complexqd vector E-field components\n"),
              std::string::npos);
    EXPECT_NE(text.find("]T:  (-1.4285714285714285714E-1, +0.0000000000000000000E0i)"),
              std::string::npos)
        << text;
  }
}

// The crossed writer has a stream of its own: a 1-D file and a crossed file can be open
// at once; opening the crossed file twice fails with the message and still fills the
// table.
TEST(CrossedOutput, OwnStreamAndFailedOpen) {
  MessageRecorder rec;
  TempDir dir;
  const std::string one = (dir.path / "one.txt").string();
  const std::string two = (dir.path / "two.txt").string();
  Table<double> E(1);
  std::vector<complex> amp(9, complex{0.0, 0.0});
  amp[1] = complex{0.5, 0.0};
  std::vector<complex> kz(2, complex{1.0, 0.0}), kzT(2, complex{-1.0, 0.0});
  Efficiencies1D<double>(1, amp.data(), kz.data(), kzT.data(), E.m, 2, one, -1.0);
  EfficienciesCrossed<double>(1, 1, amp.data(), kz.data(), kzT.data(), E.m, 2, two, -1.0);
  EXPECT_TRUE(MessageRecorder::Log().empty());
  E.m[1][1] = 7.0;
  EfficienciesCrossed<double>(1, 1, amp.data(), kz.data(), kzT.data(), E.m, 2, two, -1.0);
  ASSERT_EQ(MessageRecorder::Log().size(), 1u);
  EXPECT_EQ(MessageRecorder::Log()[0], "NIMBREL ERROR: File open ERROR, aborting write");
  EXPECT_DOUBLE_EQ(E.m[1][1], 0.25);
  Efficiencies1D<double>(1, amp.data(), kz.data(), kzT.data(), E.m, -1, one, -1.0);
  EfficienciesCrossed<double>(1, 1, amp.data(), kz.data(), kzT.data(), E.m, -1, two, -1.0);
  EXPECT_NE(ReadAll(one).find(" NIMBREL Field calculation \n"), std::string::npos);
  EXPECT_NE(ReadAll(two).find(" NIMBREL Long Field calculation \n"), std::string::npos);
}

// A crossed file that cannot be written (/dev/full: the open succeeds, every write
// fails) is reported once, under the caption of the failed open; the table is filled.
TEST(CrossedOutput, FailedWritesAreReportedOnce) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  MessageRecorder rec;
  Table<double> E(1);
  std::vector<complex> amp(9, complex{0.0, 0.0});
  amp[1] = complex{0.5, 0.0};
  std::vector<complex> kz(2, complex{1.0, 0.0}), kzT(2, complex{-1.0, 0.0});
  for (int mode : {2, 1, 1, -1}) {
    E.m[1][1] = 7.0;
    EfficienciesCrossed<double>(1, 1, amp.data(), kz.data(), kzT.data(), E.m, mode, "/dev/full",
                                -1.0);
    EXPECT_DOUBLE_EQ(E.m[1][1], mode > 0 ? 0.25 : 7.0) << mode;
  }
  EXPECT_EQ(MessageRecorder::Log(),
            std::vector<std::string>{std::string("NIMBREL ERROR: ") + fieldout::kFieldWriteError});
}

// Through the entry, as a run writes it: mode 2, then 1, then the closing call with mode
// -1, which computes nothing and leaves the table as it was.
TEST(CrossedOutput, RunThroughTheEntry) {
  TempDir dir;
  const std::string name = (dir.path / "run.txt").string();
  sx::Grating g;
  g.layers = {sx::GridLayer(0.2, 2, 2, [](int i, int j) { return i == j; }, 1.7, 0.0)};
  const int N = 1;
  WorkspaceCrossed<double> ws(N);
  sx::Solve<double>(ws, N, g, sx::Incidence{}, 0, 2, name);
  const auto second = sx::Solve<double>(ws, N, g, sx::Incidence{}, 0, 1, name);
  ws.effTable[1][1] = -3.0;
  sx::Solve<double>(ws, N, g, sx::Incidence{}, 0, -1, name);
  EXPECT_EQ(ws.effTable[1][1], -3.0);
  const std::string text = ReadAll(name);
  std::size_t lines = 0;
  for (std::size_t at = text.find("]R:  ("); at != std::string::npos; at = text.find("]R:  (", at + 1))
    ++lines;
  EXPECT_EQ(lines, 18u);
  EXPECT_EQ(text.substr(text.size() - 7), "  \n\n\n\n\n");
  EXPECT_GT(second.sumR, 0.0);
}
