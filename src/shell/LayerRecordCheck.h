// Structural checks of a run of crossed-grating layer records, as the document and the
// version-4 files hold them: element 0 belongs to no record; record k + 1 starts where
// record k ends, at the index given by record k's length; a record at s holds its
// length L at s, the thickness at s + 1, nY at s + 2, nY + 2 Y edges, nX at s + nY + 5,
// nX + 2 X edges and (nY + 1)(nX + 1) cells of two values; L may leave spare elements.
//
// This is the one rule for what the program accepts: the document's load, the 3D Editor
// (its generators and its version-4 import), the Graphical Editor's version-4 import and
// the 3D Run all check with it, and every reader of the records reads counts and cell
// values as CrossedRecordInt does. Records that pass can be walked, shown, edited,
// deleted and run.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// What a record's cells hold: a model entry (model type, entry index) in the document, a
// refractive index (n, k) in a version-4 file. A version-4 file is checked for its
// structure as it is read; each import checks the rest of what it takes over (the 3D
// Editor's takes the records over into a document, which must pass the document's check).
enum class RecordCells { ModelEntries, Indices };

// True when nRecords records lie whole inside ar, each with a finite thickness, counts
// that read as non-negative ints, a length that reads as an int and holds its cells, and
// cells that read as model entries (ints) or as finite indices; model-entry records also
// need their fractions in [0, 1]. In a version-4 file (Indices) an X count below 0 is a
// layer without blocks: no X fractions and no cells follow it.
// With bNeedTail the array must also keep a tail of at least six zeros after the last
// record (the record walk reads the counts of the place after the last record from it).
// *pWhy says what is wrong.
bool CheckLayerRecords(const std::vector<double>& ar, int nRecords, bool bNeedTail,
                       std::string* pWhy, RecordCells cells = RecordCells::ModelEntries);

// The same for records that start at element `first` of ar (0 for records just built,
// which have no element 0 before them).
bool CheckLayerRecordsFrom(std::span<const double> ar, std::size_t first, int nRecords,
                           bool bNeedTail, std::string* pWhy, RecordCells cells);
