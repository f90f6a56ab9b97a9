#include "materials/MaterialsFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "kit/archive/ReplacingFile.h"
#include "kit/text/CText.h"

CMaterialsFile g_materialsFile;

namespace fs = std::filesystem;

namespace {

// Lines and words of the file are limited to 249 characters; a longer one is damage
// and ends the reading (it also bounds what a hostile file can make us hold at once).
constexpr size_t kMaxText = 249;

// Entries may share a line, so the reader reads words; a name is one word that ends
// in a colon.
constexpr size_t kMaxNameBytes = kMaxText - 1;

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

enum class ReadStatus { Ok, End, TooLong };

// Character reader over a stream, counting lines (LF, CR LF and a lone CR each end one).
class CScanner {
 public:
  explicit CScanner(std::istream& in) : m_sb(in.rdbuf()) {}

  int Line() const { return m_nLine; }

  // One line without its terminator.
  ReadStatus ReadLine(std::string& line) {
    line.clear();
    if (Peek() == kEof) return ReadStatus::End;
    for (;;) {
      const int c = Get();
      if (c == kEof || c == '\n') return ReadStatus::Ok;
      if (c == '\r') {
        if (Peek() == '\n') Get();
        return ReadStatus::Ok;
      }
      if (line.size() >= kMaxText) return ReadStatus::TooLong;
      line.push_back(static_cast<char>(c));
    }
  }

  // One word: the characters between blanks (line ends count as blanks).
  ReadStatus ReadWord(std::string& word) {
    word.clear();
    int c = Peek();
    while (c != kEof && IsBlank(c)) {
      Get();
      c = Peek();
    }
    if (c == kEof) return ReadStatus::End;
    while (c != kEof && !IsBlank(c)) {
      if (word.size() >= kMaxText) return ReadStatus::TooLong;
      word.push_back(static_cast<char>(Get()));
      c = Peek();
    }
    return ReadStatus::Ok;
  }

 private:
  static constexpr int kEof = std::char_traits<char>::eof();

  int Peek() { return m_sb ? m_sb->sgetc() : kEof; }
  int Get() {
    const int c = m_sb ? m_sb->sbumpc() : kEof;
    if (c == '\n') {
      ++m_nLine;
    } else if (c == '\r') {
      if (Peek() != '\n') ++m_nLine;  // a CR LF pair counts once, at its LF
    }
    return c;
  }

  std::streambuf* m_sb;
  int m_nLine = 1;
};

enum class Section { None, Version, Constant, Drude, Sellmeier, Herzberger, Schott, Poly, Table };

Section IdentifySection(const std::string& line) {
  auto has = [&line](const char* s) { return line.find(s) != std::string::npos; };
  if (has("[NIMBREL V3.0]") || has("[NIMBREL V4.0]") || has("[NIMBREL V5.0]"))
    return Section::Version;
  if (has("[CONSTANTS]")) return Section::Constant;
  if (has("[DRUDE METALS]") || has("[DRUDE]")) return Section::Drude;
  if (has("[SELLMEIER]")) return Section::Sellmeier;
  if (has("[HERZBERGER]")) return Section::Herzberger;
  if (has("[SCHOTT]")) return Section::Schott;
  if (has("[RATIONAL]") || has("[POLYNOMIAL]")) return Section::Poly;
  if (has("[TABLE]")) return Section::Table;
  return Section::None;
}

const char* SectionName(Section s) {
  switch (s) {
    case Section::Constant: return "[CONSTANTS]";
    case Section::Drude: return "[DRUDE]";
    case Section::Sellmeier: return "[SELLMEIER]";
    case Section::Herzberger: return "[HERZBERGER]";
    case Section::Schott: return "[SCHOTT]";
    case Section::Poly: return "[POLYNOMIAL]";
    case Section::Table: return "[TABLE]";
    default: return "";
  }
}

// Stores e at position i of list: overwrites an entry already there (a repeated
// section overwrites from position 0), appends otherwise.
template <class T>
void StoreAt(std::vector<T>& list, size_t i, T&& e) {
  if (i < list.size())
    list[i] = std::move(e);
  else
    list.push_back(std::move(e));
}

// Pointers to an entry's values in file order.
struct ValueSlots {
  double* p[20];
  int n = 0;
  void Add(double& d) { p[n++] = &d; }
  template <size_t N>
  void Add(std::array<double, N>& a) {
    for (double& d : a) Add(d);
  }
};

class CReader {
 public:
  CReader(CMaterials& db, std::istream& in, MaterialsReadResult& result)
      : m_db(db), m_scan(in), m_result(result) {}

  void Run() {
    std::string line;
    for (;;) {
      const ReadStatus st = m_scan.ReadLine(line);
      if (st == ReadStatus::End) return;
      if (st == ReadStatus::TooLong) return Stop("a line of 250 characters or more");
      const Section s = IdentifySection(line);
      if (s == Section::None || s == Section::Version) continue;
      if (!ReadSection(s)) return;
      // Reading goes on with the rest of the line that held the last value.
    }
  }

 private:
  void Stop(const std::string& why) {
    if (!m_result.bComplete) return;
    m_result.bComplete = false;
    m_result.nLine = m_scan.Line();
    m_result.strError = why;
  }

  // A word for the entries of section s; false (reading stopped) on damage. At the
  // end of the file *pEnd is set instead when given, otherwise that too stops.
  bool Word(std::string& w, Section s, bool* pEnd) {
    const ReadStatus st = m_scan.ReadWord(w);
    if (st == ReadStatus::Ok) return true;
    if (st == ReadStatus::TooLong) {
      Stop(std::string("a word of 250 characters or more in ") + SectionName(s));
      return false;
    }
    Stop(std::string("the file ends before all entries of ") + SectionName(s));
    if (pEnd) *pEnd = true;
    return false;
  }

  // The section's count and entries; false when reading is to stop.
  bool ReadSection(Section s) {
    std::string w;
    for (int t = 0; t < 3; ++t)  // "total", "=", count
      if (!Word(w, s, nullptr)) return false;
    const int count = kit::AtoI(w);
    // Entries are stored only as the file holds them, so a huge count costs nothing.
    for (int i = 0; i < count; ++i) {
      if (!Word(w, s, nullptr)) return false;
      std::string name = w.substr(0, w.size() - 1);  // drop the colon
      const bool ok = (s == Section::Table) ? ReadTable(std::move(name), static_cast<size_t>(i))
                                            : ReadEntry(s, std::move(name), static_cast<size_t>(i));
      if (!ok) return false;
    }
    return true;
  }

  bool ReadEntry(Section s, std::string name, size_t i) {
    CConstantIndex c;
    CDrude d;
    CSellmeier se;
    CHerzberger h;
    CSchott sc;
    CPoly p;
    ValueSlots v;
    switch (s) {
      case Section::Constant: v.Add(c.m_dN); v.Add(c.m_dK); break;
      case Section::Drude: v.Add(d.m_dDamping); v.Add(d.m_dPlasmaFreq); break;
      case Section::Sellmeier:
        v.Add(se.m_dExponent); v.Add(se.m_dA); v.Add(se.m_dB); v.Add(se.m_dC);
        break;
      case Section::Herzberger:
        v.Add(h.m_dExponent); v.Add(h.m_dA2); v.Add(h.m_dA4); v.Add(h.m_dA0); v.Add(h.m_dAm2);
        v.Add(h.m_dB); v.Add(h.m_dC); v.Add(h.m_dD);
        break;
      case Section::Schott: v.Add(sc.m_dA); break;
      case Section::Poly: v.Add(p.m_dNCoef); v.Add(p.m_dKCoef); break;
      default: return false;
    }
    // Each value is the leading number of its word: a trailing comma is ignored and a
    // word that is no number gives 0. At the end of the file the missing values are 0
    // and the entry is kept.
    bool bEnd = false;
    std::string w;
    for (int j = 0; j < v.n && !bEnd; ++j) {
      if (!Word(w, s, &bEnd)) {
        if (!bEnd) return false;
        break;
      }
      *v.p[j] = kit::AtoF(w);
    }
    switch (s) {
      case Section::Constant: c.m_strName = std::move(name); StoreAt(m_db.m_arConstant, i, std::move(c)); break;
      case Section::Drude: d.m_strName = std::move(name); StoreAt(m_db.m_arDrude, i, std::move(d)); break;
      case Section::Sellmeier: se.m_strName = std::move(name); StoreAt(m_db.m_arSellmeier, i, std::move(se)); break;
      case Section::Herzberger: h.m_strName = std::move(name); StoreAt(m_db.m_arHerzberger, i, std::move(h)); break;
      case Section::Schott: sc.m_strName = std::move(name); StoreAt(m_db.m_arSchott, i, std::move(sc)); break;
      case Section::Poly: p.m_strName = std::move(name); StoreAt(m_db.m_arPoly, i, std::move(p)); break;
      default: break;
    }
    return !bEnd;
  }

  // Rows of three numbers (wavelength, n, k) up to a row of three zeros. At the end of
  // the file or at a word that is no number the rows read so far are kept as the
  // table and reading stops.
  bool ReadTable(std::string name, size_t i) {
    CTable t;
    t.m_strName = std::move(name);
    bool ok = true;
    std::string w;
    for (;;) {
      double row[3];
      int j = 0;
      for (; j < 3; ++j) {
        bool bEnd = false;
        if (!Word(w, Section::Table, &bEnd)) break;
        if (!kit::ParseDouble(w, row[j])) {
          Stop("a table value that is not a number: \"" + w + "\"");
          break;
        }
      }
      if (j < 3) {
        ok = false;
        break;
      }
      if (row[0] == 0.0 && row[1] == 0.0 && row[2] == 0.0) break;
      t.AddRow(row[0], row[1], row[2]);
    }
    StoreAt(m_db.m_arTable, i, std::move(t));
    return ok;
  }

  CMaterials& m_db;
  CScanner m_scan;
  MaterialsReadResult& m_result;
};

// ---------------------------------------------------------------------------------
// Writing

// A name is written as one word: blanks would split it and shift every later value
// on reading, so they become underscores; it is cut so that its word stays readable.
std::string NameForFile(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (IsBlank(static_cast<unsigned char>(c))) c = '_';
  if (r.size() > kMaxNameBytes) {
    size_t n = kMaxNameBytes;
    while (n > 0 && (static_cast<unsigned char>(r[n]) & 0xC0) == 0x80) --n;  // keep UTF-8 whole
    r.resize(n);
  }
  return r;
}

// A header is one line of readable length.
std::string HeaderForFile(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  if (r.size() > kMaxText) {
    size_t n = kMaxText;
    while (n > 0 && (static_cast<unsigned char>(r[n]) & 0xC0) == 0x80) --n;
    r.resize(n);
  }
  return r;
}

std::string G(double v) { return kit::Format("%1.15g", v); }

// name, ": ", then the values separated by ", ".
template <size_t N>
void AppendValues(std::string& out, const std::array<double, N>& a, bool bLast) {
  for (size_t j = 0; j < N; ++j) {
    out += G(a[j]);
    if (j + 1 < N || !bLast) out += ", ";
  }
}

void AppendSectionHead(std::string& out, const char* pszSection, size_t count) {
  out += "\n";
  out += pszSection;
  out += "\n";
  out += kit::Format("total = %d\n", static_cast<int>(count));
}

bool WriteText(const std::string& strPath, const std::string& strText,
               const std::string& strBackup, std::string* pError) {
  auto fail = [pError](const std::string& msg) {
    if (pError) *pError = msg;
    return false;
  };
  std::error_code ec;
  const fs::path path(strPath);
  if (path.has_parent_path() && !fs::exists(path.parent_path(), ec))
    fs::create_directories(path.parent_path(), ec);

  // The new text goes to a temporary file of its own name beside the old file and is
  // renamed over it once whole; an old file to be kept is copied to the backup first,
  // so that at no moment is there no file at strPath. Something else in the file's
  // place (a folder) cannot be copied or replaced: it is moved to the backup name.
  const bool bKeep = !strBackup.empty() && fs::exists(fs::symlink_status(path, ec));
  const bool bRegular = fs::is_regular_file(path, ec);
  auto keepFailed = [&](const std::string& copy) {
    if (!copy.empty()) fs::remove(copy, ec);
    return fail("cannot keep the old file as " + strBackup);
  };
  if (bKeep && !bRegular) {
    fs::rename(path, strBackup, ec);
    if (ec) return keepFailed({});
  }
  kit::ReplacingFile file;
  if (!file.Open(strPath)) return fail("cannot create a file beside " + strPath);
  if (std::fwrite(strText.data(), 1, strText.size(), file.File()) != strText.size())
    return fail("cannot write beside " + strPath);
  if (bKeep && bRegular) {
    const std::string copy = kit::CreateTempFileBeside(strBackup);
    if (copy.empty()) return keepFailed(copy);
    if (!fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec) || ec)
      return keepFailed(copy);
    fs::rename(copy, strBackup, ec);
    if (ec) return keepFailed(copy);
  }
  if (!file.Commit()) return fail("cannot replace " + strPath);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------

void SetMaterialsHeaders(CMaterials& db) {
  db.m_strHeader1 = kMaterialsHeader1;
  db.m_strHeader2 = kMaterialsHeader2;
  db.m_strHeader3 = kMaterialsHeader3;
  db.m_strHeader4.assign(1, ' ');  // a single blank each
  db.m_strHeader5.assign(1, ' ');
}

MaterialsReadResult ReadMaterialsStream(CMaterials& db, std::istream& in) {
  MaterialsReadResult result;
  result.bOpened = true;
  db.RemoveAll();
  SetMaterialsHeaders(db);  // the header lines of the file are never read back
  CReader(db, in, result).Run();
  db.AddDefaults();
  return result;
}

MaterialsReadResult ReadMaterialsFile(CMaterials& db, const std::string& strPath) {
  std::error_code ec;
  const bool bExists = fs::exists(strPath, ec);
  std::ifstream in;
  // Only a regular file is read: a FIFO in its place would hold the start for good.
  if (bExists && fs::is_regular_file(strPath, ec)) in.open(strPath, std::ios::binary);
  if (!in.is_open()) {
    db.RemoveAll();
    db.AddDefaults();
    MaterialsReadResult result;
    if (bExists) {
      result.bComplete = false;
      result.strError = "the file could not be opened";
    }
    return result;
  }
  return ReadMaterialsStream(db, in);
}

std::string FormatMaterialsFile(const CMaterials& db) {
  std::string out;
  out += kMaterialsVersionLine;
  out += "\n";
  for (const std::string* h : {&db.m_strHeader1, &db.m_strHeader2, &db.m_strHeader3,
                               &db.m_strHeader4, &db.m_strHeader5}) {
    out += HeaderForFile(*h);
    out += "\n";
  }

  AppendSectionHead(out, "[CONSTANTS]", db.m_arConstant.size());
  for (const CConstantIndex& e : db.m_arConstant)
    out += NameForFile(e.m_strName) + ": " + G(e.m_dN) + ", " + G(e.m_dK) + "\n";

  AppendSectionHead(out, "[DRUDE]", db.m_arDrude.size());
  for (const CDrude& e : db.m_arDrude)
    out += NameForFile(e.m_strName) + ": " + G(e.m_dDamping) + ", " + G(e.m_dPlasmaFreq) + "\n";

  AppendSectionHead(out, "[SELLMEIER]", db.m_arSellmeier.size());
  for (const CSellmeier& e : db.m_arSellmeier) {
    out += NameForFile(e.m_strName) + ": " + G(e.m_dExponent) + ", " + G(e.m_dA) + ", ";
    AppendValues(out, e.m_dB, false);
    AppendValues(out, e.m_dC, true);
    out += ",\n";  // the line ends in a comma
  }

  AppendSectionHead(out, "[HERZBERGER]", db.m_arHerzberger.size());
  for (const CHerzberger& e : db.m_arHerzberger) {
    out += NameForFile(e.m_strName) + ": ";
    for (double v : {e.m_dExponent, e.m_dA2, e.m_dA4, e.m_dA0, e.m_dAm2}) out += G(v) + ", ";
    AppendValues(out, e.m_dB, false);
    AppendValues(out, e.m_dC, false);
    out += G(e.m_dD) + "\n";
  }

  AppendSectionHead(out, "[SCHOTT]", db.m_arSchott.size());
  for (const CSchott& e : db.m_arSchott) {
    out += NameForFile(e.m_strName) + ": ";
    AppendValues(out, e.m_dA, true);
    out += "\n";
  }

  AppendSectionHead(out, "[POLYNOMIAL]", db.m_arPoly.size());
  for (const CPoly& e : db.m_arPoly) {
    out += NameForFile(e.m_strName) + ": ";
    AppendValues(out, e.m_dNCoef, false);
    AppendValues(out, e.m_dKCoef, true);
    out += "\n";
  }

  AppendSectionHead(out, "[TABLE]", db.m_arTable.size());
  for (const CTable& e : db.m_arTable) {
    out += NameForFile(e.m_strName) + ": \n";
    // Rows go out while the wavelengths increase from above 0; the first row that
    // breaks the order ends the table.
    double prev = 0.0;
    for (size_t r = 0; r < e.GetRowCount(); ++r) {
      const double w = e.m_arLambda[r];
      if (!(w > prev)) break;
      prev = w;
      out += G(w) + " " + G(e.m_arN[r]) + " " + G(e.m_arK[r]) + " \n";
    }
    out += "0. 0. 0.\n";
  }
  return out;
}

bool WriteMaterialsFile(const CMaterials& db, const std::string& strPath, std::string* pError) {
  return WriteText(strPath, FormatMaterialsFile(db), std::string(), pError);
}

std::string MaterialsPathInDirectory(const std::string& strDir) {
  if (strDir.empty()) return kMaterialsFileName;
  return (fs::path(strDir) / kMaterialsFileName).string();
}

std::string DefaultMaterialsPath(const std::string& strProgramDir,
                                 const std::string& strUserDataDir) {
  if (!strProgramDir.empty() && ::access(strProgramDir.c_str(), W_OK | X_OK) == 0)
    return MaterialsPathInDirectory(strProgramDir);
  if (!strUserDataDir.empty()) return MaterialsPathInDirectory(strUserDataDir);
  return MaterialsPathInDirectory(strProgramDir);
}

// ---------------------------------------------------------------------------------
// CMaterialsFile

MaterialsReadResult CMaterialsFile::Read(CMaterials& db) {
  m_lastRead = ReadMaterialsFile(db, m_strPath);
  m_bLoaded = true;
  // A file that exists but could not be read whole is kept on the next write.
  m_bBackupPending = !m_lastRead.bComplete;
  return m_lastRead;
}

bool CMaterialsFile::LoadOnce(CMaterials& db) {
  if (m_bLoaded) return false;
  Read(db);
  return true;
}

bool CMaterialsFile::Write(const CMaterials& db, std::string* pError) {
  return WriteTo(db, m_strPath, pError);
}

bool CMaterialsFile::WriteTo(const CMaterials& db, const std::string& strPath,
                             std::string* pError) {
  const bool bOwnFile = (strPath == m_strPath);
  const std::string backup = (bOwnFile && m_bBackupPending) ? BackupPath(strPath) : std::string();
  if (!WriteText(strPath, FormatMaterialsFile(db), backup, pError)) return false;
  if (bOwnFile) m_bBackupPending = false;
  return true;
}
