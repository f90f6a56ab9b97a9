// "Import Text" of the graphical editor: a grating described as plain text (period,
// wavelength, superstrate, substrate and layers cut into blocks), read with keywords.
//
// Lines are searched upper-cased for PERIOD, SUPER, SUBST, WAVEL, END and LAYER, in that
// order; a keyword's values are the next words after its line. SUPER and SUBST read a
// model word, a material name and an update word, and the keywords after them are then
// searched in the model word. LAYER reads the thickness and blocks of (width, model word,
// name, update word) until the widths reach 1 (the last width cut so that they sum to 1).
// END stops the reading, and so does the end of the file: a last layer cut off there
// keeps the blocks read (it is left out when it has none, and its thickness does not
// count towards the canvas height), and LAYER at the very end adds nothing. A number is
// a whole word, a decimal number in the C locale (kit::ParseDecimalWord): a word such as
// "1,5", "0x10" or "0.8um" where a number belongs is refused with its line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editors/canvas/Approximation.h"
#include "editors/profile/CanvasDrawing.h"
#include "materials/Materials.h"
#include "materials/RefractiveIndexProp.h"
#include "shell/GratingLayerStructure.h"
#include "shell/NimbrelV50Doc.h"

// Longest line the reader takes.
inline constexpr std::size_t kTextImportMaxLine = 249;
// Largest file the reader takes.
inline constexpr std::size_t kTextImportMaxBytes = 16 * 1024 * 1024;
// Most blocks a file may describe: each becomes a shape on the canvas, and the
// approximation takes no more shapes than this.
inline constexpr std::size_t kTextImportMaxBlocks = kMaxApproximationShapes;
// The refusal of a file that describes more.
inline constexpr const char* kTextImportTooManyBlocks =
    "The file describes more than 100000 blocks, more than the Graphical Editor can "
    "approximate. Nothing was imported.";

struct GratingText {
  std::optional<double> dPeriod;
  std::optional<double> dWavelength;
  std::optional<CRefractiveIndexProp> superstrate;
  std::optional<CRefractiveIndexProp> substrate;
  std::vector<CGratingLayerStructure> layers;  // file order, the first next to the substrate
  double dTotalThickness = 0.0;
};

// The model type of a model word: TABL table, DRUD Drude, SELL Sellmeier, SCHO Schott, HERZ
// Herzberger, POLY polynomial (the first found, any case), a constant index otherwise.
int TextModelType(const std::string& word);
// The update flag of an update word: 1 when it holds "T" or "1" (any case), else 0.
int TextUpdateFlag(const std::string& word);

// Reads the whole text. False with the message for the user in *pWhy at the first error:
// "Error in material entry in layer %i <model> <name> not found", "Error reading text file
// after layer %i" (a LAYER where a block's model word belongs), or one naming the line
// (a line over 249 characters, a word that is no number where one belongs, a period or
// wavelength <= 0 or outside the Parameters tab's range, with its value in all its
// digits, a negative width or thickness, a block whose
// material words are cut off by the end of the file), or kTextImportTooManyBlocks past
// kTextImportMaxBlocks blocks.
bool ReadGratingText(const std::string& text, const CMaterials& mats, GratingText* pOut,
                     std::string* pWhy);

// Applies what was read: the period, wavelength and boundary media read, the layers in
// place of doc.m_arLayers; returns the drawing: the canvas set to 1000 x 1000 (taller, to
// 1.15 T W, when the total thickness T drawn at T W passes the top above dOriginY) and
// every block as a rectangle with its material and update flag. False (nothing changed,
// *pWhy the message) when the drawing does not fit the canvas's coordinates.
bool ApplyGratingText(const GratingText& g, double dOriginY, CNimbrelV50Doc& doc,
                      CanvasDrawing* pOut, std::string* pWhy);
