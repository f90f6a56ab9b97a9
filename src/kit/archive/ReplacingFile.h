// Writing a file so that a failed write leaves the old one whole: the bytes go to a
// temporary file of a unique name in the target's folder, which replaces the target
// by a rename only once everything is written, flushed and closed. Until then the
// target stays as it was (a full disk, a failed write or an abandoned save leave it
// untouched, and the temporary file is removed). A link is followed (the file it
// names is replaced) unless the writer asks for the link itself to be replaced; a
// device or a pipe, which cannot be replaced, is written as it stands.
#pragma once

#include <cstdio>
#include <string>

namespace kit {

class ReplacingFile {
 public:
  // What becomes of a link at the target's name: the file it names is replaced (a
  // user's document reached through a link), or the link itself gives way to the new
  // file (a file the program keeps for itself, whose link may point anywhere).
  enum class Links { Follow, Replace };

  ReplacingFile() = default;
  // Removes the temporary file when Commit was not reached.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file next to path; false when it cannot be created (the
  // folder is missing or not writable, or path names a folder).
  bool Open(const std::string& path, Links links = Links::Follow);
  // The temporary file while open (nullptr otherwise).
  std::FILE* File() const { return m_file; }
  // Flushes, syncs and closes the temporary file and renames it over the target; the
  // new file keeps the old one's permission bits (a new file gets the usual ones).
  // False when any of that failed: the target is then as it was.
  bool Commit();
  // Drops the temporary file; the target is left as it was.
  void Abandon();

 private:
  std::string m_path;
  std::string m_temp;
  std::FILE* m_file = nullptr;
};

// A unique name for a temporary file next to path (the same folder, so a rename can
// replace path); the file is created empty. Empty on failure.
std::string CreateTempFileBeside(const std::string& path);

}  // namespace kit
