#include "kit/archive/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {

// Creates a new file of a name no other file has, next to path, with mode 0666 less
// the umask (as a file created in place would get); its descriptor, or -1.
int CreateTempFd(const std::string& path, std::string& temp) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string stem = target.filename().string();
  if (stem.empty()) return -1;
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        (target.parent_path() / ("." + stem + ".~" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(random() % 1000000) +
                                 ".tmp"))
            .string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

std::string CreateTempFileBeside(const std::string& path) {
  std::string temp;
  const int fd = CreateTempFd(path, temp);
  if (fd < 0) return {};
  ::close(fd);
  return temp;
}

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Open(const std::string& path, Links links) {
  namespace fs = std::filesystem;
  Abandon();
  std::error_code ec;
  // A link that is to be replaced is taken as it is, whatever it names.
  const bool bReplaceLink =
      links == Links::Replace && fs::is_symlink(fs::symlink_status(path, ec));
  const fs::file_status status = bReplaceLink ? fs::symlink_status(path, ec) : fs::status(path, ec);
  if (fs::is_directory(status)) return false;
  if (!bReplaceLink && fs::exists(status) && !fs::is_regular_file(status)) {
    // A device or a pipe cannot be replaced: it is written as it stands.
    m_file = std::fopen(path.c_str(), "wb");
    m_path = path;
    return m_file != nullptr;
  }
  // A link is followed: the file it names is replaced and the link stays.
  std::string target = path;
  if (!bReplaceLink && fs::is_symlink(fs::symlink_status(path, ec))) {
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) return false;
    target = resolved.string();
  }
  std::string temp;
  const int fd = CreateTempFd(target, temp);
  if (fd < 0) return false;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  m_path = std::move(target);
  m_temp = std::move(temp);
  m_file = f;
  return true;
}

bool ReplacingFile::Commit() {
  if (!m_file) return false;
  std::FILE* f = m_file;
  m_file = nullptr;
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  if (m_temp.empty()) return (std::fclose(f) == 0) && ok;  // written in place
  const int fd = ::fileno(f);
  struct stat old {};
  // The permission bits of the file replaced (a link that gives way has none of its own).
  if (ok && ::lstat(m_path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  if (ok) ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(m_temp.c_str(), m_path.c_str()) == 0;
  if (!ok) ::unlink(m_temp.c_str());
  m_temp.clear();
  return ok;
}

void ReplacingFile::Abandon() {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
}

}  // namespace kit
