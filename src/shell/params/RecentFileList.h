// The recent-file list of the File menu: the most recently opened or saved documents,
// newest first, at most a fixed number of entries.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace params {

class CRecentFileList {
 public:
  explicit CRecentFileList(std::size_t nSize = 5) : m_nSize(nSize) {}

  std::size_t GetSize() const { return m_nSize; }
  const std::vector<std::string>& Files() const { return m_arFiles; }
  bool IsEmpty() const { return m_arFiles.empty(); }

  // Puts strPath in front; an entry already in the list moves there. Empty paths are
  // ignored.
  void Add(const std::string& strPath);
  // Removes the entry at nIndex (nothing when out of range).
  void Remove(std::size_t nIndex);
  // Replaces the list with the given entries, in order, dropping empty ones and
  // repeats, cut to the size.
  void Assign(const std::vector<std::string>& arFiles);

  // The menu text of entry nIndex: "&1 " and the path shortened to at most nMaxChars
  // characters, keeping the file name ("/home/.../dir/file.nm5"); '&' doubled.
  std::string MenuText(std::size_t nIndex, std::size_t nMaxChars = 48) const;

 private:
  std::size_t m_nSize;
  std::vector<std::string> m_arFiles;
};

// How an entry is kept in the settings, which hold text: as it is when it is UTF-8
// without control characters, otherwise "%" and its escaped form (EscapeFileName).
// No absolute name starts with "%", so entries written as plain text read back as
// they are.
std::string RecentFileToSettings(const std::string& strPath);
// The entry kept as strText; empty when it is escaped and malformed.
std::string RecentFileFromSettings(const std::string& strText);

// A path shortened to at most nMaxChars characters by putting "..." in place of
// directories after the first, keeping the file name whole.
std::string AbbreviatePath(const std::string& strPath, std::size_t nMaxChars);

}  // namespace params
