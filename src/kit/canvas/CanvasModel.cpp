/*
 * Holds a drawing of polygons and closed curves that can be edited, undone, hit-tested and stored.
 * A recorded edit takes a snapshot with BeginChange, changes the fields, then calls NotifyChanged,
 * which sets the modified flag, drops the hit-test index and calls the observers; the snapshot
 * must come first, as it has to hold the state before the edit. HitTest answers single points from
 * a bucket grid built on demand, while CanvasRowScanner answers whole rows from its own copy of
 * the outlines. Undo, copying and loading put their state in place through Restore.
 */
#include "kit/canvas/CanvasModel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <unordered_set>

namespace kit {

namespace {

constexpr const char* kBadFormat = "Unexpected file format.";
// Line segments per cubic curve of a closed curve's outline.
constexpr int kCurveSegments = 24;

// Appends the curve as a polyline. The points are a start followed by three per cubic, the last of
// which starts the next cubic: 4 points make one curve and 25 outline points, 7 points make two
// curves and 49. Points left over at the end, too few for another cubic, are passed over.
void Flatten(const std::vector<CanvasPoint>& pts, std::vector<CanvasPoint>& out) {
  if (pts.empty()) return;
  out.push_back(pts[0]);
  for (std::size_t i = 0; i + 3 < pts.size(); i += 3) {
    const double x0 = pts[i].x, y0 = pts[i].y, x1 = pts[i + 1].x, y1 = pts[i + 1].y;
    const double x2 = pts[i + 2].x, y2 = pts[i + 2].y, x3 = pts[i + 3].x, y3 = pts[i + 3].y;
    for (int s = 1; s <= kCurveSegments; ++s) {
      // At s = kCurveSegments t is exactly 1, so each cubic ends on its own end point and the next
      // one joins without a gap.
      const double t = static_cast<double>(s) / kCurveSegments, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      out.push_back({static_cast<int>(std::lround(a * x0 + b * x1 + c * x2 + d * x3)),
                     static_cast<int>(std::lround(a * y0 + b * y1 + c * y2 + d * y3))});
    }
  }
}

// Squared distance of p to the segment a-b.
double SegmentDistance2(double px, double py, const CanvasPoint& a, const CanvasPoint& b) {
  // The casts come before the subtraction because the difference of two int coordinates may not
  // fit an int. A segment of no length leaves t at 0, which gives the distance to a.
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  double t = 0;
  const double len2 = dx * dx + dy * dy;
  if (len2 > 0) t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0, 1.0);
  const double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
  return ex * ex + ey * ey;
}

// Tells whether the point is inside the closed outline by the even-odd rule or within tol of an
// edge. Starting j at the last point supplies the closing edge, so the outline need not repeat its
// first point.
bool HitsOutline(const std::vector<CanvasPoint>& poly, double x, double y, double tol) {
  const std::size_t n = poly.size();
  if (n == 0) return false;
  bool inside = false;
  const double tol2 = tol * tol;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const CanvasPoint& a = poly[i];
    const CanvasPoint& b = poly[j];
    if (SegmentDistance2(x, y, a, b) <= tol2) return true;
    // One end must be above y and the other not, so a corner lying on the row counts once where
    // the outline passes through it: of the edges 0 to 10 and 10 to 20, only the second crosses y
    // = 10. Level edges never get here, which keeps the divisor from being zero.
    if ((a.y > y) != (b.y > y)) {
      const double xc = a.x + (y - a.y) * (static_cast<double>(b.x) - a.x) /
                                  (static_cast<double>(b.y) - a.y);
      if (x < xc) inside = !inside;
    }
  }
  return inside;
}

// The mask byte tells ReadProps which records follow; material and line without fill give 1 + 4 =
// 5. The records and their fields must keep the order in which ReadProps takes them, since nothing
// else marks them.
void WriteProps(ArchiveWriter& w, const CanvasPropertySet& props) {
  std::uint8_t mask = 0;
  if (props.Has<CanvasMaterialProperty>()) mask |= 1;
  if (props.Has<CanvasFillProperty>()) mask |= 2;
  if (props.Has<CanvasLineProperty>()) mask |= 4;
  w.WriteU8(mask);
  if (const auto* m = props.Get<CanvasMaterialProperty>()) {
    w.WriteI32(m->nModelType);
    w.WriteI32(m->nModelEntry);
    w.WriteI32(m->bUpdate);
  }
  if (const auto* f = props.Get<CanvasFillProperty>()) {
    w.WriteU32(f->crColor);
    w.WriteU32(f->crBackColor);
    w.WriteI32(f->nBrushStyle);
    w.WriteI32(f->nHatchStyle);
    w.WriteI32(f->nBkMode);
  }
  if (const auto* l = props.Get<CanvasLineProperty>()) {
    w.WriteU32(l->crColor);
    w.WriteI32(l->nWidth);
  }
}

CanvasPropertySet ReadProps(ArchiveReader& r) {
  CanvasPropertySet props;
  const std::uint8_t mask = r.ReadU8();
  // A bit above the three known ones would announce a record of unknown length, after which the
  // rest could not be read in step.
  if (mask & ~7u) throw ArchiveError(kBadFormat);
  if (mask & 1) {
    CanvasMaterialProperty m;
    m.nModelType = r.ReadI32();
    m.nModelEntry = r.ReadI32();
    m.bUpdate = r.ReadI32();
    props.Set(m);
  }
  if (mask & 2) {
    CanvasFillProperty f;
    f.crColor = r.ReadU32();
    f.crBackColor = r.ReadU32();
    f.nBrushStyle = r.ReadI32();
    f.nHatchStyle = r.ReadI32();
    f.nBkMode = r.ReadI32();
    props.Set(f);
  }
  if (mask & 4) {
    CanvasLineProperty l;
    l.crColor = r.ReadU32();
    l.nWidth = r.ReadI32();
    if (l.nWidth < 0 || l.nWidth > 1000) throw ArchiveError(kBadFormat);
    props.Set(l);
  }
  return props;
}

}  // namespace

void CanvasRect::Normalize() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

// The outline is left open in the list: the edge from the last point back to the first is implied,
// and the hit tests add it themselves.
std::vector<CanvasPoint> CanvasComponent::Outline() const {
  if (kind == CanvasShapeKind::Polygon) return points;
  std::vector<CanvasPoint> out;
  Flatten(points, out);
  return out;
}

// Measured on the flattened outline and not on the control points, so a control point lying off
// the curve does not widen the rectangle. The right and bottom edges are coordinates that the
// outline reaches, not one past them.
CanvasRect CanvasComponent::Bounds() const {
  const std::vector<CanvasPoint> outline = Outline();
  if (outline.empty()) return {};
  CanvasRect rc{outline[0].x, outline[0].y, outline[0].x, outline[0].y};
  for (const CanvasPoint& p : outline) {
    rc.left = std::min(rc.left, p.x);
    rc.right = std::max(rc.right, p.x);
    rc.top = std::min(rc.top, p.y);
    rc.bottom = std::max(rc.bottom, p.y);
  }
  return rc;
}

// ---- copying ----

CanvasModel::CanvasModel(const CanvasModel& other) { *this = other; }

// Takes over the drawing, the counters and the modified flag of the other model, but not its
// history, selection or observers. The observers of this model stay registered and are called
// directly, because NotifyChanged would set the modified flag just copied.
CanvasModel& CanvasModel::operator=(const CanvasModel& other) {
  if (this == &other) return *this;
  Restore(other.Capture());
  m_nNextId = other.m_nNextId;
  m_nNextGroup = other.m_nNextGroup;
  m_undo.clear();
  m_redo.clear();
  m_selection.clear();
  m_bModified = other.m_bModified;
  for (auto& [cookie, observer] : m_observers) observer();
  return *this;
}

CanvasModel::CanvasModel(CanvasModel&& other) { *this = std::move(other); }

// As with copying, this model keeps its own observers and loses its history and selection; only
// the component list is moved out of the other model.
CanvasModel& CanvasModel::operator=(CanvasModel&& other) {
  if (this == &other) return *this;
  m_nOriginX = other.m_nOriginX;
  m_nOriginY = other.m_nOriginY;
  m_nWidth = other.m_nWidth;
  m_nHeight = other.m_nHeight;
  m_grid = other.m_grid;
  m_components = std::move(other.m_components);
  m_defaults = other.m_defaults;
  m_nNextId = other.m_nNextId;
  m_nNextGroup = other.m_nNextGroup;
  m_undo.clear();
  m_redo.clear();
  m_selection.clear();
  m_bModified = other.m_bModified;
  InvalidateIndex();
  for (auto& [cookie, observer] : m_observers) observer();
  return *this;
}

// Cannot be undone, as the history goes too. The observers are called directly so that the
// modified flag stays false.
void CanvasModel::Reset() {
  Restore(State{0, 0, kDefaultSize, kDefaultSize, CanvasGridSettings{}, {}, StandardDefaults()});
  m_nNextId = 1;
  m_nNextGroup = 1;
  m_selection.clear();
  ClearHistory();
  m_bModified = false;
  for (auto& [cookie, observer] : m_observers) observer();
}

// Compares only what makes up the drawing. Selection, history, counters and the modified flag are
// left out, so Serialize can recognise an empty default drawing whatever was done to it before.
bool CanvasModel::operator==(const CanvasModel& other) const {
  return m_nOriginX == other.m_nOriginX && m_nOriginY == other.m_nOriginY &&
         m_nWidth == other.m_nWidth && m_nHeight == other.m_nHeight &&
         m_grid == other.m_grid && m_components == other.m_components &&
         m_defaults == other.m_defaults;
}

// ---- default properties ----

CanvasPropertySet CanvasModel::StandardDefaults() {
  CanvasPropertySet props;
  props.Set(CanvasLineProperty{0x000000, 1});
  props.Set(CanvasFillProperty{});
  return props;
}

void CanvasModel::SetDefaultProperties(const CanvasPropertySet& props) {
  // Leaving before BeginChange keeps a call that changes nothing from adding an undo step and from
  // throwing away the redo steps.
  if (props == m_defaults) return;
  BeginChange();
  m_defaults = props;
  NotifyChanged();
}

// ---- size and grid ----

CanvasRect CanvasModel::Extent() const {
  return {m_nOriginX, m_nOriginY, m_nOriginX + m_nWidth, m_nOriginY + m_nHeight};
}

void CanvasModel::SetSize(int nWidth, int nHeight) {
  // Negative sizes become 0, in keeping with DecodePayload, which refuses a payload with a
  // negative width or height.
  nWidth = std::max(nWidth, 0);
  nHeight = std::max(nHeight, 0);
  if (nWidth == m_nWidth && nHeight == m_nHeight) return;
  BeginChange();
  m_nWidth = nWidth;
  m_nHeight = nHeight;
  NotifyChanged();
}

void CanvasModel::SetOrigin(int x, int y) {
  if (x == m_nOriginX && y == m_nOriginY) return;
  BeginChange();
  m_nOriginX = x;
  m_nOriginY = y;
  NotifyChanged();
}

void CanvasModel::SetGrid(const CanvasGridSettings& grid) {
  if (grid == m_grid) return;
  BeginChange();
  m_grid = grid;
  NotifyChanged();
}

float CanvasModel::GridStepX() const {
  return static_cast<float>(m_grid.dSpacingX * kLogicalPerCentimetre);
}
float CanvasModel::GridStepY() const {
  return static_cast<float>(m_grid.dSpacingY * kLogicalPerCentimetre);
}

// Edges are only pulled in, so a rectangle wholly outside comes out with its sides crossed: with
// an extent from 0 to 100, one from 150 to 200 ends as left 150, right 100. Callers can tell from
// this that nothing is left.
void CanvasModel::ClampToExtents(CanvasRect& rc) const {
  rc.Normalize();
  const CanvasRect ext = Extent();
  rc.left = std::max(rc.left, ext.left);
  rc.top = std::max(rc.top, ext.top);
  rc.right = std::min(rc.right, ext.right);
  rc.bottom = std::min(rc.bottom, ext.bottom);
}

CanvasPoint CanvasModel::Snap(CanvasPoint pt) const {
  if (!m_grid.bSnap) return pt;
  auto snap = [](int v, int origin, double step) {
    // Written as a negation so that a NaN step is refused as well. Steps under one unit leave the
    // value alone, since whole coordinates are already finer than such a grid.
    if (!(step >= 1) || !std::isfinite(step)) return v;
    // Grid lines are counted from the canvas origin and not from zero: with origin 10 and step 25,
    // v = 40 gives 30 / 25 = 1.2, rounded to 1, hence 35.
    const double k = std::round((v - origin) / step);
    const double r = origin + k * step;
    // A grid line beyond the int range cannot be returned, so the point stays unsnapped.
    if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min()) return v;
    return static_cast<int>(std::lround(r));
  };
  return {snap(pt.x, m_nOriginX, GridStepX()), snap(pt.y, m_nOriginY, GridStepY())};
}

// ---- components ----

const CanvasComponent* CanvasModel::Find(std::uint32_t nId) const {
  const int i = IndexOf(nId);
  return i < 0 ? nullptr : &m_components[static_cast<std::size_t>(i)];
}

// The position found is also the place in the stack: later components lie on top of earlier ones.
int CanvasModel::IndexOf(std::uint32_t nId) const {
  for (std::size_t i = 0; i < m_components.size(); ++i)
    if (m_components[i].nId == nId) return static_cast<int>(i);
  return -1;
}

// Takes no snapshot, so the addition has no undo step of its own; InsertComponent is the recorded
// form. An id set by the caller is overwritten with the next free one.
std::uint32_t CanvasModel::AddComponent(CanvasComponent component) {
  component.props.AddIfAbsent(CanvasMaterialProperty{0, 1, 1});
  component.nId = m_nNextId++;
  m_components.push_back(std::move(component));
  InvalidateIndex();
  NotifyChanged();
  return m_components.back().nId;
}

std::uint32_t CanvasModel::InsertComponent(CanvasComponent component) {
  BeginChange();
  return AddComponent(std::move(component));
}

bool CanvasModel::ModifyComponent(std::uint32_t nId,
                                  const std::function<void(CanvasComponent&)>& change,
                                  bool bRecord) {
  const int i = IndexOf(nId);
  if (i < 0) return false;
  if (bRecord) BeginChange();
  // The reference points into m_components while the callback runs, so the callback must not add,
  // remove or reorder components of this model.
  CanvasComponent& c = m_components[static_cast<std::size_t>(i)];
  change(c);
  // Puts the id back in case the callback replaced the whole component, as selection and callers
  // refer to it by that id.
  c.nId = nId;
  InvalidateIndex();
  NotifyChanged();
  return true;
}

int CanvasModel::RemoveComponents(const std::vector<std::uint32_t>& ids) {
  const auto hit = [&](const CanvasComponent& c) {
    return std::find(ids.begin(), ids.end(), c.nId) != ids.end();
  };
  // Counting first means that ids matching nothing leave the history alone. The count runs over
  // the components, so an id listed twice counts once.
  const auto n = std::count_if(m_components.begin(), m_components.end(), hit);
  if (n == 0) return 0;
  BeginChange();
  std::erase_if(m_components, hit);
  // Must follow the removal, because IndexOf finds the selected ids that no longer have a
  // component.
  std::erase_if(m_selection, [&](std::uint32_t id) { return IndexOf(id) < 0; });
  InvalidateIndex();
  NotifyChanged();
  return static_cast<int>(n);
}

// The partition puts first the components for which the test holds. With 1, 2, 3, 4 and 2 picked,
// to the front gives 1, 3, 4, 2, as the end of the list is the top; to the back gives 2, 1, 3, 4.
void CanvasModel::Restack(const std::vector<std::uint32_t>& ids, bool bToFront) {
  const auto picked = [&](const CanvasComponent& c) {
    return std::find(ids.begin(), ids.end(), c.nId) != ids.end();
  };
  if (std::none_of(m_components.begin(), m_components.end(), picked)) return;
  BeginChange();
  // The picked ones keep their order among themselves, at the top or the bottom.
  std::stable_partition(m_components.begin(), m_components.end(),
                        [&](const CanvasComponent& c) { return picked(c) != bToFront; });
  InvalidateIndex();
  NotifyChanged();
}

void CanvasModel::BringToFront(const std::vector<std::uint32_t>& ids) { Restack(ids, true); }

void CanvasModel::SendToBack(const std::vector<std::uint32_t>& ids) { Restack(ids, false); }

void CanvasModel::MoveComponents(const std::vector<std::uint32_t>& ids, int dx, int dy) {
  if ((dx == 0 && dy == 0) || ids.empty()) return;
  BeginChange();
  // Going over the components and not over the ids moves a component once even when its id is
  // listed twice.
  for (CanvasComponent& c : m_components)
    if (std::find(ids.begin(), ids.end(), c.nId) != ids.end())
      for (CanvasPoint& p : c.points) {
        p.x += dx;
        p.y += dy;
      }
  InvalidateIndex();
  NotifyChanged();
}

std::uint32_t CanvasModel::Group(const std::vector<std::uint32_t>& ids) {
  if (ids.size() < 2) return 0;
  BeginChange();
  // A component holds one group number, so joining this group takes it out of its former one. The
  // counter is not part of a snapshot, so undoing a grouping does not free its number for reuse.
  // Zero stands for no group.
  const std::uint32_t g = m_nNextGroup++;
  for (CanvasComponent& c : m_components)
    if (std::find(ids.begin(), ids.end(), c.nId) != ids.end()) c.nGroup = g;
  NotifyChanged();
  return g;
}

// Only the listed components leave their group. To dissolve a whole group, the ids should first go
// through ExpandGroups.
void CanvasModel::Ungroup(const std::vector<std::uint32_t>& ids) {
  BeginChange();
  for (CanvasComponent& c : m_components)
    if (std::find(ids.begin(), ids.end(), c.nId) != ids.end()) c.nGroup = 0;
  NotifyChanged();
}

// Returns each known id once, followed by the other members of its group in stacking order. If
// components 1 and 3 share a group, asking for 3 gives 3, 1. Unknown ids are dropped.
std::vector<std::uint32_t> CanvasModel::ExpandGroups(const std::vector<std::uint32_t>& ids) const {
  std::vector<std::uint32_t> out;
  auto listed = [&](std::uint32_t id) { return std::find(out.begin(), out.end(), id) != out.end(); };
  for (std::uint32_t id : ids) {
    const CanvasComponent* picked = Find(id);
    if (!picked || listed(id)) continue;
    out.push_back(id);
    if (!picked->nGroup) continue;
    for (const CanvasComponent& c : m_components)
      if (c.nGroup == picked->nGroup && !listed(c.nId)) out.push_back(c.nId);
  }
  return out;
}

// ---- selection ----

void CanvasModel::SetSelection(std::vector<std::uint32_t> ids) {
  // One look-up table, not a search of the list per id: a tool may select thousands.
  std::unordered_set<std::uint32_t> present;
  present.reserve(m_components.size());
  for (const CanvasComponent& c : m_components) present.insert(c.nId);
  std::erase_if(ids, [&](std::uint32_t id) { return !present.contains(id); });
  m_selection = std::move(ids);
  // The observers are called without NotifyChanged, as a new selection neither modifies the
  // drawing nor makes the hit-test index stale.
  for (auto& [cookie, observer] : m_observers) observer();
}

void CanvasModel::SelectAll() {
  std::vector<std::uint32_t> ids;
  for (const CanvasComponent& c : m_components) ids.push_back(c.nId);
  SetSelection(std::move(ids));
}

// ---- hit test ----

void CanvasModel::BuildIndex() const {
  // The cached outlines and bounds match m_components position by position, and the buckets hold
  // those positions. A change of order, number or shape therefore has to invalidate the index.
  const std::size_t n = m_components.size();
  m_outlines.assign(n, {});
  m_bounds.assign(n, {});
  CanvasRect area{0, 0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    m_outlines[i] = m_components[i].Outline();
    m_bounds[i] = m_components[i].Bounds();
    const CanvasRect& b = m_bounds[i];
    if (i == 0) {
      area = b;
    } else {
      area.left = std::min(area.left, b.left);
      area.top = std::min(area.top, b.top);
      area.right = std::max(area.right, b.right);
      area.bottom = std::max(area.bottom, b.bottom);
    }
  }
  m_indexArea = area;
  // About four components per bucket on a square grid, at most 256 x 256 buckets.
  const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n) / 4.0)) + 1, 1, 256);
  // For 400 components the side is sqrt(100) + 1 = 11 buckets.
  m_nBucketsX = m_nBucketsY = side;
  // One is added because the right and bottom coordinates belong to the area: 0 to 1099 over 11
  // buckets gives a width of 100, and 1099 falls in the last one. The lower limit of 1 keeps a
  // tiny area from giving buckets narrower than a unit.
  m_dBucketW = std::max(1.0, (static_cast<double>(area.right) - area.left + 1) / side);
  m_dBucketH = std::max(1.0, (static_cast<double>(area.bottom) - area.top + 1) / side);
  m_buckets.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), {});
  auto column = [&](double x) {
    return std::clamp(static_cast<int>(std::floor((x - area.left) / m_dBucketW)), 0, side - 1);
  };
  auto row = [&](double y) {
    return std::clamp(static_cast<int>(std::floor((y - area.top) / m_dBucketH)), 0, side - 1);
  };
  // A component goes into each bucket that its bounds touch, so a query need look only at the
  // buckets around its point.
  for (std::size_t i = 0; i < n; ++i) {
    const CanvasRect& b = m_bounds[i];
    for (int r = row(b.top); r <= row(b.bottom); ++r)
      for (int c = column(b.left); c <= column(b.right); ++c)
        m_buckets[static_cast<std::size_t>(r) * side + c].push_back(static_cast<int>(i));
  }
  m_bIndexValid = true;
}

// Gives positions in m_components, not ids, from the bottom of the stack to the top; the topmost
// hit is the last entry.
std::vector<int> CanvasModel::HitTest(int x, int y, int nTolerance) const {
  std::vector<int> hits;
  if (m_components.empty()) return hits;
  if (!m_bIndexValid) BuildIndex();
  const double tol = std::max(nTolerance, 0);
  const double x0 = x - tol, x1 = x + tol, y0 = y - tol, y1 = y + tol;
  if (x1 < m_indexArea.left || x0 > m_indexArea.right || y1 < m_indexArea.top ||
      y0 > m_indexArea.bottom)
    return hits;
  const int side = m_nBucketsX;
  // This mapping to columns and rows has to stay the same as the one in BuildIndex; if they
  // differed, a query would look in buckets where the component was never entered.
  auto column = [&](double v) {
    return std::clamp(static_cast<int>(std::floor((v - m_indexArea.left) / m_dBucketW)), 0, side - 1);
  };
  auto row = [&](double v) {
    return std::clamp(static_cast<int>(std::floor((v - m_indexArea.top) / m_dBucketH)), 0, side - 1);
  };
  std::vector<int> candidates;
  for (int r = row(y0); r <= row(y1); ++r)
    for (int c = column(x0); c <= column(x1); ++c) {
      const auto& bucket = m_buckets[static_cast<std::size_t>(r) * side + c];
      candidates.insert(candidates.end(), bucket.begin(), bucket.end());
    }
  // A component spanning several buckets can be collected several times. Sorting brings the copies
  // together for removal and also sets the stacking order of the result.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (int i : candidates) {
    const CanvasRect& b = m_bounds[static_cast<std::size_t>(i)];
    // A cheap rejection before the walk along the edges: sharing a bucket does not mean that the
    // bounds come near the point.
    if (x1 < b.left || x0 > b.right || y1 < b.top || y0 > b.bottom) continue;
    if (HitsOutline(m_outlines[static_cast<std::size_t>(i)], x, y, tol)) hits.push_back(i);
  }
  return hits;
}

// ---- row scanner ----

CanvasRowScanner::CanvasRowScanner(const CanvasModel& model, int nTolerance)
    : m_tol(std::max(nTolerance, 0)) {
  // The outlines are copied, so later changes to the model are not seen; a changed drawing needs a
  // new scanner.
  const auto& comps = model.Components();
  m_outlines.reserve(comps.size());
  m_bounds.reserve(comps.size());
  for (const CanvasComponent& c : comps) {
    m_outlines.push_back(c.Outline());
    m_bounds.push_back(c.Bounds());
  }
  for (std::size_t i = 0; i < m_outlines.size(); ++i)
    if (!m_outlines[i].empty()) m_allByTop.push_back(static_cast<int>(i));
  std::stable_sort(m_allByTop.begin(), m_allByTop.end(),
                   [&](int a, int b) { return m_bounds[a].top < m_bounds[b].top; });
}

// Goes back to before the first row. The spans and m_byTop are kept, since they depend on the
// points across and not on y.
void CanvasRowScanner::Restart() {
  m_nextEntering = 0;
  m_leaving.clear();
  m_active.clear();
}

// Sets top[k] to the position of the topmost component hit at (xs[k], y), or -1. The xs must be in
// ascending order for the binary searches. Rows are cheapest from top to bottom, as the set of
// active components is then carried on from row to row.
void CanvasRowScanner::ScanRow(int y, std::span<const int> xs, std::vector<int>& top) {
  const std::size_t n = xs.size();
  top.assign(n, -1);
  if (!std::equal(xs.begin(), xs.end(), m_xs.begin(), m_xs.end())) {
    // Points across at other places: only the components whose bounds, widened by the
    // tolerance, take in one of them can be hit on any row.
    m_xs.assign(xs.begin(), xs.end());
    m_byTop.clear();
    m_spans.assign(m_bounds.size(), {0, 0});
    for (const int i : m_allByTop) {
      const CanvasRect& b = m_bounds[static_cast<std::size_t>(i)];
      const auto from = std::lower_bound(m_xs.begin(), m_xs.end(), b.left - m_tol,
                                         [](int a, double v) { return a < v; });
      const auto to = std::upper_bound(from, m_xs.end(), b.right + m_tol,
                                       [](double v, int a) { return v < a; });
      if (from == to) continue;
      // A half-open range of indexes into xs. With xs 0, 10, 20, 30, bounds from 8 to 21 and
      // tolerance 1, the limits 7 and 22 give {1, 3}, the cells at 10 and 20.
      m_spans[static_cast<std::size_t>(i)] = {static_cast<std::size_t>(from - m_xs.begin()),
                                              static_cast<std::size_t>(to - m_xs.begin())};
      // Following m_allByTop keeps this shorter list sorted by top edge as well, which the
      // entering loop below depends on.
      m_byTop.push_back(i);
    }
    Restart();
  }
  // Components that have left are not looked at again on the way down, so a row higher up has to
  // start afresh.
  if (y < m_lastY) Restart();
  m_lastY = y;
  const double dy = y;
  // A component reaches the row when y lies within its bounds widened by the
  // tolerance (as HitTest's first check has it).
  const auto later = std::greater<std::pair<long long, int>>();
  // The list is sorted by top edge, so the first component that starts below the row ends the
  // search.
  while (m_nextEntering < m_byTop.size() &&
         m_bounds[m_byTop[m_nextEntering]].top - m_tol <= dy) {
    const int i = m_byTop[m_nextEntering++];
    m_active.insert(i);
    m_leaving.emplace_back(m_bounds[i].bottom, i);
    std::push_heap(m_leaving.begin(), m_leaving.end(), later);
  }
  // The heap keeps the smallest bottom edge in front. Leaving comes after entering so that a
  // component skipped between two rows is dropped at once: one from 40 to 60 enters and leaves on
  // row 100 when row 0 came before it.
  while (!m_leaving.empty() && m_leaving.front().first + m_tol < dy) {
    m_active.erase(m_leaving.front().second);
    std::pop_heap(m_leaving.begin(), m_leaving.end(), later);
    m_leaving.pop_back();
  }
  if (n == 0 || m_active.empty()) return;

  // m_skip[i]: the first cell at or after i not taken yet (n: none).
  m_skip.resize(n + 1);
  for (std::size_t i = 0; i <= n; ++i) m_skip[i] = i;
  // Follows the links to the next free cell and shortens them on the way. With cells 2 and 3
  // taken, the links 2 to 3 and 3 to 4 lead from 2 to 4. Entry n links to itself, which ends each
  // search.
  auto untaken = [&](std::size_t i) {
    while (m_skip[i] != i) {
      m_skip[i] = m_skip[m_skip[i]];
      i = m_skip[i];
    }
    return i;
  };
  std::size_t left = n;
  // The cells with lo <= x (or lo < x) and x < hi (or x <= hi).
  // Within the points a component's bounds take in (no other point can be hit): the
  // first with v <= x (or v < x).
  std::pair<std::size_t, std::size_t> span;
  auto first = [&](double v, bool bStrict) {
    const auto from = xs.begin() + static_cast<std::ptrdiff_t>(span.first);
    const auto to = xs.begin() + static_cast<std::ptrdiff_t>(span.second);
    return static_cast<std::size_t>(
        bStrict ? std::upper_bound(from, to, v, [](double a, int b) { return a < b; }) - xs.begin()
                : std::lower_bound(from, to, v, [](int a, double b) { return a < b; }) - xs.begin());
  };
  // Gives the component those free cells in the range that pass the test. A taken cell is linked
  // past and not offered again; one that fails stays free for a component further down.
  auto take = [&](std::size_t from, std::size_t to, int comp, const auto& hits) {
    for (std::size_t i = untaken(from); i < to; i = untaken(i + 1)) {
      if (!hits(i)) continue;
      top[i] = comp;
      m_skip[i] = i + 1;
      --left;
    }
  };

  // Going from the highest position down lets the first component to claim a cell be the topmost
  // one, and the walk can stop once no cell is free.
  for (auto it = m_active.rbegin(); it != m_active.rend() && left > 0; ++it) {
    const int comp = *it;
    span = m_spans[static_cast<std::size_t>(comp)];
    const std::vector<CanvasPoint>& poly = m_outlines[static_cast<std::size_t>(comp)];
    const std::size_t m = poly.size();
    // Inside by the even-odd rule, as HitsOutline decides it: a point is inside when an
    // odd number of the crossings xc have x < xc, i.e. when an odd number lie at or
    // left of x (the crossings of a closed outline come in pairs).
    m_crossings.clear();
    for (std::size_t i = 0, j = m - 1; i < m; j = i++) {
      const CanvasPoint& a = poly[i];
      const CanvasPoint& b = poly[j];
      // The same half-open test as in HitsOutline; with another rule for corners on the row, the
      // two could disagree about what is inside.
      if ((a.y > dy) != (b.y > dy))
        m_crossings.push_back(a.x + (dy - a.y) * (static_cast<double>(b.x) - a.x) /
                                        (static_cast<double>(b.y) - a.y));
    }
    std::sort(m_crossings.begin(), m_crossings.end());
    // Each pair bounds a stretch inside the outline, the left crossing included and the right one
    // not. Crossings 10 and 30 over xs 0, 10, 20, 30 take the cells at 10 and 20; the one at 30
    // lies on the edge and is left to the tolerance pass.
    for (std::size_t k = 0; k + 1 < m_crossings.size(); k += 2) {
      if (!(m_crossings[k] < m_crossings[k + 1])) continue;
      take(first(m_crossings[k], false), first(m_crossings[k + 1], false), comp,
           [](std::size_t) { return true; });
    }
    // Near an edge: the points within the tolerance of it lie, across, within the part
    // of the edge between y - tol and y + tol, widened by the tolerance (and a unit
    // against rounding); each is tested as HitsOutline tests it.
    const double tol2 = m_tol * m_tol;
    for (std::size_t i = 0, j = m - 1; i < m && left > 0; j = i++) {
      const CanvasPoint& a = poly[i];
      const CanvasPoint& b = poly[j];
      const double ylo = std::min(a.y, b.y), yhi = std::max(a.y, b.y);
      if (dy < ylo - m_tol || dy > yhi + m_tol) continue;
      double xlo = std::min(a.x, b.x), xhi = std::max(a.x, b.x);
      if (a.y != b.y) {
        // Narrows a sloping edge to the part near the row. For an edge from (0,0) to (100,100), y
        // = 50 and tolerance 5, t runs from 0.45 to 0.55 and x from 45 to 55, so only cells from
        // 39 to 61 are measured.
        const double span = static_cast<double>(b.y) - a.y;
        const double t0 = std::clamp((dy - m_tol - a.y) / span, 0.0, 1.0);
        const double t1 = std::clamp((dy + m_tol - a.y) / span, 0.0, 1.0);
        const double dx = static_cast<double>(b.x) - a.x;
        const double x0 = a.x + t0 * dx, x1 = a.x + t1 * dx;
        xlo = std::max(xlo, std::min(x0, x1));
        xhi = std::min(xhi, std::max(x0, x1));
      }
      take(first(xlo - m_tol - 1, false), first(xhi + m_tol + 1, true), comp,
           [&](std::size_t c) { return SegmentDistance2(xs[c], dy, a, b) <= tol2; });
    }
  }
}

// ---- history ----

CanvasModel::State CanvasModel::Capture() const {
  // Copies the whole drawing, so a snapshot stands on its own. Selection, counters and the
  // modified flag are not in it and do not come back with an undo.
  return State{m_nOriginX, m_nOriginY, m_nWidth, m_nHeight, m_grid, m_components, m_defaults};
}

void CanvasModel::Restore(State state) {
  m_nOriginX = state.nOriginX;
  m_nOriginY = state.nOriginY;
  m_nWidth = state.nWidth;
  m_nHeight = state.nHeight;
  m_grid = state.grid;
  m_components = std::move(state.components);
  m_defaults = std::move(state.defaults);
  // Ids without a component in the restored state leave the selection; this needs the new
  // components in place. Observers are not called here, which is left to the callers once their
  // own fields are set.
  std::erase_if(m_selection, [&](std::uint32_t id) { return IndexOf(id) < 0; });
  InvalidateIndex();
}

void CanvasModel::BeginChange() {
  m_undo.push_back(Capture());
  // Beyond kUndoDepth the oldest snapshot is given up. The redo steps go as well, because they led
  // on from a state that the new edit departs from.
  if (m_undo.size() > kUndoDepth) m_undo.erase(m_undo.begin());
  m_redo.clear();
}

bool CanvasModel::Undo() { return StepHistory(m_undo, m_redo); }

bool CanvasModel::Redo() { return StepHistory(m_redo, m_undo); }

// Restores the newest snapshot of from, keeping the present state in to.
bool CanvasModel::StepHistory(std::vector<State>& from, std::vector<State>& to) {
  if (from.empty()) return false;
  // The present state must be saved before Restore overwrites it. Undo and Redo differ only in
  // which list gives and which receives.
  to.push_back(Capture());
  Restore(std::move(from.back()));
  from.pop_back();
  NotifyChanged();
  return true;
}

void CanvasModel::ClearHistory() {
  m_undo.clear();
  m_redo.clear();
}

// ---- observers ----

int CanvasModel::AddObserver(Observer observer) {
  m_observers.emplace_back(m_nNextCookie, std::move(observer));
  // The entry above was stored under the present number, so the increment must come after it for
  // the returned cookie to match.
  return m_nNextCookie++;
}

void CanvasModel::RemoveObserver(int nCookie) {
  std::erase_if(m_observers, [&](const auto& o) { return o.first == nCookie; });
}

void CanvasModel::NotifyChanged() {
  m_bModified = true;
  InvalidateIndex();
  // A copy: an observer may add or remove observers.
  const auto observers = m_observers;
  // Since the copy is walked, an observer removed by an earlier one is still called this time, and
  // one just added is first called at the next change.
  for (const auto& [cookie, observer] : observers) observer();
}

// ---- storage ----

std::vector<std::uint8_t> CanvasModel::EncodePayload() const {
  // The order and width of these writes are the format, which DecodePayload reads back step by
  // step. Ids are not stored: loading numbers the components by position.
  ArchiveWriter w;
  w.WriteI32(m_nOriginX);
  w.WriteI32(m_nOriginY);
  w.WriteI32(m_nWidth);
  w.WriteI32(m_nHeight);
  w.WriteDouble(m_grid.dSpacingX);
  w.WriteDouble(m_grid.dSpacingY);
  // Visible gives 1, snap 2 and angle snap 4, so a visible grid with angle snap is stored as 5.
  w.WriteU8(static_cast<std::uint8_t>((m_grid.bVisible ? 1 : 0) | (m_grid.bSnap ? 2 : 0) |
                                      (m_grid.bAngleSnap ? 4 : 0)));
  w.WriteU32(m_grid.crColor);
  w.WriteU32(static_cast<std::uint32_t>(m_components.size()));
  for (const CanvasComponent& c : m_components) {
    w.WriteU8(static_cast<std::uint8_t>(c.kind));
    w.WriteU32(c.nGroup);
    WriteProps(w, c.props);
    w.WriteU32(static_cast<std::uint32_t>(c.points.size()));
    for (const CanvasPoint& p : c.points) {
      w.WriteI32(p.x);
      w.WriteI32(p.y);
    }
  }
  WriteProps(w, m_defaults);
  return w.TakeBytes();
}

void CanvasModel::DecodePayload(std::span<const std::uint8_t> bytes, std::uint16_t nVersion) {
  if (nVersion != kPayloadVersion && nVersion != kPayloadVersionWithoutDefaults)
    throw ArchiveError(kBadFormat);
  ArchiveReader r(bytes);
  // Everything is read into a local state first, so an exception on a bad payload leaves the
  // present drawing as it was.
  State s;
  s.nOriginX = r.ReadI32();
  s.nOriginY = r.ReadI32();
  s.nWidth = r.ReadI32();
  s.nHeight = r.ReadI32();
  s.grid.dSpacingX = r.ReadDouble();
  s.grid.dSpacingY = r.ReadDouble();
  const std::uint8_t flags = r.ReadU8();
  s.grid.crColor = r.ReadU32();
  constexpr double kMaxSpacing = 1e15;
  // The spacing tests are negated ranges so that NaN, which fails every comparison, is refused
  // too.
  if (s.nWidth < 0 || s.nHeight < 0 || (flags & ~7u) ||
      !(s.grid.dSpacingX >= 0 && s.grid.dSpacingX <= kMaxSpacing) ||
      !(s.grid.dSpacingY >= 0 && s.grid.dSpacingY <= kMaxSpacing))
    throw ArchiveError(kBadFormat);
  // The canvas must lie inside the coordinate range.
  if (static_cast<std::int64_t>(s.nOriginX) + s.nWidth > std::numeric_limits<int>::max() ||
      static_cast<std::int64_t>(s.nOriginY) + s.nHeight > std::numeric_limits<int>::max())
    throw ArchiveError(kBadFormat);
  s.grid.bVisible = flags & 1;
  s.grid.bSnap = flags & 2;
  s.grid.bAngleSnap = flags & 4;
  // A component takes at least 10 bytes (kind, group, property mask, point count).
  const std::uint32_t count = r.ReadU32();
  // Checked before reserve, so a false count cannot ask for a huge block of memory: with 50 bytes
  // left, at most 5 components are accepted.
  if (count > r.Remaining() / 10) throw ArchiveError(kBadFormat);
  s.components.reserve(count);
  std::size_t totalPoints = 0;
  std::uint32_t maxGroup = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    CanvasComponent c;
    const std::uint8_t kind = r.ReadU8();
    if (kind != 1 && kind != 2) throw ArchiveError(kBadFormat);
    c.kind = static_cast<CanvasShapeKind>(kind);
    c.nGroup = r.ReadU32();
    maxGroup = std::max(maxGroup, c.nGroup);
    c.props = ReadProps(r);
    const std::uint32_t nPoints = r.ReadU32();
    // A point takes 8 bytes, two 32-bit numbers; the check again comes before the memory is taken.
    // The sum below limits the points of the whole drawing as well.
    if (nPoints > r.Remaining() / 8) throw ArchiveError(kBadFormat);
    totalPoints += nPoints;
    if (totalPoints > kMaxPoints) throw ArchiveError(kBadFormat);
    c.points.resize(nPoints);
    for (CanvasPoint& p : c.points) {
      p.x = r.ReadI32();
      p.y = r.ReadI32();
    }
    c.nId = i + 1;
    s.components.push_back(std::move(c));
  }
  // The version without defaults ends after the components; the state then keeps the defaults it
  // was created with.
  if (nVersion >= kPayloadVersion) s.defaults = ReadProps(r);
  // Bytes left over mean that the length and the content disagree, so the payload is refused.
  if (!r.AtEnd()) throw ArchiveError(kBadFormat);
  // The next group number is one higher than the largest, and here it would wrap to 0, the mark
  // for no group.
  if (maxGroup == std::numeric_limits<std::uint32_t>::max()) throw ArchiveError(kBadFormat);
  Restore(std::move(s));
  m_nNextId = count + 1;
  m_nNextGroup = maxGroup + 1;
  // Loaded components are numbered from 1 again, so an old selected id could survive Restore and
  // point to an unrelated component.
  m_selection.clear();
}

// The heads that this program's writers have written: an empty block of the empty
// block's version, or a payload of a version the reader takes.
bool CanvasModel::BlockVersionReads(std::uint16_t nVersion, std::uint32_t nLength) {
  if (nLength == 0) return nVersion == kEmptyPayloadVersion;
  return nVersion == kPayloadVersion || nVersion == kPayloadVersionWithoutDefaults;
}

bool CanvasModel::BlockHeadFits(std::span<const std::uint8_t> head, std::uint64_t nFileSize) {
  // Too few bytes to judge by, so the head is not ruled out.
  if (head.size() < kBlockHeadBytes) return true;
  ArchiveReader r(head);
  const std::uint16_t version = r.ReadU16();
  const std::uint32_t length = r.ReadU32();
  // The head itself was read: the file holds at least that much, whatever size it gave.
  const std::uint64_t size = std::max<std::uint64_t>(nFileSize, kBlockHeadBytes);
  // The size was raised to at least the head's length, so the unsigned subtraction cannot wrap
  // around to a huge number.
  return BlockVersionReads(version, length) && length <= size - kBlockHeadBytes;
}

void CanvasModel::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ArchiveWriter& w = ar.Writer();
    // The empty default drawing is stored as an empty block, as before shapes existed.
    const std::vector<std::uint8_t> payload =
        *this == CanvasModel() ? std::vector<std::uint8_t>{} : EncodePayload();
    if (payload.size() > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("canvas model: drawing too large");
    // An empty payload arises only for the default drawing, as EncodePayload always writes its
    // fixed fields. The version must match the length, since BlockVersionReads accepts an empty
    // block under this version alone.
    w.WriteU16(payload.empty() ? kEmptyPayloadVersion : kPayloadVersion);
    w.WriteU32(static_cast<std::uint32_t>(payload.size()));
    w.WriteBytes(payload);
  } else {
    ArchiveReader& r = ar.Reader();
    const std::uint16_t version = r.ReadU16();
    const std::uint32_t length = r.ReadU32();
    if (!BlockVersionReads(version, length)) throw ArchiveError(kBadFormat);
    ArchiveReader payload = r.SubReader(length);
    if (length == 0) {
      Reset();
    } else {
      std::vector<std::uint8_t> bytes = payload.ReadBytes(length);
      DecodePayload(bytes, version);
      // The old snapshots belong to the drawing just replaced. Reset in the other branch clears
      // them and calls the observers itself.
      ClearHistory();
      for (auto& [cookie, observer] : m_observers) observer();
    }
  }
  // Applies to both directions: a drawing just stored or just loaded agrees with its stored form.
  m_bModified = false;
}

}  // namespace kit
