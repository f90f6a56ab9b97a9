// The materials file "Nimbrel.ini": a text file with a version line, five header lines
// and one section per index model, each with a "total = " count and its entries.
//
// Reading replaces the whole database and fills every list that the file leaves empty
// with the built-in defaults. Numbers are written with "%1.15g" and parsed in the C
// locale whatever the process locale is; LF, CR LF and CR line ends are accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "materials/Materials.h"

// File name of the materials database.
inline constexpr const char* kMaterialsFileName = "Nimbrel.ini";

// The version line and the fixed header texts that a read sets.
inline constexpr const char* kMaterialsVersionLine = "[NIMBREL V5.0]";
inline constexpr const char* kMaterialsHeader1 = "NIMBREL V5.1";
inline constexpr const char* kMaterialsHeader2 = "Materials database of the grating program";
inline constexpr const char* kMaterialsHeader3 = "Edit it with the program's materials editor";

// Sets m_strHeader1..5 to the fixed texts.
void SetMaterialsHeaders(CMaterials& db);

// What a materials file holds, to tell whether it changed: nothing there, a regular
// file (its size and a 64-bit hash of its bytes; beyond 16 MB of the first 16 MB, with
// its inode and modification time), or something else (a folder).
struct MaterialsFileStamp {
  enum Kind { Missing, Regular, Other };
  Kind nKind = Missing;
  std::uint64_t nSize = 0;
  std::uint64_t nHash = 0;
  std::uint64_t nInode = 0;    // large files only
  std::int64_t nModified = 0;  // large files only (ns)
  bool operator==(const MaterialsFileStamp&) const = default;
};

// The stamp of what is at strPath now.
MaterialsFileStamp StampMaterialsFile(const std::string& strPath);

// What a read found.
struct MaterialsReadResult {
  bool bOpened = false;    // the file existed and could be opened
  bool bComplete = true;   // false: reading stopped before the file's announced end
  // The reading went on past damage: a section holding fewer entries than its
  // "total = " gives (it ends at the next section name), entries after the number
  // it gives (they are not read: positions past the count stay as they were), or a
  // malformed entry (it keeps its place).
  bool bDamaged = false;
  int nLine = 0;           // line (1-based) of the first damage found
  std::string strError;    // what that damage is
  // Every line the read did not take as written, in the file's order of finding, each
  // with what was done with it (the first kMaxFindings; nFindings counts them all).
  struct Finding {
    int nLine = 0;
    std::string strWhat;
  };
  static constexpr size_t kMaxFindings = 100;
  std::vector<Finding> findings;
  size_t nFindings = 0;
  // Every finding is a hand edit read as meant (nothing of the file was lost).
  bool bAllAsMeant = true;
  MaterialsFileStamp stamp;  // what was at the path: the bytes read, all of them
  // The characters the reader cut into words, those it looked at again counted again:
  // its work, which grows in proportion to the file's length.
  std::uint64_t nCharsLooked = 0;

  // The file could not be read as it stands.
  bool IsDamaged() const { return !bComplete || bDamaged; }
};

// Replaces the database with the content of the file at strPath and sets the header
// lines to their fixed texts. A missing or unreadable file gives the defaults (a path
// that cannot be followed, such as a link to itself, is unreadable, not missing). The
// file is read by its lines, and by the flow of its words where the lines do not decide
// (entries split over lines or sharing them); how is described at the reader
// (MaterialsText.cpp). A damaged file (a word of 250 characters or more, a line of as
// many outside a section's entries or of 16 MB or more inside them, a file that ends
// before the entries a "total =" line announces) keeps what was read up to the damage;
// the defaults fill the lists that are still empty. Every line not taken as written is
// a finding, with what was done with it: damage the reading goes past (bDamaged: a
// count that does not match the entries, a malformed entry or table row, a line that is
// no entry), or a hand edit read as meant (notes, a name without its colon, rows of two
// numbers, a section's name spelled otherwise, ...), which loses nothing. Table rows are
// put in increasing wavelength (CTable::SortRows).
MaterialsReadResult ReadMaterialsFile(CMaterials& db, const std::string& strPath);
MaterialsReadResult ReadMaterialsStream(CMaterials& db, std::istream& in);

// The complete text of the file for db.
std::string FormatMaterialsFile(const CMaterials& db);

// Writes db to strPath (through a temporary file beside it, so that a failed write
// leaves the old file whole); creates the directory when missing. False with a
// message in *pError when the file could not be written.
bool WriteMaterialsFile(const CMaterials& db, const std::string& strPath,
                        std::string* pError = nullptr);

// strDir joined with "Nimbrel.ini" (the bare name for an empty directory).
std::string MaterialsPathInDirectory(const std::string& strDir);

// Whether the program may create and replace files in folder strDir.
bool IsWritableFolder(const std::string& strDir);

// Where the materials file lives and what is read while it does not exist yet.
struct MaterialsLocation {
  std::string strPath;      // the file read and written
  std::string strSeedPath;  // read instead while strPath does not exist; empty: none
};

// "Nimbrel.ini" in the program's directory when that directory is writable
// (isWritable), otherwise the user's copy in strUserDataDir (the Qt layer passes the
// data home by the XDG rules with the organisation's and program's names below it),
// which starts from the file beside the program: that one is read until the first
// write creates the user's copy, and is never written. A strUserDataDir that is not an
// absolute path is none (it would depend on the folder the program was started from).
MaterialsLocation LocateMaterialsFile(
    const std::string& strProgramDir, const std::string& strUserDataDir,
    const std::function<bool(const std::string&)>& isWritable = IsWritableFolder);
// The path alone.
std::string DefaultMaterialsPath(const std::string& strProgramDir,
                                 const std::string& strUserDataDir);

// Whether process nPid runs (or may run: a process of another user, a PID taken again
// by a new process). False only when there is surely no such process.
bool IsProcessRunning(long nPid);

// Removes, from the folder of the materials file strPath, the temporary files that a
// write of it or of its backup leaves when the process is killed during it
// (".Nimbrel.ini.~PID-N-N.tmp", ".Nimbrel.ini.bak.~PID-N-N.tmp", as kit::ReplacingFile
// names them) of processes that no longer run (isRunning false). Only names of exactly
// that form are touched, and only regular files; the folder's lock is held meanwhile,
// and without it nothing is removed. The number of files removed.
int RemoveLeftoverTempFiles(const std::string& strPath,
                            const std::function<bool(long)>& isRunning = IsProcessRunning);

// The materials file of the process: its path, whether it has been read, and whether
// the last read found damage (then the next write first keeps the old file as
// "Nimbrel.ini.bak", so nothing the read could not load is lost silently).
//
// Several processes may share the file. Each remembers what the file held when it read
// or wrote it last (its stamp) and the text of its own database then. A save finds out
// whether another process (or a hand edit) changed the file since: then it writes
// nothing when this process has nothing new either, and otherwise leaves the choice to
// its caller (ChangedElsewhere), who asks the user. The backup is copied only from the
// damaged file this process read, still in place; so the first process to write keeps
// the damaged original, and none later copies a rewrite over it. Checking, copying and
// replacing happen under a lock on the file's folder (flock), so two processes
// saving at the same moment take turns.
class CMaterialsFile {
 public:
  CMaterialsFile() = default;
  explicit CMaterialsFile(std::string strPath) : m_strPath(std::move(strPath)) {}

  // A new path: what was read from the old one (its stamp, a backup pending) does not
  // apply to the file there, which the next write replaces as this process's own.
  // strSeedPath, when given, is read instead while strPath does not exist (the file
  // beside the program for a user's copy not made yet); it is never written.
  void SetPath(const std::string& strPath, const std::string& strSeedPath = std::string());
  const std::string& GetPath() const { return m_strPath; }
  const std::string& GetSeedPath() const { return m_strSeedPath; }
  // The file the last read read (GetPath() or the seed).
  const std::string& GetReadPath() const { return m_strReadPath; }

  // Reads the file into db (always).
  MaterialsReadResult Read(CMaterials& db);

  // Reads the file into db only the first time it is called; later calls leave the
  // database in memory alone. True when this call read the file. The shell calls it
  // when a frame window is created. The first call first removes what killed writes
  // of the file left behind (RemoveLeftoverTempFiles).
  bool LoadOnce(CMaterials& db);
  bool IsLoaded() const { return m_bLoaded; }

  const MaterialsReadResult& GetLastRead() const { return m_lastRead; }

  // What the user is told once after a read that found damage: what was found, and
  // where the file as it was is kept; empty after a sound read.
  std::string ReadNotice() const;

  // True while the next write to GetPath() will first keep the old file as ".bak".
  bool IsBackupPending() const { return m_bBackupPending; }
  static std::string BackupPath(const std::string& strPath) { return strPath + ".bak"; }

  enum class SaveResult {
    Written,           // db is in the file
    LeftAsItIs,        // the file changed elsewhere, and db holds nothing new: not written
    ChangedElsewhere,  // the file changed elsewhere, and so did db: not written
    Failed,            // the file could not be written (*pError says why)
  };
  enum class SaveMode {
    KeepOtherChanges,  // a file changed elsewhere is not replaced
    Replace,           // db replaces the file whatever it holds now
  };
  // Writes db to GetPath() as mode allows. The first write after a damaged read keeps
  // the damaged file as the backup, if the file is still that one. While the user's copy
  // does not exist and the seed is there but could not be read (a folder, a FIFO, a file
  // without read permission), db holding just what that read gave (the defaults) is not
  // written (LeftAsItIs): a user's copy made of them would hide the seed for good.
  SaveResult Save(const CMaterials& db, SaveMode mode, std::string* pError = nullptr);
  // The user chose to leave a file that changed elsewhere as it is: later saves with
  // nothing newer than db leave it too.
  void LeaveAsItIs(const CMaterials& db);

  // Writes db to GetPath(), replacing what is there (Save with Replace); false with a
  // message in *pError on failure (the shell then shows its error and may offer
  // another directory through WriteTo).
  bool Write(const CMaterials& db, std::string* pError = nullptr);
  bool WriteTo(const CMaterials& db, const std::string& strPath, std::string* pError = nullptr);

 private:
  std::string m_strPath = kMaterialsFileName;
  std::string m_strSeedPath;
  std::string m_strReadPath;
  bool m_bLoaded = false;
  bool m_bBackupPending = false;
  // The last read was of the seed, which is there but could not be read: the defaults
  // are in use, and are written (making the user's copy) only once changed.
  bool m_bSeedUnread = false;
  MaterialsReadResult m_lastRead;
  // What the file held when this process last read or wrote it, and the text of the
  // database then (or when the user left a changed file as it was).
  bool m_bStampKnown = false;
  MaterialsFileStamp m_stamp;
  std::string m_strBaseText;
};

// The materials file of the process, paired with g_materials.
extern CMaterialsFile g_materialsFile;
