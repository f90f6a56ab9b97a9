// The crossed-grating layer records of a document (CNimbrelV50Doc::m_ar3DLayers) and the
// rules every writer keeps.
//
// Element 0 belongs to no record; record 1 (next to the substrate) starts at element 1,
// record k + 1 where record k ends. A record at s: s length L, s + 1 thickness (um),
// s + 2 nY, s + 3 the 0 below Y interval 0, s + 4 .. s + 4 + nY the Y fractions
// (ascending, the last 1), s + nY + 5 nX, s + nY + 6 the 0 below X interval 0,
// s + nY + 7 .. s + nY + 7 + nX the X fractions (the last 1), then from s + nY + nX + 8
// the (nY + 1)(nX + 1) cells of two elements (model type, entry index), Y interval the
// outer index; spare elements may follow up to L. After the last record the array keeps
// a tail of zeros (at least six) that the walk reads when it locates the place after
// the last record.
//
// Every read goes through bounds-checked access: a malformed array raises
// std::out_of_range, which the command that walked reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/DocumentSize.h"
#include "shell/NimbrelV50Doc.h"


// Sizes of the records are computed in 64 bits; one whose exact value does not fit there
// is INT64_MAX, which no check lets through (every array that large is refused).
// a + b, or INT64_MAX when the sum leaves 64 bits.
std::int64_t CrossedSizeSum(std::int64_t a, std::int64_t b);

// Length of a record without spare elements: nX + nY + 8 + 2 (nX + 1)(nY + 1), or
// INT64_MAX when that leaves 64 bits.
std::int64_t CrossedRecordLength(std::int64_t nY, std::int64_t nX);

// Offsets within a record at s (see above), as array indices.
struct CrossedRecordRef {
  std::size_t s = 0;  // the record's first element
  int nY = 0;
  int nX = 0;
  std::size_t Thickness() const { return s + 1; }
  std::size_t YEdge(int i) const { return s + 3 + static_cast<std::size_t>(i); }  // lower edge of Y interval i
  std::size_t XEdge(int j) const {
    return s + static_cast<std::size_t>(nY) + 6 + static_cast<std::size_t>(j);
  }
  // Y fraction i (upper edge of Y interval i) is YEdge(i + 1); X fraction j is XEdge(j + 1).
  std::size_t Cell(int i, int j) const {
    return s + static_cast<std::size_t>(nY) + static_cast<std::size_t>(nX) + 8 +
           2 * (static_cast<std::size_t>(i) * (static_cast<std::size_t>(nX) + 1) +
                static_cast<std::size_t>(j));
  }
};

// The walk: record n's first element (n <= 1 gives 1; n = m_n3DLayers + 1 the first tail
// element), with the counts read there; sets m_n3DNy and m_n3DNx of the document.
CrossedRecordRef FindLayerRecord(CNimbrelV50Doc& doc, int n);

// Inserts the records held in `records` (their total length T, nNew records) in front of
// the record that the editor's current layer c names: FindLayerRecord(min(c, n)). The
// records from there on move up by T; the tail keeps its length, grown by nExtraTail
// zeros. m_n3DLayers grows by nNew.
void InsertLayerRecords(CNimbrelV50Doc& doc, int nCurrent, const std::vector<double>& records,
                        int nNew, int nExtraTail = 0);

// Removes record c (1 <= c <= m_n3DLayers; otherwise nothing, false). Everything after it
// moves down; m_n3DLayers falls by one.
bool DeleteLayerRecord(CNimbrelV50Doc& doc, int c);

// Bytes that inserting nMore elements takes at its peak, the largest new layer having
// nCells cells: the new records as built, the array's old and new storage during the
// move, and the layer picture's rectangles for that layer (INT64_MAX when more than 64
// bits could count).
std::int64_t CrossedInsertBytes(const CNimbrelV50Doc& doc, std::int64_t nMore,
                                std::int64_t nCells);

// Whether nMore more elements (64-bit count), the largest new layer having nCells cells,
// still fit: the array stays within kMaxCrossedElements and CrossedInsertBytes within the
// available memory (solver/Memory.h). False with the message for the user in *pWhy.
bool CrossedRecordsFit(const CNimbrelV50Doc& doc, std::int64_t nMore, std::int64_t nCells,
                       std::string* pWhy);
