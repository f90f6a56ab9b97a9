// Registration of the document type with the desktop: a desktop entry for the program
// and a shared-mime-info type for ".nm5" files ("Nimbrel Document"), both in the
// user's data directory (~/.local/share, or $XDG_DATA_HOME).
//
// The data directory is a parameter, so that tests register under a directory of
// their own.
#pragma once

#include <string>

namespace params {

inline constexpr const char* kMimeType = "application/x-nimbrelv52-document";
inline constexpr const char* kDocumentTypeName = "Nimbrel Document";
inline constexpr const char* kDocumentExtension = ".nm5";
inline constexpr const char* kDesktopFileName = "nimbrelv52.desktop";
inline constexpr const char* kMimePackageFileName = "nimbrelv52-document.xml";

// The user's data directory by the XDG rules: $XDG_DATA_HOME when it is an absolute
// path (a relative one is ignored), else $HOME/.local/share when HOME is an absolute
// path; empty when there is neither, and then nothing is registered (a start as root
// without HOME would otherwise write under /.local/share).
std::string DataHomeFromEnvironment(const char* pszXdgDataHome, const char* pszHome);

// Whether a desktop entry can name the program at strExecutable. The entry is UTF-8
// text whose values hold no control characters: a line feed in a folder's name would
// begin a line of its own in the entry (a key of the name's choosing), and bytes that
// are no UTF-8 make the entry unreadable. Such a program is not registered.
bool DesktopEntryCanName(const std::string& strExecutable);

// The two files under a data directory.
std::string DesktopEntryPath(const std::string& strDataHome);  // applications/...
std::string MimePackagePath(const std::string& strDataHome);   // mime/packages/...

// The texts of the two files for a program at strExecutable.
std::string DesktopEntryText(const std::string& strExecutable);
std::string MimePackageText();

// One argument of an Exec line, quoted as the desktop entry format asks (and with
// the escapes of its string values).
std::string QuoteExecArgument(const std::string& strArg);

// Writes each of the two files whose contents differ from their texts (creating the
// directories); a file that already holds its text is not touched, so that a start
// that registers again writes nothing. *pWritten tells whether a file was written.
// False with a message when a file could not be written; a name that is there as no
// regular file (a FIFO, a device) is left alone and counts as one that could not be,
// and a link there is replaced by the file (what it names is left alone). A data
// directory that is no absolute path, or a program the entry cannot name
// (DesktopEntryCanName), registers nothing and is false with a message.
bool RegisterDocumentType(const std::string& strDataHome, const std::string& strExecutable,
                          std::string* pError = nullptr, bool* pWritten = nullptr);
// Removes both files; files that are not there are fine. False with a message when a
// file exists and could not be removed, or the data directory is no absolute path.
bool UnregisterDocumentType(const std::string& strDataHome, std::string* pError = nullptr);

}  // namespace params
