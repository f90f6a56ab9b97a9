#include "runs/GridTextFile.h"

#include <cstdio>
#include <memory>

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

}  // namespace

bool WriteGridTextFile(const kit::GridModel& grid, const std::string& path) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    CouldNotOpen(path);
    return false;
  }
  const bool written =
      kit::SaveGridText(grid, kit::CellRange::Cells(0, 1, grid.RowCount(), grid.ColCount()), f.get());
  const bool closed = std::fclose(f.release()) == 0;
  if (!written || !closed) {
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
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    CouldNotOpen(path);
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
    if (text.size() + n > maxBytes) {
      kit::AfxMessageBox(kit::Format("File %s is too large to load.", path.c_str()), kit::MB_OK);
      return std::nullopt;
    }
    text.append(buffer, n);
  }
  if (std::ferror(f.get())) {
    CouldNotOpen(path);
    return std::nullopt;
  }
  return text;
}

bool LoadGridFromText(kit::GridModel& grid) {
  const auto path = AskGridTextFileToLoad();
  if (!path) return false;
  const auto text = ReadGridTextFile(*path);
  if (!text) return false;
  kit::PasteGridText(grid, *text, 0, 1);
  return true;
}
