/*
 * Moves grids to and from text files on disk. Saving goes from the dialog to a replacing file that
 * is committed only after a complete write; loading goes from the dialog through a size-limited
 * read and a conversion to UTF-8 to the paste. Failures are shown to the user where they occur, so
 * callers need only test the result.
 */
#include "runs/GridTextFile.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "kit/archive/Archive.h"
#include "kit/archive/ReplacingFile.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridText.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void CouldNotOpen(const std::string& path) {
  kit::AfxMessageBox(kit::Format("File %s could not be opened!", path.c_str()), kit::MB_OK);
}

bool IsTextControl(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<std::string> GridTextFromBytes(std::string bytes) {
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  // Tested before the Latin-1 reading; otherwise the multi-byte characters of a UTF-8 file would
  // be encoded a second time.
  if (kit::IsUtf8(bytes)) return bytes;
  std::string text;
  // One eighth is spare room for characters that become two bytes; the string still grows if there
  // are more.
  text.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && !IsTextControl(c)) || (c >= 0x7F && c < 0xA0)) return std::nullopt;
    if (c < 0x80) {
      text.push_back(ch);
    } else {
      // Latin-1 codes equal the Unicode code points, so two bytes are enough: 0xE9 gives 0xC0 | 3
      // = 0xC3 here and 0x80 | 0x29 = 0xA9 next.
      text.push_back(static_cast<char>(0xC0 | (c >> 6)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return text;
}

bool WriteGridTextFile(const kit::GridModel& grid, const std::string& path) {
  // Written beside the old file and renamed over it: a failed write leaves it whole.
  kit::ReplacingFile file;
  if (!file.Open(path)) {
    CouldNotOpen(path);
    return false;
  }
  const bool written =
      kit::SaveGridText(grid, kit::CellRange::Cells(0, 1, grid.RowCount(), grid.ColCount()), file.File());
  // Commit runs only after a successful write, and its own failure gets the same message.
  if (!written || !file.Commit()) {
    kit::AfxMessageBox(kit::Format("File %s could not be written!", path.c_str()), kit::MB_OK);
    return false;
  }
  return true;
}

bool SaveGridAsText(const kit::GridModel& grid) {
  const auto path = kit::GetSaveFileName(kGridTextFilter, kGridTextExt, "", "",
                                         kit::OFN_HIDEREADONLY | kit::OFN_OVERWRITEPROMPT);
  if (!path) return false;
  return WriteGridTextFile(grid, *path);
}

std::optional<std::string> AskGridTextFileToLoad() {
  return kit::GetOpenFileName(kGridTextFilter, kGridTextExt, "",
                              kit::OFN_HIDEREADONLY | kit::OFN_OVERWRITEPROMPT);
}

std::optional<std::string> ReadGridTextFile(const std::string& path, std::size_t maxBytes) {
  File f(kit::OpenRegularFileForReading(path));
  if (!f) {
    CouldNotOpen(path);
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
    // Tested before appending, so text never exceeds maxBytes; a file of exactly maxBytes is still
    // accepted.
    if (text.size() + n > maxBytes) {
      kit::AfxMessageBox(kit::Format("File %s is too large to load.", path.c_str()), kit::MB_OK);
      return std::nullopt;
    }
    text.append(buffer, n);
  }
  // fread returns 0 at the end of the file and on an error alike; without this test a partly read
  // file would pass as complete.
  if (std::ferror(f.get())) {
    CouldNotOpen(path);
    return std::nullopt;
  }
  auto utf8 = GridTextFromBytes(std::move(text));
  if (!utf8) kit::AfxMessageBox(kit::Format("File %s is not a text file!", path.c_str()), kit::MB_OK);
  return utf8;
}

bool LoadGridFromText(kit::GridModel& grid) {
  const auto path = AskGridTextFileToLoad();
  if (!path) return false;
  const auto text = ReadGridTextFile(*path);
  if (!text) return false;
  // The steps that can refuse a file come before the paste, so until here the grid is untouched.
  kit::PasteGridText(grid, *text, 0, 1);
  return true;
}
