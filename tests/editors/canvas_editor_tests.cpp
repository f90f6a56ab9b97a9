// The graphical editor's core: material shapes, the approximation of a drawing by
// layers, the approximation display and the "Material" page's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "editors/canvas/Approximation.h"
#include "editors/canvas/CanvasController.h"
#include "materials/Materials.h"
#include "materials/presenters/RefractiveIndexPage.h"
#include "shell/NimbrelV50Doc.h"

namespace {

using kit::CanvasPoint;
using Points = std::vector<CanvasPoint>;

// Corners run from (x0, y0) along the lower edge, then up and back, with y counted upwards from
// the bottom of the canvas. Box(0, 0, 1000, 250) is therefore the lower half of a 1000 x 500
// canvas.
Points Box(int x0, int y0, int x1, int y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A new document (superstrate constant 0 "Ones", substrate constant 2 "One.5") with a
// canvas of the given size and the default 0.25 cm grid.
struct Fixture {
  CNimbrelV50Doc doc;
  // ctl is given the addresses of doc and of its canvas model, so doc must stay declared above it:
  // members are built in the order of declaration.
  C2DTabOVController ctl{&doc, &doc.m_canvasModel};
  explicit Fixture(int w = 1000, int h = 500) {
    // The material database is global and outlives the fixture, so this call runs again for each
    // fixture a test builds.
    g_materials.AddDefaults();
    doc.OnNewDocument();
    doc.m_canvasModel.SetSize(w, h);
  }
  kit::CanvasModel& model() { return doc.m_canvasModel; }
};

// One expected block: the material's type, entry and update flag, compared exactly, and its width
// as a share of the canvas width, compared within 1e-12.
struct Block {
  int type, entry, update;
  double width;
};
struct Layer {
  // Height of the layer divided by the canvas width, not its height, then multiplied by the scale:
  // 250 units on a 1000-wide canvas give 0.25.
  double thickness;
  std::vector<Block> blocks;
};

// Compares the document's layers, bottom first, with the expected ones. The ASSERT lines guard the
// indexing that follows them, but a failed one only leaves this helper; the calling test goes on
// with its next statement.
void ExpectLayers(const CNimbrelV50Doc& doc, const std::vector<Layer>& expected,
                  const std::string& name) {
  ASSERT_EQ(doc.m_arLayers.size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const CGratingLayerStructure& l = doc.m_arLayers[i];
    EXPECT_NEAR(l.m_dThickness, expected[i].thickness, 1e-12) << name << " layer " << i;
    ASSERT_EQ(l.GetBlockCount(), static_cast<int>(expected[i].blocks.size())) << name << " layer " << i;
    // The block data lies in parallel arrays, so their consistency is asserted before the loop
    // indexes them with one shared b.
    ASSERT_TRUE(l.HasConsistentBlocks());
    for (std::size_t b = 0; b < expected[i].blocks.size(); ++b) {
      const Block& e = expected[i].blocks[b];
      EXPECT_EQ(l.m_arModelType[b], e.type) << name << " " << i << "/" << b;
      EXPECT_EQ(l.m_arModelEntry[b], e.entry) << name << " " << i << "/" << b;
      EXPECT_EQ(l.m_arUpdateIndex[b], e.update) << name << " " << i << "/" << b;
      EXPECT_NEAR(l.m_arWidth[b], e.width, 1e-12) << name << " " << i << "/" << b;
    }
    // The rightmost block ends at exactly 1.
    double sum = 0.0;
    for (double w : l.m_arWidth) sum += w;
    // Adding the widths may round, so this allows the few units in the last place of
    // EXPECT_DOUBLE_EQ. That is still far stricter than the 1e-12 used for the single widths.
    EXPECT_DOUBLE_EQ(sum, 1.0) << name << " layer " << i;
  }
}

struct Shape {
  Points points;
  int type, entry, update;
};

struct ApproxCase {
  const char* name;
  int w, h;
  std::vector<Shape> shapes;  // bottom first
  double scale;
  std::vector<Layer> expected;
  // The factor is passed by reference and may be rewritten: 0 is replaced by 1, while -2 stays -2
  // although the layers are built with 2.
  double scaleAfter;
};

TEST(GraphicalEditorApproximation, TableOfDrawings) {
  // The two shapes of that drawing meet at x = 505, but blocks end on column edges. Column 20 has
  // its centre at 487 and column 21 at 512, so the edge falls at 20 * 25 = 500, and the right
  // block takes the remaining 1 - q, leftover strip included.
  const double q = 20.0 * 25.0 / 1010.0;  // 20 whole columns of a 1010-wide canvas
  // Thickness follows whole rows of 25 units. A cell centre is truncated to an integer, so row 11
  // is sampled at 10 * 25 + 12.5 = 262.5, taken as 262; a rectangle reaching 262 fills 11 rows,
  // 275 / 1000 = 0.275, while one reaching 260 fills 10. Neighbouring cells merge only if type,
  // entry and update flag all agree. The top layer is left out when it is a single block of the
  // superstrate's type and entry.
  const std::vector<ApproxCase> cases = {
      {"empty canvas", 1000, 500, {}, 1.0, {}, 1.0},
      {"half-height rectangle", 1000, 500, {{Box(0, 0, 1000, 250), 1, 2, 0}}, 1.0,
       {{0.25, {{1, 2, 0, 1.0}}}}, 1.0},
      {"scale -2 as 2", 1000, 500, {{Box(0, 0, 1000, 250), 1, 2, 0}}, -2.0,
       {{0.5, {{1, 2, 0, 1.0}}}}, -2.0},
      {"scale 0 as 1", 1000, 500, {{Box(0, 0, 1000, 250), 1, 2, 0}}, 0.0,
       {{0.25, {{1, 2, 0, 1.0}}}}, 1.0},
      // Row 11's centre is y = 262: an edge 2 units below it misses, one on it counts.
      {"edge below a cell centre", 1000, 500, {{Box(0, 0, 1000, 260), 1, 2, 0}}, 1.0,
       {{0.25, {{1, 2, 0, 1.0}}}}, 1.0},
      {"edge on a cell centre", 1000, 500, {{Box(0, 0, 1000, 262), 1, 2, 0}}, 1.0,
       {{0.275, {{1, 2, 0, 1.0}}}}, 1.0},
      {"overlap, topmost wins", 1000, 500,
       {{Box(0, 0, 1000, 250), 1, 2, 0}, {Box(0, 0, 500, 250), 1, 1, 1}}, 1.0,
       {{0.25, {{1, 1, 1, 0.5}, {1, 2, 0, 0.5}}}}, 1.0},
      {"overlap hidden below", 1000, 500,
       {{Box(0, 0, 500, 250), 1, 1, 1}, {Box(0, 0, 1000, 250), 1, 2, 0}}, 1.0,
       {{0.25, {{1, 2, 0, 1.0}}}}, 1.0},
      {"two layers", 1000, 500,
       {{Box(0, 0, 1000, 100), 1, 2, 0}, {Box(250, 100, 750, 200), 1, 1, 0}}, 1.0,
       {{0.1, {{1, 2, 0, 1.0}}}, {0.1, {{1, 0, 0, 0.25}, {1, 1, 0, 0.5}, {1, 0, 0, 0.25}}}},
       1.0},
      // The superstrate's type and entry with other update flags: two blocks, kept.
      {"top row of update flags", 1000, 500, {{Box(0, 0, 500, 500), 1, 0, 1}}, 1.0,
       {{0.5, {{1, 0, 1, 0.5}, {1, 0, 0, 0.5}}}}, 1.0},
      {"one superstrate block dropped whatever its flag", 1000, 500,
       {{Box(0, 0, 1000, 500), 1, 0, 1}}, 1.0, {}, 1.0},
      // 1010 x 510: 40 columns and 20 rows; the last column and row take the strips.
      {"leftover strips", 1010, 510,
       {{Box(0, 0, 505, 510), 1, 1, 0}, {Box(505, 0, 1010, 510), 1, 2, 0}}, 1.0,
       {{510.0 / 1010.0, {{1, 1, 0, q}, {1, 2, 0, 1.0 - q}}}}, 1.0},
      {"hand-drawn shape as n = 1", 1000, 500, {{Box(0, 0, 1000, 250), 0, 1, 1}}, 1.0,
       {{0.25, {{0, 1, 1, 1.0}}}}, 1.0},
  };
  for (const ApproxCase& c : cases) {
    Fixture f(c.w, c.h);
    // The argument order differs from Shape's: AddMaterialPolygon takes the update flag first,
    // then type and entry.
    for (const Shape& s : c.shapes) f.ctl.AddMaterialPolygon(s.points, s.update, s.type, s.entry);
    f.doc.m_arLayers.assign(3, CGratingLayerStructure{});  // an earlier stack is replaced
    // A copy, because BuildApproximation writes to its scale argument and the table is const.
    double scale = c.scale;
    const ApproximationOutcome o = BuildApproximation(f.doc, f.model(), scale);
    EXPECT_TRUE(o.bDone) << c.name;
    ExpectLayers(f.doc, c.expected, c.name);
    EXPECT_EQ(scale, c.scaleAfter) << c.name;
    // Again: the same list.
    const auto first = f.doc.m_arLayers;
    // This run starts from the factor the first one left, so the row with scale 0 now passes 1 and
    // the row with -2 passes -2 again; neither may alter the layers.
    BuildApproximation(f.doc, f.model(), scale);
    EXPECT_EQ(f.doc.m_arLayers, first) << c.name;
  }
}

// A refusal must name its reason and leave the earlier layers alone. The cases cover a spacing of
// zero, a canvas smaller than one grid step in either direction, and more cells than the limit of
// 16777216.
TEST(GraphicalEditorApproximation, DrawingsWithoutWholeCellsOrWithTooManyAreRefused) {
  struct Case {
    const char* name;
    int w, h;
    double gx, gy;
    const char* reason;
  };
  // The default 0.25 cm is 25 canvas units, so a width of 20 or a height of 24 holds no whole
  // cell. A spacing of 0.0001 cm is 0.01 units, giving 10^6 x 10^6 cells. The last row has 2 *
  // 10^9 columns and as many rows: each count fits an int, but their product, 4 * 10^18, needs 64
  // bits.
  const Case cases[] = {
      {"grid x 0", 1000, 500, 0.0, 0.25, "grid spacing"},
      {"grid y 0", 1000, 500, 0.25, 0.0, "grid spacing"},
      {"narrower than a step", 20, 500, 0.25, 0.25, "narrower or lower"},
      {"lower than a step", 1000, 24, 0.25, 0.25, "narrower or lower"},
      {"too many cells", 10000, 10000, 0.0001, 0.0001, "16777216"},
      {"cells beyond 32 bits", 2000000000, 2000000000, 0.01, 0.01, "16777216"},
  };
  for (const Case& c : cases) {
    Fixture f(c.w, c.h);
    kit::CanvasGridSettings g = f.model().Grid();
    g.dSpacingX = c.gx;
    g.dSpacingY = c.gy;
    f.model().SetGrid(g);
    f.ctl.AddPolygon(Box(0, 0, 10, 10));
    f.doc.m_arLayers.assign(2, CGratingLayerStructure{});
    const auto before = f.doc.m_arLayers;
    double scale = 0.0;
    const ApproximationOutcome o = BuildApproximation(f.doc, f.model(), scale);
    EXPECT_FALSE(o.bDone) << c.name;
    // Only a fragment of the message is matched, so the wording around it can change without
    // touching the table.
    EXPECT_NE(o.strMessage.find(c.reason), std::string::npos) << c.name << ": " << o.strMessage;
    EXPECT_EQ(f.doc.m_arLayers, before) << c.name;
  }
}

// The layers as sampling each cell with the model's hit test gives them (the
// topmost shape at the centre of each cell), for comparison.
std::vector<CGratingLayerStructure> LayersByHitTest(const CNimbrelV50Doc& doc,
                                                    const kit::CanvasModel& model, double v) {
  // The defaulted comparison includes the update flag, so two cells of the same material with
  // different flags end a block, and rows that differ only in a flag end a layer.
  struct Cell {
    int t, e, u;
    bool operator==(const Cell&) const = default;
  };
  const int W = model.Width(), H = model.Height();
  // The steps stay in float, as the model returns them. The caller compares the result without a
  // tolerance, so a change of precision or of the order of operations here could shift an edge by
  // a rounding and fail the test.
  const float cw = model.GridStepX(), ch = model.GridStepY();
  // Truncation counts whole cells only: 1010 / 25 = 40.4 gives 40 columns. The strip left over
  // gets no cell of its own. At least one whole row and column is needed, since the code below
  // reads cell[nrow] and column ncol.
  const int ncol = static_cast<int>(static_cast<float>(W) / cw);
  const int nrow = static_cast<int>(static_cast<float>(H) / ch);
  const auto& sup = doc.m_propSuperstrate;
  const auto& sub = doc.m_propSubstrate;
  // Rows and columns are numbered from 1, so index 0 is allocated but not used.
  std::vector<std::vector<Cell>> cell(nrow + 1, std::vector<Cell>(ncol + 1));
  for (int c = 1; c <= ncol; ++c)
    for (int r = 1; r <= nrow; ++r) {
      // The centre is truncated to whole canvas units, as the hit test takes integers, and is
      // limited to the canvas edge.
      const int x = static_cast<int>(std::min(static_cast<float>(c - 1) * cw + cw * 0.5f, static_cast<float>(W)));
      const int y = static_cast<int>(std::min(static_cast<float>(r - 1) * ch + ch * 0.5f, static_cast<float>(H)));
      const std::vector<int> hits = model.HitTest(x, y, 1);
      // Where no shape is hit, the cell keeps the superstrate's material.
      Cell k{sup.m_nModelType, sup.m_nModelEntry, sup.m_bUpdateRefractiveIndex};
      if (!hits.empty()) {
        // The last hit is the topmost shape. One that carries no material property counts as the
        // substrate's material.
        const auto* m = model.Components()[hits.back()].props.Get<kit::CanvasMaterialProperty>();
        k = m ? Cell{m->nModelType, m->nModelEntry, m->bUpdate}
              : Cell{sub.m_nModelType, sub.m_nModelEntry, sub.m_bUpdateRefractiveIndex};
      }
      cell[r][c] = k;
    }
  // Holds the last row of each layer: a layer ends where the next row differs in at least one
  // cell. The top row closes the last layer, so the list is not empty and layers.back() below is
  // valid.
  std::vector<int> tops;
  for (int r = 1; r < nrow; ++r)
    if (cell[r] != cell[r + 1]) tops.push_back(r);
  tops.push_back(nrow);
  std::vector<CGratingLayerStructure> layers;
  double p = 0;
  for (int L : tops) {
    CGratingLayerStructure l;
    // The top layer ends at the real canvas height instead of at nrow * ch, so it absorbs the
    // leftover strip: on a 1010 x 510 canvas the stack ends at 510 / 1010, not at 500 / 1010.
    const double t = L == nrow ? static_cast<double>(H) / W : static_cast<double>(L) * ch / W;
    l.m_dThickness = (t - p) * v;
    p = t;
    double P = 0;
    // Appends to all four parallel arrays together, which keeps them the same length.
    auto add = [&](double w, const Cell& k) {
      l.m_arModelType.push_back(k.t);
      l.m_arModelEntry.push_back(k.e);
      l.m_arUpdateIndex.push_back(k.u);
      l.m_arWidth.push_back(w);
    };
    for (int c = 1; c < ncol; ++c)
      if (!(cell[L][c] == cell[L][c + 1])) {
        // Q is the right edge of column c as a share of the width; a block runs from the previous
        // edge P to it.
        const double Q = static_cast<double>(c) * cw / W;
        add(Q - P, cell[L][c]);
        P = Q;
      }
    // The last block takes what is left up to 1 rather than ending at ncol * cw, so the strip
    // right of the last whole column belongs to it.
    if (P < 1.0) add(1.0 - P, cell[L][ncol]);
    layers.push_back(l);
  }
  const auto& top = layers.back();
  // The update flag is left out of this test on purpose of the rule: a single superstrate block is
  // dropped with either flag, but two blocks that differ only in the flag stay.
  if (top.GetBlockCount() == 1 && top.m_arModelType[0] == sup.m_nModelType &&
      top.m_arModelEntry[0] == sup.m_nModelEntry)
    layers.pop_back();
  return layers;
}

TEST(GraphicalEditorApproximation, RandomDrawingsGiveWhatSamplingEachCellGives) {
  // The fixed seed makes a failing drawing number reproducible from run to run.
  unsigned seed = 7u;
  auto next = [&](int n) {
    // A linear congruential generator on unsigned arithmetic, where wrapping is well defined. The
    // shift drops the lowest bits, which repeat with short periods; n must be above 0.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  for (int drawing = 0; drawing < 40; ++drawing) {
    Fixture f(400 + next(900), 300 + next(700));
    kit::CanvasGridSettings g = f.model().Grid();
    // Spacings from 0.05 to 0.34 cm are steps of about 5 to 34 units. With a canvas of at least
    // 400 x 300 there are always whole rows and columns, so no drawing is refused.
    g.dSpacingX = 0.05 + 0.01 * next(30);
    g.dSpacingY = 0.05 + 0.01 * next(30);
    f.model().SetGrid(g);
    const int shapes = next(60);
    for (int s = 0; s < shapes; ++s) {
      kit::CanvasComponent c;
      // Shapes may start 50 units outside the canvas, run past its far edges, or have zero width
      // or height, so clipping and degenerate outlines are sampled too.
      const int x = next(1300) - 50, y = next(1000) - 50, w = next(600), h = next(400);
      const int kind = next(4);
      if (kind == 0) {
        c.points = Box(x, y, x + w, y + h);
      } else if (kind == 1) {
        c.points = {{x, y}, {x + w, y + next(50)}, {x + next(300), y + h}};
      } else if (kind == 2) {
        c.kind = kit::CanvasShapeKind::ClosedCurve;
        c.points = {{x, y}, {x + w, y - h}, {x + w, y + h}, {x, y + h}};
      } else {
        // The bound is drawn anew at each check of the loop, so a shape gets at least 3 and at
        // most 8 points, and changing this loop changes every later random value.
        for (int k = 0; k < 3 + next(6); ++k) c.points.push_back({next(1300) - 50, next(1000) - 50});
      }
      // About one shape in five stays without a material and must count as substrate. Entry 0 is
      // the superstrate's own, so shapes that look like empty space occur as well. The components
      // go straight to the model because the controller's AddPolygon would give them a material.
      if (next(5) > 0) c.props.Set(kit::CanvasMaterialProperty{1, next(3), next(2)});
      f.model().AddComponent(std::move(c));
    }
    const double v = 0.5 + next(3);
    // v keeps the factor for the comparison, since the build may write to scale.
    double scale = v;
    ASSERT_TRUE(BuildApproximation(f.doc, f.model(), scale).bDone);
    EXPECT_EQ(f.doc.m_arLayers, LayersByHitTest(f.doc, f.model(), v)) << "drawing " << drawing;
  }
}

// (bench/bench_canvas times this drawing.)
TEST(GraphicalEditorApproximation, ManyOverlappingShapesAreApproximatedAndTooManyAreRefused) {
  // 10,000 rectangles over the whole default canvas (160,000 cells): the topmost
  // decides every cell.
  Fixture f(10000, 10000);
  for (int i = 0; i < 10000; ++i) {
    kit::CanvasComponent c;
    // The tops range from 10000 down to 9994, all above 9987, the centre of the last of the 400
    // rows. Each rectangle therefore covers every cell, and only the order of drawing decides.
    c.points = Box(0, 0, 10000, 10000 - i % 7);
    c.props.Set(kit::CanvasMaterialProperty{1, 1 + i % 2, 0});
    f.model().AddComponent(std::move(c));
  }
  double scale = 1.0;
  ASSERT_TRUE(BuildApproximation(f.doc, f.model(), scale).bDone);
  // The last rectangle (i = 9999, entry 2) reaches 9999 - 9999 % 7 = 9996: every row.
  ASSERT_EQ(f.doc.m_arLayers.size(), 1u);
  EXPECT_EQ(f.doc.m_arLayers[0].m_arModelEntry, std::vector<int>{2});

  // One shape more than the limit: refused with the reason, the layers as they were.
  Fixture big(1000, 500);
  // The <= adds one shape more than the limit, 100001. The message below is compared whole, so a
  // new limit needs a new text there.
  for (std::size_t i = 0; i <= kMaxApproximationShapes; ++i) {
    kit::CanvasComponent c;
    c.points = Box(0, 0, 10, 10);
    big.model().AddComponent(std::move(c));
  }
  big.doc.m_arLayers.assign(2, CGratingLayerStructure{});
  const auto before = big.doc.m_arLayers;
  const ApproximationOutcome o = BuildApproximation(big.doc, big.model(), scale);
  EXPECT_FALSE(o.bDone);
  EXPECT_EQ(o.strMessage,
            "The drawing cannot be approximated: it has 100001 shapes, more than 100000. Remove "
            "shapes, or import a smaller structure.");
  EXPECT_EQ(big.doc.m_arLayers, before);
}

TEST(GraphicalEditorApproximation, ProgressIsToldRowByRowAndCanStopIt) {
  Fixture f(1000, 500);  // 40 x 20 cells
  f.ctl.AddMaterialPolygon(Box(0, 0, 1000, 250), 0, 1, 2);
  f.doc.m_arLayers.assign(3, CGratingLayerStructure{});
  const auto before = f.doc.m_arLayers;
  std::vector<std::pair<int, int>> told;
  // Starting from 0 makes a premature write visible: a completed build replaces 0 by 1, a
  // cancelled one must leave it.
  double scale = 0.0;
  ApproximationOutcome o = BuildApproximation(f.doc, f.model(), scale, [&](int done, int total) {
    told.emplace_back(done, total);
    // The callback's result decides whether the build goes on. It is called before the first row
    // and after each row, so returning false at 5 gives the six calls 0 to 5.
    return done < 5;
  });
  EXPECT_FALSE(o.bDone);
  EXPECT_TRUE(o.bCancelled);
  // A cancelled build leaves the message empty, which sets it apart from a refusal.
  EXPECT_TRUE(o.strMessage.empty());
  EXPECT_EQ(f.doc.m_arLayers, before);
  EXPECT_EQ(scale, 0.0);  // nothing changed, the scale factor included
  ASSERT_EQ(told.size(), 6u);
  EXPECT_EQ(told.back(), std::make_pair(5, 20));
  told.clear();
  o = BuildApproximation(f.doc, f.model(), scale, [&](int done, int total) {
    told.emplace_back(done, total);
    return true;
  });
  EXPECT_TRUE(o.bDone);
  EXPECT_FALSE(o.bCancelled);
  // 500 / 25 = 20 rows, reported as 0 to 20.
  ASSERT_EQ(told.size(), 21u);
  EXPECT_EQ(told.front(), std::make_pair(0, 20));
  EXPECT_EQ(told.back(), std::make_pair(20, 20));
  ASSERT_EQ(f.doc.m_arLayers.size(), 1u);
}

TEST(GraphicalEditorCanvas, AddOperationsGiveMaterialAndHatchAsOneStep) {
  Fixture f;
  const auto poly = f.ctl.AddPolygon(Box(0, 0, 100, 100));
  const auto curve = f.ctl.AddClosedCurve({{0, 0}, {0, 50}, {50, 50}, {50, 0}});
  // The arguments are update 0, type 1, entry 1, read back below as {1, 1, 0}. The two shapes
  // added without a material take the substrate's constant 2 with update flag 1.
  const auto mat = f.ctl.AddMaterialPolygon(Box(0, 0, 10, 10), 0, 1, 1);
  struct Case {
    std::uint32_t id;
    kit::CanvasShapeKind kind;
    kit::CanvasMaterialProperty material;
  };
  for (const Case& c : {Case{poly, kit::CanvasShapeKind::Polygon, {1, 2, 1}},
                        Case{curve, kit::CanvasShapeKind::ClosedCurve, {1, 2, 1}},
                        Case{mat, kit::CanvasShapeKind::Polygon, {1, 1, 0}}}) {
    const kit::CanvasComponent* s = f.model().Find(c.id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, c.kind);
    EXPECT_EQ(*s->props.Get<kit::CanvasMaterialProperty>(), c.material);
    COLORREF back = 0, hatch = 0;
    // The colours come back as background then hatch, while the fill property lists the hatch
    // first.
    GetMaterialColors(f.doc, c.material.nModelType, c.material.nModelEntry, back, hatch);
    EXPECT_EQ(*s->props.Get<kit::CanvasFillProperty>(),
              (kit::CanvasFillProperty{hatch, back, 2, 5, 2}));
  }
  EXPECT_TRUE(f.doc.IsModified());
  // One Undo must remove the last shape entirely and leave the one before it. Were its material or
  // hatch a separate step, the shape would still be there.
  ASSERT_TRUE(f.model().Undo());
  EXPECT_EQ(f.model().Find(mat), nullptr);
  EXPECT_NE(f.model().Find(curve), nullptr);
}

TEST(GraphicalEditorCanvas, CanvasGrowsToHoldATopAboveIt) {
  struct Case {
    double top, factor;
    bool grows;
    int height;
  };
  // A top at or below the current height changes nothing. Above it the new height is top * factor:
  // 800 * 1.25 = 1000. NaN does not grow the canvas, and a product beyond the int range is limited
  // to 2147483647.
  const Case cases[] = {{400, 1.25, false, 500}, {500, 1.25, false, 500},
                        {800, 1.25, true, 1000}, {1000, 1.15, true, 1150},
                        {NAN, 1.25, false, 500}, {1e300, 1.25, true, 2147483647}};
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(f.ctl.GrowCanvasToHold(c.top, c.factor), c.grows) << c.top;
    EXPECT_EQ(f.model().Height(), c.height) << c.top;
    EXPECT_EQ(f.model().Width(), 1000);
  }
}

TEST(GraphicalEditorDisplay, LayersStackFromTheBottomInShareOfThickness) {
  Fixture f;
  EXPECT_TRUE(LayoutApproximation(f.doc, 120, 110).empty());
  CGratingLayerStructure a;
  a.m_arModelType = {1};
  a.m_arModelEntry = {2};
  a.m_arUpdateIndex = {0};
  a.m_arWidth = {1.0};
  a.m_dThickness = 1.0;
  CGratingLayerStructure b = a;
  // The widths add up to 0.3 only, which leaves 70 of the 100 pixels without a rectangle.
  b.m_arWidth = {0.3};
  b.m_dThickness = 3.0;
  f.doc.m_arLayers = {a, b};
  // The thicknesses 1 and 3 share the 100 pixels of height as 25 and 75. Pixel rows count
  // downwards, so the first, bottom layer lies at 75 to 100.
  const auto rects = LayoutApproximation(f.doc, 120, 110);  // 100 x 100
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ((std::array{rects[0].nLeft, rects[0].nTop, rects[0].nRight, rects[0].nBottom}),
            (std::array{0, 75, 100, 100}));
  EXPECT_EQ((std::array{rects[1].nLeft, rects[1].nTop, rects[1].nRight, rects[1].nBottom}),
            (std::array{0, 0, 30, 75}));  // the rest of the row stays blank
  f.doc.m_arLayers[0].m_dThickness = f.doc.m_arLayers[1].m_dThickness = 0.0;
  EXPECT_TRUE(LayoutApproximation(f.doc, 120, 110).empty());  // total 0: nothing
}

TEST(GraphicalEditorMaterialPage, ReadsTheLastSelectedShapeAndAppliesOnlyAChange) {
  Fixture f;
  const auto a = f.ctl.AddMaterialPolygon(Box(0, 0, 10, 10), 0, 1, 1);
  const auto b = f.ctl.AddMaterialPolygon(Box(0, 0, 20, 20), 1, 1, 2);
  const auto c = f.ctl.AddMaterialPolygon(Box(0, 0, 30, 30), 1, 1, 0);
  // Grouping b and c lets a change applied to c alone be checked on both.
  f.model().Group({b, c});

  // A shape without a material (a model code outside 1..7, as a hand-drawn shape
  // carries) shows nothing chosen: no model selected, no materials, no index.
  struct Case {
    const char* name;
    std::vector<std::uint32_t> selection;
    kit::CanvasMaterialProperty stored;  // given to shape a first (when type >= 0)
    int type, entry, update;             // what the page shows (type 0: nothing chosen)
  };
  // In the first row b is selected last, so its own {1, 2, 1} shows. An entry outside the list
  // shows as entry 0 of the same model, whereas a type outside 1 to 7 shows nothing chosen. In
  // both cases the stored update flag is still read.
  const Case cases[] = {
      {"last of two wins", {a, b}, {1, 1, 0}, 1, 2, 1},
      {"order of the selection", {b, a}, {1, 1, 0}, 1, 1, 0},
      {"entry outside the list", {a}, {1, 99, 0}, 1, 0, 0},
      {"negative entry", {a}, {1, -1, 1}, 1, 0, 1},
      {"type 0 of a hand-drawn shape", {a}, {0, 1, 1}, 0, 0, 1},
      {"negative type", {a}, {-3, -1, 0}, 0, 0, 0},
      {"type past the last model", {a}, {8, 0, 1}, 0, 0, 1},
      {"a shape without a material selected last", {b, a}, {0, 1, 1}, 0, 0, 1},
  };
  for (const Case& k : cases) {
    // Each row stores its material on shape a first, so no row depends on what the one before
    // left.
    f.model().ModifyComponent(a, [&](kit::CanvasComponent& s) { s.props.Set(k.stored); });
    // Created with type 1, entry 2 and update 0; what the page shows afterwards must come from the
    // selected shape instead.
    CRefractiveIndexPPPresenter page(1, 2, 0);
    page.m_pDoc = &f.doc;
    page.GetFromSelection(f.model(), k.selection);
    page.OnInitDialog();
    EXPECT_TRUE(page.ListsModels()) << k.name;
    if (k.type == 0) {
      EXPECT_FALSE(page.ValuesRead()) << k.name;
      EXPECT_EQ(page.m_nModelSel, -1) << k.name;
      EXPECT_TRUE(page.m_arMaterials.empty()) << k.name;
      EXPECT_EQ(page.m_nMaterialSel, -1) << k.name;
      EXPECT_EQ(page.m_strIndexText, "") << k.name;
    } else {
      EXPECT_EQ(page.m_nModelType, k.type) << k.name;
      EXPECT_EQ(page.m_nModelEntry, k.entry) << k.name;
    }
    EXPECT_EQ(page.m_bUpdate, k.update) << k.name;
    EXPECT_FALSE(page.IsModified()) << k.name;
  }

  // Without a material, nothing applies until the user picks a model; then the shape
  // takes its first entry.
  f.model().ModifyComponent(a, [&](kit::CanvasComponent& s) { s.props.Set(kit::CanvasMaterialProperty{0, 1, 1}); });
  CRefractiveIndexPPPresenter none(1, 2, 0);
  none.m_pDoc = &f.doc;
  none.GetFromSelection(f.model(), {a});
  none.OnInitDialog();
  EXPECT_FALSE(none.OnApply(f.model(), {a}));
  none.OnLambdaUpdate(false);  // the check box alone chooses no material
  EXPECT_FALSE(none.OnApply(f.model(), {a}));
  EXPECT_EQ(*f.model().Find(a)->props.Get<kit::CanvasMaterialProperty>(), (kit::CanvasMaterialProperty{0, 1, 1}));
  // The list index counts from 0 and the model types from 1, so index 0 is type 1.
  none.OnSelchangeModel(0);
  EXPECT_EQ(none.m_nMaterialSel, 0);
  ASSERT_TRUE(none.OnApply(f.model(), {a}));
  // The update flag is 0 because the earlier click on the check box was remembered, though it
  // could not be applied until a model was chosen.
  EXPECT_EQ(*f.model().Find(a)->props.Get<kit::CanvasMaterialProperty>(), (kit::CanvasMaterialProperty{1, 0, 0}));

  // Without a change Apply does nothing; after one, the whole group changes in one step.
  CRefractiveIndexPPPresenter page(1, 2, 0);
  page.m_pDoc = &f.doc;
  page.GetFromSelection(f.model(), {c});
  page.OnInitDialog();
  EXPECT_FALSE(page.OnApply(f.model(), {c}));
  page.OnSelchangeModel(3);  // Sellmeier: its first entry
  EXPECT_EQ(page.m_nModelType, 4);
  EXPECT_EQ(page.m_nModelEntry, 0);
  EXPECT_TRUE(page.IsModified());
  ASSERT_TRUE(page.OnApply(f.model(), {c}));
  for (auto id : {b, c}) {
    const kit::CanvasComponent* s = f.model().Find(id);
    // Type 4 is list index 3. The update flag 1 is the one read from c, since only the model was
    // changed.
    EXPECT_EQ(*s->props.Get<kit::CanvasMaterialProperty>(), (kit::CanvasMaterialProperty{4, 0, 1}));
    EXPECT_EQ(*s->props.Get<kit::CanvasFillProperty>(),
              kit::CanvasFillProperty::MaterialHatch(page.m_crHatch, page.m_crBack));
  }
  EXPECT_NE(*f.model().Find(a)->props.Get<kit::CanvasMaterialProperty>(),
            (kit::CanvasMaterialProperty{4, 0, 1}));
  // A single Undo has to bring back both shapes, each with its own former material.
  ASSERT_TRUE(f.model().Undo());
  EXPECT_EQ(*f.model().Find(b)->props.Get<kit::CanvasMaterialProperty>(),
            (kit::CanvasMaterialProperty{1, 2, 1}));
  EXPECT_EQ(*f.model().Find(c)->props.Get<kit::CanvasMaterialProperty>(),
            (kit::CanvasMaterialProperty{1, 0, 1}));
  // The check box alone is a change of a shape that has a material.
  f.model().ModifyComponent(a, [&](kit::CanvasComponent& s) { s.props.Set(kit::CanvasMaterialProperty{1, 1, 1}); });
  CRefractiveIndexPPPresenter box(1, 2, 0);
  box.GetFromSelection(f.model(), {a});
  box.OnInitDialog();
  box.OnLambdaUpdate(false);
  EXPECT_TRUE(box.OnApply(f.model(), {a}));
  EXPECT_EQ(f.model().Find(a)->props.Get<kit::CanvasMaterialProperty>()->bUpdate, 0);
}

// The defaults' page: before a default material is set it shows nothing chosen (the
// seven models, no model and no material selected, no index) and OK leaves the defaults
// without a material; the user's choice of a model (its first entry) or of a material
// makes it the default. Once a default is set, the page shows it, and OK without a change
// leaves it alone.
TEST(GraphicalEditorMaterialPage, DefaultsPageWithoutMaterialShowsNothingChosen) {
  Fixture f;
  const kit::CanvasPropertySet fresh = f.model().DefaultProperties();
  // The whole test depends on new defaults without a material, so it stops here if they have one.
  ASSERT_EQ(fresh.Get<kit::CanvasMaterialProperty>(), nullptr);
  kit::CanvasPropertySet defaults = fresh;
  // The type, entry and flag given here must not reach the defaults merely because OK was pressed.
  CRefractiveIndexPPPresenter untouched(1, 2, 1);
  untouched.m_pDoc = &f.doc;
  untouched.GetFromDefaults(defaults);
  untouched.OnInitDialog();
  EXPECT_FALSE(untouched.ValuesRead());
  EXPECT_EQ(untouched.m_nModelSel, -1);
  EXPECT_TRUE(untouched.m_arMaterials.empty());
  EXPECT_EQ(untouched.m_nMaterialSel, -1);
  EXPECT_EQ(untouched.m_strIndexText, "");
  EXPECT_FALSE(untouched.IsModified());
  EXPECT_FALSE(untouched.ApplyToDefaults(defaults));
  // The check box alone chooses no material.
  untouched.OnLambdaUpdate(false);
  EXPECT_FALSE(untouched.ApplyToDefaults(defaults));
  // Compares the complete property set, so a fill written without a material would show as well.
  EXPECT_EQ(defaults, fresh);

  CRefractiveIndexPPPresenter first(1, 2, 1);
  first.m_pDoc = &f.doc;
  first.GetFromDefaults(defaults);
  first.OnInitDialog();
  first.OnSelchangeModel(0);  // "Constant index": its first entry, not the created-with 2
  EXPECT_EQ(first.m_nMaterialSel, 0);
  EXPECT_TRUE(first.IsModified());
  ASSERT_TRUE(first.ApplyToDefaults(defaults));
  ASSERT_NE(defaults.Get<kit::CanvasMaterialProperty>(), nullptr);
  // Entry 0 comes from the choice of model. The defaults held no update flag to read, so the
  // page's initial 1 is stored.
  EXPECT_EQ(*defaults.Get<kit::CanvasMaterialProperty>(), (kit::CanvasMaterialProperty{1, 0, 1}));
  EXPECT_EQ(*defaults.Get<kit::CanvasFillProperty>(),
            kit::CanvasFillProperty::MaterialHatch(first.m_crHatch, first.m_crBack));

  // Created with entry 2 and flag 0, which differ from the stored {1, 0, 1}; material 0 and an
  // unmodified page below show that the defaults were read.
  CRefractiveIndexPPPresenter again(1, 2, 0);
  again.m_pDoc = &f.doc;
  again.GetFromDefaults(defaults);
  again.OnInitDialog();
  EXPECT_TRUE(again.ValuesRead());
  EXPECT_EQ(again.m_nModelSel, 0);
  EXPECT_EQ(again.m_nMaterialSel, 0);
  EXPECT_FALSE(again.IsModified());
  EXPECT_FALSE(again.ApplyToDefaults(defaults));
}

}  // namespace
