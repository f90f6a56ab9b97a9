// What the material dialogs show of the index models: the model names in code order,
// the model a name stands for, the entry names of a model, the rule that keeps an
// entry index inside its list, and the index text.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "materials/Materials.h"

inline constexpr int kModelCount = 7;

// The names of the model lists, in code order: list position = model code - 1.
inline constexpr std::array<const char*, kModelCount> kModelNames = {
    "Constant index", "Table Model",      "Schott Model",    "Sellmeier Model",
    "Drude Model",    "Herzberger Model", "Polynomial Model"};

// What a shape, block or cell without a material (model code 0) is called where its
// material is named: it evaluates as n = 1, k = 0.
inline constexpr const char* kNoMaterialLabel = "none (n = 1, k = 0)";

// The name of a model code; "" outside 1..7.
const char* ModelName(int nModel);

// The model a list text stands for, by the first of these substrings that it holds,
// tested in this order: "Constant" 1, "Drude" 5, "Sellmeier" 4, "Schott" 3,
// "Herzberger" 6, "Polynomial" 7, "Table" 2; 0 when it holds none.
int ModelTypeFromName(const std::string& strName);

// The names of model nModel's entries in list order (a name's position is its entry
// index); empty for an unknown code.
std::vector<std::string> ModelEntryNames(const CMaterials& db, int nModel);

// An entry index kept inside a list of nCount entries: nEntry itself when it is a
// position of the list, otherwise 0 (the first entry, or nothing in an empty list).
int ResetEntryIndex(int nEntry, int nCount);

// "Index = (%1.5f, %1.5f)" of n and k.
std::string FormatIndexText(double n, double k);
