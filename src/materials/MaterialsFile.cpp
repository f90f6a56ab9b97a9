// The materials file on disk: reading it with the stamp of the bytes read, writing it
// beside the old one under the folder's lock, the backup of a damaged file, leftovers of
// killed writes, where the file (or the user's copy) lives, and CMaterialsFile. The
// text itself is read and written in MaterialsText.cpp.
#include "materials/MaterialsFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "kit/archive/ReplacingFile.h"
#include "kit/text/CText.h"

CMaterialsFile g_materialsFile;

namespace fs = std::filesystem;

namespace {

// The stamp hashes at most the first 16 MB of a file: a larger one (no materials file
// is) is told by its size, its inode and its modification time besides, so that a huge
// or sparse file costs no long hashing.
constexpr std::uint64_t kStampHashBytes = 16u << 20;

// A stream buffer that hands on the bytes of another one and hashes them (64-bit
// FNV-1a) as they pass, so that the stamp of a read is that of the very bytes read.
class CStampingBuf : public std::streambuf {
 public:
  explicit CStampingBuf(std::streambuf* src) : m_src(src) {}

  // Reads (and hashes) what is left, up to the hashed length, and gives the stamp of
  // the file at strPath that the bytes came from.
  MaterialsFileStamp Finish(const std::string& strPath) {
    while (m_nSize <= kStampHashBytes && underflow() != traits_type::eof())
      setg(m_buf, egptr(), egptr());
    MaterialsFileStamp stamp;
    stamp.nKind = MaterialsFileStamp::Regular;
    stamp.nSize = m_nSize;
    stamp.nHash = m_nHash;
    struct stat st {};
    if (m_nSize > kStampHashBytes && ::stat(strPath.c_str(), &st) == 0) {
      stamp.nSize = static_cast<std::uint64_t>(st.st_size);
      stamp.nInode = static_cast<std::uint64_t>(st.st_ino);
      stamp.nModified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return stamp;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::streamsize n = m_src->sgetn(m_buf, sizeof m_buf);
    if (n <= 0) return traits_type::eof();
    for (std::streamsize i = 0; i < n && m_nSize + static_cast<std::uint64_t>(i) < kStampHashBytes; ++i) {
      m_nHash ^= static_cast<unsigned char>(m_buf[i]);
      m_nHash *= 0x100000001b3ULL;
    }
    m_nSize += static_cast<std::uint64_t>(n);
    setg(m_buf, m_buf, m_buf + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::streambuf* m_src;
  char m_buf[4096];
  std::uint64_t m_nHash = 0xcbf29ce484222325ULL;
  std::uint64_t m_nSize = 0;
};

// An exclusive lock on the folder of a file (flock on the folder itself, which leaves
// no file behind), held while a process checks, keeps and replaces the file. A lock
// that cannot be had within a few seconds (a process stuck holding it) is gone
// without: the write itself is safe, only the check may race.
class CFolderLock {
 public:
  explicit CFolderLock(const std::string& strPath) {
    const fs::path folder = fs::path(strPath).has_parent_path() ? fs::path(strPath).parent_path()
                                                                 : fs::path(".");
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    for (int i = 0; i < 300; ++i) {
      if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_bHeld = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool Held() const { return m_bHeld; }
  ~CFolderLock() {
    if (m_fd >= 0) ::close(m_fd);  // lets the lock go
  }
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;

 private:
  int m_fd = -1;
  bool m_bHeld = false;
};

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

MaterialsReadResult ReadMaterialsFile(CMaterials& db, const std::string& strPath) {
  // Missing is only what is not there (or a link to nothing): a path that cannot be
  // followed (a link to itself, a loop of links, a folder that may not be searched) is
  // there, unreadable.
  std::error_code ec;
  const fs::file_status status = fs::status(strPath, ec);
  const bool bExists = fs::exists(status) || (ec && ec != std::errc::no_such_file_or_directory &&
                                              ec != std::errc::not_a_directory);
  std::ifstream in;
  // Only a regular file is read: a FIFO in its place would hold the start for good.
  if (fs::is_regular_file(status)) in.open(strPath, std::ios::binary);
  if (!in.is_open()) {
    db.RemoveAll();
    db.AddDefaults();
    // The header lines are fixed texts, never read back: a file written after this
    // read has them too, as a file written after any other read does.
    SetMaterialsHeaders(db);
    MaterialsReadResult result;
    if (bExists) {
      result.bComplete = false;
      result.strError = "the file could not be opened";
    }
    result.stamp.nKind = bExists ? MaterialsFileStamp::Other : MaterialsFileStamp::Missing;
    return result;
  }
  CStampingBuf stamping(in.rdbuf());
  std::istream stamped(&stamping);
  MaterialsReadResult result = ReadMaterialsStream(db, stamped);
  result.stamp = stamping.Finish(strPath);
  return result;
}

MaterialsFileStamp StampMaterialsFile(const std::string& strPath) {
  std::error_code ec;
  MaterialsFileStamp stamp;
  if (!fs::exists(fs::symlink_status(strPath, ec))) return stamp;
  stamp.nKind = MaterialsFileStamp::Other;
  std::ifstream in;
  if (fs::is_regular_file(strPath, ec)) in.open(strPath, std::ios::binary);
  if (!in.is_open()) return stamp;
  return CStampingBuf(in.rdbuf()).Finish(strPath);
}

bool WriteMaterialsFile(const CMaterials& db, const std::string& strPath, std::string* pError) {
  return WriteText(strPath, FormatMaterialsFile(db), std::string(), pError);
}

std::string MaterialsPathInDirectory(const std::string& strDir) {
  if (strDir.empty()) return kMaterialsFileName;
  return (fs::path(strDir) / kMaterialsFileName).string();
}

bool IsWritableFolder(const std::string& strDir) {
  return !strDir.empty() && ::access(strDir.c_str(), W_OK | X_OK) == 0;
}

MaterialsLocation LocateMaterialsFile(const std::string& strProgramDir,
                                      const std::string& strUserDataDir,
                                      const std::function<bool(const std::string&)>& isWritable) {
  MaterialsLocation where;
  // A relative folder would be taken from wherever the program was started, so that
  // another start would find another copy: it is none.
  const bool bUserDataDir = !strUserDataDir.empty() && fs::path(strUserDataDir).is_absolute();
  if (!strProgramDir.empty() && isWritable(strProgramDir)) {
    where.strPath = MaterialsPathInDirectory(strProgramDir);
  } else if (bUserDataDir) {
    where.strPath = MaterialsPathInDirectory(strUserDataDir);
    if (!strProgramDir.empty()) where.strSeedPath = MaterialsPathInDirectory(strProgramDir);
  } else {
    where.strPath = MaterialsPathInDirectory(strProgramDir);
  }
  return where;
}

std::string DefaultMaterialsPath(const std::string& strProgramDir,
                                 const std::string& strUserDataDir) {
  return LocateMaterialsFile(strProgramDir, strUserDataDir).strPath;
}

bool IsProcessRunning(long nPid) {
  if (nPid <= 0 || nPid != static_cast<long>(static_cast<pid_t>(nPid))) return true;
  return !(::kill(static_cast<pid_t>(nPid), 0) == -1 && errno == ESRCH);
}

namespace {

// The PID in name when it is a temporary file of a write of strFile (the file's own
// name): "." + strFile + ".~" + PID + "-" + N + "-" + N + ".tmp"; -1 otherwise.
long LeftoverPid(const std::string& name, const std::string& strFile) {
  const std::string head = "." + strFile + ".~", tail = ".tmp";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return -1;
  const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  // Three runs of digits joined by "-".
  long nPid = -1;
  size_t begin = 0;
  for (int part = 0; part < 3; ++part) {
    size_t end = begin;
    while (end < middle.size() && middle[end] >= '0' && middle[end] <= '9') ++end;
    if (end == begin || end - begin > 18) return -1;
    if (part == 0) nPid = std::stol(middle.substr(begin, end - begin));
    if (part < 2) {
      if (end >= middle.size() || middle[end] != '-') return -1;
      begin = end + 1;
    } else if (end != middle.size()) {
      return -1;
    }
  }
  return nPid;
}

}  // namespace

int RemoveLeftoverTempFiles(const std::string& strPath,
                            const std::function<bool(long)>& isRunning) {
  const fs::path path(strPath);
  const std::string file = path.filename().string();
  if (file.empty()) return 0;
  CFolderLock lock(strPath);
  // A writer of this file holds the lock while its temporary files exist; without the
  // lock, one may be writing now.
  if (!lock.Held()) return 0;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  int removed = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    long nPid = LeftoverPid(name, file);
    if (nPid < 0) nPid = LeftoverPid(name, file + ".bak");
    if (nPid < 0 || isRunning(nPid)) continue;
    std::error_code ecType;
    if (!fs::is_regular_file(fs::symlink_status(it->path(), ecType))) continue;
    if (fs::remove(it->path(), ecType)) ++removed;
  }
  return removed;
}

// ---------------------------------------------------------------------------------
// CMaterialsFile

void CMaterialsFile::SetPath(const std::string& strPath, const std::string& strSeedPath) {
  m_strSeedPath = strSeedPath == strPath ? std::string() : strSeedPath;
  if (strPath == m_strPath) return;
  m_strPath = strPath;
  m_bStampKnown = false;
  m_bBackupPending = false;
  m_bSeedUnread = false;
}

MaterialsReadResult CMaterialsFile::Read(CMaterials& db) {
  // A user's copy not made yet starts from the file beside the program.
  std::error_code ec;
  const bool bSeed = !m_strSeedPath.empty() && !fs::exists(fs::symlink_status(m_strPath, ec)) &&
                     fs::exists(fs::symlink_status(m_strSeedPath, ec));
  m_strReadPath = bSeed ? m_strSeedPath : m_strPath;
  m_lastRead = ReadMaterialsFile(db, m_strReadPath);
  m_bLoaded = true;
  // A file beside the program that is there but could not be read at all: what is in
  // use are the defaults, which must not become the user's copy on their own.
  m_bSeedUnread = bSeed && !m_lastRead.bOpened;
  // A file that exists but could not be read as it stands is kept on the next write;
  // the seed is never written, so it stays as it is.
  m_bBackupPending = !bSeed && m_lastRead.IsDamaged();
  m_bStampKnown = true;
  // What this process knows of its own path: the file read, or nothing there yet.
  m_stamp = bSeed ? MaterialsFileStamp() : m_lastRead.stamp;
  m_strBaseText = FormatMaterialsFile(db);
  return m_lastRead;
}

std::string CMaterialsFile::ReadNotice() const {
  if (!m_lastRead.IsDamaged()) return std::string();
  const std::string& read = m_strReadPath.empty() ? m_strPath : m_strReadPath;
  if (m_bSeedUnread)
    return "The materials file " + read + " could not be read (" + m_lastRead.strError +
           "). The default materials are in use. They are written to " + m_strPath +
           " only when the materials are changed; until then " + read +
           " is read again at every start. It is left as it is.";
  const bool bAsMeant = m_lastRead.bComplete && m_lastRead.bAllAsMeant && m_lastRead.nFindings > 0;
  std::string text = "The materials file " + read +
                     (bAsMeant ? " holds hand edits, every one read as meant"
                               : " was not read whole: some of what it holds is not in use");
  // Every line not taken as written, the first few of them and how many more.
  constexpr size_t kListed = 5;
  std::string found;
  for (size_t i = 0; i < m_lastRead.findings.size() && i < kListed; ++i) {
    const MaterialsReadResult::Finding& f = m_lastRead.findings[i];
    if (!found.empty()) found += "; ";
    found += kit::Format("line %d: ", f.nLine) + f.strWhat;
  }
  if (m_lastRead.nFindings > kListed)
    found += kit::Format("; and %d more lines", static_cast<int>(m_lastRead.nFindings - kListed));
  if (found.empty()) found = m_lastRead.strError;
  if (!found.empty()) text += " (" + found + ")";
  text += bAsMeant ? ". Nothing was lost; the program writes the file its own way. "
                   : ". The materials that could be read are in use. ";
  if (read != m_strPath)
    text += "They are written to " + m_strPath + "; " + read + " is left as it is.";
  else
    text += "When the materials are next written, the file as it is now is kept as " +
            BackupPath(m_strPath) + ".";
  return text;
}

bool CMaterialsFile::LoadOnce(CMaterials& db) {
  if (m_bLoaded) return false;
  RemoveLeftoverTempFiles(m_strPath);
  Read(db);
  return true;
}

CMaterialsFile::SaveResult CMaterialsFile::Save(const CMaterials& db, SaveMode mode,
                                                std::string* pError) {
  const std::string text = FormatMaterialsFile(db);
  CFolderLock lock(m_strPath);
  // Without a read or write of this path there is nothing to compare with: the file
  // is this process's. A file removed since holds nothing to lose: it is written again.
  const MaterialsFileStamp now = StampMaterialsFile(m_strPath);
  const bool bChangedElsewhere =
      m_bStampKnown && now.nKind != MaterialsFileStamp::Missing && !(now == m_stamp);
  if (bChangedElsewhere && mode == SaveMode::KeepOtherChanges)
    return text == m_strBaseText ? SaveResult::LeftAsItIs : SaveResult::ChangedElsewhere;
  // The defaults that stand in for a file beside the program that could not be read
  // make no user's copy: the file is read again at the next start.
  if (m_bSeedUnread && mode == SaveMode::KeepOtherChanges && text == m_strBaseText &&
      now.nKind == MaterialsFileStamp::Missing)
    return SaveResult::LeftAsItIs;
  // The damaged file that was read is kept, if it is still there; one that another
  // process replaced was kept by that process.
  const std::string backup =
      (m_bBackupPending && !bChangedElsewhere) ? BackupPath(m_strPath) : std::string();
  if (!WriteText(m_strPath, text, backup, pError)) return SaveResult::Failed;
  m_bBackupPending = false;
  m_bSeedUnread = false;
  m_bStampKnown = true;
  m_stamp = StampMaterialsFile(m_strPath);  // still under the lock: the file as written
  m_strBaseText = text;
  return SaveResult::Written;
}

void CMaterialsFile::LeaveAsItIs(const CMaterials& db) { m_strBaseText = FormatMaterialsFile(db); }

bool CMaterialsFile::Write(const CMaterials& db, std::string* pError) {
  return Save(db, SaveMode::Replace, pError) == SaveResult::Written;
}

bool CMaterialsFile::WriteTo(const CMaterials& db, const std::string& strPath,
                             std::string* pError) {
  if (strPath == m_strPath) return Write(db, pError);
  return WriteText(strPath, FormatMaterialsFile(db), std::string(), pError);
}
