// The grid's own payload in the document file: its cells, styles, sizes, covered
// cells, parameters, properties and named ranges as one versioned byte string.
// View state (zoom, frozen panes, read-only, selection) and the undo history are
// not part of it.
//
// The payload reads back exactly what was written. Reading checks every count and
// length against the bytes that are left, so a truncated or hostile payload is
// refused with a message and never allocates more than a small multiple of its size.
#pragma once

#include <string>
#include <string_view>

namespace kit {

class GridModel;

// The current payload version. Version 2 adds, after the named ranges, where the
// cells stand since the grid's last layout (GridModel::InLayoutPlace): the marks of the
// columns and of the rows as runs (count; first mark and length of each), and the
// dragged blocks (count; per block its rows' and its columns' runs of marks, each a
// count and first/last pairs). Version 3 adds after them where the content of the cells
// a drag moved came from (count; per run the row mark, the first column mark, the
// length, then 0 for content moved away or the origin's row mark + 1 and first column
// mark), so that a block moved back later stands in place again; it writes no dragged
// blocks of its own, only those a version-2 payload brought. A grid whose cells that
// its readers read (GridModel::SetReadCells) all stand where the layout put them is
// written as version 1, byte for byte as before; one where none of those cells holds
// content a drag brought or took away (GridModel::ReadCellsHoldDraggedContent) as
// version 2, which builds that know no cell origins read too.
constexpr unsigned kGridPayloadVersion = 3;

std::string SaveGridPayload(const GridModel& grid);
// The version SaveGridPayload writes for the grid (1, 2 or kGridPayloadVersion).
unsigned GridPayloadVersionOf(const GridModel& grid);
// Replaces the grid's contents with the payload's; on error the grid is unchanged,
// false is returned and *error (when given) says why.
bool LoadGridPayload(GridModel& grid, std::string_view bytes, std::string* error = nullptr);

}  // namespace kit
