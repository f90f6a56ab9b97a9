// The layer-edit operations of the "NM4 Editor" tab, on a document without a window.
#include <gtest/gtest.h>

#include <numeric>

#include "editors/nm4/LayerPicture.h"
#include "editors/nm4/NM4LayerEditor.h"
#include "materials/Materials.h"

namespace {

CGratingLayerStructure Layer(std::vector<double> widths, double thickness = 0.5) {
  CGratingLayerStructure layer;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    layer.m_arModelType.push_back(MODEL_CONSTANT);
    layer.m_arModelEntry.push_back(static_cast<int>(i % 3));
    layer.m_arUpdateIndex.push_back(0);
  }
  layer.m_arWidth = std::move(widths);
  layer.m_dThickness = thickness;
  return layer;
}

// A new document with layers of the given widths, thickness 0.1 k for layer k.
struct Fixture {
  CNimbrelV50Doc doc;
  CNM4LayerEditor ed{&doc};
  explicit Fixture(std::vector<std::vector<double>> layers = {}) {
    g_materials.AddDefaults();
    doc.OnNewDocument();
    for (std::size_t k = 0; k < layers.size(); ++k)
      doc.m_arLayers.push_back(Layer(layers[k], 0.1 * static_cast<double>(k + 1)));
    doc.SetModifiedFlag(false);
  }
  void Select(int layer) {
    ed.m_nCurrentLayer = layer;
    ed.SelectTypedLayer();
  }
};

const std::vector<double> k3 = {0.3, 0.4, 0.3};

TEST(NM4Edges, RunningSumsOfTheWidths) {
  EXPECT_EQ(ComputeEdges(Layer({})), (std::vector<double>{0.0}));
  EXPECT_EQ(ComputeEdges(Layer({1.0})), (std::vector<double>{0.0, 1.0}));
  const std::vector<double> e = ComputeEdges(Layer({0.25, 0.5, 0.25}));
  EXPECT_EQ(e, (std::vector<double>{0.0, 0.25, 0.75, 1.0}));
}

// What another tab may have done to the stack while the NM4 Editor was not shown, and
// what the tab shows on its return: the current layer and the selected transition stay
// where they can.
TEST(NM4Reload, ShowsTheDocumentsValues) {
  struct Row {
    const char* name;
    int current, transition;
    std::vector<std::vector<double>> after;  // the stack as the other tab left it
    double thickness;
    int shownTransition;
    double position;        // -1: the field keeps its value
    const char* range;
    int picture;
  };
  const Row rows[] = {
      {"thickness and edges", 2, 2, {k3, {0.2, 0.6, 0.2}}, 0.2, 2, 0.8, "0.2 : 1", 2},
      {"no transition selected", 2, 0, {k3, {0.2, 0.6, 0.2}}, 0.2, 0, 0.2, " ", 2},
      {"fewer blocks", 2, 2, {k3, {0.25, 0.75}}, 0.2, 1, 0.25, "0 : 1", 2},
      {"uniform now", 1, 1, {{1.0}}, 0.1, 1, -1, "uniform", 1},
      {"the layer is now the superstrate", 2, 1, {k3}, 0.0, 0, -1, "superstrate", 2},
      {"beyond the stack", 3, 1, {k3}, 0.0, 0, -1, " ", 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f({k3, k3});
    f.Select(r.current);
    if (r.transition > 0) {  // typed into "X:"
      f.ed.m_nTransition = r.transition;
      f.ed.UpdateLayerControls();
    }
    f.ed.m_dPosition = 0.55;
    f.doc.m_arLayers.clear();
    for (std::size_t k = 0; k < r.after.size(); ++k)
      f.doc.m_arLayers.push_back(Layer(r.after[k], 0.1 * static_cast<double>(k + 1)));
    f.doc.SetModifiedFlag(false);
    f.ed.ReloadFromDocument();
    EXPECT_EQ(f.ed.m_nCurrentLayer, r.current);
    EXPECT_EQ(f.ed.m_nPictureLayer, r.picture);
    EXPECT_DOUBLE_EQ(f.ed.m_dThickness, r.thickness);
    EXPECT_EQ(f.ed.m_nTransition, r.shownTransition);
    EXPECT_DOUBLE_EQ(f.ed.m_dPosition, r.position < 0 ? 0.55 : r.position);
    EXPECT_EQ(f.ed.m_strRange, r.range);
    EXPECT_FALSE(f.doc.IsModified());  // showing changes nothing
  }
}

TEST(NM4Edges, AnyNumberOfBlocks) {
  std::vector<double> widths(2500, 1.0 / 2500);
  Fixture f({widths});
  f.Select(1);
  EXPECT_EQ(f.ed.GetMaxTransition(), 2499);
  f.ed.m_nTransition = 2000;
  f.ed.m_dPosition = 2000.5 / 2500;
  ASSERT_TRUE(f.ed.ApplyPosition());
  const auto& w = f.doc.m_arLayers[0].m_arWidth;
  EXPECT_NEAR(w[1999], 1.5 / 2500, 1e-12);
  EXPECT_NEAR(w[2000], 0.5 / 2500, 1e-12);
  EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 1.0, 1e-12);
}

// Leaving "X:": the transition is limited to the layer's and its range is shown.
TEST(NM4UpdateLayerControls, LimitsTheTransitionAndShowsItsRange) {
  struct Case {
    std::vector<std::vector<double>> layers;
    int current;
    int typed;
    int transition;
    const char* range;
  };
  const Case cases[] = {
      {{{0.3, 0.4, 0.3}}, 1, 2, 2, "0.3 : 1"},
      {{{0.3, 0.4, 0.3}}, 1, 1, 1, "0 : 0.7"},
      {{{0.3, 0.4, 0.3}}, 1, 9, 2, "0.3 : 1"},
      {{{0.3, 0.4, 0.3}}, 1, 0, 1, "0 : 0.7"},
      {{{1.0}}, 1, 0, 1, "uniform"},
      {{{1.0}}, 1, 5, 1, "uniform"},
      {{{}}, 1, 3, 0, " "},  // a layer without blocks shows no stale range
      {{{0.3, 0.4, 0.3}}, 0, 2, 0, "substrate"},
      {{{0.3, 0.4, 0.3}}, 2, 2, 0, "superstrate"},
      {{{0.2, 0.8}, {1.0 / 3, 1.0 / 3, 1.0 / 3}}, 2, 1, 1, "0 : 0.666666666667"},
  };
  for (const Case& c : cases) {
    Fixture f(c.layers);
    f.Select(c.current);
    f.ed.m_strRange = "stale";
    f.ed.m_nTransition = c.typed;
    f.ed.UpdateLayerControls();
    EXPECT_EQ(f.ed.m_nTransition, c.transition) << c.range;
    EXPECT_EQ(f.ed.m_strRange, c.range);
    EXPECT_EQ(f.ed.m_nPictureLayer, c.current);
  }
}

TEST(NM4UpdateLayerControls, LayerBeyondTheSuperstrateChangesNothing) {
  Fixture f({k3});
  f.Select(7);
  EXPECT_EQ(f.ed.m_strRange, " ");
  f.ed.m_nTransition = 4;
  f.ed.UpdateLayerControls();
  EXPECT_EQ(f.ed.m_nTransition, 4);
  EXPECT_EQ(f.ed.m_strRange, " ");
}

// Typing a position for the selected transition.
TEST(NM4Position, MovesTheTransitionBetweenItsNeighboursOnly) {
  struct Case {
    std::vector<double> widths;
    int transition;
    double position;
    bool applied;
    std::vector<double> after;
  };
  const Case cases[] = {
      {{0.3, 0.4, 0.3}, 2, 0.5, true, {0.3, 0.2, 0.5}},
      {{0.25, 0.5, 0.25}, 1, 0.125, true, {0.125, 0.625, 0.25}},
      {{0.25, 0.5, 0.25}, 1, 0.7, true, {0.7, 0.05, 0.25}},
      {{0.25, 0.5, 0.25}, 1, 0.75, false, {0.25, 0.5, 0.25}},  // onto the next transition
      {{0.25, 0.5, 0.25}, 2, 0.25, false, {0.25, 0.5, 0.25}},  // onto the previous one
      {{0.25, 0.5, 0.25}, 1, 0.0, false, {0.25, 0.5, 0.25}},   // onto the left edge
      {{0.25, 0.5, 0.25}, 2, 1.0, false, {0.25, 0.5, 0.25}},   // onto the right edge
      {{0.25, 0.5, 0.25}, 2, 0.2, false, {0.25, 0.5, 0.25}},   // beyond its neighbour
      {{1.0}, 1, 0.5, false, {1.0}},                          // uniform: nothing to move
      {{0.25, 0.5, 0.25}, 7, 0.875, true, {0.25, 0.625, 0.125}},  // limited to 2
  };
  for (const Case& c : cases) {
    Fixture f({c.widths});
    f.Select(1);
    f.ed.m_nTransition = c.transition;
    f.ed.m_dPosition = c.position;
    EXPECT_EQ(f.ed.ApplyPosition(), c.applied) << c.position;
    const auto& w = f.doc.m_arLayers[0].m_arWidth;
    ASSERT_EQ(w.size(), c.after.size());
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], c.after[i], 1e-15);
    EXPECT_EQ(f.doc.IsModified(), c.applied);
    EXPECT_EQ(f.ed.m_dPosition, c.position);  // the field keeps the typed value
  }
}

// A position where the transition already is (the edge the field was given) moves
// nothing: the widths keep their exact values, which the running sum of the edges
// would round (0.1 + 0.2 - 0.1 is not 0.2).
TEST(NM4Position, WhereTheTransitionIsChangesNothing) {
  struct Case {
    std::vector<double> widths;
    int transition;
  };
  const Case cases[] = {
      {{0.1, 0.2, 0.7}, 1},
      {{1.0 / 3, 2.0 / 3}, 1},
      {{0.3, 0.4, 0.3}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transition);
    Fixture f({c.widths});
    f.Select(1);
    f.ed.m_nTransition = c.transition;
    f.ed.m_dPosition = ComputeEdges(f.doc.m_arLayers[0]).at(static_cast<std::size_t>(c.transition));
    EXPECT_FALSE(f.ed.ApplyPosition());
    EXPECT_EQ(f.doc.m_arLayers[0].m_arWidth, c.widths);
    EXPECT_FALSE(f.doc.IsModified());
  }
}

TEST(NM4Position, SubstrateAndSuperstrateHaveNoTransitions) {
  for (int current : {0, 2}) {
    Fixture f({k3});
    f.Select(current);
    f.ed.m_nTransition = 1;
    f.ed.m_dPosition = 0.5;
    EXPECT_FALSE(f.ed.ApplyPosition());
    EXPECT_EQ(f.doc.m_arLayers[0].m_arWidth, k3);
    EXPECT_EQ(f.ed.m_nTransition, 0);
  }
}

TEST(NM4Thickness, WritesTheCurrentLayerOnly) {
  struct Case {
    int current;
    bool applied;
    std::vector<double> thicknesses;
  };
  const Case cases[] = {
      {1, true, {7.5, 0.2}},
      {2, true, {0.1, 7.5}},
      {0, false, {0.1, 0.2}},
      {3, false, {0.1, 0.2}},  // superstrate
      {9, false, {0.1, 0.2}},  // beyond
  };
  for (const Case& c : cases) {
    Fixture f({k3, k3});
    f.Select(c.current);
    f.ed.m_dThickness = 7.5;
    EXPECT_EQ(f.ed.ApplyThickness(), c.applied);
    EXPECT_EQ(f.doc.m_arLayers[0].m_dThickness, c.thicknesses[0]);
    EXPECT_EQ(f.doc.m_arLayers[1].m_dThickness, c.thicknesses[1]);
    EXPECT_EQ(f.ed.m_nPictureLayer, c.current);
  }
}

// Dragging on a picture 1000 pixels wide: the tolerance is five pixels.
TEST(NM4Drag, MovesThePickedTransitionWithinTheEdgesOfTheClick) {
  Fixture f({k3});
  f.Select(1);
  const double tol = 5.0 / 1000;
  ASSERT_TRUE(f.ed.BeginDrag(0.303, tol));
  EXPECT_EQ(f.ed.m_nDragTransition, 1);
  EXPECT_EQ(f.ed.m_nTransition, 1);
  EXPECT_EQ(f.ed.m_dPosition, 0.303);
  EXPECT_EQ(f.ed.m_strRange, "0 : 0.7");
  EXPECT_TRUE(f.ed.m_bDragging);
  // A second press while dragging picks nothing new.
  EXPECT_FALSE(f.ed.BeginDrag(0.7, tol));

  struct Step {
    double f;
    bool applied;
    std::vector<double> widths;
  };
  const Step steps[] = {
      {0.2, true, {0.2, 0.5, 0.3}},
      {0.1, true, {0.1, 0.6, 0.3}},
      {-0.01, false, {0.1, 0.6, 0.3}},  // past the left edge
      {0.0, false, {0.1, 0.6, 0.3}},
      {0.71, false, {0.1, 0.6, 0.3}},   // past the next transition of the click
      {0.8, false, {0.1, 0.6, 0.3}},
      {0.65, true, {0.65, 0.05, 0.3}},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(f.ed.DragTo(s.f), s.applied) << s.f;
    EXPECT_EQ(f.ed.m_dPosition, s.f);
    const auto& w = f.doc.m_arLayers[0].m_arWidth;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(w[i], s.widths[i], 1e-15) << s.f;
  }
  f.ed.EndDrag();
  EXPECT_FALSE(f.ed.m_bDragging);
  EXPECT_FALSE(f.ed.DragTo(0.3));
}

TEST(NM4Drag, PickingRules) {
  struct Case {
    std::vector<double> widths;
    int current;
    double f;
    int picked;
  };
  const double tol = 5.0 / 1000;
  const Case cases[] = {
      {{0.3, 0.4, 0.3}, 1, 0.5, 0},             // far from every transition
      {{0.3, 0.4, 0.3}, 1, 0.306, 0},           // six pixels away
      {{0.3, 0.4, 0.3}, 1, 0.2951, 1},
      {{0.3, 0.4, 0.3}, 1, 0.698, 2},
      {{0.3, 0.004, 0.696}, 1, 0.302, 2},       // two within reach: the rightmost
      {{0.3, 0.4, 0.3}, 1, 0.002, 0},           // the period's ends are no transitions
      {{1.0}, 1, 0.5, 0},
      {{0.3, 0.4, 0.3}, 0, 0.3, 0},             // substrate
      {{0.3, 0.4, 0.3}, 2, 0.3, 0},             // superstrate
  };
  for (const Case& c : cases) {
    Fixture f({c.widths});
    f.Select(c.current);
    EXPECT_EQ(f.ed.BeginDrag(c.f, tol), c.picked != 0) << c.f;
    EXPECT_EQ(f.ed.m_nDragTransition, c.picked) << c.f;
    EXPECT_EQ(f.ed.m_bDragging, c.picked != 0 ? 1 : 0);
    // Moving without a drag changes nothing.
    if (!c.picked) {
      EXPECT_FALSE(f.ed.DragTo(0.31));
      EXPECT_EQ(f.doc.m_arLayers[0].m_arWidth, c.widths);
    }
  }
}

TEST(NM4Block, DoubleClickFindsTheBlockStrictlyInsideItsEdges) {
  struct Case {
    int current;
    double f;
    int block;
  };
  const Case cases[] = {{1, 0.1, 0}, {1, 0.5, 1}, {1, 0.99, 2}, {1, 0.3, -1},
                        {1, 0.0, -1}, {1, 1.2, -1}, {0, 0.5, -1}, {2, 0.5, -1}};
  for (const Case& c : cases) {
    Fixture f({k3});
    f.Select(c.current);
    EXPECT_EQ(f.ed.BlockAt(c.f), c.block) << c.f;
  }
}

TEST(NM4Block, PickedMaterialKeepsTheUpdateFlag) {
  Fixture f({k3});
  f.Select(1);
  f.doc.m_arLayers[0].m_arUpdateIndex = {0, 1, 0};
  ASSERT_TRUE(f.ed.SetBlockMaterial(1, MODEL_SCHOTT, 0));
  const auto& l = f.doc.m_arLayers[0];
  EXPECT_EQ(l.m_arModelType, (std::vector<int>{1, 3, 1}));
  EXPECT_EQ(l.m_arModelEntry, (std::vector<int>{0, 0, 2}));
  EXPECT_EQ(l.m_arUpdateIndex, (std::vector<int>{0, 1, 0}));
  EXPECT_TRUE(f.doc.IsModified());
  f.Select(0);
  EXPECT_FALSE(f.ed.SetBlockMaterial(0, MODEL_SCHOTT, 0));
}

TEST(NM4Layers, SpinStepsWithinSubstrateAndSuperstrate) {
  Fixture f({k3, k3});
  struct Step {
    int delta;
    int current;
    const char* range;
    double thickness;
  };
  const Step steps[] = {{-1, 1, " ", 0.1}, {-1, 2, " ", 0.2}, {-1, 3, "superstrate", 0.0},
                        {-1, 3, "superstrate", 0.0}, {3, 0, "substrate", 0.0},
                        {1, 0, "substrate", 0.0}};
  for (const Step& s : steps) {
    f.ed.m_nTransition = 2;
    f.ed.StepLayer(s.delta);
    EXPECT_EQ(f.ed.m_nCurrentLayer, s.current);
    EXPECT_EQ(f.ed.m_nPictureLayer, s.current);
    EXPECT_EQ(f.ed.m_strRange, s.range);
    EXPECT_EQ(f.ed.m_dThickness, s.thickness);
    EXPECT_EQ(f.ed.m_nTransition, 0);
  }
}

TEST(NM4Layers, DelCurrentMakesTheLayerBelowCurrent) {
  Fixture f({k3, k3, k3, k3, k3});
  f.Select(3);
  ASSERT_TRUE(f.ed.DelCurrent());
  ASSERT_EQ(f.doc.m_arLayers.size(), 4u);
  EXPECT_EQ(f.ed.m_nCurrentLayer, 2);
  EXPECT_EQ(f.ed.m_nPictureLayer, 2);
  EXPECT_DOUBLE_EQ(f.ed.m_dThickness, 0.2);
  std::vector<double> t;
  for (const auto& l : f.doc.m_arLayers) t.push_back(l.m_dThickness);
  EXPECT_EQ(t, (std::vector<double>{0.1, 0.2, 0.4, 0.5}));
  EXPECT_TRUE(f.doc.IsModified());

  f.Select(1);
  ASSERT_TRUE(f.ed.DelCurrent());
  EXPECT_EQ(f.ed.m_nCurrentLayer, 0);
  EXPECT_EQ(f.ed.m_strRange, "substrate");

  for (int current : {0, 4, 5}) {  // substrate, superstrate, beyond
    f.Select(current);
    EXPECT_FALSE(f.ed.DelCurrent());
    EXPECT_EQ(f.doc.m_arLayers.size(), 3u);
  }
}

TEST(NM4Layers, DelAllEmptiesTheStack) {
  Fixture f({k3, k3, k3});
  f.Select(2);
  f.ed.DelAll();
  EXPECT_TRUE(f.doc.m_arLayers.empty());
  EXPECT_EQ(f.ed.m_nCurrentLayer, 0);
  EXPECT_EQ(f.ed.m_strRange, "substrate");
  EXPECT_TRUE(f.doc.IsModified());
}

// Where generated records go, for each radio button and current layer.
TEST(NM4Layers, InsertionRules) {
  struct Case {
    bool onTop;
    int current;
    bool setCurrent;
    int records;
    std::vector<double> order;  // thicknesses of the stack afterwards
    int currentAfter;
  };
  // The stack holds layers of thickness 0.1, 0.2, 0.3; new records 9, 10, ...
  const Case cases[] = {
      {true, 0, true, 1, {0.1, 0.2, 0.3, 9}, 0},
      {true, 2, false, 2, {0.1, 0.2, 0.3, 9, 10}, 2},
      {false, 0, true, 1, {9, 0.1, 0.2, 0.3}, 0},          // on the substrate: layer 1
      {false, 2, true, 1, {0.1, 0.2, 9, 0.3}, 2},          // directly above layer 2
      {false, 4, true, 1, {0.1, 0.2, 0.3, 9}, 3},          // superstrate: on top
      {false, 4, false, 2, {0.1, 0.2, 0.3, 9, 10}, 6},     // the superstrate stays current
      {true, 4, false, 1, {0.1, 0.2, 0.3, 9}, 5},
      {false, 1, false, 3, {0.1, 9, 10, 11, 0.2, 0.3}, 1}, // levels keep their order
      {false, 8, true, 1, {0.1, 0.2, 0.3, 9}, 3},          // beyond: limited to n
      {true, 6, false, 2, {0.1, 0.2, 0.3, 9, 10}, 6},      // beyond: now the superstrate
  };
  for (const Case& c : cases) {
    Fixture f({k3, k3, k3});
    f.Select(c.current);
    f.ed.m_bAddOnTop = c.onTop;
    std::vector<CGratingLayerStructure> records;
    for (int r = 0; r < c.records; ++r) records.push_back(Layer({1.0}, 9.0 + r));
    f.ed.AddLayers(records, c.setCurrent);
    std::vector<double> t;
    for (const auto& l : f.doc.m_arLayers) t.push_back(l.m_dThickness);
    ASSERT_EQ(t.size(), c.order.size());
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.order[i], 1e-12);
    EXPECT_EQ(f.ed.m_nCurrentLayer, c.currentAfter);
    EXPECT_EQ(f.ed.m_nPictureLayer, c.currentAfter);
    EXPECT_TRUE(f.doc.IsModified());
    // The fields describe the current layer.
    const int n = static_cast<int>(f.doc.m_arLayers.size());
    if (c.currentAfter == n + 1) {
      EXPECT_EQ(f.ed.m_strRange, "superstrate");
    }
    if (c.currentAfter == 0) {
      EXPECT_EQ(f.ed.m_strRange, "substrate");
    }
  }
}

TEST(NM4Layers, CurrentLayerMovedOffTheSuperstrateIsShownAsALayer) {
  Fixture f({k3});
  f.Select(2);
  ASSERT_EQ(f.ed.m_strRange, "superstrate");
  f.ed.m_bAddOnTop = false;
  f.ed.AddLayers({Layer({1.0}, 3.0)}, true);
  EXPECT_EQ(f.ed.m_nCurrentLayer, 1);
  EXPECT_EQ(f.ed.m_strRange, " ");
  EXPECT_DOUBLE_EQ(f.ed.m_dThickness, 0.1);
}

TEST(NM4Layers, FieldLimitsGrowWithTheStack) {
  Fixture f({k3});
  EXPECT_EQ(f.ed.GetMaxLayer(), 1000);
  EXPECT_EQ(f.ed.GetMaxTransition(), 1000);
  f.doc.m_arLayers.resize(1200, Layer({1.0}));
  EXPECT_EQ(f.ed.GetMaxLayer(), 1201);
}

// The picture: colours from the document's maps, blocks truncated pixel by pixel.
TEST(NM4Picture, BlocksAndColours) {
  Fixture f({{1.0 / 3, 1.0 / 3, 1.0 / 3}});
  // Blocks of constant entries 0, 1, 2: n = 1, 1.25, 1.5, k = 0.
  const auto rects = LayoutLayerPicture(f.doc, 1, 100, 50);
  ASSERT_EQ(rects.size(), 3u);
  const int rights[] = {33, 66, 99};  // a strip of one pixel stays white
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rects[i].nLeft, i == 0 ? 0 : rights[i - 1]);
    EXPECT_EQ(rects[i].nRight, rights[i]);
    EXPECT_EQ(rects[i].nTop, 0);
    EXPECT_EQ(rects[i].nBottom, 48);
    EXPECT_EQ(rects[i].crHatch, 0xFAFAFAu);  // k = 0: the first imaginary stop
  }
  EXPECT_EQ(rects[0].crBack, 0xFFFFFFu);  // n = 1
  EXPECT_EQ(rects[2].crBack, 0x32FAFAu);  // n = 1.5
  EXPECT_EQ(rects[1].crBack, f.doc.GetRealColor(1.25));

  // Substrate (constant entry 2) and superstrate (entry 0) fill the whole picture.
  const auto sub = LayoutLayerPicture(f.doc, 0, 100, 50);
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].nRight, 100);
  EXPECT_EQ(sub[0].nBottom, 50);
  EXPECT_EQ(sub[0].crBack, 0x32FAFAu);
  const auto sup = LayoutLayerPicture(f.doc, 2, 100, 50);
  ASSERT_EQ(sup.size(), 1u);
  EXPECT_EQ(sup[0].crBack, 0xFFFFFFu);
  EXPECT_TRUE(LayoutLayerPicture(f.doc, 3, 100, 50).empty());
  EXPECT_TRUE(LayoutLayerPicture(f.doc, -1, 100, 50).empty());
}

TEST(NM4Picture, BrokenReferencesPaintAsVacuum) {
  Fixture f({{0.5, 0.5}});
  f.doc.m_arLayers[0].m_arModelEntry[1] = -4;  // a negative entry cannot be evaluated
  f.doc.m_arLayers[0].m_arModelType.pop_back();
  const auto rects = LayoutLayerPicture(f.doc, 1, 10, 10);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[1].crBack, f.doc.GetRealColor(1.0));
}

}  // namespace
