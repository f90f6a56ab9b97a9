#include "materials/presenters/MaterialsWriter.h"

#include "kit/services/Services.h"

namespace {
constexpr const char* kWriteError = "ERROR opening NIMBREL.INI, unable to initialize";
constexpr const char* kErrorCaption = "NIMBREL ERROR";

std::string DirectoryOf(const std::string& strPath) {
  const size_t slash = strPath.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : strPath.substr(0, slash);
}
}  // namespace

bool WriteMaterialsWithRetry(const CMaterials& db, CMaterialsFile& file) {
  if (file.Write(db)) return true;
  kit::MessageBox(kWriteError, kErrorCaption, kit::MB_OK);
  const std::optional<std::string> chosen =
      kit::GetSaveFileName("INI Files (*.ini)|*.ini|All Files (*.*)|*.*||", ".ini", "Nimbrel",
                           "", kit::OFN_HIDEREADONLY | kit::OFN_OVERWRITEPROMPT);
  if (!chosen) return false;
  const std::string strPath = MaterialsPathInDirectory(DirectoryOf(*chosen));
  if (file.WriteTo(db, strPath)) return true;
  kit::MessageBox(kWriteError, kErrorCaption, kit::MB_OK);
  return false;
}

bool WriteMaterials() { return WriteMaterialsWithRetry(g_materials, g_materialsFile); }

bool TellMaterialsReadDamage(const CMaterialsFile& file) {
  const std::string notice = file.ReadNotice();
  if (notice.empty()) return false;
  kit::MessageBox(notice, kErrorCaption, kit::MB_OK | kit::MB_ICONEXCLAMATION);
  return true;
}
