/*
 * Saves the materials database and leads the user through the cases where that does not go
 * smoothly. The first save keeps changes another program made to the file; they are overwritten
 * only after the user agrees, and a failed write leads to one more try in a directory the user
 * picks. Notices about reading the file are shown here too.
 */
#include "materials/presenters/MaterialsWriter.h"

#include "kit/services/Services.h"

namespace {
constexpr const char* kWriteError = "ERROR opening NIMBREL.INI, unable to initialize";
constexpr const char* kErrorCaption = "NIMBREL ERROR";

// "/a/b.ini" gives "/a", "/b.ini" gives "/" and "b.ini" gives an empty string.
std::string DirectoryOf(const std::string& strPath) {
  const size_t slash = strPath.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : strPath.substr(0, slash);
}
}  // namespace

std::string ChangedElsewhereQuestion(const std::string& strPath) {
  return "The materials file " + strPath +
         " was changed by another program after this one read it, and the materials "
         "here have changed too.\n\nYes: replace the file with the materials as they are "
         "here (the other program's changes to it are lost). No: leave the file as it is "
         "(the changes made here are not written to it).";
}

bool WriteMaterialsWithRetry(const CMaterials& db, CMaterialsFile& file) {
  using Result = CMaterialsFile::SaveResult;
  Result result = file.Save(db, CMaterialsFile::SaveMode::KeepOtherChanges);
  if (result == Result::ChangedElsewhere) {
    if (kit::AfxMessageBox(ChangedElsewhereQuestion(file.GetPath()),
                           kit::MB_YESNO | kit::MB_ICONWARNING) != kit::IDYES) {
      // Answering No returns false without an error message, since nothing failed.
      file.LeaveAsItIs(db);
      return false;
    }
    result = file.Save(db, CMaterialsFile::SaveMode::Replace);
  }
  // A file that Save left as it is counts as success; a failed Replace goes on to the error path
  // below.
  if (result == Result::Written || result == Result::LeftAsItIs) return true;
  kit::MessageBox(kWriteError, kErrorCaption, kit::MB_OK);
  const std::optional<std::string> chosen =
      kit::GetSaveFileName("INI Files (*.ini)|*.ini|All Files (*.*)|*.*||", ".ini", "Nimbrel",
                           "", kit::OFN_HIDEREADONLY | kit::OFN_OVERWRITEPROMPT);
  if (!chosen) return false;
  // Only the directory of the chosen path is used; the file name typed in the dialog is dropped.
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
