// The materials file "Nimbrel.ini": writer, reader and the file's place.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "../FileSizeLimit.h"
#include "../StalledFifo.h"
#include "ReflowEntryWords.h"
#include "kit/text/CText.h"
#include "materials/MaterialsFile.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The notice shown at start for a materials file at path that holds text.
std::string NoticeOfFile(const std::string& path, const std::string& text) {
  Spit(path, text);
  CMaterialsFile file(path);
  CMaterials db;
  file.LoadOnce(db);
  return file.ReadNotice();
}

// A parameterised row's test name: its "what" with every character that is no letter
// or digit made "_".
template <class Row>
std::string NameOfRow(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// A fresh folder per test.
class MaterialsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "nimbrel-materials-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
    m_path = (fs::path(m_dir) / "Nimbrel.ini").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_dir, ec);
  }

  CMaterials ReadText(const std::string& text, MaterialsReadResult* pResult = nullptr) {
    std::istringstream in(text);
    CMaterials db;
    MaterialsReadResult r = ReadMaterialsStream(db, in);
    if (pResult) *pResult = r;
    return db;
  }

  std::string m_dir;
  std::string m_path;
};

// Values with every digit significant, tiny, huge and negative ones.
CMaterials Sample() {
  CMaterials db;
  SetMaterialsHeaders(db);
  const double third = 1.0 / 3.0;
  db.m_arConstant.push_back({"c1", std::acos(-1.0), -third});
  db.m_arConstant.push_back({"c2", 1.23456789012345e-300, 6.02214076e23});
  db.m_arDrude.push_back({"d1", 647.123456789012, 119000.987654321});
  CSellmeier s;
  s.m_strName = "s1";
  s.m_dExponent = 0.5;
  s.m_dA = 1.0;
  for (int i = 0; i < 5; ++i) {
    s.m_dB[i] = third * (i + 1);
    s.m_dC[i] = -std::sqrt(2.0) * (i + 1);
  }
  db.m_arSellmeier.push_back(s);
  CHerzberger h;
  h.m_strName = "h1";
  h.m_dExponent = 0.25;
  h.m_dA2 = -0.00309946;
  h.m_dA4 = -9.61396e-06;
  h.m_dA0 = 1.72005;
  h.m_dAm2 = 1e-20;
  for (int i = 0; i < 5; ++i) {
    h.m_dB[i] = std::exp(i + 0.5);
    h.m_dC[i] = 1.0 / (i + 7);
  }
  h.m_dD = -1.09862e-05;
  db.m_arHerzberger.push_back(h);
  CSchott sc;
  sc.m_strName = "sc1";
  for (int i = 0; i < 6; ++i) sc.m_dA[i] = std::pow(-0.1, i) * 2.2718912345678;
  db.m_arSchott.push_back(sc);
  CPoly p;
  p.m_strName = "p1";
  for (int i = 0; i < 10; ++i) {
    p.m_dNCoef[i] = std::sin(i + 1.0);
    p.m_dKCoef[i] = -std::cos(i + 1.0) * 1e-3;
  }
  db.m_arPoly.push_back(p);
  p.m_strName = "p2";
  db.m_arPoly.push_back(p);
  CTable t;
  t.m_strName = "t1";
  t.AddRow(0.25, 1.4142135623731, -0.001);
  t.AddRow(0.5, third, 2e-9);
  t.AddRow(12.5, 1.5, 0.0);
  db.m_arTable.push_back(t);
  CTable empty;
  empty.m_strName = "t2";
  db.m_arTable.push_back(empty);
  return db;
}

// a and b agree to 15 significant digits.
void ExpectSame15(double a, double b, const char* what) {
  EXPECT_EQ(kit::Format("%.14e", a), kit::Format("%.14e", b)) << what;
}

void ExpectSameDatabase(const CMaterials& a, const CMaterials& b) {
  ASSERT_EQ(a.m_arConstant.size(), b.m_arConstant.size());
  for (size_t i = 0; i < a.m_arConstant.size(); ++i) {
    EXPECT_EQ(a.m_arConstant[i].m_strName, b.m_arConstant[i].m_strName);
    ExpectSame15(a.m_arConstant[i].m_dN, b.m_arConstant[i].m_dN, "constant n");
    ExpectSame15(a.m_arConstant[i].m_dK, b.m_arConstant[i].m_dK, "constant k");
  }
  ASSERT_EQ(a.m_arDrude.size(), b.m_arDrude.size());
  for (size_t i = 0; i < a.m_arDrude.size(); ++i) {
    EXPECT_EQ(a.m_arDrude[i].m_strName, b.m_arDrude[i].m_strName);
    ExpectSame15(a.m_arDrude[i].m_dDamping, b.m_arDrude[i].m_dDamping, "damping");
    ExpectSame15(a.m_arDrude[i].m_dPlasmaFreq, b.m_arDrude[i].m_dPlasmaFreq, "plasma");
  }
  ASSERT_EQ(a.m_arSellmeier.size(), b.m_arSellmeier.size());
  for (size_t i = 0; i < a.m_arSellmeier.size(); ++i) {
    const CSellmeier &x = a.m_arSellmeier[i], &y = b.m_arSellmeier[i];
    EXPECT_EQ(x.m_strName, y.m_strName);
    ExpectSame15(x.m_dExponent, y.m_dExponent, "sellmeier e");
    ExpectSame15(x.m_dA, y.m_dA, "sellmeier A");
    for (int j = 0; j < 5; ++j) {
      ExpectSame15(x.m_dB[j], y.m_dB[j], "sellmeier B");
      ExpectSame15(x.m_dC[j], y.m_dC[j], "sellmeier C");
    }
  }
  ASSERT_EQ(a.m_arHerzberger.size(), b.m_arHerzberger.size());
  for (size_t i = 0; i < a.m_arHerzberger.size(); ++i) {
    const CHerzberger &x = a.m_arHerzberger[i], &y = b.m_arHerzberger[i];
    EXPECT_EQ(x.m_strName, y.m_strName);
    ExpectSame15(x.m_dExponent, y.m_dExponent, "herzberger e");
    ExpectSame15(x.m_dA2, y.m_dA2, "A2");
    ExpectSame15(x.m_dA4, y.m_dA4, "A4");
    ExpectSame15(x.m_dA0, y.m_dA0, "A0");
    ExpectSame15(x.m_dAm2, y.m_dAm2, "Am2");
    for (int j = 0; j < 5; ++j) {
      ExpectSame15(x.m_dB[j], y.m_dB[j], "herzberger B");
      ExpectSame15(x.m_dC[j], y.m_dC[j], "herzberger C");
    }
    ExpectSame15(x.m_dD, y.m_dD, "D");
  }
  ASSERT_EQ(a.m_arSchott.size(), b.m_arSchott.size());
  for (size_t i = 0; i < a.m_arSchott.size(); ++i) {
    EXPECT_EQ(a.m_arSchott[i].m_strName, b.m_arSchott[i].m_strName);
    for (int j = 0; j < 6; ++j) ExpectSame15(a.m_arSchott[i].m_dA[j], b.m_arSchott[i].m_dA[j], "schott");
  }
  ASSERT_EQ(a.m_arPoly.size(), b.m_arPoly.size());
  for (size_t i = 0; i < a.m_arPoly.size(); ++i) {
    EXPECT_EQ(a.m_arPoly[i].m_strName, b.m_arPoly[i].m_strName);
    for (int j = 0; j < 10; ++j) {
      ExpectSame15(a.m_arPoly[i].m_dNCoef[j], b.m_arPoly[i].m_dNCoef[j], "poly a");
      ExpectSame15(a.m_arPoly[i].m_dKCoef[j], b.m_arPoly[i].m_dKCoef[j], "poly b");
    }
  }
  ASSERT_EQ(a.m_arTable.size(), b.m_arTable.size());
  for (size_t i = 0; i < a.m_arTable.size(); ++i) {
    const CTable &x = a.m_arTable[i], &y = b.m_arTable[i];
    EXPECT_EQ(x.m_strName, y.m_strName);
    ASSERT_EQ(x.GetRowCount(), y.GetRowCount());
    for (size_t r = 0; r < x.GetRowCount(); ++r) {
      ExpectSame15(x.m_arLambda[r], y.m_arLambda[r], "table lambda");
      ExpectSame15(x.m_arN[r], y.m_arN[r], "table n");
      ExpectSame15(x.m_arK[r], y.m_arK[r], "table k");
    }
  }
}

// ---------------------------------------------------------------------------------
// Writer

TEST_F(MaterialsFileTest, DefaultsAreWrittenByteForByte) {
  // A file holding only the version line: the header lines are set, every list is
  // empty and receives its defaults.
  Spit(m_path, "[NIMBREL V5.0]\n");
  CMaterials db;
  const MaterialsReadResult r = ReadMaterialsFile(db, m_path);
  EXPECT_TRUE(r.bOpened);
  EXPECT_TRUE(r.bComplete);
  ASSERT_TRUE(WriteMaterialsFile(db, m_path));
  EXPECT_EQ(Slurp(m_path), Slurp(NIMBREL_TEST_DATA "/materials/defaults.ini"));
}

// A FIFO in the file's place would hold the start for good: it is refused as a file
// that cannot be opened, and the database gets its defaults.
TEST_F(MaterialsFileTest, AFifoInTheFilesPlaceIsNotWaitedOn) {
  StalledFifo fifo(m_path);
  ASSERT_TRUE(fifo.Created());
  CMaterials db;
  const auto start = std::chrono::steady_clock::now();
  const MaterialsReadResult r = ReadMaterialsFile(db, m_path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(fifo.Unblocked());
  EXPECT_FALSE(r.bComplete);
  EXPECT_EQ(r.strError, "the file could not be opened");
  CMaterials defaults;
  defaults.AddDefaults();
  EXPECT_EQ(db.GetName(MODEL_CONSTANT, 1), defaults.GetName(MODEL_CONSTANT, 1));
}

TEST_F(MaterialsFileTest, EveryModelRoundTripsTo15Digits) {
  const CMaterials original = Sample();
  ASSERT_TRUE(WriteMaterialsFile(original, m_path));
  CMaterials back;
  const MaterialsReadResult r = ReadMaterialsFile(back, m_path);
  EXPECT_TRUE(r.bComplete) << r.strError;
  ExpectSameDatabase(original, back);
  // Written again, the file is the same.
  const std::string first = Slurp(m_path);
  ASSERT_TRUE(WriteMaterialsFile(back, m_path));
  EXPECT_EQ(Slurp(m_path), first);
}

// Tables are kept in increasing wavelength: every row a table holds is written, rows of
// equal wavelength (a step in n and k) and rows at or below 0 included.
TEST_F(MaterialsFileTest, EveryTableRowIsWritten) {
  CMaterials db;
  CTable t;
  t.m_strName = "step";
  t.AddRow(0.4, 1.1, 0);
  t.AddRow(0.8, 1.2, 0);
  t.AddRow(0.8, 1.3, 0);  // equal: kept after the first
  t.AddRow(1.6, 1.4, 0);
  db.m_arTable.push_back(t);
  CTable z;
  z.m_strName = "nonpositive";
  z.AddRow(-0.5, 1.4, 0);
  z.AddRow(0.0, 1.5, 0);
  z.AddRow(1.0, 1.6, 0);
  db.m_arTable.push_back(z);
  ASSERT_TRUE(WriteMaterialsFile(db, m_path));
  CMaterials back;
  EXPECT_TRUE(ReadMaterialsFile(back, m_path).bComplete);
  ASSERT_EQ(back.m_arTable.size(), 2u);
  EXPECT_EQ(back.m_arTable[0].m_arLambda, (std::vector<double>{0.4, 0.8, 0.8, 1.6}));
  EXPECT_EQ(back.m_arTable[0].m_arN, (std::vector<double>{1.1, 1.2, 1.3, 1.4}));
  EXPECT_EQ(back.m_arTable[1].m_strName, "nonpositive");
  EXPECT_EQ(back.m_arTable[1].m_arLambda, (std::vector<double>{-0.5, 0.0, 1.0}));
  // The step: the first row's n up to 0.8, the second's beyond it.
  back.GetIndex(0.8, 0, MODEL_TABLE);
  EXPECT_NEAR(back.m_dN, 1.2, 1e-15);
  back.GetIndex(1.2, 0, MODEL_TABLE);
  EXPECT_NEAR(back.m_dN, 1.35, 1e-15);
}

// A hand-made table out of wavelength order reads with all its rows in increasing
// wavelength (rows of equal wavelength in the file's order), and is written so.
TEST_F(MaterialsFileTest, UnorderedTableRowsAreOrderedOnReading) {
  struct Case {
    const char* what;
    const char* rows;
    std::vector<double> lambda, n;
  };
  const Case cases[] = {
      {"two rows swapped", "0.4 1.4 0\n0.8 1.8 0\n0.6 1.6 0\n1.0 2.0 0\n",
       {0.4, 0.6, 0.8, 1.0}, {1.4, 1.6, 1.8, 2.0}},
      {"reversed", "5 1.5 0\n2 1.2 0\n1 1.1 0\n", {1, 2, 5}, {1.1, 1.2, 1.5}},
      {"equal wavelengths keep their order", "0.9 3 0\n0.5 1 0\n0.9 2 0\n0.5 4 0\n",
       {0.5, 0.5, 0.9, 0.9}, {1, 4, 3, 2}},
      {"in order already", "0.3 1 0\n1 1 0\n2 1 0\n", {0.3, 1, 2}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spit(m_path, std::string("[TABLE]\ntotal = 1\nt: \n") + c.rows + "0. 0. 0.\n");
    CMaterials db;
    const MaterialsReadResult r = ReadMaterialsFile(db, m_path);
    EXPECT_FALSE(r.IsDamaged()) << r.strError;
    ASSERT_EQ(db.m_arTable.size(), 1u);
    EXPECT_EQ(db.m_arTable[0].m_arLambda, c.lambda);
    EXPECT_EQ(db.m_arTable[0].m_arN, c.n);
    ASSERT_TRUE(WriteMaterialsFile(db, m_path));
    CMaterials back;
    ReadMaterialsFile(back, m_path);
    ASSERT_EQ(back.m_arTable.size(), 1u);
    EXPECT_EQ(back.m_arTable[0].m_arLambda, c.lambda);
    EXPECT_EQ(back.m_arTable[0].m_arN, c.n);
  }
}

TEST_F(MaterialsFileTest, NamesAreWrittenAsOneWord) {
  CMaterials db;
  db.AddDefaults();
  db.m_arConstant[0].m_strName = "Fused silica\t2";
  db.m_arConstant[1].m_strName = std::string(400, 'x');
  // A name that begins as a note line does would make its line a note.
  db.m_arConstant[2].m_strName = "#3";
  db.m_arDrude[0].m_strName = ";Al";
  db.m_arTable[0].m_strName = "//t";
  ASSERT_TRUE(WriteMaterialsFile(db, m_path));
  CMaterials back;
  const MaterialsReadResult r = ReadMaterialsFile(back, m_path);
  EXPECT_TRUE(r.bComplete) << r.strError;
  ASSERT_EQ(back.m_arConstant.size(), 3u);
  EXPECT_EQ(back.m_arConstant[0].m_strName, "Fused_silica_2");
  EXPECT_EQ(back.m_arConstant[0].m_dN, 1.0);
  EXPECT_EQ(back.m_arConstant[1].m_strName, std::string(248, 'x'));
  EXPECT_EQ(back.m_arConstant[1].m_dN, 1.25);
  EXPECT_EQ(back.m_arConstant[2].m_strName, "_#3");
  EXPECT_EQ(back.m_arConstant[2].m_dN, 1.5);
  EXPECT_EQ(back.GetName(0, MODEL_DRUDE), "_;Al");
  EXPECT_EQ(back.GetName(0, MODEL_TABLE), "_//t");
  EXPECT_EQ(back.m_arTable[0].GetRowCount(), 4u);
}

TEST_F(MaterialsFileTest, CommaDecimalLocaleStillWritesAndReadsPoints) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
  bool active = false;
  for (const char* n : names)
    if (std::setlocale(LC_ALL, n)) {
      active = true;
      break;
    }
  if (!active) GTEST_SKIP() << "no comma-decimal locale installed";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%g", 1.5);
  EXPECT_STREQ(buf, "1,5");

  const CMaterials original = Sample();
  const bool written = WriteMaterialsFile(original, m_path);
  CMaterials back;
  const MaterialsReadResult r = ReadMaterialsFile(back, m_path);
  std::setlocale(LC_ALL, "C");

  ASSERT_TRUE(written);
  EXPECT_TRUE(r.bComplete) << r.strError;
  EXPECT_NE(Slurp(m_path).find("c1: 3.14159265358979, -0.333333333333333\n"), std::string::npos);
  ExpectSameDatabase(original, back);
}

// ---------------------------------------------------------------------------------
// Reader

// A missing file gives the nine defaults and the header lines' fixed texts, so that
// the first file written (the defaults' file) is the one every later write writes.
TEST_F(MaterialsFileTest, MissingFileGivesTheNineDefaultsAndTheHeaders) {
  CMaterials db;
  db.m_strHeader2 = "before";
  db.m_arSchott.push_back({});
  const MaterialsReadResult r = ReadMaterialsFile(db, m_path);
  EXPECT_FALSE(r.bOpened);
  EXPECT_TRUE(r.bComplete);
  EXPECT_EQ(db.m_strHeader1, "NIMBREL V5.1");
  EXPECT_EQ(db.m_strHeader2, kMaterialsHeader2);
  CMaterialsFile file(m_path);
  CMaterials first;
  file.LoadOnce(first);
  ASSERT_TRUE(file.Write(first));
  EXPECT_EQ(Slurp(m_path), Slurp(NIMBREL_TEST_DATA "/materials/defaults.ini"));
  int total = 0;
  for (int m = MODEL_CONSTANT; m <= MODEL_POLYNOMIAL; ++m) total += db.GetCount(m);
  EXPECT_EQ(total, 9);
  EXPECT_EQ(db.GetName(0, MODEL_SCHOTT), "BK7");
}

TEST_F(MaterialsFileTest, HeaderLinesAreSetAndNeverReadBack) {
  MaterialsReadResult r;
  CMaterials db = ReadText("[NIMBREL V5.0]\nsomething else\nand more\n\n\n\n[CONSTANTS]\ntotal = 0\n", &r);
  EXPECT_EQ(db.m_strHeader1, "NIMBREL V5.1");
  EXPECT_EQ(db.m_strHeader2, kMaterialsHeader2);
  EXPECT_EQ(db.m_strHeader3, kMaterialsHeader3);
  EXPECT_EQ(db.m_strHeader4, " ");
  EXPECT_EQ(db.m_strHeader5, " ");
  EXPECT_EQ(db.GetCount(MODEL_CONSTANT), 3);  // "total = 0": the three defaults
  EXPECT_TRUE(r.bComplete);
}

TEST_F(MaterialsFileTest, ReaderEdgeCases) {
  struct Case {
    const char* what;
    const char* text;
    int nModel;
    std::vector<std::string> names;
    std::vector<double> firstValues;  // first value of each entry (n, damping, A0, ...)
    bool bComplete;
  };
  const Case cases[] = {
      {"old section names",
       "[NIMBREL V3.0]\nh\n[DRUDE METALS]\ntotal = 2\nAu: 216, 72800\nAg: 145, 72000\n",
       MODEL_DRUDE, {"Au", "Ag"}, {216, 145}, true},
      {"old polynomial name",
       "[NIMBREL V4.0]\n[RATIONAL]\ntotal = 1\nr: 1.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n",
       MODEL_POLYNOMIAL, {"r"}, {1.5}, true},
      {"an entry split over lines",
       "[CONSTANTS]\ntotal\n=\n2\nA:\n1.1,\n0\nB: 1.2,\n 0.5\n", MODEL_CONSTANT, {"A", "B"},
       {1.1, 1.2}, true},
      {"entries sharing a line, the count's too",
       "[CONSTANTS]\ntotal = 3 A: 1.1, 0 B: 1.2, 0\tC: 1.3, 0\n", MODEL_CONSTANT,
       {"A", "B", "C"}, {1.1, 1.2, 1.3}, true},
      {"a section on the line of the last value",
       "[CONSTANTS]\ntotal = 1\nA: 1.1, 0 [SCHOTT]\ntotal = 1\ng: 2.25, 0, 0, 0, 0, 0\n",
       MODEL_SCHOTT, {"g"}, {2.25}, true},
      {"a repeated section adds its entries after the first's",
       "[SCHOTT]\ntotal = 2\na: 1, 0, 0, 0, 0, 0\nb: 2, 0, 0, 0, 0, 0\n"
       "[SCHOTT]\ntotal = 1\nc: 3, 0, 0, 0, 0, 0\n",
       MODEL_SCHOTT, {"a", "b", "c"}, {1, 2, 3}, true},
      {"a word that is no number reads as 0",
       "[DRUDE]\ntotal = 1\nx: abc, 5e3,\n", MODEL_DRUDE, {"x"}, {0}, true},
      {"sections in any order and lines without a section",
       "junk\n[TABLE]\ntotal = 1\nt: \n1 2 0\n0. 0. 0.\nmore junk\n[DRUDE]\ntotal = 1\nq: 1, 2\n",
       MODEL_DRUDE, {"q"}, {1}, true},
      {"fewer entries than announced: stops at the end",
       "[CONSTANTS]\ntotal = 2000000000\nA: 1.1, 0\nB: 1.2, 0\n", MODEL_CONSTANT, {"A", "B"},
       {1.1, 1.2}, false},
      {"the end in the middle of an entry keeps it, missing values 0",
       "[SCHOTT]\ntotal = 2\na: 1, 0, 0, 0, 0, 0\nb: 2, 0,", MODEL_SCHOTT, {"a", "b"}, {1, 2},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialsReadResult r;
    const CMaterials db = ReadText(c.text, &r);
    EXPECT_EQ(r.bComplete, c.bComplete) << r.strError;
    ASSERT_EQ(db.GetCount(c.nModel), static_cast<int>(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(db.GetName(static_cast<int>(i), c.nModel), c.names[i]);
      double v = 0;
      switch (c.nModel) {
        case MODEL_CONSTANT: v = db.m_arConstant[i].m_dN; break;
        case MODEL_DRUDE: v = db.m_arDrude[i].m_dDamping; break;
        case MODEL_SCHOTT: v = db.m_arSchott[i].m_dA[0]; break;
        case MODEL_POLYNOMIAL: v = db.m_arPoly[i].m_dNCoef[0]; break;
      }
      EXPECT_EQ(v, c.firstValues[i]) << i;
    }
  }
}

// A "total =" that does not match the entries: a section ends at the next section name
// (never read as an entry), and entries after the count are not read (a reference past
// the count keeps giving n = 1, k = 0); both are damage the reading goes past. Names
// are the text before the word that ends in a colon.
TEST_F(MaterialsFileTest, CountsThatDoNotMatchTheEntries) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> constants, drude, tables;  // names read ({}: the defaults)
    bool bDamaged;
    int nLine;  // of the damage
  };
  const Case cases[] = {
      {"a count too large stops at the next section",
       "[CONSTANTS]\ntotal = 4\nOnes: 1, 0\nOne.25: 1.25, 0\nOne.5: 1.5, 0\n\n[DRUDE]\ntotal = 1\n"
       "Gold: 216, 72500\n",
       {"Ones", "One.25", "One.5"}, {"Gold"}, {}, true, 7},
      {"a count too large before an old section name",
       "[CONSTANTS]\ntotal = 3\nA: 1, 0\n[DRUDE METALS]\ntotal = 1\nGold: 216, 72500\n",
       {"A"}, {"Gold"}, {}, true, 4},
      {"a section name where a value was due (the entry keeps what it has)",
       "[CONSTANTS]\ntotal = 1\nA: 1.5\n[DRUDE]\ntotal = 1\nGold: 216, 72500\n", {"A"},
       {"Gold"}, {}, true, 3},
      {"a section name in a table",
       "[TABLE]\ntotal = 2\nt: \n1 1.5 0\n[DRUDE]\ntotal = 1\nGold: 216, 72500\n", {},
       {"Gold"}, {"t"}, true, 5},
      {"a section without its count",
       "[CONSTANTS]\n[DRUDE]\ntotal = 1\nGold: 216, 72500\n", {}, {"Gold"}, {}, true, 2},
      {"a count too small leaves the rest unread",
       "[CONSTANTS]\ntotal = 2\nOnes: 1, 0\nOne.25: 1.25, 0\nOne.5: 1.5, 0\n[DRUDE]\ntotal = 1\n"
       "Gold: 216, 72500\n",
       {"Ones", "One.25"}, {"Gold"}, {}, true, 5},
      {"a count too small, entries sharing a line",
       "[CONSTANTS]\ntotal = 1\nA: 1, 0 B: 2, 0\n", {"A"}, {}, {}, true, 3},
      // An entry past the count is told whatever its spelling, so that the file that
      // holds it is kept as the backup before the next write drops it.
      {"a count too small, the next entry without a blank after its colon",
       "[CONSTANTS]\ntotal = 1\nA: 1, 0\nGlass:1.5, 0\n", {"A"}, {}, {}, true, 4},
      {"a count too small, the next entry's name holding a colon",
       "[CONSTANTS]\ntotal = 1\nA: 1, 0\nAu:1:1.5, 0\n", {"A"}, {}, {}, true, 4},
      {"a count too small, the next entry with an empty name",
       "[CONSTANTS]\ntotal = 1\nA: 1, 0\n:1.5, 0\n", {"A"}, {}, {}, true, 4},
      {"a table count too small",
       "[TABLE]\ntotal = 1\na: \n1 1 0\n0. 0. 0.\nb: \n2 2 0\n0. 0. 0.\n", {}, {}, {"a"}, true,
       6},
      // A section's name the reader does not know leaves its entries unread: told, so
      // that the file is kept before the next write drops them.
      {"a section name misspelt",
       "[NIMBREL V5.0]\n[CONSTANT]\ntotal = 1\nA: 1, 0\n[DRUDE]\ntotal = 1\nGold: 216, 72500\n", {},
       {"Gold"}, {}, true, 2},
      {"a section name misspelt after a section",
       "[DRUDE]\ntotal = 1\nGold: 216, 72500\n[TABLES]\ntotal = 1\nt:\n1 1 0\n0 0 0\n", {},
       {"Gold"}, {}, true, 4},
      {"counts that match", "[CONSTANTS]\ntotal = 1\nA: 1, 0\n\n[DRUDE]\ntotal = 1\nGold: 216, 72500\n",
       {"A"}, {"Gold"}, {}, false, 0},
      {"text without entries between sections is no damage",
       "[CONSTANTS]\ntotal = 1\nA: 1, 0\nsome words, 1 2 3\n[DRUDE]\ntotal = 1\nGold: 216, 72500\n",
       {"A"}, {"Gold"}, {}, false, 0},
      {"lines with a colon before the first section are headers",
       "[NIMBREL V5.0]\nWeb: example\nFax: 1\n[CONSTANTS]\ntotal = 1\nA: 1, 0\n", {"A"}, {}, {},
       false, 0},
      {"a name with blanks", "[CONSTANTS]\ntotal = 2\nMy glass: 1.5, 0\nB: 2, 0\n",
       {"My glass", "B"}, {}, {}, false, 0},
      {"names with blanks sharing a line",
       "[CONSTANTS]\ntotal = 2\nMy  glass : 1.5, 0 Your glass: 2, 0\n", {"My  glass", "Your glass"},
       {}, {}, false, 0},
      {"a table name with a blank", "[TABLE]\ntotal = 1\nwet sand: \n1 1.5 0\n0. 0. 0.\n", {}, {},
       {"wet sand"}, false, 0},
      {"a name with a colon in it", "[DRUDE]\ntotal = 1\nAu:1: 216, 72500\n", {}, {"Au:1"}, {},
       false, 0},
      // A name without its colon keeps its last letter (it lost it, silently), told.
      {"a name without a colon keeps its last letter",
       "[CONSTANTS]\ntotal = 2\nAb 1, 0\nB: 2, 0\n", {"Ab", "B"}, {}, {}, true, 3},
      {"a mark at the end of a name without a colon stands for the colon",
       "[CONSTANTS]\ntotal = 2\nAb; 1, 0\nB: 2, 0\n", {"Ab", "B"}, {}, {}, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialsReadResult r;
    const CMaterials db = ReadText(c.text, &r);
    EXPECT_TRUE(r.bComplete) << r.strError;
    EXPECT_EQ(r.bDamaged, c.bDamaged) << r.strError;
    EXPECT_EQ(r.IsDamaged(), c.bDamaged);
    EXPECT_EQ(r.nLine, c.nLine) << r.strError;
    auto names = [&db](int nModel) {
      std::vector<std::string> v;
      for (int i = 0; i < db.GetCount(nModel); ++i) v.push_back(db.GetName(i, nModel));
      return v;
    };
    CMaterials defaults;
    defaults.AddDefaults();
    const std::pair<int, const std::vector<std::string>*> lists[] = {
        {MODEL_CONSTANT, &c.constants}, {MODEL_DRUDE, &c.drude}, {MODEL_TABLE, &c.tables}};
    for (const auto& [nModel, expected] : lists) {
      std::vector<std::string> want = *expected;
      if (want.empty())
        for (int i = 0; i < defaults.GetCount(nModel); ++i) want.push_back(defaults.GetName(i, nModel));
      EXPECT_EQ(names(nModel), want) << "model " << nModel;
    }
  }
  // The values stay with their names.
  const CMaterials db = ReadText("[CONSTANTS]\ntotal = 1\nMy glass: 1.5, 0.25\n[DRUDE]\ntotal = 2\nGold: 216, 72500\n");
  EXPECT_EQ(db.m_arConstant[0].m_dN, 1.5);
  EXPECT_EQ(db.m_arConstant[0].m_dK, 0.25);
  EXPECT_EQ(db.m_arDrude[0].m_dDamping, 216);
  EXPECT_EQ(db.m_arDrude[0].m_dPlasmaFreq, 72500);
}

// A line is one entry: a malformed one costs that entry alone (the entries before and
// after it keep their places and values) and is damage the reading goes past.
struct MalformedLine {
  const char* what;
  const char* line;    // the second of three entries
  std::string name;    // what it reads as
  double n, k;
  int nLine;           // of the damage; 0: none
};

void PrintTo(const MalformedLine& c, std::ostream* os) { *os << c.what; }

class MalformedEntryLine : public MaterialsFileTest,
                           public ::testing::WithParamInterface<MalformedLine> {};

TEST_P(MalformedEntryLine, CostsItsOwnEntryAlone) {
  const MalformedLine& c = GetParam();
  const std::string text = std::string("[CONSTANTS]\ntotal = 3\nOnes: 1, 0\n") + c.line +
                           "\nOne.5: 1.5, 0.25\n\n[DRUDE]\ntotal = 1\nGold: 216, 72500\n";
  MaterialsReadResult r;
  const CMaterials db = ReadText(text, &r);
  EXPECT_TRUE(r.bComplete) << r.strError;
  EXPECT_EQ(r.bDamaged, c.nLine > 0) << r.strError;
  EXPECT_EQ(r.nLine, c.nLine) << r.strError;
  ASSERT_EQ(db.GetCount(MODEL_CONSTANT), 3);
  EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), "Ones");
  EXPECT_EQ(db.GetName(1, MODEL_CONSTANT), c.name);
  EXPECT_EQ(db.m_arConstant[1].m_dN, c.n);
  EXPECT_EQ(db.m_arConstant[1].m_dK, c.k);
  EXPECT_EQ(db.GetName(2, MODEL_CONSTANT), "One.5");
  EXPECT_EQ(db.m_arConstant[2].m_dN, 1.5);
  EXPECT_EQ(db.m_arConstant[2].m_dK, 0.25);
  ASSERT_EQ(db.GetCount(MODEL_DRUDE), 1);
  EXPECT_EQ(db.GetName(0, MODEL_DRUDE), "Gold");
}

INSTANTIATE_TEST_SUITE_P(
    MaterialsFile, MalformedEntryLine,
    ::testing::Values(
        MalformedLine{"one value too many", "Glass: 1.5, 0, 0", "Glass", 1.5, 0, 4},
        MalformedLine{"a note after the values", "Glass: 1.5, 0.5 # note", "Glass", 1.5, 0.5, 4},
        MalformedLine{"a note with a colon", "Glass: 1.5, 0.5 # note: old", "Glass", 1.5, 0.5,
                      4},
        MalformedLine{"a second colon word", "a: b: 1, 0", "a", 0, 1, 4},
        MalformedLine{"a value that is no number", "Glass: 1.5, low", "Glass", 1.5, 0, 4},
        MalformedLine{"a number with letters after it", "Glass: 1.5x, 0.5", "Glass", 1.5, 0.5,
                      4},
        MalformedLine{"a value missing", "Glass: 1.5", "Glass", 1.5, 0, 4},
        MalformedLine{"no values", "Glass:", "Glass", 0, 0, 4},
        MalformedLine{"values on the next line, one too many", "Glass:\n1.5, 0.5, 7", "Glass", 1.5,
                      0.5, 5},
        // Commas separate values as blanks do.
        MalformedLine{"a blank before the comma", "Glass: 1.5 , 0.5", "Glass", 1.5, 0.5, 0},
        MalformedLine{"no blank after the comma", "Glass: 1.5,0.5", "Glass", 1.5, 0.5, 0},
        MalformedLine{"values on the next line", "Glass:\n 1.5,\n 0.5", "Glass", 1.5, 0.5, 0}),
    NameOfRow<MalformedLine>);

// Files of hand-made layouts and damage, read as words: entries split over lines or
// sharing them read whole, and a malformed entry or table row costs itself alone.
struct WordsFile {
  const char* what;
  const char* text;
  struct Constant {
    std::string name;
    double n, k;
  };
  std::vector<Constant> constants;  // {}: the defaults
  struct Table {
    std::string name;
    std::vector<double> lambdas;
    std::vector<double> ns = {};  // {}: not checked
    std::vector<double> ks = {};  // {}: not checked
  };
  std::vector<Table> tables;  // {}: the defaults
  int nLine;                  // of the first damage; 0: none
  const char* error = nullptr;  // what the notice says of it (nullptr: not checked)
};

void PrintTo(const WordsFile& c, std::ostream* os) { *os << c.what; }

class ReadByWords : public MaterialsFileTest, public ::testing::WithParamInterface<WordsFile> {};

TEST_P(ReadByWords, EveryEntryKeepsItsPlace) {
  const WordsFile& c = GetParam();
  MaterialsReadResult r;
  const CMaterials db = ReadText(c.text, &r);
  EXPECT_TRUE(r.bComplete) << r.strError;
  EXPECT_EQ(r.bDamaged, c.nLine > 0) << r.strError;
  EXPECT_EQ(r.nLine, c.nLine) << r.strError;
  if (c.error) {
    EXPECT_EQ(r.strError, c.error);
  }
  CMaterials defaults;
  defaults.AddDefaults();
  const std::vector<WordsFile::Constant>& constants = c.constants;
  if (constants.empty()) {
    EXPECT_EQ(db.GetCount(MODEL_CONSTANT), defaults.GetCount(MODEL_CONSTANT));
  } else {
    ASSERT_EQ(db.GetCount(MODEL_CONSTANT), static_cast<int>(constants.size()));
    for (size_t i = 0; i < constants.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(db.m_arConstant[i].m_strName, constants[i].name);
      EXPECT_EQ(db.m_arConstant[i].m_dN, constants[i].n);
      EXPECT_EQ(db.m_arConstant[i].m_dK, constants[i].k);
    }
  }
  if (c.tables.empty()) {
    ASSERT_EQ(db.GetCount(MODEL_TABLE), 1);
    EXPECT_EQ(db.GetName(0, MODEL_TABLE), "constant");
  } else {
    ASSERT_EQ(db.GetCount(MODEL_TABLE), static_cast<int>(c.tables.size()));
    for (size_t i = 0; i < c.tables.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(db.m_arTable[i].m_strName, c.tables[i].name);
      EXPECT_EQ(db.m_arTable[i].m_arLambda, c.tables[i].lambdas);
      if (!c.tables[i].ns.empty()) {
        EXPECT_EQ(db.m_arTable[i].m_arN, c.tables[i].ns);
      }
      if (!c.tables[i].ks.empty()) {
        EXPECT_EQ(db.m_arTable[i].m_arK, c.tables[i].ks);
      }
    }
  }
}

const WordsFile::Constant kOnes{"Ones", 1, 0}, kOne5{"One.5", 1.5, 0.25};

INSTANTIATE_TEST_SUITE_P(
    MaterialsFile, ReadByWords,
    ::testing::Values(
        WordsFile{"entries sharing lines and split over them",
                  "[CONSTANTS]\ntotal = 4\nOnes: 1, 0 One.25: 1.25,\n 0 One.5: 1.5, 0\nMyGlass: 1.6, 0\n",
                  {{"Ones", 1, 0}, {"One.25", 1.25, 0}, {"One.5", 1.5, 0}, {"MyGlass", 1.6, 0}},
                  {},
                  0},
        WordsFile{"a name and each value on lines of their own",
                  "[CONSTANTS]\ntotal = 3\nOnes:\n 1,\n 0\nTwo: 2,\n0 Three:\n3\n0\n",
                  {{"Ones", 1, 0}, {"Two", 2, 0}, {"Three", 3, 0}},
                  {},
                  0},
        WordsFile{"a section's entries all on one line",
                  "[CONSTANTS] \ntotal = 3 Ones: 1, 0 Glass: 1.5, 0.5 One.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  0},
        WordsFile{"a value that is no number, sharing a line",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0 Glass: 1.5, low One.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0}, kOne5},
                  {},
                  3},
        WordsFile{"a value too many, sharing a line",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0 Glass: 1.5, 0, 7 One.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0}, kOne5},
                  {},
                  3},
        WordsFile{"a value missing, sharing a line",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0 Glass: 1.5 One.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0}, kOne5},
                  {},
                  3},
        WordsFile{"a note with a colon, then an entry on the next line",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0 Glass: 1.5,\n 0.5 # note: old\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  4},
        WordsFile{"a note line between entries",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\n# measured in May\nGlass: 1.5, 0.5\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  4},
        WordsFile{"a note as the last words of a section",
                  "[CONSTANTS]\ntotal = 2\nOnes: 1, 0\nOne.5: 1.5, 0.25 # note\n[TABLE]\ntotal = 1\nt:\n1 1 0\n0. 0. 0.\n",
                  {kOnes, kOne5},
                  {{"t", {1}}},
                  4},
        WordsFile{"a table row with a value that is no number",
                  "[TABLE]\ntotal = 1\nSi:\n0.3 5.O 0.1\n0.5 4.3 0.01\n0. 0. 0.\n\n[CONSTANTS]\ntotal = 2\n"
                  "Ones: 1, 0\nMyGlass: 1.61, 0\n",
                  {kOnes, {"MyGlass", 1.61, 0}},
                  {{"Si", {0.5}}},
                  4},
        WordsFile{"a damaged closing row",
                  "[TABLE]\ntotal = 2\na:\n1 1 0\n0. 0. O.\nb:\n2 2 0\n0 0 0\n[CONSTANTS]\ntotal = 1\nOnes: 1, 0\n",
                  {kOnes},
                  {{"a", {1}}, {"b", {2}}},
                  5},
        WordsFile{"a damaged row sharing a line with the next table",
                  "[TABLE]\ntotal = 2\na: 1 1 0 2 x 0 0 0 0 b: 3 3 0 0 0 0\n",
                  {},
                  {{"a", {1}}, {"b", {3}}},
                  3},
        WordsFile{"table values joined by commas",
                  "[TABLE]\ntotal = 1\na:\n1, 1, 0\n2,2,0\n0, 0, 0\n",
                  {},
                  {{"a", {1, 2}}},
                  0},
        WordsFile{"a table without its closing row before the next one",
                  "[TABLE]\ntotal = 2\na:\n1 1 0\nb:\n2 2 0\n0 0 0\n",
                  {},
                  {{"a", {1}}, {"b", {2}}},
                  3}),
    NameOfRow<WordsFile>);

// Files edited by hand as people do: entries written without blanks, note lines, values
// that are no number a material can hold, table rows of too few or too many numbers.
// Every entry keeps its place; what is damaged is told with its own line.
INSTANTIATE_TEST_SUITE_P(
    HandEdited, ReadByWords,
    ::testing::Values(
        // A name ends at its colon, a value at its comma, blanks or not.
        WordsFile{"no blanks after the colon and the comma",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nGlass:1.5,0\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0}, kOne5},
                  {},
                  0},
        WordsFile{"a blank before the colon and none after it",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nGlass :1.5, 0\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0}, kOne5},
                  {},
                  0},
        WordsFile{"the first entry without blanks",
                  "[CONSTANTS]\ntotal = 3\nOnes:1,0\nGlass: 1.5, 0\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0}, kOne5},
                  {},
                  0},
        WordsFile{"entries without blanks sharing a line",
                  "[CONSTANTS]\ntotal = 3\nOnes:1,0 Glass:1.5,0.5 One.5:1.5,0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  0},
        WordsFile{"a name of two words without a blank after the colon",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nMy glass:1.5, 0.5\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"My glass", 1.5, 0.5}, kOne5},
                  {},
                  0},
        WordsFile{"a name holding a colon, without a blank after it",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nAu:1:1.5,0.5\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Au:1", 1.5, 0.5}, kOne5},
                  {},
                  0},
        WordsFile{"a name holding a colon and a number, a blank before its own colon",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nx:1 : 1.5, 0.5\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"x:1", 1.5, 0.5}, kOne5},
                  {},
                  0},
        WordsFile{"names holding a colon or a comma, as written",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nAu:1: 1.5, 0.5\nOne.5,a:b: 1.5, 0.25\n",
                  {kOnes, {"Au:1", 1.5, 0.5}, {"One.5,a:b", 1.5, 0.25}},
                  {},
                  0},
        WordsFile{"a note line holding a time",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\n; measured 12:30\nGlass: 1.5, 0 # at 12:30\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0}, kOne5},
                  {},
                  4,
                  "passed over as a note"},
        WordsFile{"names of a number or a mark, a blank before the colon",
                  "[TABLE]\ntotal = 3\n12 : \n1 1 0\n0 0 0\n% :\n2 2 0\n0 0 0\n_ :3 3 0\n0 0 0\n",
                  {},
                  {{"12", {1}}, {"%", {2}}, {"_", {3}}},
                  0},
        WordsFile{"a table name without a blank after the colon",
                  "[TABLE]\ntotal = 2\nSi:0.5 4.3 0.01\n0. 0. 0.\nb:1,1,0 0,0,0\n",
                  {},
                  {{"Si", {0.5}}, {"b", {1}}},
                  0},
        // A line that begins no entry costs itself alone.
        WordsFile{"a note line of words and numbers",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\n# 1.5 um data\nOne.25: 1.25, 0\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"One.25", 1.25, 0}, kOne5},
                  {},
                  4,
                  "passed over as a note"},
        WordsFile{"a note line before the first entry",
                  "[CONSTANTS]\ntotal = 2\nNOTE 1.5 um data\nOnes: 1, 0\nOne.5: 1.5, 0.25\n",
                  {kOnes, kOne5},
                  {},
                  3,
                  "passed over as a note"},
        WordsFile{"a note line where values are due",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nGlass:\n# 1.5 um data\n1.5, 0.5\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  5,
                  "passed over as a note"},
        WordsFile{"a note line between tables",
                  "[TABLE]\ntotal = 2\na:\n1 1 0\n0 0 0\n# 1.5 um data\nb:\n2 2 0\n0 0 0\n",
                  {},
                  {{"a", {1}}, {"b", {2}}},
                  6,
                  "passed over as a note"},
        // Values a material cannot hold: the entry keeps its place, with 0 for them.
        WordsFile{"infinity and not-a-number",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nB: inf, nan\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"B", 0, 0}, kOne5},
                  {},
                  4,
                  "could not be read whole: \"inf\" is no number and is read as 0"},
        WordsFile{"a value beyond the range of numbers",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nB: 1e400, 0.5\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"B", 0, 0.5}, kOne5},
                  {},
                  4,
                  "could not be read whole: \"1e400\" is no number and is read as 0"},
        WordsFile{"a hexadecimal value",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nB: 1.5, 0x10\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"B", 1.5, 0}, kOne5},
                  {},
                  4,
                  "could not be read whole: \"0x10\" is no number and is read as 0"},
        WordsFile{"infinity in a table row",
                  "[TABLE]\ntotal = 2\na:\n0.5 inf 0\n1 1.5 0\n0 0 0\nb:\n2 2 0\n0 0 0\n",
                  {},
                  {{"a", {1}}, {"b", {2}}},
                  4,
                  "could not be read: the row holds \"inf\", which is no number; it is left out"},
        // A row line that does not hold three numbers costs itself alone.
        // A row line of two numbers among rows of three is wavelength and n, k 0, told:
        // the table is decided on all its lines, so no row takes another's numbers.
        WordsFile{"a table row of two numbers",
                  "[TABLE]\ntotal = 2\nSi:\n0.3 5\n0.5 4.3 0.01\n0. 0. 0.\nb:\n1 1 0\n0 0 0\n",
                  {},
                  {{"Si", {0.3, 0.5}, {5, 4.3}, {0, 0.01}}, {"b", {1}}},
                  4,
                  "read as wavelength and n, k 0"},
        WordsFile{"a table row of four numbers",
                  "[TABLE]\ntotal = 2\nSi:\n0.3 5 0.1 9\n0.5 4.3 0.01\n0. 0. 0.\nb:\n1 1 0\n0 0 0\n",
                  {},
                  {{"Si", {0.5}, {4.3}}, {"b", {1}}},
                  4,
                  "could not be read: a row of 4 numbers, not 3; it is left out"},
        WordsFile{"a short row before the closing row",
                  "[TABLE]\ntotal = 2\nSi:\n0.3 5 0.1\n0.5 4.3\n0. 0. 0.\nb:\n1 1 0\n0 0 0\n",
                  {},
                  {{"Si", {0.3, 0.5}, {5, 4.3}, {0.1, 0}}, {"b", {1}}},
                  5,
                  "read as wavelength and n, k 0"},
        // Once read as threes, which took n and the next wavelength for k.
        WordsFile{"a table of wavelength and n where one row gives k",
                  "[TABLE]\ntotal = 1\nSiO2:\n0.3 1.48\n0.4 1.47 0\n0.5 1.46\n0.6 1.458\n0. 0. 0.\n",
                  {},
                  {{"SiO2", {0.3, 0.4, 0.5, 0.6}, {1.48, 1.47, 1.46, 1.458}, {0, 0, 0, 0}}},
                  4,
                  "read as wavelength and n, k 0"},
        WordsFile{"a table whose later rows leave out k",
                  "[TABLE]\ntotal = 1\nSi:\n0.3 5 0.1\n0.5 4.3\n0.7 4\n0.9 3\n0 0 0\n",
                  {},
                  {{"Si", {0.3, 0.5, 0.7, 0.9}, {5, 4.3, 4, 3}, {0.1, 0, 0, 0}}},
                  5,
                  "read as wavelength and n, k 0"},
        // Row lines all of four numbers (a temperature after k) are rows of their first
        // three, told: once read as threes, which took the fourth number for the next
        // row's wavelength whenever the count was a multiple of three.
        WordsFile{"a table of four numbers a line",
                  "[TABLE]\ntotal = 1\nSi:\n0.3 5 0.1 20\n0.5 4.3 0.01 20\n0.7 4 0 20\n0 0 0\n",
                  {},
                  {{"Si", {0.3, 0.5, 0.7}, {5, 4.3, 4}, {0.1, 0.01, 0}}},
                  4},
        // Rows laid out across lines whose wavelengths do not increase are read as
        // written (three at a time), and told.
        WordsFile{"rows laid out across lines, wavelengths out of order",
                  "[TABLE]\ntotal = 1\nSi:\n0.3 5\n0.1 0.2 4\n0.01 0 0 0\n",
                  {},
                  {{"Si", {0.2, 0.3}, {4, 5}, {0.01, 0.1}}},
                  4,
                  "read as rows of three numbers across its lines, as written; their wavelengths "
                  "go back"},
        // A line whose first word begins with "#", ";" or "//" is a note, whole: what
        // follows the mark is no entry, and costs no entry.
        WordsFile{"an entry commented out",
                  "[CONSTANTS]\ntotal = 2\nOnes: 1, 0\n# One.25: 1.25, 0\nOne.5: 1.5, 0.25\n",
                  {kOnes, kOne5},
                  {},
                  4,
                  "passed over as a note"},
        WordsFile{"entries commented out with each mark",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\n# old value: 1.49, 0\nGlass: 1.5, 0.5\n"
                  "; Old: 1.3, 0\n//Older: 1.2, 0\n#Oldest:1.1,0\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  4},
        WordsFile{"a table commented out line by line",
                  "[TABLE]\ntotal = 2\n# Si:\n# 0.3 5 0.1\n# 0.5 4.3 0.01\n# 0. 0. 0.\nGe:\n0.5 4 0\n"
                  "0 0 0\nb:\n1 1 0\n0 0 0\n",
                  {},
                  {{"Ge", {0.5}}, {"b", {1}}},
                  3},
        WordsFile{"a table row commented out",
                  "[TABLE]\ntotal = 2\nSi:\n0.3 5 0.1\n#0.4 4.6 0.05\n0.5 4.3 0.01\n0. 0. 0.\nb:\n1 1 0\n"
                  "0 0 0\n",
                  {},
                  {{"Si", {0.3, 0.5}, {5, 4.3}}, {"b", {1}}},
                  5},
        WordsFile{"a note line before the count",
                  "[CONSTANTS]\n# my glasses\ntotal = 2\nOnes: 1, 0\nOne.5: 1.5, 0.25\n",
                  {kOnes, kOne5},
                  {},
                  2},
        WordsFile{"an entry commented out after a section's entries",
                  "[CONSTANTS]\ntotal = 2\nOnes: 1, 0\nOne.5: 1.5, 0.25\n# Glass: 1.5, 0\n",
                  {kOnes, kOne5},
                  {},
                  5},
        // A table of wavelength and n alone (two numbers on every row line) is read as
        // written, with k 0, and told: the file is written back three numbers a line.
        WordsFile{"a table of wavelength and n only",
                  "[TABLE]\ntotal = 2\nSiO2:\n0.3 1.48\n0.4 1.47\n0.6 1.46\n1.0 1.45\n0. 0. 0.\n"
                  "b:\n1 1 0\n0 0 0\n",
                  {},
                  {{"SiO2", {0.3, 0.4, 0.6, 1.0}, {1.48, 1.47, 1.46, 1.45}, {0, 0, 0, 0}},
                   {"b", {1}}},
                  4,
                  "read as wavelength and n, k 0, as is every row of the table"},
        WordsFile{"a table of wavelength and n only, a multiple of three numbers",
                  "[TABLE]\ntotal = 1\nSiO2:\n0.3 1.48\n0.4 1.47\n0.6 1.46\n0.8 1.455\n1.0 1.45\n"
                  "1.2 1.44\n0. 0. 0.\n",
                  {},
                  {{"SiO2", {0.3, 0.4, 0.6, 0.8, 1.0, 1.2}, {1.48, 1.47, 1.46, 1.455, 1.45, 1.44},
                    {0, 0, 0, 0, 0, 0}}},
                  4},
        // Rows laid out across lines whose numbers come in threes up to the closing row
        // are read three at a time.
        WordsFile{"rows laid out across lines, 4 3 2 numbers a line",
                  "[TABLE]\ntotal = 2\nSi:\n0.3 5 0.1 0.5\n4.3 0.01 0.7\n4 0\n0 0 0\nb:\n1 1 0\n0 0 0\n",
                  {},
                  {{"Si", {0.3, 0.5, 0.7}, {5, 4.3, 4}, {0.1, 0.01, 0}}, {"b", {1}}},
                  0},
        WordsFile{"rows laid out across lines, 1 3 3 2 numbers a line",
                  "[TABLE]\ntotal = 2\nSi:\n0.3\n5 0.1 0.5\n4.3 0.01 0.7\n4 0\n0 0 0\nb:\n1 1 0\n"
                  "0 0 0\n",
                  {},
                  {{"Si", {0.3, 0.5, 0.7}, {5, 4.3, 4}, {0.1, 0.01, 0}}, {"b", {1}}},
                  0},
        // A section name in another case is that section, told.
        WordsFile{"a section name in another case",
                  "[NIMBREL V5.0]\n[Constants]\ntotal = 1\nMyGlass: 1.6, 0\n\n[TABLE]\ntotal = 1\nt:\n"
                  "1 1 0\n0 0 0\n",
                  {{"MyGlass", 1.6, 0}},
                  {{"t", {1}}},
                  2,
                  "read as [CONSTANTS] (its name was written \"[Constants]\")"},
        // On a line of its own, a section's name with blanks in its brackets, or in
        // capitals without them, is that section, told (it was passed over, and the
        // next write replaced the entries under it with the defaults).
        WordsFile{"a section name with blanks in its brackets",
                  "[ CONSTANTS ]\ntotal = 1\nMyGlass: 1.6, 0\n",
                  {{"MyGlass", 1.6, 0}},
                  {},
                  1,
                  "read as [CONSTANTS] (its name was written \"[ CONSTANTS ]\")"},
        WordsFile{"a section name without its brackets",
                  "[TABLE]\ntotal = 1\nt:\n1 1 0\n0 0 0\nCONSTANTS\ntotal = 1\nMyGlass: 1.6, 0\n",
                  {{"MyGlass", 1.6, 0}},
                  {{"t", {1}}},
                  6,
                  "read as [CONSTANTS] (its name was written \"CONSTANTS\")"},
        // Lines of marks, spaces other than blanks and notes after an entry's values
        // take no entry's place; those spaces separate values.
        WordsFile{"separator lines",
                  "[CONSTANTS]\ntotal = 2\nOnes: 1, 0\n==========\n\u2026\n\u00a0\u00a0\nOne.5: 1.5, 0.25\n",
                  {kOnes, kOne5},
                  {},
                  4,
                  "passed over as a note"},
        WordsFile{"an entry with = for its colon and a note after it",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nGlass = 1.5, 0.5 # comment\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  4,
                  "read as the entry \"Glass\" (its colon was missing)"},
        WordsFile{"other spaces between values",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nGlass:\u20071.5,\u20090.5\u3000\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  4,
                  "read with blanks for its no-break spaces"},
        WordsFile{"an entry commented out, indented with a no-break space",
                  "[CONSTANTS]\ntotal = 2\nOnes: 1, 0\n\u00a0# Old: 1.3, 0\nOne.5: 1.5, 0.25\n",
                  {kOnes, kOne5},
                  {},
                  4,
                  "passed over as a note"},
        // Names that the build before wrote as typed, "#", ";" or "//" first, look like
        // notes: the count tells them from entries commented out (with them the entries
        // match it), and they keep their places, told.
        WordsFile{"a name written with \"#\" first, as the count shows",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\n#3: 1.7, 0\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"#3", 1.7, 0}, kOne5},
                  {},
                  4,
                  "read as the entry \"#3\" (a name that begins as a note: with it the entries "
                  "match the \"total =\")"},
        WordsFile{"a name written with \"#\" first, and a note the count leaves out",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\n# measured in May\n#3: 1.7, 0\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"#3", 1.7, 0}, kOne5},
                  {},
                  4,
                  "passed over as a note"},
        WordsFile{"names written with \";\" and \"//\" first, a section after them",
                  "[CONSTANTS]\ntotal = 2\n;Al: 1, 0\n//Au: 2, 0\n[TABLE]\ntotal = 1\nt:\n1 1 0\n0 0 0\n",
                  {{";Al", 1, 0}, {"//Au", 2, 0}},
                  {{"t", {1}}},
                  3,
                  "read as the entry \";Al\" (a name that begins as a note: with it the entries "
                  "match the \"total =\")"},
        // A note never changes the section, whatever it names.
        WordsFile{"a note naming a section",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\n; MyGlass measured 2024, see the [Table] entry Si\n"
                  "MyGlass: 1.6, 0\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"MyGlass", 1.6, 0}, kOne5},
                  {},
                  4,
                  "passed over as a note"},
        // A model's second section adds its entries after the first's, told.
        WordsFile{"a model's section appended again",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nOne.25: 1.25, 0\nOne.5: 1.5, 0.25\n\n"
                  "[CONSTANTS]\ntotal = 1\nMine: 1.7, 0\n",
                  {kOnes, {"One.25", 1.25, 0}, kOne5, {"Mine", 1.7, 0}},
                  {},
                  7,
                  "read as more entries of [CONSTANTS], after those of its first section"},
        // An entry line without its colon keeps its place, told.
        WordsFile{"an entry with = for its colon",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nGlass = 1.5, 0.5\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  4,
                  "read as the entry \"Glass\" (its colon was missing)"},
        WordsFile{"an entry with = for its colon, without blanks",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nGlass=1.5,0.5\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  4,
                  "read as the entry \"Glass\" (its colon was missing)"},
        // A word alone on its line ("TODO") names no entry: it takes no entry's place.
        WordsFile{"a word alone",
                  "[CONSTANTS]\ntotal = 2\nOnes: 1, 0\nTODO\nOne.5: 1.5, 0.25\n",
                  {kOnes, kOne5},
                  {},
                  4,
                  "passed over as a note"},
        // A byte-order mark inside the file (files joined, a line pasted from another
        // program) is no part of a name: dropped, told.
        WordsFile{"a byte-order mark before a name inside the file",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\n\uFEFFGlass: 1.5, 0.5\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  4,
                  "read as the entry \"Glass\" (a byte-order mark in its name was dropped)"},
        WordsFile{"a byte-order mark within a table's name",
                  "[TABLE]\ntotal = 2\nS\uFEFFi:\n0.5 4.3 0.01\n0. 0. 0.\nb:\n1 1 0\n0 0 0\n",
                  {},
                  {{"Si", {0.5}, {4.3}, {0.01}}, {"b", {1}}},
                  3,
                  "read as the entry \"Si\" (a byte-order mark in its name was dropped)"},
        WordsFile{"values written with no-break spaces",
                  "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nGlass:\u00a01.5,\u00a00.5\nOne.5: 1.5, 0.25\n",
                  {kOnes, {"Glass", 1.5, 0.5}, kOne5},
                  {},
                  4,
                  "read with blanks for its no-break spaces"}),
    NameOfRow<WordsFile>);

// Whatever the writer writes reads back the same with its words spread over lines in
// any way: every word on a line of its own, lines of a few words whatever entry they
// belong to (a value and the next name on one line), all of a section on one line.
TEST_F(MaterialsFileTest, TheWritersFileReadsTheSameWithItsWordsOnAnyLines) {
  CMaterials original = Sample();
  original.m_arConstant.push_back({"", 2.5, 0});  // an empty name: ": 2.5, 0"
  original.m_arConstant.push_back({"7", 1.25, 0});  // a name that is a number: "7: 1.25, 0"
  // Tables of three rows after the others, so that laid out again a name falls at the
  // start, inside and at the end of a line.
  for (const char* name : {"t1", "t2", "t3"}) {
    CTable t;
    t.m_strName = name;
    for (int r = 1; r <= 3; ++r) t.AddRow(0.2 * r, 1 + r, 0.1 * r);
    original.m_arTable.push_back(t);
  }
  const std::string text = FormatMaterialsFile(original);
  for (const int nWords : {1, 2, 3, 4, 5, 6, 7, 0}) {
    SCOPED_TRACE(nWords);
    MaterialsReadResult r;
    const std::string reflowed = ReflowEntryWords(text, nWords, nWords == 2 ? "\r\n  " : "\n");
    ASSERT_NE(reflowed, text);
    const CMaterials back = ReadText(reflowed, &r);
    EXPECT_FALSE(r.IsDamaged()) << r.strError << " (line " << r.nLine << ")";
    ExpectSameDatabase(original, back);
  }
}

// The same line in a file of the process: told once, and the file as it was is kept
// as the backup at the next write, which writes every entry in its place.
TEST_F(MaterialsFileTest, AMalformedLineIsToldAndTheFileKept) {
  const struct {
    std::string damaged;
    std::string notice;   // what the notice says of the first damage
    std::string written;  // the section as the next write writes it
    bool bAsMeant = false;  // a hand edit read as meant, nothing lost
  } cases[] = {
      {"[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nGlass: 1.5, 0, 0\nOne.5: 1.5, 0\n",
       "line 4: passed over (more than an entry's values)",
       "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nGlass: 1.5, 0\nOne.5: 1.5, 0\n"},
      {"[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nB: inf, nan\nOne.5: 1.5, 0\n",
       "line 4: could not be read whole: \"inf\" is no number and is read as 0; line 4: could "
       "not be read whole: \"nan\" is no number and is read as 0",
       "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nB: 0, 0\nOne.5: 1.5, 0\n"},
      {"[CONSTANTS]\ntotal = 3\nOnes: 1, 0\n# 1.5 um data\nOne.25: 1.25, 0\nOne.5: 1.5, 0\n",
       "line 4: passed over as a note",
       "[CONSTANTS]\ntotal = 3\nOnes: 1, 0\nOne.25: 1.25, 0\nOne.5: 1.5, 0\n", true},
      {"[TABLE]\ntotal = 1\nSi:\n0.3 5\n0.5 4.3 0.01\n0. 0. 0.\n",
       "line 4: read as wavelength and n, k 0",
       "[TABLE]\ntotal = 1\nSi: \n0.3 5 0 \n0.5 4.3 0.01 \n0. 0. 0.\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damaged);
    Spit(m_path, c.damaged);
    fs::remove(CMaterialsFile::BackupPath(m_path));
    CMaterialsFile file(m_path);
    CMaterials db;
    ASSERT_TRUE(file.LoadOnce(db));
    EXPECT_TRUE(file.IsBackupPending());
    const std::string notice = file.ReadNotice();
    const std::string frame = c.bAsMeant ? " holds hand edits, every one read as meant ("
                                         : " was not read whole: some of what it holds is not in use (";
    EXPECT_NE(notice.find(frame + c.notice + ")"), std::string::npos) << notice;
    ASSERT_TRUE(file.Write(db));
    EXPECT_EQ(Slurp(CMaterialsFile::BackupPath(m_path)), c.damaged);
    EXPECT_NE(Slurp(m_path).find(c.written), std::string::npos) << Slurp(m_path);
  }
}

// The notice names every line that was not taken as written, each with what was done
// with it: a harmless note no longer hides a damaged value later in the file; past the
// first five it says how many more there are.
TEST_F(MaterialsFileTest, TheNoticeNamesEveryLineNotTakenAsWritten) {
  const std::string path = m_path;
  const struct {
    std::string text;
    std::string frame;  // what the notice says of the file
    std::string listed;
  } cases[] = {
      {"[CONSTANTS]\ntotal = 1\n// Foo: 1.4, 0\nOnes: 1, 0\n[DRUDE]\ntotal = 1\nAluminum: 647, 1l9000\n",
       " was not read whole: some of what it holds is not in use ",
       "(line 3: passed over as a note; line 7: could not be read whole: \"1l9000\" is no "
       "number and is read as 1)"},
      // Notes alone: nothing was lost, and the notice says so.
      {"[CONSTANTS]\ntotal = 1\n# a\n# b\n# c\n# d\n# e\n# f\n# g\nOnes: 1, 0\n",
       " holds hand edits, every one read as meant ",
       "(line 3: passed over as a note; line 4: passed over as a note; line 5: passed over as "
       "a note; line 6: passed over as a note; line 7: passed over as a note; "
       "and 2 more lines)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string notice = NoticeOfFile(path, c.text);
    EXPECT_NE(notice.find(c.frame + c.listed + "."), std::string::npos) << notice;
  }
}

// Each kind of line not taken as written is told with what was done with it, and the
// notice's opening says whether anything was lost: hand edits read as meant lose
// nothing, and then it never says the file could not be read.
TEST_F(MaterialsFileTest, TheNoticeSaysWhatWasDoneWithEachKindOfLine) {
  const std::string longWord(300, '1');
  const struct {
    const char* name;
    std::string text;
    std::string listed;  // the first line listed, with what was done with it
    bool bAsMeant;
  } cases[] = {
      {"a note", "[CONSTANTS]\ntotal = 1\n# old\nOnes: 1, 0\n", "line 3: passed over as a note", true},
      {"a name without its colon", "[CONSTANTS]\ntotal = 1\nGlass = 1.5, 0\n",
       "line 3: read as the entry \"Glass\" (its colon was missing)", true},
      {"a section name in another case", "[Constants]\ntotal = 1\nOnes: 1, 0\n",
       "line 1: read as [CONSTANTS] (its name was written \"[Constants]\")", true},
      {"a model's second section", "[CONSTANTS]\ntotal = 1\nOnes: 1, 0\n[CONSTANTS]\ntotal = 1\nTwos: 2, 0\n",
       "line 4: read as more entries of [CONSTANTS], after those of its first section", true},
      {"a name that begins as a note, as the count shows", "[CONSTANTS]\ntotal = 1\n#3: 1.7, 0\n",
       "line 3: read as the entry \"#3\" (a name that begins as a note: with it the entries "
       "match the \"total =\")",
       true},
      {"no-break spaces", "[CONSTANTS]\ntotal = 1\nOnes:\u00a01,\u00a00\n",
       "line 3: read with blanks for its no-break spaces", true},
      {"a byte-order mark in a name", "[CONSTANTS]\ntotal = 1\n\uFEFFGlass: 1.5, 0\n",
       "line 3: read as the entry \"Glass\" (a byte-order mark in its name was dropped)", true},
      {"a table of two numbers a line", "[TABLE]\ntotal = 1\nt:\n0.3 1.5\n0.5 1.4\n0 0 0\n",
       "line 4: read as wavelength and n, k 0, as is every row of the table", true},
      {"a table row of two numbers", "[TABLE]\ntotal = 1\nt:\n0.3 1.5 0.1\n0.5 1.4\n0 0 0\n",
       "line 5: read as wavelength and n, k 0", true},
      {"a line of words", "[CONSTANTS]\ntotal = 1\nNOTE data\nOnes: 1, 0\n",
       "line 3: passed over as a note", true},
      {"a word alone", "[CONSTANTS]\ntotal = 1\nTODO\nOnes: 1, 0\n",
       "line 3: passed over as a note", true},
      {"a line of marks", "[CONSTANTS]\ntotal = 1\n==========\nOnes: 1, 0\n",
       "line 3: passed over as a note", true},
      {"a line that begins no entry", "[CONSTANTS]\ntotal = 1\nMy glass 1.5, 0\nOnes: 1, 0\n",
       "line 3: passed over (no entry)", false},
      {"a table of four numbers a line",
       "[TABLE]\ntotal = 1\nt:\n0.3 5 0.1 20\n0.5 4.3 0.01 20\n0.7 4 0 20\n0 0 0\n",
       "line 4: read as wavelength, n and k, the 1 numbers after them passed over, as on every "
       "row line of the table",
       false},
      {"more than an entry's values", "[CONSTANTS]\ntotal = 1\nOnes: 1, 0, 7\n",
       "line 3: passed over (more than an entry's values)", false},
      {"an entry beyond the count", "[CONSTANTS]\ntotal = 1\nOnes: 1, 0\nTwos: 2, 0\n",
       "line 4: passed over (an entry beyond the \"total =\" of [CONSTANTS])", false},
      {"fewer entries than the count", "[CONSTANTS]\ntotal = 2\nOnes: 1, 0\n[TABLE]\ntotal = 1\nt:\n1 1 0\n0 0 0\n",
       "line 4: read as the next section: [CONSTANTS] ends with fewer entries than its "
       "\"total =\" gives",
       false},
      {"a value that is no number", "[CONSTANTS]\ntotal = 1\nB: 1x, 0\n",
       "line 3: could not be read whole: \"1x\" is no number and is read as 1", false},
      {"an entry with fewer values", "[CONSTANTS]\ntotal = 2\nOnes: 1\nTwos: 2, 0\n",
       "line 3: could not be read: the entry has fewer than its 2 values and keeps the values "
       "before it",
       false},
      {"a table row holding no number", "[TABLE]\ntotal = 1\nt:\n0.3 x 0\n1 1 0\n0 0 0\n",
       "line 4: could not be read: the row holds \"x\", which is no number; it is left out", false},
      {"a table row of four numbers", "[TABLE]\ntotal = 1\nt:\n0.3 5 0.1 9\n1 1 0\n0 0 0\n",
       "line 4: could not be read: a row of 4 numbers, not 3; it is left out", false},
      {"a table without its closing row", "[TABLE]\ntotal = 2\na:\n1 1 0\nb:\n2 2 0\n0 0 0\n",
       "line 3: read as a table without its closing row \"0. 0. 0.\": its rows end before the "
       "next entry",
       false},
      {"a file that ends early", "[CONSTANTS]\ntotal = 2\nOnes: 1, 0\n",
       "line 4: the file ends here, before all entries of [CONSTANTS] its \"total =\" gives: "
       "those read are in use",
       false},
      {"a word too long", "[CONSTANTS]\ntotal = 1\nOnes: " + longWord + ", 0\n",
       "line 3: could not be read (a word of 250 characters or more): the reading stopped "
       "here, and nothing after it is in use",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string notice = NoticeOfFile(m_path, c.text);
    const std::string opening =
        c.bAsMeant ? " holds hand edits, every one read as meant ("
                   : " was not read whole: some of what it holds is not in use (";
    EXPECT_NE(notice.find("The materials file " + m_path + opening + c.listed), std::string::npos)
        << notice;
    if (c.bAsMeant) {
      EXPECT_EQ(notice.find("could not be read"), std::string::npos) << notice;
    }
    EXPECT_EQ(notice.find("Nothing was lost") != std::string::npos, c.bAsMeant) << notice;
  }
}

// A file whose count does not match is kept as the backup at the next write, and the
// user is told once what was found.
TEST_F(MaterialsFileTest, AMismatchedCountKeepsTheFileAndIsTold) {
  const std::string damaged =
      "[CONSTANTS]\ntotal = 4\nOnes: 1, 0\nOne.25: 1.25, 0\nOne.5: 1.5, 0\n[DRUDE]\ntotal = 1\n"
      "Gold: 216, 72500\n";
  Spit(m_path, damaged);
  CMaterialsFile file(m_path);
  CMaterials db;
  ASSERT_TRUE(file.LoadOnce(db));
  EXPECT_TRUE(file.GetLastRead().bComplete);
  EXPECT_TRUE(file.IsBackupPending());
  const std::string notice = file.ReadNotice();
  EXPECT_NE(notice.find(m_path +
                        " was not read whole: some of what it holds is not in use (line 6: read as "
                        "the next section: [CONSTANTS] ends with fewer entries than its \"total =\" "
                        "gives"),
            std::string::npos)
      << notice;
  EXPECT_NE(notice.find("kept as " + m_path + ".bak"), std::string::npos) << notice;
  ASSERT_TRUE(file.Write(db));
  EXPECT_EQ(Slurp(CMaterialsFile::BackupPath(m_path)), damaged);
  const std::string written = Slurp(m_path);
  EXPECT_NE(written.find("[CONSTANTS]\ntotal = 3\n"), std::string::npos);
  EXPECT_NE(written.find("[DRUDE]\ntotal = 1\nGold: 216, 72500\n"), std::string::npos);
  EXPECT_EQ(written.find("[DRUDE:"), std::string::npos);

  // A sound file tells nothing.
  CMaterialsFile sound(m_path);
  CMaterials db2;
  sound.Read(db2);
  EXPECT_EQ(sound.ReadNotice(), "");
  EXPECT_FALSE(sound.IsBackupPending());
}

TEST_F(MaterialsFileTest, TablesEndAtZerosEndOfFileOrDamage) {
  // Complete, then truncated: no closing line, the last triple cut short.
  MaterialsReadResult r;
  CMaterials db = ReadText(
      "[TABLE]\ntotal = 3\nfull: \n0.5 1.5 0.1 \n1 1.6 0.2\n0. 0. 0.\n"
      "cut: \n0.5 2.5 0.1 \n1 2.6", &r);
  EXPECT_FALSE(r.bComplete);
  ASSERT_EQ(db.m_arTable.size(), 2u);
  EXPECT_EQ(db.m_arTable[0].m_arN, (std::vector<double>{1.5, 1.6}));
  EXPECT_EQ(db.m_arTable[1].m_strName, "cut");
  EXPECT_EQ(db.m_arTable[1].m_arLambda, (std::vector<double>{0.5}));

  // Rows may share lines; three zeros in any spelling close the table.
  db = ReadText("[TABLE]\ntotal = 2\na: 0.5 1.5 0 1 1.6 0 0 0 0 b: 2 3 4\n-0 0.0 0e0\n", &r);
  EXPECT_TRUE(r.bComplete) << r.strError;
  ASSERT_EQ(db.m_arTable.size(), 2u);
  EXPECT_EQ(db.m_arTable[0].GetRowCount(), 2u);
  EXPECT_EQ(db.m_arTable[1].m_arK, (std::vector<double>{4}));

  // A value that is no number costs its row (with the rest of its line) alone: the
  // table keeps its other rows, and everything after it is read.
  db = ReadText("[TABLE]\ntotal = 2\na: 0.5 1.5 0 1 x 0\n0. 0. 0.\nb: \n0. 0. 0.\n"
                "[SCHOTT]\ntotal = 1\nlater: 1, 0, 0, 0, 0, 0\n", &r);
  EXPECT_TRUE(r.bComplete) << r.strError;
  EXPECT_TRUE(r.bDamaged);
  EXPECT_EQ(r.nLine, 3);
  ASSERT_EQ(db.m_arTable.size(), 2u);
  EXPECT_EQ(db.m_arTable[0].m_arLambda, (std::vector<double>{0.5}));
  EXPECT_EQ(db.m_arTable[1].m_strName, "b");
  EXPECT_EQ(db.GetName(0, MODEL_SCHOTT), "later");
}

TEST_F(MaterialsFileTest, CrLfAndLoneCrFilesReadLikeLfFiles) {
  const CMaterials original = Sample();
  std::string lf = FormatMaterialsFile(original);
  std::string crlf, cr;
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  for (const std::string* text : {&crlf, &cr}) {
    MaterialsReadResult r;
    const CMaterials back = ReadText(*text, &r);
    EXPECT_TRUE(r.bComplete) << r.strError;
    ExpectSameDatabase(original, back);
  }
}

TEST_F(MaterialsFileTest, HostileCountReadsOnlyWhatTheFileHolds) {
  // Two billion announced entries of every model; the file holds one each.
  std::string text = "[NIMBREL V5.0]\n";
  for (const char* sec : {"[CONSTANTS]", "[DRUDE]", "[SCHOTT]", "[TABLE]"})
    text += std::string(sec) + "\ntotal = 2000000000\n";
  text += "x: 1, 0\n";
  MaterialsReadResult r;
  const CMaterials db = ReadText(text, &r);
  EXPECT_FALSE(r.bComplete);
  // Each section ends at the next section name, which is never taken as an entry.
  EXPECT_TRUE(r.bDamaged);
  EXPECT_EQ(db.GetCount(MODEL_CONSTANT), 3);  // the defaults
  EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), "Ones");
  EXPECT_EQ(db.GetCount(MODEL_TABLE), 1);  // the default

  const std::string table = "[TABLE]\ntotal = 2000000000\nt: \n1 1 0\n";
  const CMaterials dbt = ReadText(table, &r);
  EXPECT_FALSE(r.bComplete);
  EXPECT_EQ(dbt.GetCount(MODEL_TABLE), 1);
  EXPECT_EQ(dbt.GetName(0, MODEL_TABLE), "t");
}

// A table of wavelength and n is decided on all its rows, however long: an export of
// thousands of rows of two numbers reads every row with k 0 (a look at the first
// 64 KB alone once took the rows past it as threes).
TEST_F(MaterialsFileTest, ALongTableOfWavelengthAndNReadsWhole) {
  std::string text = "[TABLE]\ntotal = 1\nexport:\n";
  for (int i = 0; i < 4500; ++i) text += kit::Format("%.5f 1.507446\n", 0.25 + i * 1e-4);
  text += "0. 0. 0.\n";
  ASSERT_GT(text.size(), 70000u);
  MaterialsReadResult r;
  const CMaterials db = ReadText(text, &r);
  EXPECT_EQ(r.nLine, 4);
  ASSERT_EQ(db.GetCount(MODEL_TABLE), 1);
  const CTable& t = db.m_arTable[0];
  ASSERT_EQ(t.GetRowCount(), 4500u);
  EXPECT_EQ(t.m_arK, std::vector<double>(4500, 0.0));
  EXPECT_EQ(t.m_arN, std::vector<double>(4500, 1.507446));
  EXPECT_NEAR(t.m_arLambda.back(), 0.25 + 4499e-4, 1e-12);
}

// Blank lines, however many, are passed over: they end no entry or table (the reader
// looks ahead over a bounded part of the text, and reads on past it).
TEST_F(MaterialsFileTest, LongRunsOfBlankLinesAreReadThrough) {
  const std::string blanks(200000, '\n');
  MaterialsReadResult r;
  const CMaterials db = ReadText("[CONSTANTS]\ntotal = 2\nA:" + blanks + "1.5," + blanks + "0.5\n" +
                                     blanks + "B: 2, 0\n[TABLE]\ntotal = 1\nt:\n1 2" + blanks +
                                     "3\n" + blanks + "0 0 0\n",
                                 &r);
  EXPECT_FALSE(r.IsDamaged()) << r.strError << " (line " << r.nLine << ")";
  ASSERT_EQ(db.GetCount(MODEL_CONSTANT), 2);
  EXPECT_EQ(db.m_arConstant[0].m_dN, 1.5);
  EXPECT_EQ(db.m_arConstant[0].m_dK, 0.5);
  EXPECT_EQ(db.GetName(1, MODEL_CONSTANT), "B");
  ASSERT_EQ(db.GetCount(MODEL_TABLE), 1);
  EXPECT_EQ(db.m_arTable[0].m_arK, (std::vector<double>{3}));
}

// Entries may share a line, so lines inside a section are not held to 249 characters;
// a line of 16 MB or more, which no layout of entries needs, ends the reading there (a
// hostile file does not make the reader hold more), and what was read before stays.
TEST_F(MaterialsFileTest, ALineOf16MBOrMoreStopsTheReading) {
  std::string line;
  while (line.size() < (size_t{16} << 20)) line += "1 2 3 ";
  MaterialsReadResult r;
  const CMaterials db =
      ReadText("[CONSTANTS]\ntotal = 2\nA: 1.5, 0\n" + line + "\nB: 2, 0\n", &r);
  EXPECT_FALSE(r.bComplete);
  EXPECT_EQ(r.nLine, 4);
  EXPECT_EQ(r.strError, "could not be read (a line of 16 MB or more): the reading stopped here, and nothing after it is in use");
  ASSERT_EQ(db.GetCount(MODEL_CONSTANT), 1);
  EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), "A");
  // Just below the bound the line is read (as damage the reading goes past).
  line.resize((size_t{16} << 20) - 2);
  const CMaterials below =
      ReadText("[CONSTANTS]\ntotal = 2\nA: 1.5, 0\n" + line + "\nB: 2, 0\n", &r);
  EXPECT_TRUE(r.bComplete) << r.strError;
  EXPECT_TRUE(r.bDamaged);
  EXPECT_EQ(below.GetName(1, MODEL_CONSTANT), "B");
}

TEST_F(MaterialsFileTest, LongLinesAndWordsStopTheReading) {
  const std::string head = "[SCHOTT]\ntotal = 1\na: 1, 0, 0, 0, 0, 0\n";
  const std::string tail = "\n[CONSTANTS]\ntotal = 1\nlate: 7, 0\n";
  MaterialsReadResult r;
  // 249 characters is a line; 250 is damage.
  CMaterials db = ReadText(head + std::string(249, '#') + tail, &r);
  EXPECT_TRUE(r.bComplete) << r.strError;
  EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), "late");
  db = ReadText(head + std::string(250, '#') + tail, &r);
  EXPECT_FALSE(r.bComplete);
  EXPECT_EQ(r.nLine, 4);
  EXPECT_EQ(db.GetName(0, MODEL_SCHOTT), "a");     // what was read stays
  EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), "Ones");  // the rest are defaults

  db = ReadText("[CONSTANTS]\ntotal = 2\nA: 1.1, 0\n" + std::string(300, 'n') + ": 2, 0\n", &r);
  EXPECT_FALSE(r.bComplete);
  ASSERT_EQ(db.GetCount(MODEL_CONSTANT), 1);
  EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), "A");
}

// Long lines read in work linear in their length: the characters the reader cuts into
// words, those it looks at again counted again, stay within a few times the file's
// length however long the line (a reader that looks through the rest of the line for
// each word looks at a megabyte line some 300,000 times). The entries about the line
// keep their places.
TEST_F(MaterialsFileTest, LongLinesReadInLinearWork) {
  const struct {
    const char* what;
    const char* word;  // repeated to make up the line
    const char* first = "";  // the line's first word
  } rows[] = {
      {"words that each may begin a section's line", "[a "},
      {"words before a colon far ahead", "w "},
      {"names that no number follows", "a: ", "% "},
      {"numbers after a name", "1, "},
      {"commas", ", "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string line = row.first;
    while (line.size() < 1000000) line += row.word;
    const std::string text = "[CONSTANTS]\ntotal = 2\nA: 1, 0\n" + line + "x:\nB: 2, 0\n";
    MaterialsReadResult r;
    const CMaterials db = ReadText(text, &r);
    EXPECT_TRUE(r.bDamaged);
    EXPECT_EQ(r.nLine, 4);
    EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), "A");
    EXPECT_EQ(db.GetName(1, MODEL_CONSTANT), "B");
    EXPECT_LT(r.nCharsLooked, 8 * text.size());
  }
}

TEST_F(MaterialsFileTest, ArbitraryBytesNeverCrash) {
  // A binary file: whatever it gives, it ends and every list has entries.
  std::string junk;
  unsigned s = 12345;
  for (int i = 0; i < 200000; ++i) {
    s = s * 214013u + 2531011u;
    junk.push_back(static_cast<char>((s >> 16) & 0xFF));
    if (i % 5000 == 0) junk += "\n[TABLE]\ntotal = 99999999\n";
  }
  const CMaterials db = ReadText(junk);
  for (int m = MODEL_CONSTANT; m <= MODEL_POLYNOMIAL; ++m) EXPECT_GE(db.GetCount(m), 1);
}

// ---------------------------------------------------------------------------------
// The file of the process

TEST_F(MaterialsFileTest, LoadOnceKeepsTheDatabaseInMemory) {
  Spit(m_path, "[CONSTANTS]\ntotal = 1\nfirst: 1.1, 0\n");
  CMaterialsFile file(m_path);
  CMaterials db;
  EXPECT_FALSE(file.IsLoaded());
  EXPECT_TRUE(file.LoadOnce(db));
  EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), "first");
  // A tool adds an entry in memory; a second frame must not lose it.
  db.m_arConstant.push_back({"VHre170000im0", 1.7, 0});
  Spit(m_path, "[CONSTANTS]\ntotal = 1\nchanged: 1.2, 0\n");
  EXPECT_FALSE(file.LoadOnce(db));
  ASSERT_EQ(db.GetCount(MODEL_CONSTANT), 2);
  EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), "first");
  // Writing keeps the addition.
  ASSERT_TRUE(file.Write(db));
  CMaterials back;
  ReadMaterialsFile(back, m_path);
  EXPECT_EQ(back.FindName(MODEL_CONSTANT, "VHre170000im0"), 1);
}

TEST_F(MaterialsFileTest, DamagedFileIsKeptAsBakOnTheFirstWrite) {
  const std::string damaged = "[CONSTANTS]\ntotal = 1\nA: 1.1, 0\n[TABLE]\ntotal = 1\nt: 1 x 0\n";
  Spit(m_path, damaged);
  CMaterialsFile file(m_path);
  CMaterials db;
  file.LoadOnce(db);
  EXPECT_FALSE(file.GetLastRead().bComplete);
  EXPECT_TRUE(file.IsBackupPending());

  std::string err;
  ASSERT_TRUE(file.Write(db, &err)) << err;
  const std::string bak = CMaterialsFile::BackupPath(m_path);
  EXPECT_EQ(Slurp(bak), damaged);
  EXPECT_EQ(Slurp(m_path), FormatMaterialsFile(db));
  EXPECT_FALSE(file.IsBackupPending());

  // Later writes leave the kept file alone.
  db.m_arConstant.push_back({"more", 2, 0});
  ASSERT_TRUE(file.Write(db));
  EXPECT_EQ(Slurp(bak), damaged);
  EXPECT_FALSE(fs::exists(m_path + ".tmp"));
}

TEST_F(MaterialsFileTest, AFailedWriteLeavesTheFileAndItsBackupWhole) {
  // A damaged file whose backup is pending, and a disk that fills up 1 KB into the
  // new text: the file stays as it was, and no temporary file is left behind.
  const std::string damaged = "[CONSTANTS]\ntotal = 1\nA: 1.1, 0\n[TABLE]\ntotal = 1\nt: 1 x 0\n";
  Spit(m_path, damaged);
  CMaterialsFile file(m_path);
  CMaterials db;
  file.LoadOnce(db);
  ASSERT_TRUE(file.IsBackupPending());
  for (int i = 0; i < 200; ++i) db.m_arConstant.push_back({"filler" + std::to_string(i), 1.5, 0});
  ASSERT_GT(FormatMaterialsFile(db).size(), 4096u);
  std::string err;
  {
    ScopedFileSizeLimit full(1024);
    ASSERT_TRUE(full.Ok());
    EXPECT_FALSE(file.Write(db, &err));
  }
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(Slurp(m_path), damaged);
  EXPECT_TRUE(file.IsBackupPending());
  for (const auto& entry : fs::directory_iterator(m_dir))
    EXPECT_TRUE(entry.path() == fs::path(m_path) ||
                entry.path() == fs::path(CMaterialsFile::BackupPath(m_path)))
        << entry.path();
  // With room again the backup is made and the file replaced; a backup left by an
  // earlier attempt is overwritten with the file as it is now.
  ASSERT_TRUE(file.Write(db, &err)) << err;
  EXPECT_EQ(Slurp(CMaterialsFile::BackupPath(m_path)), damaged);
  EXPECT_EQ(Slurp(m_path), FormatMaterialsFile(db));
}

TEST_F(MaterialsFileTest, TheFileExistsWhileItIsBeingReplacedWithItsBackup) {
  // Another thread watches the path while writes keeping a backup replace the file
  // again and again: it never finds the path missing.
  Spit(m_path, "[TABLE]\ntotal = 5\n");
  std::atomic<bool> stop{false};
  std::atomic<int> missing{0};
  std::thread watcher([&] {
    while (!stop) {
      if (::access(m_path.c_str(), F_OK) != 0) ++missing;
    }
  });
  CMaterials db;
  db.AddDefaults();
  for (int i = 0; i < 100; ++i) {
    CMaterialsFile file(m_path);
    CMaterials read;
    file.Read(read);
    Spit(m_path, "[TABLE]\ntotal = 5\n");  // damaged again: the next write keeps a backup
    CMaterialsFile again(m_path);
    again.Read(read);
    ASSERT_TRUE(again.IsBackupPending());
    ASSERT_TRUE(again.Write(db));
  }
  stop = true;
  watcher.join();
  EXPECT_EQ(missing.load(), 0);
}

TEST_F(MaterialsFileTest, TwoWritersAtOnceEachWriteAWholeFile) {
  // Two windows closing at the same moment write the same file: each write succeeds
  // on its own temporary file and the file is one of the two texts, whole.
  CMaterials one, two;
  one.AddDefaults();
  two.AddDefaults();
  two.m_arConstant.push_back({"second", 2.5, 0});
  std::atomic<int> failures{0};
  auto writer = [&](const CMaterials& db) {
    for (int i = 0; i < 100; ++i)
      if (!WriteMaterialsFile(db, m_path)) ++failures;
  };
  std::thread a(writer, std::cref(one)), b(writer, std::cref(two));
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string text = Slurp(m_path);
  EXPECT_TRUE(text == FormatMaterialsFile(one) || text == FormatMaterialsFile(two));
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

// Processes that share the file. A damaged file, and an entry ("MyMeasured") that only
// the file as it was holds: whichever process writes first keeps it as the backup, and
// no later one copies a rewrite over that backup or silently replaces another's file.
class SharedFileTest : public MaterialsFileTest {
 protected:
  const std::string damaged =
      "[CONSTANTS]\ntotal = 1\nOnes: 1, 0\nMyMeasured: 1.7, 0.01\n";
  std::string Backup() const { return Slurp(CMaterialsFile::BackupPath(m_path)); }
};

TEST_F(SharedFileTest, TheFirstWriterKeepsTheDamagedOriginal) {
  Spit(m_path, damaged);
  CMaterialsFile first(m_path), second(m_path);
  CMaterials db1, db2;
  first.LoadOnce(db1);
  second.LoadOnce(db2);
  ASSERT_TRUE(first.IsBackupPending());
  ASSERT_TRUE(second.IsBackupPending());
  ASSERT_TRUE(first.Write(db1));
  EXPECT_EQ(Backup(), damaged);
  // The second replaces the file as it is told to, but does not keep the first one's
  // rewrite in place of the damaged original.
  db2.m_arConstant.push_back({"Second", 2, 0});
  ASSERT_TRUE(second.Write(db2));
  EXPECT_EQ(Backup(), damaged);
  EXPECT_EQ(Slurp(m_path), FormatMaterialsFile(db2));
  EXPECT_FALSE(second.IsBackupPending());
}

TEST_F(SharedFileTest, ASaveLeavesAFileChangedElsewhere) {
  using Result = CMaterialsFile::SaveResult;
  using Mode = CMaterialsFile::SaveMode;
  Spit(m_path, damaged);
  CMaterialsFile first(m_path), second(m_path);
  CMaterials db1, db2;
  first.LoadOnce(db1);
  second.LoadOnce(db2);
  db1.m_arConstant.push_back({"First", 1.25, 0});
  ASSERT_EQ(first.Save(db1, Mode::KeepOtherChanges), Result::Written);
  const std::string firstText = FormatMaterialsFile(db1);

  // Nothing new in the second: the first one's file stands, the backup too.
  EXPECT_EQ(second.Save(db2, Mode::KeepOtherChanges), Result::LeftAsItIs);
  EXPECT_EQ(Slurp(m_path), firstText);
  EXPECT_EQ(Backup(), damaged);

  // Something new in both: nothing is written until the caller chooses.
  db2.m_arConstant.push_back({"Second", 2, 0});
  EXPECT_EQ(second.Save(db2, Mode::KeepOtherChanges), Result::ChangedElsewhere);
  EXPECT_EQ(Slurp(m_path), firstText);
  second.LeaveAsItIs(db2);  // the user keeps the other file
  EXPECT_EQ(second.Save(db2, Mode::KeepOtherChanges), Result::LeftAsItIs);
  EXPECT_EQ(Slurp(m_path), firstText);
  db2.m_arConstant.push_back({"Third", 3, 0});  // newer than what was left
  EXPECT_EQ(second.Save(db2, Mode::KeepOtherChanges), Result::ChangedElsewhere);
  ASSERT_EQ(second.Save(db2, Mode::Replace), Result::Written);
  EXPECT_EQ(Slurp(m_path), FormatMaterialsFile(db2));
  EXPECT_EQ(Backup(), damaged);

  // The first one now finds the second's file: its own changes are already written.
  EXPECT_EQ(first.Save(db1, Mode::KeepOtherChanges), Result::LeftAsItIs);
  EXPECT_EQ(Slurp(m_path), FormatMaterialsFile(db2));
  // A file this process wrote itself, unchanged since, is written as always.
  ASSERT_EQ(second.Save(db2, Mode::KeepOtherChanges), Result::Written);
}

TEST_F(SharedFileTest, AHandEditAfterTheReadIsNotReplacedSilently) {
  using Mode = CMaterialsFile::SaveMode;
  Spit(m_path, "[CONSTANTS]\ntotal = 1\nA: 1, 0\n");
  CMaterialsFile file(m_path);
  CMaterials db;
  file.LoadOnce(db);
  const std::string edited = "[CONSTANTS]\ntotal = 2\nA: 1, 0\nByHand: 1.6, 0\n";
  Spit(m_path, edited);
  EXPECT_EQ(file.Save(db, Mode::KeepOtherChanges), CMaterialsFile::SaveResult::LeftAsItIs);
  EXPECT_EQ(Slurp(m_path), edited);
  EXPECT_FALSE(fs::exists(CMaterialsFile::BackupPath(m_path)));
  // A file removed holds nothing to lose: it is written again.
  fs::remove(m_path);
  EXPECT_EQ(file.Save(db, Mode::KeepOtherChanges), CMaterialsFile::SaveResult::Written);
  EXPECT_EQ(Slurp(m_path), FormatMaterialsFile(db));
}

TEST_F(SharedFileTest, ManyProcessesClosingAtOnceKeepTheOriginal) {
  // Every round: a damaged file read by eight "processes", all saving at the same
  // moment with nothing new. One writes and keeps the original; the others find its
  // file and leave it.
  constexpr int kWriters = 8;
  for (int round = 0; round < 10; ++round) {
    Spit(m_path, damaged);
    fs::remove(CMaterialsFile::BackupPath(m_path));
    std::vector<CMaterialsFile> files(kWriters, CMaterialsFile(m_path));
    std::vector<CMaterials> dbs(kWriters);
    for (int i = 0; i < kWriters; ++i) files[i].LoadOnce(dbs[i]);
    std::atomic<int> ready{0}, written{0}, failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i)
      threads.emplace_back([&, i] {
        ++ready;
        while (ready < kWriters) std::this_thread::yield();
        switch (files[i].Save(dbs[i], CMaterialsFile::SaveMode::KeepOtherChanges)) {
          case CMaterialsFile::SaveResult::Written: ++written; break;
          case CMaterialsFile::SaveResult::LeftAsItIs: break;
          default: ++failed;
        }
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(written.load(), 1);
    EXPECT_EQ(failed.load(), 0);
    ASSERT_EQ(Backup(), damaged) << "round " << round;
    EXPECT_EQ(Slurp(m_path), FormatMaterialsFile(dbs[0]));
  }
}

// A hash that changes with any byte, the file's length included.
TEST_F(MaterialsFileTest, TheStampTellsEveryChange) {
  EXPECT_EQ(StampMaterialsFile(m_path).nKind, MaterialsFileStamp::Missing);
  Spit(m_path, "[CONSTANTS]\ntotal = 1\nA: 1, 0\n");
  const MaterialsFileStamp stamp = StampMaterialsFile(m_path);
  EXPECT_EQ(stamp.nKind, MaterialsFileStamp::Regular);
  CMaterials db;
  EXPECT_EQ(ReadMaterialsFile(db, m_path).stamp, stamp);  // the bytes the reader read
  for (const char* other : {"[CONSTANTS]\ntotal = 1\nA: 1, 1\n", "[CONSTANTS]\ntotal = 1\nA: 1, 0\n\n",
                            "[CONSTANTS]\ntotal = 1\nA: 1, 0"}) {
    Spit(m_path, other);
    EXPECT_NE(StampMaterialsFile(m_path), stamp) << other;
  }
  Spit(m_path, "[CONSTANTS]\ntotal = 1\nA: 1, 0\n");
  EXPECT_EQ(StampMaterialsFile(m_path), stamp);
  // A reading that stops early still stamps the whole file.
  const std::string stops = "[CONSTANTS]\ntotal = 1\n" + std::string(300, 'x') + "\n";
  Spit(m_path, stops + "tail one\n");
  const MaterialsFileStamp one = ReadMaterialsFile(db, m_path).stamp;
  Spit(m_path, stops + "tail two\n");
  EXPECT_NE(ReadMaterialsFile(db, m_path).stamp, one);

  // A file beyond the hashed length (sparse here): a change past it is told too.
  Spit(m_path, "[CONSTANTS]\ntotal = 1\nA: 1, 0\n");
  fs::resize_file(m_path, 40u << 20);
  const MaterialsFileStamp big = ReadMaterialsFile(db, m_path).stamp;
  EXPECT_EQ(big.nSize, 40u << 20);
  EXPECT_EQ(StampMaterialsFile(m_path), big);
  {
    std::fstream f(m_path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(30 << 20);
    f.put('x');
  }
  EXPECT_NE(StampMaterialsFile(m_path), big);
}

TEST_F(MaterialsFileTest, SoundFileIsWrittenWithoutBak) {
  CMaterials db = Sample();
  ASSERT_TRUE(WriteMaterialsFile(db, m_path));
  CMaterialsFile file(m_path);
  file.LoadOnce(db);
  EXPECT_TRUE(file.GetLastRead().bComplete);
  ASSERT_TRUE(file.Write(db));
  EXPECT_FALSE(fs::exists(CMaterialsFile::BackupPath(m_path)));

  // Nor when there was no file at all.
  const std::string other = (fs::path(m_dir) / "sub" / "Nimbrel.ini").string();
  CMaterialsFile fresh(other);
  CMaterials db2;
  fresh.LoadOnce(db2);
  EXPECT_FALSE(fresh.IsBackupPending());
  ASSERT_TRUE(fresh.Write(db2));  // creates the missing folder
  EXPECT_FALSE(fs::exists(CMaterialsFile::BackupPath(other)));
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(MaterialsFileTest, WriteToAnotherFolderKeepsTheBackupPending) {
  Spit(m_path, "[TABLE]\ntotal = 5\n");
  CMaterialsFile file(m_path);
  CMaterials db;
  file.LoadOnce(db);
  ASSERT_TRUE(file.IsBackupPending());
  fs::create_directory(fs::path(m_dir) / "elsewhere");
  const std::string elsewhere = MaterialsPathInDirectory((fs::path(m_dir) / "elsewhere").string());
  ASSERT_TRUE(file.WriteTo(db, elsewhere));
  EXPECT_TRUE(file.IsBackupPending());
  EXPECT_EQ(Slurp(m_path), "[TABLE]\ntotal = 5\n");
}

TEST_F(MaterialsFileTest, UnwritablePlaceReportsAnError) {
  Spit((fs::path(m_dir) / "plainfile").string(), "x");
  std::string err;
  CMaterials db;
  db.AddDefaults();
  EXPECT_FALSE(WriteMaterialsFile(db, (fs::path(m_dir) / "plainfile" / "Nimbrel.ini").string(), &err));
  EXPECT_FALSE(err.empty());
}

TEST_F(MaterialsFileTest, DefaultPath) {
  const std::string user = (fs::path(m_dir) / "userdata").string();
  EXPECT_EQ(DefaultMaterialsPath(m_dir, user), m_path);
  // A program folder that cannot take the file: the user's data folder.
  EXPECT_EQ(DefaultMaterialsPath((fs::path(m_dir) / "missing").string(), user),
            (fs::path(user) / "Nimbrel.ini").string());
  if (geteuid() != 0) {
    fs::permissions(m_dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(DefaultMaterialsPath(m_dir, user), (fs::path(user) / "Nimbrel.ini").string());
  }
  EXPECT_EQ(MaterialsPathInDirectory(""), "Nimbrel.ini");
}

// The user's data folder is the user's copy's place only when it is an absolute path:
// a relative one ("$XDG_DATA_HOME" set to "data") would put the copy under whatever
// folder the program was started from. Then the file beside the program is the file.
TEST_F(MaterialsFileTest, ARelativeUserDataFolderIsNoPlaceForTheUsersCopy) {
  const std::string program = (fs::path(m_dir) / "bin").string();
  const auto readOnly = [](const std::string&) { return false; };
  const std::string beside = MaterialsPathInDirectory(program);
  const struct {
    std::string userDir;
    std::string path, seed;
  } rows[] = {
      {(fs::path(m_dir) / "data").string(), (fs::path(m_dir) / "data" / "Nimbrel.ini").string(), beside},
      {"data/NIMBREL V5.1/NimbrelV52", beside, ""},
      {"./data", beside, ""},
      {"", beside, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.userDir);
    const MaterialsLocation where = LocateMaterialsFile(program, row.userDir, readOnly);
    EXPECT_EQ(where.strPath, row.path);
    EXPECT_EQ(where.strSeedPath, row.seed);
  }
}

// A program folder that cannot be written: the user's copy is the file, and while it
// does not exist yet the file beside the program is read (the decision whether a folder
// is writable is handed in, as root may write everywhere).
struct Placement {
  const char* what;
  bool bProgramWritable;
  const char* programFile;  // nullptr: none
  const char* userFile;     // nullptr: none
  const char* readName;     // the first constant's name after the read
  bool bWrittenBesideProgram;  // else in the user's folder
};

void PrintTo(const Placement& c, std::ostream* os) { *os << c.what; }

class MaterialsPlacement : public MaterialsFileTest,
                           public ::testing::WithParamInterface<Placement> {};

TEST_P(MaterialsPlacement, ReadsAndWritesTheRightFile) {
  const Placement& c = GetParam();
  const std::string program = (fs::path(m_dir) / "bin").string();
  const std::string user = (fs::path(m_dir) / "user" / "data").string();
  fs::create_directories(program);
  const std::string programFile = MaterialsPathInDirectory(program);
  const std::string userFile = MaterialsPathInDirectory(user);
  if (c.programFile) Spit(programFile, c.programFile);
  if (c.userFile) {
    fs::create_directories(user);
    Spit(userFile, c.userFile);
  }
  const MaterialsLocation where = LocateMaterialsFile(
      program, user, [&](const std::string& dir) { return dir == program && c.bProgramWritable; });
  EXPECT_EQ(where.strPath, c.bWrittenBesideProgram ? programFile : userFile);
  EXPECT_EQ(where.strSeedPath, c.bProgramWritable ? std::string() : programFile);

  CMaterialsFile file;
  file.SetPath(where.strPath, where.strSeedPath);
  CMaterials db;
  ASSERT_TRUE(file.LoadOnce(db));
  EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), c.readName);
  EXPECT_FALSE(file.GetLastRead().IsDamaged()) << file.GetLastRead().strError;
  db.m_arConstant.push_back({"Added", 2, 0});
  ASSERT_EQ(file.Save(db, CMaterialsFile::SaveMode::KeepOtherChanges),
            CMaterialsFile::SaveResult::Written);
  const std::string written = c.bWrittenBesideProgram ? programFile : userFile;
  EXPECT_EQ(Slurp(written), FormatMaterialsFile(db));
  // The file beside a program that cannot write there stays as it was.
  if (!c.bWrittenBesideProgram) {
    if (c.programFile) EXPECT_EQ(Slurp(programFile), c.programFile);
    else EXPECT_FALSE(fs::exists(programFile));
  }
  EXPECT_FALSE(fs::exists(CMaterialsFile::BackupPath(programFile)));
  EXPECT_FALSE(fs::exists(CMaterialsFile::BackupPath(userFile)));

  // The next start reads what was written.
  CMaterialsFile next;
  next.SetPath(where.strPath, where.strSeedPath);
  CMaterials db2;
  next.LoadOnce(db2);
  EXPECT_EQ(db2.FindName(MODEL_CONSTANT, "Added"), db.GetCount(MODEL_CONSTANT) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    MaterialsFile, MaterialsPlacement,
    ::testing::Values(
        Placement{"a writable program folder", true, "[CONSTANTS]\ntotal = 1\nMyGlass: 1.6, 0\n",
                  nullptr, "MyGlass", true},
        Placement{"a read-only program folder, no user's copy yet", false,
                  "[CONSTANTS]\ntotal = 1\nMyGlass: 1.6, 0\n", nullptr, "MyGlass", false},
        Placement{"a read-only program folder and a user's copy", false,
                  "[CONSTANTS]\ntotal = 1\nMyGlass: 1.6, 0\n", "[CONSTANTS]\ntotal = 1\nMine: 1.7, 0\n",
                  "Mine", false},
        Placement{"a read-only program folder without a file", false, nullptr, nullptr, "Ones",
                  false}),
    NameOfRow<Placement>);

// A damaged file beside the program is told, with what becomes of it: it stays as it
// is, and no backup is made of it (it is never replaced). A user's copy that another
// process made meanwhile is not replaced silently.
TEST_F(MaterialsFileTest, TheFileBesideTheProgramIsNeverWritten) {
  const std::string program = (fs::path(m_dir) / "bin").string();
  const std::string user = (fs::path(m_dir) / "user").string();
  fs::create_directories(program);
  const std::string programFile = MaterialsPathInDirectory(program);
  const std::string userFile = MaterialsPathInDirectory(user);
  const std::string damaged = "[CONSTANTS]\ntotal = 2\nMyGlass: 1.6, 0, 9\nOther: 1.7, 0\n";
  Spit(programFile, damaged);
  const MaterialsLocation where =
      LocateMaterialsFile(program, user, [](const std::string&) { return false; });
  CMaterialsFile file;
  file.SetPath(where.strPath, where.strSeedPath);
  CMaterials db;
  file.LoadOnce(db);
  EXPECT_EQ(file.GetReadPath(), programFile);
  EXPECT_FALSE(file.IsBackupPending());
  ASSERT_EQ(db.GetCount(MODEL_CONSTANT), 2);
  EXPECT_EQ(file.ReadNotice(),
            "The materials file " + programFile +
                " was not read whole: some of what it holds is not in use (line 3: passed over "
                "(more than an entry's values)). The materials that could be read are in use. They are written "
                "to " + userFile + "; " + programFile + " is left as it is.");
  // Another process writes the user's copy first.
  fs::create_directories(user);
  Spit(userFile, "[CONSTANTS]\ntotal = 1\nTheirs: 1.9, 0\n");
  db.m_arConstant.push_back({"Mine", 2, 0});
  EXPECT_EQ(file.Save(db, CMaterialsFile::SaveMode::KeepOtherChanges),
            CMaterialsFile::SaveResult::ChangedElsewhere);
  EXPECT_EQ(Slurp(userFile), "[CONSTANTS]\ntotal = 1\nTheirs: 1.9, 0\n");
  ASSERT_EQ(file.Save(db, CMaterialsFile::SaveMode::Replace), CMaterialsFile::SaveResult::Written);
  EXPECT_EQ(Slurp(programFile), damaged);
  EXPECT_FALSE(fs::exists(CMaterialsFile::BackupPath(programFile)));
  EXPECT_FALSE(fs::exists(CMaterialsFile::BackupPath(userFile)));
}

// A file beside the program that is there but cannot be read (a folder, a FIFO or a
// link to itself in its place; a file without read permission, which root reads all the
// same): the defaults in use make no user's copy, so the next start reads that file
// again, once it can be read; materials the user changes are written to the user's copy
// as always.
struct UnreadableShared {
  const char* what;
  enum Kind { Folder, Fifo, SymlinkLoop } nKind;
  bool bChanged;  // the user changes the materials
};

void PrintTo(const UnreadableShared& c, std::ostream* os) { *os << c.what; }

class UnreadableSharedFile : public MaterialsFileTest,
                             public ::testing::WithParamInterface<UnreadableShared> {};

TEST_P(UnreadableSharedFile, MakesNoUsersCopyOfTheDefaults) {
  const UnreadableShared& c = GetParam();
  const std::string program = (fs::path(m_dir) / "bin").string();
  const std::string user = (fs::path(m_dir) / "user").string();
  fs::create_directories(program);
  const std::string programFile = MaterialsPathInDirectory(program);
  const std::string userFile = MaterialsPathInDirectory(user);
  switch (c.nKind) {
    case UnreadableShared::Folder: fs::create_directory(programFile); break;
    case UnreadableShared::Fifo: ASSERT_EQ(::mkfifo(programFile.c_str(), 0600), 0); break;
    case UnreadableShared::SymlinkLoop: fs::create_symlink(kMaterialsFileName, programFile); break;
  }
  const MaterialsLocation where =
      LocateMaterialsFile(program, user, [](const std::string&) { return false; });
  CMaterialsFile file;
  file.SetPath(where.strPath, where.strSeedPath);
  CMaterials db;
  ASSERT_TRUE(file.LoadOnce(db));
  EXPECT_EQ(db.GetCount(MODEL_CONSTANT), 3);  // the defaults
  EXPECT_EQ(file.ReadNotice(),
            "The materials file " + programFile +
                " could not be read (the file could not be opened). The default materials are "
                "in use. They are written to " + userFile +
                " only when the materials are changed; until then " + programFile +
                " is read again at every start. It is left as it is.");
  if (c.bChanged) db.m_arConstant.push_back({"Mine", 2, 0});
  EXPECT_EQ(file.Save(db, CMaterialsFile::SaveMode::KeepOtherChanges),
            c.bChanged ? CMaterialsFile::SaveResult::Written : CMaterialsFile::SaveResult::LeftAsItIs);
  EXPECT_EQ(fs::exists(userFile), c.bChanged);
  if (c.bChanged) {
    EXPECT_EQ(Slurp(userFile), FormatMaterialsFile(db));
  }
  // A second close writes nothing either.
  EXPECT_EQ(file.Save(db, CMaterialsFile::SaveMode::KeepOtherChanges),
            c.bChanged ? CMaterialsFile::SaveResult::Written : CMaterialsFile::SaveResult::LeftAsItIs);
  EXPECT_EQ(fs::exists(userFile), c.bChanged);
  switch (c.nKind) {
    case UnreadableShared::Folder: EXPECT_TRUE(fs::is_directory(programFile)); break;
    case UnreadableShared::Fifo: EXPECT_TRUE(fs::is_fifo(programFile)); break;
    case UnreadableShared::SymlinkLoop: EXPECT_TRUE(fs::is_symlink(programFile)); break;
  }

  // The file beside the program can be read again: the next start reads it, or the
  // user's copy when the changes made one.
  fs::remove(programFile);
  Spit(programFile, "[CONSTANTS]\ntotal = 1\nMyGlass: 1.6, 0\n");
  CMaterialsFile next;
  next.SetPath(where.strPath, where.strSeedPath);
  CMaterials db2;
  next.LoadOnce(db2);
  EXPECT_EQ(next.ReadNotice(), "");
  EXPECT_EQ(db2.GetName(0, MODEL_CONSTANT), c.bChanged ? "Ones" : "MyGlass");
}

INSTANTIATE_TEST_SUITE_P(
    MaterialsFile, UnreadableSharedFile,
    ::testing::Values(
        UnreadableShared{"a folder, the materials unchanged", UnreadableShared::Folder, false},
        UnreadableShared{"a FIFO, the materials unchanged", UnreadableShared::Fifo, false},
        UnreadableShared{"a folder, the materials changed", UnreadableShared::Folder, true},
        UnreadableShared{"a FIFO, the materials changed", UnreadableShared::Fifo, true},
        // A link to itself is there, and no file can be read through it.
        UnreadableShared{"a symlink loop, the materials unchanged", UnreadableShared::SymlinkLoop,
                         false},
        UnreadableShared{"a symlink loop, the materials changed", UnreadableShared::SymlinkLoop,
                         true}),
    NameOfRow<UnreadableShared>);

// The temporary files of a killed write are removed at the next start when the process
// that made them no longer runs, and only those.
TEST_F(MaterialsFileTest, LeftoversOfKilledWritesAreRemoved) {
  // A PID no process can have: the kernel hands out PIDs below pid_max only. (The PID
  // of a child that ended and was reaped may be taken again at any moment.)
  long nPidMax = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> nPidMax;
  ASSERT_GT(nPidMax, 1);
  const long child = nPidMax;
  const std::string dead = std::to_string(child), live = std::to_string(getpid());
  struct Name {
    std::string name;
    bool bRemoved;
  };
  const std::vector<Name> names = {
      {".Nimbrel.ini.~" + dead + "-0-123456.tmp", true},
      {".Nimbrel.ini.bak.~" + dead + "-1-7.tmp", true},
      {".Nimbrel.ini.~" + live + "-0-123456.tmp", false},
      {".Nimbrel.ini.bak.~" + live + "-1-7.tmp", false},
      {".Other.ini.~" + dead + "-0-1.tmp", false},
      {".Nimbrel.ini.~" + dead + "-0-1.tmp.keep", false},
      {"Nimbrel.ini.~" + dead + "-0-1.tmp", false},
      {".Nimbrel.ini.~" + dead + "-0.tmp", false},
      {".Nimbrel.ini.~" + dead + "x-0-1.tmp", false},
      {".Nimbrel.ini.~-0-1.tmp", false},
      {".Nimbrel.ini.~" + dead + "-0-1-2.tmp", false},
      {".Nimbrel.ini.bak.bak.~" + dead + "-0-1.tmp", false},
      {".nimbrel.ini.~" + dead + "-0-1.tmp", false},
  };
  for (const Name& n : names) Spit((fs::path(m_dir) / n.name).string(), "whole text");
  const std::string folderLike = ".Nimbrel.ini.~" + dead + "-0-9.tmp";  // not a file
  fs::create_directory(fs::path(m_dir) / folderLike);
  Spit(m_path, "[CONSTANTS]\ntotal = 1\nMyGlass: 1.6, 0\n");

  // Another process writing the file holds the folder's lock: nothing is removed.
  {
    const int fd = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(RemoveLeftoverTempFiles(m_path), 0);
    ::close(fd);
  }
  CMaterialsFile file(m_path);
  CMaterials db;
  ASSERT_TRUE(file.LoadOnce(db));  // the start
  EXPECT_EQ(db.GetName(0, MODEL_CONSTANT), "MyGlass");
  for (const Name& n : names)
    EXPECT_EQ(fs::exists(fs::path(m_dir) / n.name), !n.bRemoved) << n.name;
  EXPECT_TRUE(fs::is_directory(fs::path(m_dir) / folderLike));
  // A PID taken again by a running process keeps its file (the safe side).
  Spit((fs::path(m_dir) / (".Nimbrel.ini.~" + dead + "-0-5.tmp")).string(), "x");
  EXPECT_EQ(RemoveLeftoverTempFiles(m_path, [](long) { return true; }), 0);
  EXPECT_EQ(RemoveLeftoverTempFiles(m_path), 1);
  EXPECT_FALSE(IsProcessRunning(child));
  EXPECT_TRUE(IsProcessRunning(getpid()));
}

TEST_F(MaterialsFileTest, UnreadableFileIsKeptAsBak) {
  // Something that is there but cannot be read as the file, for every user (root
  // included): a directory in its place, holding a file of its own.
  fs::create_directory(m_path);
  const std::string inside = (fs::path(m_path) / "mine.txt").string();
  Spit(inside, "[CONSTANTS]\ntotal = 1\nmine: 3, 0\n");
  CMaterialsFile file(m_path);
  CMaterials db;
  file.LoadOnce(db);
  EXPECT_FALSE(file.GetLastRead().bOpened);
  EXPECT_FALSE(file.GetLastRead().bComplete);
  EXPECT_TRUE(file.IsBackupPending());
  EXPECT_EQ(db.GetCount(MODEL_CONSTANT), 3);  // the defaults
  ASSERT_TRUE(file.Write(db));
  EXPECT_FALSE(file.IsBackupPending());
  // The old one is kept whole under the backup name, the new file took its place.
  const std::string backup = CMaterialsFile::BackupPath(m_path);
  ASSERT_TRUE(fs::is_directory(backup));
  EXPECT_EQ(Slurp((fs::path(backup) / "mine.txt").string()), "[CONSTANTS]\ntotal = 1\nmine: 3, 0\n");
  ASSERT_TRUE(fs::is_regular_file(m_path));
  EXPECT_EQ(Slurp(m_path), FormatMaterialsFile(db));
}

}  // namespace
