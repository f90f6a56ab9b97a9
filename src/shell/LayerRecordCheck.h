// Structural checks of a run of crossed-grating layer records, as the document and the
// version-4 files hold them: element 0 belongs to no record; record k + 1 starts where
// record k ends, at the index given by record k's length; a record at s holds its
// length L at s, the thickness at s + 1, nY at s + 2, nY + 2 Y edges, nX at s + nY + 5,
// nX + 2 X edges and (nY + 1)(nX + 1) cells of two values; L may leave spare elements.
#pragma once

#include <string>
#include <vector>

// True when nRecords records lie whole inside ar, each with non-negative counts and a
// length that holds its cells. With bNeedTail the array must also keep a tail of at
// least six elements after the last record whose first element is 0 (the record walk
// reads the counts of the place after the last record from it). *pWhy says what is wrong.
bool CheckLayerRecords(const std::vector<double>& ar, int nRecords, bool bNeedTail,
                       std::string* pWhy);
