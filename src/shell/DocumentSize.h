// How large a document file can be. The file is refused before it is read when it is
// larger than any document this program writes, or larger than the memory there is.
#pragma once

#include <cstdint>
#include <string>

// The most elements the crossed-grating records array may hold (element 0, the records
// and the tail); the 3D Editor refuses larger new layers before anything is allocated
// or changed.
inline constexpr std::int64_t kMaxCrossedElements = std::int64_t{1} << 28;

// The parts of the largest document file, in bytes, from the limits the writers keep.
namespace docsize {
// The drawing: a 16-bit version, a 32-bit length and at most 2^32 - 1 bytes (a larger
// drawing is refused when it is stored).
inline constexpr std::uint64_t kDrawing = 2 + 4 + 0xFFFFFFFFull;
// The cell data of one grid tab: the object tag with the class record (16-bit tag,
// schema and name length, the 12 letters of "CGXGridParam"), a 16-bit version, a 32-bit
// length and at most 2^32 - 1 bytes (larger cell data is refused when it is stored).
inline constexpr std::uint64_t kGridCells = 2 + 2 + 2 + 12 + 2 + 4 + 0xFFFFFFFFull;
// The crossed-grating records: the count (0xFFFF and a 32-bit count) and at most
// kMaxCrossedElements doubles.
inline constexpr std::uint64_t kCrossedRecords =
    6 + 8 * static_cast<std::uint64_t>(kMaxCrossedElements);
// The 1-D layer stack. No writer limits the number of layers (the layer editor adds them
// one command at a time); the largest stack that the drawing's approximation writes,
// one block of 20 bytes (three int32 and a double) for each of its 16,777,216 cells and
// at most one layer (four counts of up to 6 bytes and the thickness) per block, takes
// 16,777,216 x 52 bytes, below 1 GiB. Allowed: twice that.
inline constexpr std::uint64_t kLayerStackBlocks = 16'777'216;
inline constexpr std::uint64_t kLayerStack = 2 * kLayerStackBlocks * (20 + 4 * 6 + 8);
// Everything else: the colour maps and the optimisation goals (no writer limits their
// counts; a stop takes 12 bytes, a goal 28), the parameter bounds (at most 10,000 each),
// the two material records and the fixed rows. Allowed: 64 MiB.
inline constexpr std::uint64_t kOther = std::uint64_t{64} << 20;
}  // namespace docsize

// The largest document file this program writes (about 20 GiB, almost all of it the
// drawing's and the three grid tabs' 4 GiB each).
inline constexpr std::uint64_t kMaxDocumentBytes = docsize::kDrawing + 3 * docsize::kGridCells +
                                                   docsize::kCrossedRecords +
                                                   docsize::kLayerStack + docsize::kOther;

// Files from this size on are checked against the available memory before they are
// read. Smaller ones are not: asking the system costs as much as reading such a file,
// and an allocation that fails while it is read is reported all the same.
inline constexpr std::uint64_t kDocumentMemoryCheckBytes = std::uint64_t{16} << 20;

// Whether a document file of nBytes may be read: not larger than kMaxDocumentBytes and,
// from kDocumentMemoryCheckBytes on, than the memory available to hold it. False with
// the message for the user in *pWhy.
bool DocumentSizeFits(std::uint64_t nBytes, std::string* pWhy);
