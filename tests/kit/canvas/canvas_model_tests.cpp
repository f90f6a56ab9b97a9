#include "kit/canvas/CanvasModel.h"

#include <gtest/gtest.h>

namespace {

using kit::CanvasComponent;
using kit::CanvasModel;
using kit::CanvasPoint;
using kit::CanvasRect;
using kit::CanvasShapeKind;

CanvasComponent Rect(int x0, int y0, int x1, int y1) {
  CanvasComponent c;
  c.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return c;
}

std::vector<std::uint8_t> Store(CanvasModel& m) {
  kit::ArchiveWriter w;
  kit::Archive out(w);
  m.Serialize(out);
  return w.TakeBytes();
}

void LoadInto(CanvasModel& m, const std::vector<std::uint8_t>& bytes) {
  kit::ArchiveReader r(bytes);
  kit::Archive in(r);
  m.Serialize(in);
}

CanvasModel Sample() {
  CanvasModel m;
  m.SetSize(4000, 2500);
  m.SetOrigin(0, 100);
  kit::CanvasGridSettings g;
  g.dSpacingX = 0.5;
  g.bVisible = g.bSnap = true;
  g.crColor = 0x123456;
  m.SetGrid(g);
  CanvasComponent a = Rect(0, 0, 4000, 1000);
  a.props.Set(kit::CanvasMaterialProperty{3, 7, 0});
  a.props.Set(kit::CanvasFillProperty{0x0000FF, 0x00FF00, 2, 5, 2});
  m.InsertComponent(a);
  CanvasComponent b;
  b.kind = CanvasShapeKind::ClosedCurve;
  b.points = {{0, 0}, {100, 800}, {900, 800}, {1000, 0}};
  b.props.Set(kit::CanvasLineProperty{0xFF, 3});
  m.InsertComponent(b);
  m.Group({1, 2});
  return m;
}

TEST(KitCanvasModel, AddComponentGivesTheDefaultMaterialUnlessOneIsThere) {
  CanvasModel m;
  const auto plain = m.AddComponent(Rect(0, 0, 10, 10));
  CanvasComponent own = Rect(0, 0, 10, 10);
  own.props.Set(kit::CanvasMaterialProperty{2, 5, 0});
  const auto kept = m.AddComponent(own);
  EXPECT_EQ(*m.Find(plain)->props.Get<kit::CanvasMaterialProperty>(),
            (kit::CanvasMaterialProperty{0, 1, 1}));
  EXPECT_EQ(*m.Find(kept)->props.Get<kit::CanvasMaterialProperty>(),
            (kit::CanvasMaterialProperty{2, 5, 0}));
  // Add-if-absent keeps, set-or-add replaces.
  kit::CanvasPropertySet props;
  EXPECT_TRUE(props.AddIfAbsent(kit::CanvasLineProperty{1, 1}));
  EXPECT_FALSE(props.AddIfAbsent(kit::CanvasLineProperty{2, 2}));
  EXPECT_EQ(props.Get<kit::CanvasLineProperty>()->crColor, 1u);
  props.Set(kit::CanvasLineProperty{3, 3});
  EXPECT_EQ(props.Get<kit::CanvasLineProperty>()->crColor, 3u);
  EXPECT_TRUE(m.IsModified());
}

TEST(KitCanvasModel, HitTestReturnsShapesInStackingOrderWithinTheTolerance) {
  CanvasModel m;
  m.AddComponent(Rect(0, 0, 100, 100));      // 0
  m.AddComponent(Rect(50, 50, 150, 150));    // 1
  m.AddComponent(Rect(200, 200, 300, 300));  // 2
  struct Case {
    int x, y, tol;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {75, 75, 1, {0, 1}},   // overlap: bottom first, topmost last
      {25, 25, 1, {0}},      {250, 250, 0, {2}}, {175, 175, 1, {}},
      {101, 20, 1, {0}},     // just outside, within the tolerance
      {102, 20, 1, {}},      // outside the tolerance
      {-1, 0, 1, {0}},       // on the tolerance
      {-1000000, 5, 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(m.HitTest(c.x, c.y, c.tol), c.expected) << c.x << "," << c.y;
  m.BringToFront({1});  // ids 2, 3, 1 from the bottom
  EXPECT_EQ(m.HitTest(75, 75), (std::vector<int>{0, 2}));
  m.SendToBack({3});  // ids 3, 2, 1
  EXPECT_EQ(m.Components()[0].nId, 3u);
  EXPECT_EQ(m.HitTest(75, 75), (std::vector<int>{1, 2}));
  // Many shapes: the index gives the same answer as testing each one.
  CanvasModel big;
  for (int i = 0; i < 400; ++i) big.AddComponent(Rect(i * 10, 0, i * 10 + 15, 100 + i));
  EXPECT_EQ(big.HitTest(100, 50), (std::vector<int>{9, 10}));
  EXPECT_EQ(big.HitTest(4000, 450), (std::vector<int>{399}));
}

TEST(KitCanvasModel, ClosedCurvesHitOnTheirBezierOutline) {
  CanvasModel m;
  CanvasComponent arch;
  arch.kind = CanvasShapeKind::ClosedCurve;
  arch.points = {{0, 0}, {0, 400}, {400, 400}, {400, 0}, {999, 999}};  // the last left out
  m.AddComponent(arch);
  EXPECT_EQ(m.HitTest(200, 290).size(), 1u);  // the curve's top is at y = 300
  EXPECT_TRUE(m.HitTest(200, 320).empty());
  EXPECT_TRUE(m.HitTest(900, 900).empty());
  EXPECT_EQ(m.Components()[0].Bounds(), (CanvasRect{0, 0, 400, 300}));
}

// The row scanner against the hit test, point by point: random drawings of
// rectangles, triangles, thin slivers, degenerate outlines and closed curves, many
// overlapping, with points on a grid that meets their edges and corners.
TEST(KitCanvasRowScanner, GivesTheTopmostHitOfTheHitTestAtEveryPoint) {
  unsigned seed = 20261217u;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  for (int drawing = 0; drawing < 60; ++drawing) {
    CanvasModel m;
    const int shapes = 1 + next(40);
    for (int s = 0; s < shapes; ++s) {
      CanvasComponent c;
      const int x = next(220) - 10, y = next(220) - 10, w = next(120), h = next(120);
      switch (next(5)) {
        case 0: c = Rect(x, y, x + w, y + h); break;
        case 1: c.points = {{x, y}, {x + w, y + next(9)}, {x + next(40), y + h}}; break;
        case 2: c.points = {{x, y}, {x + w, y + 1}}; break;  // a sliver of two points
        case 3: {
          c.points.clear();
          const int n = 3 + next(8);
          for (int k = 0; k < n; ++k) c.points.push_back({next(220) - 10, next(220) - 10});
          break;
        }
        default:
          c.kind = CanvasShapeKind::ClosedCurve;
          c.points = {{x, y}, {x + w, y - h / 2}, {x + w, y + h}, {x, y + h}};
      }
      m.AddComponent(std::move(c));
    }
    const int tol = next(3);
    kit::CanvasRowScanner scanner(m, tol);
    std::vector<int> xs;
    for (int x = -12; x <= 215; x += 1 + next(3)) xs.push_back(x);
    std::vector<int> top;
    for (int y = -12; y <= 215; y += 1 + next(3)) {
      scanner.ScanRow(y, xs, top);
      ASSERT_EQ(top.size(), xs.size());
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const std::vector<int> hits = m.HitTest(xs[i], y, tol);
        ASSERT_EQ(top[i], hits.empty() ? -1 : hits.back())
            << "drawing " << drawing << " at (" << xs[i] << ", " << y << ") tol " << tol;
      }
    }
    // Asked again from the start (a lower y), it gives the same.
    scanner.ScanRow(50, xs, top);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const std::vector<int> hits = m.HitTest(xs[i], 50, tol);
      ASSERT_EQ(top[i], hits.empty() ? -1 : hits.back());
    }
  }
}

TEST(KitCanvasModel, ClampNormalisesThenLimitsToTheCanvas) {
  CanvasModel m;
  m.SetSize(1000, 500);
  struct Case {
    CanvasRect in, out;
  };
  const Case cases[] = {
      {{100, 100, 200, 200}, {100, 100, 200, 200}},
      {{1200, 600, -50, -20}, {0, 0, 1000, 500}},   // both corners reversed and outside
      {{300, 450, 200, 100}, {200, 100, 300, 450}},  // reversed inside
  };
  for (const Case& c : cases) {
    CanvasRect rc = c.in;
    m.ClampToExtents(rc);
    EXPECT_EQ(rc, c.out);
  }
}

TEST(KitCanvasModel, OneHistoryUndoesAndRedoesEveryChange) {
  CanvasModel m;
  const auto a = m.InsertComponent(Rect(0, 0, 10, 10));
  m.MoveComponents({a}, 5, 7);
  m.SetSize(200, 300);
  m.RemoveComponents({a});
  EXPECT_TRUE(m.IsEmpty());
  ASSERT_TRUE(m.Undo());
  ASSERT_NE(m.Find(a), nullptr);
  EXPECT_EQ(m.Find(a)->points[0], (CanvasPoint{5, 7}));
  ASSERT_TRUE(m.Undo());
  EXPECT_EQ(m.Width(), CanvasModel::kDefaultSize);
  ASSERT_TRUE(m.Undo());
  EXPECT_EQ(m.Find(a)->points[0], (CanvasPoint{0, 0}));
  ASSERT_TRUE(m.Undo());
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_FALSE(m.Undo());
  ASSERT_TRUE(m.Redo());
  EXPECT_EQ(m.Components().size(), 1u);
  // Groups expand to all their members; the ids keep the order they were picked in.
  const auto b = m.InsertComponent(Rect(0, 0, 1, 1));
  const auto c = m.InsertComponent(Rect(0, 0, 1, 1));
  m.Group({a, c});
  EXPECT_EQ(m.ExpandGroups({c}), (std::vector<std::uint32_t>{c, a}));
  EXPECT_EQ(m.ExpandGroups({b}), (std::vector<std::uint32_t>{b}));
  EXPECT_EQ(m.ExpandGroups({b, a, c, 99}), (std::vector<std::uint32_t>{b, a, c}));
  EXPECT_EQ(m.ExpandGroups({c, b}), (std::vector<std::uint32_t>{c, a, b}));
}

TEST(KitCanvasModel, PayloadRoundTripsAndEmptyBlocksOfOlderFilesLoad) {
  CanvasModel m = Sample();
  const auto bytes = Store(m);
  EXPECT_FALSE(m.IsModified());
  CanvasModel back;
  LoadInto(back, bytes);
  EXPECT_TRUE(back == m);
  EXPECT_EQ(Store(back), bytes);
  EXPECT_FALSE(back.CanUndo());
  // An id given after loading is new.
  const auto id = back.InsertComponent(Rect(0, 0, 1, 1));
  EXPECT_EQ(back.IndexOf(id), 2);
  // The blocks written before the drawing had shapes: version 1, no payload (the only
  // empty block any writer wrote; other versions are refused, ABlockHeadFitsOnlyAsWritten).
  CanvasModel old = Sample();
  LoadInto(old, {1, 0, 0, 0, 0, 0});
  EXPECT_TRUE(old == CanvasModel());
}

// The default properties of new shapes are part of the drawing: undoable, compared,
// stored; a block of the version before them reads with the standard defaults.
TEST(KitCanvasModel, DefaultPropertiesAreStoredWithTheDrawing) {
  kit::CanvasPropertySet hatch = CanvasModel::StandardDefaults();
  hatch.Set(kit::CanvasMaterialProperty{1, 2, 0});
  hatch.Set(kit::CanvasFillProperty::MaterialHatch(0x000080, 0x00FFFF));
  {
    CanvasModel m;
    m.SetDefaultProperties(hatch);
    EXPECT_TRUE(m.IsModified());
    EXPECT_FALSE(m == CanvasModel());
    // An empty drawing with its own defaults is no empty block.
    const auto bytes = Store(m);
    EXPECT_GT(bytes.size(), 6u);
    CanvasModel back;
    LoadInto(back, bytes);
    EXPECT_EQ(back.DefaultProperties(), hatch);
    ASSERT_TRUE(m.Undo());
    EXPECT_EQ(m.DefaultProperties(), CanvasModel::StandardDefaults());
    EXPECT_EQ(Store(m), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0}));
  }
  // The same drawing written before the defaults were stored: version 2, no defaults.
  CanvasModel m = Sample();
  auto v2 = Store(m);
  const std::size_t nDefaults = 1 + 20 + 8;  // property mask, fill, line
  v2.resize(v2.size() - nDefaults);
  v2[0] = 2;
  v2[2] = static_cast<std::uint8_t>(v2[2] - nDefaults);
  CanvasModel old;
  old.SetDefaultProperties(hatch);
  LoadInto(old, v2);
  EXPECT_TRUE(old == m);
  EXPECT_EQ(old.DefaultProperties(), CanvasModel::StandardDefaults());
  // Copies take the defaults.
  m.SetDefaultProperties(hatch);
  const CanvasModel copy = m;
  EXPECT_EQ(copy.DefaultProperties(), hatch);
}

TEST(KitCanvasModel, CorruptedPayloadsAreRefusedAndChangeNothing) {
  CanvasModel m = Sample();
  const auto good = Store(m);
  std::vector<std::vector<std::uint8_t>> corpus;
  for (std::size_t n = 0; n < good.size(); n += 3)
    corpus.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  auto patched = [&](std::size_t at, std::vector<std::uint8_t> v) {
    auto b = good;
    std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at));
    corpus.push_back(b);
  };
  corpus.push_back({0, 0, 0, 0, 0, 0});        // an empty block of a version never written
  corpus.push_back({3, 0, 0, 0, 0, 0});        // ...nor as a payload's version
  patched(0, {9, 0});                          // unknown payload version
  patched(0, {2, 0});                          // version 2: the defaults are trailing bytes
  patched(2, {0xFF, 0xFF, 0xFF, 0xFF});        // block longer than the file
  patched(6 + 8, {0xFF, 0xFF, 0xFF, 0xFF});    // negative width
  patched(6 + 16, {0, 0, 0, 0, 0, 0, 0xF8, 0xFF});  // grid spacing NaN
  patched(6 + 32, {0x80});                     // unknown grid flag
  patched(6 + 37, {0xFF, 0xFF, 0xFF, 0x7F});   // component count beyond the bytes
  patched(6 + 41, {9});                        // unknown shape kind
  patched(6 + 46, {0x40});                     // unknown property
  {
    auto b = good;  // trailing bytes inside the block
    b.push_back(0);
    b[2] = static_cast<std::uint8_t>(b[2] + 1);
    corpus.push_back(b);
  }
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    CanvasModel target = Sample();
    const CanvasModel before = target;
    try {
      LoadInto(target, corpus[i]);
      ADD_FAILURE() << "accepted case " << i;
    } catch (const kit::ArchiveError&) {
    }
    EXPECT_TRUE(target == before) << i;
  }
}

// The first six bytes of a file tell a drawing's block: the heads the writers write and
// the reader takes, and nothing else, as far as the file's size allows.
TEST(KitCanvasModel, ABlockHeadFitsOnlyAsWritten) {
  struct Row {
    std::vector<std::uint8_t> head;
    std::uint64_t fileSize;
    bool fits;
  };
  const Row rows[] = {
      {{1, 0, 0, 0, 0, 0}, 756, true},            // the empty drawing
      {{3, 0, 10, 0, 0, 0}, 756, true},           // a drawing of 10 bytes
      {{2, 0, 10, 0, 0, 0}, 756, true},           // ...of the version before
      {{3, 0, 10, 0, 0, 0}, 15, false},           // longer than the file
      {{3, 0, 10, 0, 0, 0}, 16, true},
      {{0, 0, 0, 0, 0, 0}, 1u << 30, false},      // zeros: no version was ever 0
      {{0, 0, 0, 0, 0, 0}, 0, false},             // ...also from a file that reported 0
      {{3, 0, 0, 0, 0, 0}, 756, false},           // an empty block is written as version 1
      {{2, 0, 0, 0, 0, 0}, 756, false},
      {{1, 0, 10, 0, 0, 0}, 756, false},          // version 1 has no payload
      {{9, 0, 0, 0, 0, 0}, 756, false},
      {{'H', 'e', 'l', 'l', 'o', ' '}, 756, false},
      {{0, 0, 0}, 3, true},                       // too short to tell
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.head) + " in " + std::to_string(row.fileSize));
    EXPECT_EQ(CanvasModel::BlockHeadFits(row.head, row.fileSize), row.fits);
    // The reader takes what the check lets through (a payload aside).
    if (row.head.size() == CanvasModel::kBlockHeadBytes && row.head[2] == 0) {
      CanvasModel m;
      bool read = true;
      try {
        LoadInto(m, row.head);
      } catch (const kit::ArchiveError&) {
        read = false;
      }
      EXPECT_EQ(read, row.fits);
    }
  }
}

}  // namespace
