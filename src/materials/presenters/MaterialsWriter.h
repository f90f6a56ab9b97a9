// Reading the materials database from its file and writing it back, telling the user
// what went wrong.
#pragma once

#include "materials/Materials.h"
#include "materials/MaterialsFile.h"

// Writes db to file's path. A file that another program changed after this one read
// it is left as it is when db holds nothing new; when both changed, the user is asked
// (ChangedElsewhereQuestion) whether db replaces it. When the write fails: "ERROR
// opening NIMBREL.INI, unable to initialize" under "NIMBREL ERROR", then a save dialog
// for another place ("Nimbrel", ".ini", "INI Files (*.ini)|*.ini|All Files (*.*)|*.*||");
// the directory chosen there receives "Nimbrel.ini" (the chosen name itself is not
// used) and file keeps its path. A failure of that second write shows the same message
// once more. True when the file holds db, or was left as another program wrote it.
bool WriteMaterialsWithRetry(const CMaterials& db, CMaterialsFile& file);

// The question asked when the file and the materials in memory both changed.
std::string ChangedElsewhereQuestion(const std::string& strPath);

// The same for g_materials and g_materialsFile (the "EXIT EDIT" of the materials
// editor; a closing frame window).
bool WriteMaterials();

// Tells the user, under "NIMBREL ERROR", what file's last read found when it could not
// read the file as it stands (CMaterialsFile::ReadNotice); nothing after a sound read.
// True when something was told.
bool TellMaterialsReadDamage(const CMaterialsFile& file);
