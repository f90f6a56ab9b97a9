/*
 * Installs and removes the two files that tell the desktop about the document type.
 * RegisterDocumentType checks the data directory and the program's path before it touches the
 * disk, then builds each text in memory and passes it to WriteIfDifferent. UnregisterDocumentType
 * makes the same directory check and removes both files. The two share the path functions, so with
 * the same data directory they work on the same names.
 */
#include "shell/params/DesktopRegistration.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "kit/archive/Archive.h"
#include "kit/text/CText.h"

namespace params {
namespace {

std::string Join(const std::string& dir, const std::string& rest) {
  if (dir.empty()) return rest;
  return dir.back() == '/' ? dir + rest : dir + "/" + rest;
}

// Writes text to strPath unless the file already holds exactly that; *pWritten is set
// when it was written.
bool WriteIfDifferent(const std::string& strPath, const std::string& text, bool* pWritten,
                      std::string* pError) {
  struct stat st {};
  // A link in the file's place is replaced by the file: what it names (anybody's file)
  // is neither compared nor written.
  if (::lstat(strPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    // A FIFO would hold the open until somebody reads it, a device would take anything.
    if (!S_ISREG(st.st_mode)) {
      if (pError) *pError = "Cannot write " + strPath + ": it is no regular file";
      return false;
    }
    // The size from lstat spares reading a file that cannot match. The predicate tests the size
    // again when the file is read, since it may have changed in between. A failed read falls
    // through to the write.
    if (std::uint64_t(st.st_size) == text.size()) {
      std::vector<std::uint8_t> bytes;
      const auto sameSize = [&text](std::uint64_t size) { return size == text.size(); };
      if (kit::ReadFileBytesIf(strPath, bytes, sameSize) == kit::FileRead::Ok &&
          std::equal(bytes.begin(), bytes.end(), text.begin(), text.end(),
                     [](std::uint8_t b, char c) { return b == std::uint8_t(c); }))
        return true;
    }
  }
  std::error_code ec;
  // Directories that are already there are no error here, so ec is set only when the path cannot
  // be made.
  std::filesystem::create_directories(std::filesystem::path(strPath).parent_path(), ec);
  if (ec) {
    if (pError) *pError = "Cannot create the directory of " + strPath + ": " + ec.message();
    return false;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!kit::WriteFileBytes(strPath, std::span<const std::uint8_t>(data, text.size()),
                           kit::ReplacingFile::Links::Replace)) {
    if (pError) *pError = "Cannot write " + strPath;
    return false;
  }
  // Set to true here but never cleared, so one flag can serve several calls: it ends up true when
  // at least one of them wrote. The caller must clear it first.
  if (pWritten) *pWritten = true;
  return true;
}

// Only an absolute data directory is one (a relative name would be taken from
// wherever the program was started).
bool IsDataHome(const std::string& strDataHome, std::string* pError) {
  if (!strDataHome.empty() && strDataHome.front() == '/') return true;
  if (pError) *pError = "There is no data directory for the desktop registration.";
  return false;
}

bool RemoveIfThere(const std::string& strPath, std::string* pError) {
  std::error_code ec;
  // remove() reports a missing file by its return value and leaves ec clear, so only a real
  // failure gets past the test below. A symbolic link is removed itself, not what it names.
  std::filesystem::remove(strPath, ec);
  if (ec) {
    if (pError) *pError = "Cannot remove " + strPath + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

std::string DataHomeFromEnvironment(const char* pszXdgDataHome, const char* pszHome) {
  // An empty variable is treated like an unset one, because its first character is the closing NUL
  // and not a slash.
  if (pszXdgDataHome && pszXdgDataHome[0] == '/') return pszXdgDataHome;
  if (pszHome && pszHome[0] == '/') return Join(pszHome, ".local/share");
  return {};
}

bool DesktopEntryCanName(const std::string& strExecutable) {
  return kit::IsUtf8(strExecutable) &&
         std::none_of(strExecutable.begin(), strExecutable.end(), [](char c) {
           // Where char is signed, the bytes of UTF-8 sequences from 0x80 up would be negative and
           // pass for control characters without this cast.
           const auto u = static_cast<unsigned char>(c);
           return u < 0x20 || u == 0x7F;
         });
}

std::string DesktopEntryPath(const std::string& strDataHome) {
  return Join(strDataHome, std::string("applications/") + kDesktopFileName);
}

std::string MimePackagePath(const std::string& strDataHome) {
  return Join(strDataHome, std::string("mime/packages/") + kMimePackageFileName);
}

// Works in three passes whose order matters: percent signs are doubled, the argument is quoted
// with backslashes before the characters special inside quotes, and then every backslash is
// doubled for the string value. So /opt/a$b becomes "/opt/a\$b" with its quotes and ends as
// "/opt/a\\$b". A single backslash in the path ends up as four.
std::string QuoteExecArgument(const std::string& strArg) {
  static const char* const kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string arg;
  // A literal percent sign is written twice.
  for (char c : strArg) {
    arg += c;
    if (c == '%') arg += '%';
  }
  std::string quoted = arg;
  // An empty argument is quoted too, because it would otherwise vanish from the Exec line.
  if (arg.empty() || arg.find_first_of(kReserved) != std::string::npos) {
    quoted.assign(1, '"');
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  // The value is a string of the desktop entry format: its backslashes are escaped too.
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string DesktopEntryText(const std::string& strExecutable) {
  const std::string exe = QuoteExecArgument(strExecutable);
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=NimbrelV52\n";
  text += "GenericName=Grating diffraction\n";
  text += "Comment=Diffraction efficiencies of periodic gratings\n";
  // The field code is added after the quoting, which would have doubled its percent sign and made
  // it plain text.
  text += "Exec=" + exe + " %f\n";
  text += std::string("MimeType=") + kMimeType + ";\n";
  text += "Terminal=false\n";
  text += "Categories=Science;Physics;\n";
  text += "Actions=Print;\n";
  text += "\n";
  text += "[Desktop Action Print]\n";
  text += "Name=Print\n";
  // "/p" is the switch that ParseParam turns into FilePrint, so the two must change together.
  text += "Exec=" + exe + " /p %f\n";
  return text;
}

std::string MimePackageText() {
  std::string text;
  text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  // The constants go into the XML as they are, so they must hold no characters that XML wants
  // escaped. The type name must equal the one in the desktop entry's MimeType line, or the program
  // is not tied to these files.
  text += std::string("  <mime-type type=\"") + kMimeType + "\">\n";
  text += std::string("    <comment>") + kDocumentTypeName + "</comment>\n";
  text += std::string("    <glob pattern=\"*") + kDocumentExtension + "\"/>\n";
  text += "  </mime-type>\n";
  text += "</mime-info>\n";
  return text;
}

bool RegisterDocumentType(const std::string& strDataHome, const std::string& strExecutable,
                          std::string* pError, bool* pWritten) {
  if (pWritten) *pWritten = false;
  if (!IsDataHome(strDataHome, pError)) return false;
  if (!DesktopEntryCanName(strExecutable)) {
    if (pError)
      *pError =
          "The document type is not registered: the program's path holds characters that "
          "a desktop entry cannot hold.";
    return false;
  }
  // The type is written before the entry that refers to it, and a failure there skips the entry.
  // When only the second write fails, the first file stays, so the result can be false with
  // *pWritten true.
  return WriteIfDifferent(MimePackagePath(strDataHome), MimePackageText(), pWritten, pError) &&
         WriteIfDifferent(DesktopEntryPath(strDataHome), DesktopEntryText(strExecutable),
                          pWritten, pError);
}

bool UnregisterDocumentType(const std::string& strDataHome, std::string* pError) {
  if (!IsDataHome(strDataHome, pError)) return false;
  const bool a = RemoveIfThere(DesktopEntryPath(strDataHome), pError);
  // Both removals run before the results are combined, so a failure of the first does not keep the
  // second file in place. pError is passed on only after a success, which keeps the first message
  // from being overwritten.
  const bool b = RemoveIfThere(MimePackagePath(strDataHome), a ? pError : nullptr);
  return a && b;
}

}  // namespace params
