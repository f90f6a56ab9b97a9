// The drawing of the graphical editor: a diagram model as the document stores it.
//
// Coordinates are logical units (0.1 mm at 100 % zoom), y growing upward. The canvas
// is the rectangle from its origin (m_nOriginX, m_nOriginY) over its width and height;
// its width stands for one grating period, its bottom edge for the substrate side.
// The measurement unit of rulers and grid is the centimetre (100 logical units); the
// grid spacing is kept as a measure in that unit.
//
// Components are closed shapes through a list of points: polygons, and closed curves
// (a chain of cubic Bezier curves p0, c1, c2, p1, c3, c4, p2, ... closed by a line
// back to p0; points left over after the last whole curve are left out, as in the
// profile tool's preview). Each carries a typed property set (material, fill, line).
// The list is the stacking order: element 0 is at the bottom. Components are found by
// their id, which stays the same for the life of the model (also through undo).
//
// Every change goes through a command: BeginChange() takes a snapshot that Undo()
// brings back (one history of the whole drawing), then the change is made and
// observers are told. The model marks itself modified.
//
// The document file holds the drawing as one block:
//   u16 payload version, u32 payload length, the payload bytes
// A block of length 0 is the empty default drawing (so written, and so read from the
// files written before shapes existed). Payload version 2: canvas size and origin, grid
// settings, the components. Version 3 (written now) adds the default properties of new
// shapes after the components; a version-2 block reads with the standard defaults.
// A block that cannot be read throws kit::ArchiveError("Unexpected file format.").
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kit/archive/Archive.h"

namespace kit {

struct CanvasPoint {
  int x = 0;
  int y = 0;
  bool operator==(const CanvasPoint&) const = default;
};

// A rectangle in logical units; normalised, left <= right and top <= bottom (top is the
// smaller y).
struct CanvasRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const CanvasRect&) const = default;
  void Normalize();
};

// The material of a shape: a model entry of the materials database and the flag that
// has it evaluated at each swept wavelength.
struct CanvasMaterialProperty {
  static constexpr int kPropertyId = 65546;
  int nModelType = 0;
  int nModelEntry = 1;
  int bUpdate = 1;
  bool operator==(const CanvasMaterialProperty&) const = default;
};

// How a shape is filled. Colours are 0x00BBGGRR.
struct CanvasFillProperty {
  static constexpr int kPropertyId = 20;
  static constexpr int kBrushSolid = 0;
  static constexpr int kBrushHatched = 2;
  static constexpr int kHatchDiagCross = 5;
  static constexpr int kBkOpaque = 2;
  static constexpr int kBkTransparent = 1;
  std::uint32_t crColor = 0xFFFFFF;      // the brush (hatch) colour
  std::uint32_t crBackColor = 0xFFFFFF;  // the background under a hatch
  int nBrushStyle = kBrushSolid;
  int nHatchStyle = 0;
  int nBkMode = kBkTransparent;
  bool operator==(const CanvasFillProperty&) const = default;

  // The fill that shows a material: a diagonal-cross hatch in the colour of its k over
  // the colour of its n, opaque.
  static CanvasFillProperty MaterialHatch(std::uint32_t crHatch, std::uint32_t crBack) {
    return {crHatch, crBack, kBrushHatched, kHatchDiagCross, kBkOpaque};
  }
};

// How a shape's outline is drawn.
struct CanvasLineProperty {
  static constexpr int kPropertyId = 10;
  std::uint32_t crColor = 0x000000;
  int nWidth = 1;  // pixels
  bool operator==(const CanvasLineProperty&) const = default;
};

// The typed property set of a component: each kind present at most once.
class CanvasPropertySet {
 public:
  template <class P>
  const P* Get() const {
    const auto& slot = Slot<P>();
    return slot ? &*slot : nullptr;
  }
  template <class P>
  bool Has() const {
    return Slot<P>().has_value();
  }
  // Set-or-add.
  template <class P>
  void Set(const P& p) {
    Slot<P>() = p;
  }
  // Add-if-absent; true when it was added.
  template <class P>
  bool AddIfAbsent(const P& p) {
    if (Slot<P>()) return false;
    Slot<P>() = p;
    return true;
  }
  template <class P>
  void Remove() {
    Slot<P>().reset();
  }
  bool operator==(const CanvasPropertySet&) const = default;

 private:
  template <class P>
  std::optional<P>& Slot();
  template <class P>
  const std::optional<P>& Slot() const {
    return const_cast<CanvasPropertySet*>(this)->Slot<P>();
  }
  std::optional<CanvasMaterialProperty> m_material;
  std::optional<CanvasFillProperty> m_fill;
  std::optional<CanvasLineProperty> m_line;
};

template <>
inline std::optional<CanvasMaterialProperty>& CanvasPropertySet::Slot<CanvasMaterialProperty>() {
  return m_material;
}
template <>
inline std::optional<CanvasFillProperty>& CanvasPropertySet::Slot<CanvasFillProperty>() {
  return m_fill;
}
template <>
inline std::optional<CanvasLineProperty>& CanvasPropertySet::Slot<CanvasLineProperty>() {
  return m_line;
}

enum class CanvasShapeKind : std::uint8_t { Polygon = 1, ClosedCurve = 2 };

struct CanvasComponent {
  std::uint32_t nId = 0;  // given by the model
  CanvasShapeKind kind = CanvasShapeKind::Polygon;
  std::vector<CanvasPoint> points;
  CanvasPropertySet props;
  std::uint32_t nGroup = 0;  // 0: not grouped; components of one group share the number

  // The closed outline as a polygon (closed curves flattened into line segments).
  std::vector<CanvasPoint> Outline() const;
  CanvasRect Bounds() const;  // of the outline; empty shapes give a zero rectangle
  bool operator==(const CanvasComponent&) const = default;
};

// What the grid and the snapping do.
struct CanvasGridSettings {
  double dSpacingX = 0.25;  // centimetres
  double dSpacingY = 0.25;
  bool bVisible = false;
  bool bSnap = false;
  bool bAngleSnap = false;
  std::uint32_t crColor = 0xC0C0C0;
  bool operator==(const CanvasGridSettings&) const = default;
};

class CanvasModel {
 public:
  static constexpr int kLogicalPerCentimetre = 100;
  static constexpr int kDefaultSize = 10000;       // 10 x 10 in thousands of units
  static constexpr std::uint16_t kPayloadVersion = 3;
  static constexpr std::uint16_t kPayloadVersionWithoutDefaults = 2;
  static constexpr std::uint16_t kEmptyPayloadVersion = 1;  // the version of empty blocks
  static constexpr std::size_t kUndoDepth = 100;
  // A drawing read from a file holds no more than this many points in all.
  static constexpr std::size_t kMaxPoints = 10'000'000;

  // Copies and moves take the drawing (with its modified flag); the target keeps its
  // own observers, which are told, and starts without history or selection.
  CanvasModel() = default;
  CanvasModel(const CanvasModel& other);
  CanvasModel& operator=(const CanvasModel& other);
  CanvasModel(CanvasModel&& other);
  CanvasModel& operator=(CanvasModel&& other);

  // Back to an empty default drawing without history or unsaved changes.
  void Reset();
  bool IsEmpty() const { return m_components.empty(); }

  // ---- canvas size, origin, unit and grid ----
  int OriginX() const { return m_nOriginX; }
  int OriginY() const { return m_nOriginY; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  CanvasRect Extent() const;  // origin to origin + size
  // Sizes below 0 become 0. Undoable.
  void SetSize(int nWidth, int nHeight);
  void SetOrigin(int x, int y);
  const CanvasGridSettings& Grid() const { return m_grid; }
  void SetGrid(const CanvasGridSettings& grid);
  // The grid spacing in logical units, in single precision.
  float GridStepX() const;
  float GridStepY() const;
  // Normalises rc, then limits it to the canvas.
  void ClampToExtents(CanvasRect& rc) const;
  // The nearest grid point (when snapping is on), otherwise pt itself.
  CanvasPoint Snap(CanvasPoint pt) const;

  // ---- the default properties of new shapes ----
  // What the drawing tools and the inserted shapes start from; stored with the drawing.
  const CanvasPropertySet& DefaultProperties() const { return m_defaults; }
  // Undoable.
  void SetDefaultProperties(const CanvasPropertySet& props);
  // A black outline of one pixel and a white solid fill, no material.
  static CanvasPropertySet StandardDefaults();

  // ---- components ----
  const std::vector<CanvasComponent>& Components() const { return m_components; }
  const CanvasComponent* Find(std::uint32_t nId) const;
  int IndexOf(std::uint32_t nId) const;  // -1 when absent
  // Appends a component on top. It is given the default material (model type 0,
  // entry 1, update flag 1) unless it carries one, and a new id. Returns the id.
  // Not a command by itself: InsertComponent is the undoable insert.
  std::uint32_t AddComponent(CanvasComponent component);
  // The undoable insert: one history step, then AddComponent.
  std::uint32_t InsertComponent(CanvasComponent component);
  // Changes a component in place (a command of its own unless bRecord is false).
  // False when there is no such component.
  bool ModifyComponent(std::uint32_t nId, const std::function<void(CanvasComponent&)>& change,
                       bool bRecord = true);
  // Removes the components (one step). Returns how many were removed.
  int RemoveComponents(const std::vector<std::uint32_t>& ids);
  // Stacking: to the top or to the bottom, keeping their order (one step).
  void BringToFront(const std::vector<std::uint32_t>& ids);
  void SendToBack(const std::vector<std::uint32_t>& ids);
  // Moves components by (dx, dy) (one step).
  void MoveComponents(const std::vector<std::uint32_t>& ids, int dx, int dy);
  // Groups the components under one new group number, or ungroups them (one step).
  std::uint32_t Group(const std::vector<std::uint32_t>& ids);
  void Ungroup(const std::vector<std::uint32_t>& ids);
  // The ids in their order (the order of selection), each grouped component followed by
  // the rest of its group in stacking order; unknown and repeated ids are left out.
  std::vector<std::uint32_t> ExpandGroups(const std::vector<std::uint32_t>& ids) const;

  // ---- selection (not part of the history) ----
  const std::vector<std::uint32_t>& Selection() const { return m_selection; }
  void SetSelection(std::vector<std::uint32_t> ids);
  void SelectAll();

  // ---- hit test ----
  // The indices of the components that contain (x, y) or whose outline passes within
  // nTolerance logical units of it, in stacking order (the topmost last). Goes through
  // a spatial index of the components' bounds.
  std::vector<int> HitTest(int x, int y, int nTolerance = 1) const;

  // ---- history ----
  // Records the present state as one undo step (and drops the redo steps).
  void BeginChange();
  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  bool Undo();
  bool Redo();
  void ClearHistory();

  // ---- observers: told after every change (also undo) ----
  using Observer = std::function<void()>;
  int AddObserver(Observer observer);
  void RemoveObserver(int nCookie);
  void NotifyChanged();  // marks modified and tells the observers

  bool IsModified() const { return m_bModified; }
  void SetModified(bool bModified) { m_bModified = bModified; }

  // Stores or loads the drawing; afterwards it has no unsaved changes and no history.
  void Serialize(Archive& ar);
  // The drawing's block begins with its version (16 bits) and its payload's length (32
  // bits). Whether a file of nFileSize bytes that begins with head could begin with a
  // block Serialize reads: an empty block of version kEmptyPayloadVersion (the only
  // version an empty block is written with), or a payload of a version it reads that
  // the file can hold. Tells a stream that is no drawing from its first six bytes (a
  // shorter head tells nothing: true; a file that reported fewer bytes than its head is
  // taken to hold the head).
  static constexpr std::size_t kBlockHeadBytes = 6;
  static bool BlockHeadFits(std::span<const std::uint8_t> head, std::uint64_t nFileSize);
  std::vector<std::uint8_t> EncodePayload() const;
  // Reads a payload; throws ArchiveError and leaves the model as it was on failure.
  // nVersion is the block's payload version (2 or 3).
  void DecodePayload(std::span<const std::uint8_t> bytes, std::uint16_t nVersion = kPayloadVersion);

  // Same drawing (size, origin, grid, components, default properties); history and
  // selection do not count.
  bool operator==(const CanvasModel& other) const;

 private:
  // Whether a block of this version and payload length is one Serialize reads.
  static bool BlockVersionReads(std::uint16_t nVersion, std::uint32_t nLength);
  struct State {
    int nOriginX, nOriginY, nWidth, nHeight;
    CanvasGridSettings grid;
    std::vector<CanvasComponent> components;
    CanvasPropertySet defaults = StandardDefaults();
  };
  State Capture() const;
  bool StepHistory(std::vector<State>& from, std::vector<State>& to);
  void Restore(State state);
  void InvalidateIndex() { m_bIndexValid = false; }
  void Restack(const std::vector<std::uint32_t>& ids, bool bToFront);
  void BuildIndex() const;

  int m_nOriginX = 0;
  int m_nOriginY = 0;
  int m_nWidth = kDefaultSize;
  int m_nHeight = kDefaultSize;
  CanvasGridSettings m_grid;
  std::vector<CanvasComponent> m_components;
  CanvasPropertySet m_defaults = StandardDefaults();
  std::uint32_t m_nNextId = 1;
  std::uint32_t m_nNextGroup = 1;
  std::vector<std::uint32_t> m_selection;
  std::vector<State> m_undo;
  std::vector<State> m_redo;
  std::vector<std::pair<int, Observer>> m_observers;
  int m_nNextCookie = 1;
  bool m_bModified = false;

  // Spatial index: a uniform grid of buckets over the components' bounds; each bucket
  // lists the indices of the components whose (tolerance-widened) bounds reach it.
  mutable bool m_bIndexValid = false;
  mutable CanvasRect m_indexArea;
  mutable int m_nBucketsX = 0, m_nBucketsY = 0;
  mutable double m_dBucketW = 1, m_dBucketH = 1;
  mutable std::vector<std::vector<int>> m_buckets;
  mutable std::vector<std::vector<CanvasPoint>> m_outlines;
  mutable std::vector<CanvasRect> m_bounds;
};

// Hit tests along rows of points, for sampling a whole drawing: for each point of a
// row it finds the component that HitTest(x, y, nTolerance) lists last (the topmost
// hit), at a cost that grows with the points plus the components that reach each row
// (a component's outline is crossed with the row once; cells that a higher component
// has taken are skipped; a component whose bounds take in none of the points across
// is never looked at), not with their product. It works on a copy of the outlines
// made when it is built: the model may change afterwards without affecting it.
class CanvasRowScanner {
 public:
  CanvasRowScanner(const CanvasModel& model, int nTolerance);
  // Rows are asked with y not decreasing (a lower y starts the sweep again). xs lists
  // the points' x in non-decreasing order; top[i] becomes the index (stacking order) of
  // the topmost component hit at (xs[i], y), or -1 where there is none.
  void ScanRow(int y, std::span<const int> xs, std::vector<int>& top);

 private:
  void Restart();
  double m_tol = 1;
  std::vector<std::vector<CanvasPoint>> m_outlines;
  std::vector<CanvasRect> m_bounds;
  std::vector<int> m_allByTop;  // the components with an outline, by the top of their bounds
  std::vector<int> m_xs;        // the points across of the rows asked
  std::vector<int> m_byTop;     // those of m_allByTop that reach one of them
  std::vector<std::pair<std::size_t, std::size_t>> m_spans;  // the points each reaches
  std::size_t m_nextEntering = 0;
  std::vector<std::pair<long long, int>> m_leaving;  // min-heap of (bottom, index)
  std::set<int> m_active;    // components whose widened bounds reach the current row
  long long m_lastY = std::numeric_limits<long long>::min();
  std::vector<std::size_t> m_skip;    // next cell not yet taken (with path halving)
  std::vector<double> m_crossings;
};

}  // namespace kit
