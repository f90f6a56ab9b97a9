// The crossed-grating records, the "3D Editor" tab's commands, its generators and its
// version-4 import, on a document without a window.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>

#include "editors/crossed/Crossed3DEditor.h"
#include "editors/crossed/MaterialLabel.h"
#include "kit/archive/Archive.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "kit/text/CText.h"
#include "shell/LayerRecordCheck.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/Memory.h"
#include "V4Writer.h"

namespace {

// A small database: constant entries One (1, 0), One.5 (1.5, 0), Two (2, 0.1), and one
// table entry.
CMaterials TestMaterials() {
  CMaterials m;
  m.m_arConstant = {{"One", 1.0, 0.0}, {"One.5", 1.5, 0.0}, {"Two", 2.0, 0.1}};
  CTable t;
  t.m_strName = "Tab";
  t.AddRow(0.5, 1.7, 0.0);
  t.AddRow(2.0, 1.7, 0.0);
  m.m_arTable = {t};
  return m;
}

struct Fixture {
  CMaterials mats = TestMaterials();
  CNimbrelV50Doc doc;
  C3DLayerEditor ed{&doc, &mats};
  kit::RecordingServices rec;
  Fixture() {
    doc.OnNewDocument();
    doc.m_propSubstrate = {MODEL_CONSTANT, 1, 0};
    doc.m_propSuperstrate = {MODEL_CONSTANT, 0, 0};
    ed.InitialUpdate();
    doc.SetModifiedFlag(false);
  }
  void Select(int layer) {
    ed.m_nLayer = layer;
    ed.SelectTypedLayer();
  }
  const std::vector<double>& ar() const { return doc.m_ar3DLayers; }
};

const ModelEntry kM1{MODEL_CONSTANT, 1};
const ModelEntry kM2{MODEL_CONSTANT, 2};

// ---- the record walk, insertion and deletion ------------------------------------------

TEST(CrossedRecords, NewDocumentWalk) {
  Fixture f;
  ASSERT_EQ(f.ar().size(), 20u);
  for (int n : {0, 1}) {
    f.doc.m_n3DNy = f.doc.m_n3DNx = 7;
    EXPECT_EQ(FindLayerRecord(f.doc, n).s, 1u);
    EXPECT_EQ(f.doc.m_n3DNy, 0);
    EXPECT_EQ(f.doc.m_n3DNx, 0);
  }
}

TEST(CrossedRecords, LengthsThirtyAndThirtyOne) {
  Fixture f;
  // From the substrate: an N x M record of length 30 (2 x 2), then a sine record of 31
  // on top of it (the current layer follows the new record).
  ASSERT_TRUE(f.ed.InsertNxM(2, 2, kM1, kM2));
  ASSERT_EQ(f.ar().at(1), 30.0);
  f.Select(2);  // the superstrate: the sine record goes in front of the last record...
  ASSERT_TRUE(f.ed.InsertSine(1, 1.0, kM1, kM2));
  // ...so it is record 1 now, and the 30 record moved up.
  EXPECT_EQ(f.ar().at(1), 31.0);
  EXPECT_EQ(f.ar().at(32), 30.0);
  struct Row { int n; std::size_t start; int ny; };
  for (const Row& r : {Row{1, 1, 2}, Row{2, 32, 2}, Row{3, 62, 0}}) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(FindLayerRecord(f.doc, r.n).s, r.start);
    EXPECT_EQ(f.doc.m_n3DNy, r.ny);
  }
  // The spare element is stepped over; the sine record's cells lie at offsets 12..29.
  const CrossedRecordRef s = FindLayerRecord(f.doc, 1);
  EXPECT_EQ(s.Cell(0, 0) - s.s, 12u);
  EXPECT_EQ(s.Cell(2, 2) + 1 - s.s, 29u);
  EXPECT_EQ(f.ar().at(s.Cell(1, 1)), MODEL_CONSTANT);
  EXPECT_EQ(f.ar().at(s.Cell(1, 1) + 1), 1.0);
  // The tail: 19 zeros of the new document plus the two of the N x M generator.
  EXPECT_EQ(f.ar().size(), 1u + 30u + 31u + 21u);
  std::string why;
  EXPECT_TRUE(CheckLayerRecords(f.ar(), 2, true, &why)) << why;

  // The same two records in the other order, written by hand: 30 then 31.
  const GeneratedRecords a = MakeNxMRecord(2, 2, kM1, kM2);
  const GeneratedRecords b = MakeSineRecords(1, 1.0, kM1, kM2);
  f.doc.m_ar3DLayers = {0};
  f.doc.m_ar3DLayers.insert(f.doc.m_ar3DLayers.end(), a.values.begin(), a.values.end());
  f.doc.m_ar3DLayers.insert(f.doc.m_ar3DLayers.end(), b.values.begin(), b.values.end());
  f.doc.m_ar3DLayers.resize(f.doc.m_ar3DLayers.size() + 19, 0.0);
  EXPECT_EQ(FindLayerRecord(f.doc, 2).s, 31u);
  EXPECT_EQ(FindLayerRecord(f.doc, 3).s, 62u);
}

TEST(CrossedRecords, DeletingTheOnlyRecordLeavesTheTail) {
  Fixture f;
  ASSERT_TRUE(f.ed.InsertSine(1, 2.0, kM1, kM2));
  ASSERT_EQ(f.doc.m_n3DLayers, 1);
  ASSERT_EQ(f.ed.m_nLayer, 1);
  EXPECT_TRUE(f.ed.DeleteLayer());
  EXPECT_EQ(f.doc.m_n3DLayers, 0);
  EXPECT_EQ(f.ed.m_nLayer, 0);
  EXPECT_EQ(f.doc.m_n3DLayer, 0);
  EXPECT_EQ(f.ar(), std::vector<double>(20, 0.0));
  EXPECT_FALSE(f.ed.DeleteLayer());  // the substrate: nothing
  EXPECT_TRUE(f.doc.IsModified());
}

TEST(CrossedRecords, MalformedArrayStopsTheWalk) {
  Fixture f;
  f.doc.m_ar3DLayers = {0, 500, 1, 0};
  EXPECT_THROW(FindLayerRecord(f.doc, 2), std::out_of_range);
  f.doc.m_ar3DLayers = {0, 10, 1, -3, 0, 0, 0};
  EXPECT_THROW(FindLayerRecord(f.doc, 1), std::out_of_range);
}

// ---- the tab's commands ----------------------------------------------------------------

// One record with Y fractions 0.3, 0.6, 1 and X fractions 0.3, 1; thickness 0.5.
void PutYRecord(Fixture& f) {
  const std::int64_t L = CrossedRecordLength(2, 1);
  std::vector<double> rec = {double(L), 0.5, 2, 0, 0.3, 0.6, 1, 1, 0, 0.3, 1};
  for (int c = 0; c < 6; ++c) {
    rec.push_back(MODEL_CONSTANT);
    rec.push_back(c % 3);
  }
  InsertLayerRecords(f.doc, 0, rec, 1);
  f.Select(1);
}

// What the transition fields show: the selected Y and X transitions, their intervals and
// positions.
struct ShownTransitions {
  int y, x;
  const char *yText, *xText;
  double yPos, xPos;
};
void ExpectShown(const C3DLayerEditor& ed, const ShownTransitions& e) {
  EXPECT_EQ(ed.m_nYTransition, e.y);
  EXPECT_EQ(ed.m_nXTransition, e.x);
  EXPECT_EQ(ed.m_strYTransition, e.yText);
  EXPECT_EQ(ed.m_strXTransition, e.xText);
  EXPECT_EQ(ed.m_dYPosition, e.yPos);
  EXPECT_EQ(ed.m_dXPosition, e.xPos);
}

// The tab's set-up loads the document's Y period and current layer and marks the
// document modified (closing it then asks to save), changing nothing else of it.
TEST(Crossed3DEditor, InitialUpdateMarksTheDocumentAndChangesNoValue) {
  CMaterials mats = TestMaterials();
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  doc.m_dPeriodY = 0.75;
  const std::vector<double> records = doc.m_ar3DLayers;
  doc.SetModifiedFlag(false);
  C3DLayerEditor ed{&doc, &mats};
  ed.InitialUpdate();
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(ed.m_dYPeriod, 0.75);
  EXPECT_EQ(doc.m_dPeriodY, 0.75);
  EXPECT_EQ(doc.m_ar3DLayers, records);
}

// What another tab may have done to the document while the 3D Editor was not shown, and
// what the tab shows on its return: the current layer and the selected transitions stay
// where they can.
TEST(Crossed3DEditor, ReloadShowsTheDocumentsValues) {
  struct Row {
    const char* name;
    void (*change)(CNimbrelV50Doc&);
    int layer;
    double thickness;
    ShownTransitions shown;
  };
  const Row rows[] = {
      {"nothing changed", [](CNimbrelV50Doc&) {}, 1, 0.5, {1, 0, "0.3 : 0.6", "0 : 0.3", 0.6, 0.3}},
      {"thickness and fractions moved",
       [](CNimbrelV50Doc& d) {
         d.m_ar3DLayers.at(2) = 0.8;
         d.m_ar3DLayers.at(6) = 0.5;
         d.m_ar3DLayers.at(10) = 0.4;
       },
       1, 0.8, {1, 0, "0.3 : 0.5", "0 : 0.4", 0.5, 0.4}},
      {"the layer is now the superstrate", [](CNimbrelV50Doc& d) { DeleteLayerRecord(d, 1); }, 1, -1.0,
       {1, 0, "", "", 0.0, 0.0}},
      {"another record at the current layer",
       [](CNimbrelV50Doc& d) {
         const std::vector<double> rec = {double(CrossedRecordLength(0, 0)), 0.25, 0, 0, 1, 0, 0, 1,
                                          MODEL_CONSTANT, 0};
         InsertLayerRecords(d, 1, rec, 1);
       },
       1, 0.25, {0, 0, "0 : 1", "0 : 1", 1.0, 1.0}},
      {"the substrate is current", [](CNimbrelV50Doc& d) { d.m_n3DLayer = 0; }, 0, -1.0, {0, 0, "", "", 0.0, 0.0}},
      {"beyond the records", [](CNimbrelV50Doc& d) { d.m_n3DLayer = 9; }, 2, -1.0, {0, 0, "", "", 0.0, 0.0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    PutYRecord(f);
    f.ed.m_nYTransition = 1;  // typed into "Y:"
    f.ed.ApplyYCount();
    f.ed.m_nXTransition = 0;
    f.ed.ApplyXCount();
    f.ed.m_dYPosition = f.ed.m_dXPosition = 0.55;  // typed, not yet left
    f.ed.m_dYPeriod = 0.55;
    f.ed.m_dThickness = 0.55;
    f.doc.m_dPeriodY = 2.5;
    r.change(f.doc);
    f.doc.SetModifiedFlag(false);
    f.ed.ReloadFromDocument();
    EXPECT_EQ(f.ed.m_dYPeriod, 2.5);
    EXPECT_EQ(f.ed.m_nLayer, r.layer);
    EXPECT_EQ(f.doc.m_n3DLayer, r.layer);
    EXPECT_EQ(f.ed.m_dThickness, r.thickness);
    ExpectShown(f.ed, r.shown);
    EXPECT_FALSE(f.doc.IsModified());  // showing changes nothing
  }
}

TEST(Crossed3DEditor, YTransitionEdits) {
  struct Row { int g; double value; bool stored; bool message; };
  const Row rows[] = {
      {0, 0.6, false, true}, {0, 0.0, false, true}, {0, 0.45, true, false},
      {1, 0.3, false, true}, {1, 0.99, true, false}, {2, 0.8, false, false},
      {5, 0.5, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.g << " " << r.value);
    Fixture f;
    PutYRecord(f);
    const std::vector<double> before = f.ar();
    f.ed.m_nYTransition = r.g;
    f.ed.m_dYPosition = r.value;
    f.ed.ApplyYPosition();
    const std::size_t at = 1 + 4 + static_cast<std::size_t>(r.g);
    if (r.stored) {
      EXPECT_EQ(f.ar().at(at), r.value);
      EXPECT_EQ(f.ed.m_strYTransition,
                kit::Format("%1.12g : %1.12g", f.ar().at(at - 1), r.value));
    } else {
      EXPECT_EQ(f.ar(), before);
    }
    ASSERT_EQ(f.rec.messages.size(), r.message ? 1u : 0u);
    if (r.message) {
      EXPECT_EQ(f.rec.messages[0].text, "ERROR: value entered exceeds nearest neighbor bounds");
      EXPECT_EQ(f.rec.messages[0].caption, "NIMBREL ERROR");
      EXPECT_EQ(f.ed.m_dYPosition, before.at(at));  // the field shows the stored value
      EXPECT_EQ(f.ed.m_strYTransition, kit::Format("%1.12g", before.at(at)));
    }
  }
}

TEST(Crossed3DEditor, TransitionNumbersAndTexts) {
  struct Row { bool y; int typed; int shown; const char* text; };
  const Row rows[] = {
      {true, 0, 0, "0 : 0.3"}, {true, 1, 1, "0.3 : 0.6"}, {true, 2, 2, "0.6 : 1"},
      {true, 3, 2, "2"}, {true, -1, 2, "2"}, {false, 1, 1, "0.3 : 1"}, {false, 9, 1, "1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    Fixture f;
    PutYRecord(f);
    (r.y ? f.ed.m_nYTransition : f.ed.m_nXTransition) = r.typed;
    r.y ? f.ed.ApplyYCount() : f.ed.ApplyXCount();
    EXPECT_EQ(r.y ? f.ed.m_nYTransition : f.ed.m_nXTransition, r.shown);
    EXPECT_EQ(r.y ? f.ed.m_strYTransition : f.ed.m_strXTransition, r.text);
  }
}

TEST(Crossed3DEditor, CurrentLayerClampsAndThickness) {
  Fixture f;
  ASSERT_TRUE(f.ed.InsertNxM(0, 0, kM1, kM2));
  ASSERT_TRUE(f.ed.InsertNxM(1, 1, kM1, kM2));
  struct Row { int typed; int layer; double thickness; };
  for (const Row& r : {Row{7, 3, -1.0}, Row{-4, 0, -1.0}, Row{2, 2, 1.0}, Row{1, 1, 1.0}}) {
    SCOPED_TRACE(r.typed);
    f.Select(r.typed);
    EXPECT_EQ(f.ed.m_nLayer, r.layer);
    EXPECT_EQ(f.doc.m_n3DLayer, r.layer);
    EXPECT_EQ(f.ed.m_dThickness, r.thickness);
    if (r.thickness < 0) {
      EXPECT_EQ(f.doc.m_n3DNy + f.doc.m_n3DNx, 0);
    }
  }
  // The spin raises the layer with a negative delta and stops at n + 1 and 0.
  f.Select(2);
  for (int d : {-1, -1, -1}) f.ed.StepLayer(d);
  EXPECT_EQ(f.ed.m_nLayer, 3);
  for (int d : {1, 1, 1, 1, 1}) f.ed.StepLayer(d);
  EXPECT_EQ(f.ed.m_nLayer, 0);
  // Thickness -1 stores 0 on a record, nothing on the substrate.
  f.ed.m_dThickness = -1;
  f.ed.ApplyThickness();
  f.Select(1);
  EXPECT_EQ(f.ed.m_dThickness, 1.0);
  f.ed.m_dThickness = -1;
  f.ed.ApplyThickness();
  EXPECT_EQ(f.ar().at(2), 0.0);
  // A thickness that is no finite number is not stored; the field shows the stored one.
  for (double t : {NAN, INFINITY}) {
    f.ed.m_dThickness = t;
    f.ed.ApplyThickness();
    EXPECT_EQ(f.ar().at(2), 0.0);
    EXPECT_EQ(f.ed.m_dThickness, 0.0);
  }
  std::string why;
  EXPECT_TRUE(CheckLayerRecords(f.ar(), 2, true, &why)) << why;
}

TEST(Crossed3DEditor, YPeriodInMicrometres) {
  Fixture f;
  f.doc.m_dUnitFactor = 1000.0;
  struct Row { double typed; double stored; bool message; };
  for (const Row& r : {Row{2.5, 2.5, false}, Row{0.0, 1.0, true}, Row{-3, 1.0, true}}) {
    f.rec.messages.clear();
    f.ed.m_dYPeriod = r.typed;
    EXPECT_EQ(f.ed.ApplyYPeriod(), r.message);
    EXPECT_EQ(f.doc.m_dPeriodY, r.stored);
    ASSERT_EQ(f.rec.messages.size(), r.message ? 1u : 0u);
    if (r.message) {
      EXPECT_EQ(f.rec.messages[0].text, "YPeriod must be > 0., setting = 1.");
      EXPECT_EQ(f.rec.messages[0].caption, "Period Error");
    }
  }
}

// The Y period field's exchange: a number at or below 0 reaches the handler, which
// refuses it with its own message; other numbers outside the range get the range prompt.
TEST(Crossed3DEditor, YPeriodExchange) {
  struct Row {
    const char* text;
    bool taken;
    double value;           // the member afterwards (it starts at 2)
    const char* prompt;     // "" for none
  };
  const Row rows[] = {
      {"0.5", true, 0.5, ""},
      {"0", true, 0.0, ""},
      {"-3", true, -3.0, ""},
      {"1e20", false, 2.0, "Enter a number between 1e-15 and 1e+15."},
      {"1e-20", false, 2.0, "Enter a number between 1e-15 and 1e+15."},
      {"abc", false, 2.0, "Enter a number."},
  };
  for (const Row& r : rows) {
    kit::RecordingServices rec;
    double value = 2.0;
    EXPECT_EQ(C3DLayerEditor::ExchangeYPeriod(r.text, value), r.taken) << r.text;
    EXPECT_EQ(value, r.value) << r.text;
    ASSERT_EQ(rec.messages.size(), *r.prompt ? 1u : 0u) << r.text;
    if (*r.prompt) {
      EXPECT_EQ(rec.LastText(), r.prompt);
    }
  }
}

TEST(Crossed3DEditor, PickingCountsFractionsStrictlyBelow) {
  struct Row { double xf; double yf; int w; int g; };
  const Row rows[] = {{0.3, 0.3, 0, 0}, {0.31, 0.3, 1, 0}, {0.0, 0.61, 0, 2},
                      {1.0, 1.0, 1, 2}, {0.5, 0.45, 1, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.xf << " " << r.yf);
    Fixture f;
    PutYRecord(f);
    f.ed.LButtonDown(true, r.xf, r.yf, 0.0);
    f.ed.LButtonUp(true, r.xf, r.yf);
    ASSERT_TRUE(f.ed.m_cell.has_value());
    EXPECT_EQ(*f.ed.m_cell, (C3DLayerEditor::CellRef{1, r.g, r.w}));
    EXPECT_EQ(f.ed.m_nXTransition, r.w);
    EXPECT_EQ(f.ed.m_nYTransition, r.g);
    EXPECT_EQ(f.ed.m_nModelEntry, (r.g * 2 + r.w) % 3);
  }
}

TEST(Crossed3DEditor, MaterialWritesThePickedCellOnce) {
  Fixture f;
  PutYRecord(f);
  const CrossedRecordRef r = FindLayerRecord(f.doc, 1);
  f.ed.LButtonDown(true, 0.5, 0.5, 0.0);
  f.ed.LButtonUp(true, 0.5, 0.5);  // cell (1, 1)
  EXPECT_TRUE(f.ed.ApplyMaterial(MODEL_TABLE, 0));
  EXPECT_EQ(f.ar().at(r.Cell(1, 1)), MODEL_TABLE);
  EXPECT_EQ(f.ar().at(r.Cell(1, 1) + 1), 0.0);
  const std::vector<double> after = f.ar();
  EXPECT_FALSE(f.ed.ApplyMaterial(MODEL_CONSTANT, 2));  // no new click: nothing
  EXPECT_EQ(f.ar(), after);
  // A click on the substrate selects no cell; the label shows the substrate's material.
  f.Select(0);
  f.ed.LButtonUp(true, 0.5, 0.5);
  EXPECT_EQ(f.ed.m_nModelEntry, 1);
  EXPECT_FALSE(f.ed.ApplyMaterial(MODEL_CONSTANT, 2));
  EXPECT_EQ(f.ar(), after);
  // A selection does not outlive a deletion or a change of layer.
  f.Select(1);
  f.ed.LButtonDown(true, 0.1, 0.1, 0.0);
  f.ed.LButtonUp(true, 0.1, 0.1);
  f.Select(0);
  EXPECT_FALSE(f.ed.ApplyMaterial(MODEL_CONSTANT, 2));
  EXPECT_EQ(f.ar(), after);
}

TEST(Crossed3DEditor, DragBoundsFixedAtThePress) {
  Fixture f;
  PutYRecord(f);
  const CrossedRecordRef r = FindLayerRecord(f.doc, 1);
  // Within five pixels (of 200) of X fraction 0.3 and of Y fraction 0.6: both grabbed.
  f.ed.LButtonDown(true, 0.31, 0.59, 5.0 / 200);
  EXPECT_TRUE(f.ed.m_bDragging);
  EXPECT_EQ(f.ed.m_nDragX, 0);
  EXPECT_EQ(f.ed.m_nDragY, 1);
  EXPECT_TRUE(f.ed.MouseMove(true, 0.9, 0.7));
  EXPECT_EQ(f.ar().at(r.XEdge(1)), 0.9);
  EXPECT_EQ(f.ar().at(r.YEdge(2)), 0.7);
  // Beyond a neighbour the transition stays where it last was.
  EXPECT_FALSE(f.ed.MouseMove(true, 1.0, 0.2));
  EXPECT_EQ(f.ar().at(r.XEdge(1)), 0.9);
  EXPECT_EQ(f.ar().at(r.YEdge(2)), 0.7);
  f.ed.LButtonUp(true, 0.95, 0.65);
  EXPECT_FALSE(f.ed.m_bDragging);
  EXPECT_EQ(*f.ed.m_cell, (C3DLayerEditor::CellRef{1, 1, 1}));
  // A press away from every transition grabs nothing.
  f.ed.LButtonDown(true, 0.5, 0.5, 5.0 / 200);
  EXPECT_FALSE(f.ed.m_bDragging);
  EXPECT_FALSE(f.ed.MouseMove(true, 0.4, 0.4));
}

// A drag released outside the picture: the transition stays where the drag left it, and
// the fields, which followed the pointer, show the selected transitions again, so that
// leaving a position field untouched afterwards moves nothing.
TEST(Crossed3DEditor, DragReleasedOutsideShowsTheSelectedTransitions) {
  struct Row {
    const char* name;
    double pressX, pressY, moveX, moveY, releaseX, releaseY;
    ShownTransitions shown;  // the selected transitions afterwards
  };
  const Row rows[] = {
      {"X grabbed", 0.31, 0.45, 0.5, 0.5486, 1.2, 0.5486, {0, 0, "0 : 0.3", "0 : 0.5", 0.3, 0.5}},
      {"Y grabbed", 0.8, 0.59, 0.8, 0.7, 0.8, -0.1, {1, 0, "0.3 : 0.7", "0 : 0.3", 0.7, 0.3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    PutYRecord(f);
    f.ed.LButtonDown(true, r.pressX, r.pressY, 5.0 / 200);
    ASSERT_TRUE(f.ed.m_bDragging);
    EXPECT_TRUE(f.ed.MouseMove(true, r.moveX, r.moveY));
    f.ed.LButtonUp(false, r.releaseX, r.releaseY);
    EXPECT_FALSE(f.ed.m_bDragging);
    EXPECT_FALSE(f.ed.m_bButtonDown);
    ExpectShown(f.ed, r.shown);
    EXPECT_FALSE(f.ed.m_cell.has_value());  // a release outside selects no cell
    const std::vector<double> dragged = f.ar();
    f.ed.ApplyYPosition();
    f.ed.ApplyXPosition();
    EXPECT_EQ(f.ar(), dragged);
    EXPECT_TRUE(f.rec.messages.empty()) << f.rec.LastText();
  }
}

TEST(Crossed3DEditor, PictureRectangles) {
  Fixture f;
  PutYRecord(f);
  const std::vector<CLayerPictureRect> rects = Layout3DLayerPicture(f.doc, 100, 200);
  ASSERT_EQ(rects.size(), 6u);
  struct Row { int l, t, r, b; };
  const Row want[] = {{0, 0, 30, 60}, {30, 0, 100, 60}, {0, 60, 30, 120},
                      {30, 60, 100, 120}, {0, 120, 30, 200}, {30, 120, 100, 200}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rects[i].nLeft, want[i].l);
    EXPECT_EQ(rects[i].nTop, want[i].t);
    EXPECT_EQ(rects[i].nRight, want[i].r);
    EXPECT_EQ(rects[i].nBottom, want[i].b);
  }
  for (int layer : {0, 2}) {
    f.Select(layer);
    const auto whole = Layout3DLayerPicture(f.doc, 100, 200);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].nRight, 100);
  }
  f.doc.m_n3DLayer = 9;
  EXPECT_TRUE(Layout3DLayerPicture(f.doc, 100, 200).empty());
}

// ---- generators ----------------------------------------------------------------------

TEST(CrossedGenerators, NxMRecords) {
  struct Row { int ny, nx; std::size_t length; std::vector<double> y, x; std::vector<int> cells; };
  const Row rows[] = {
      {0, 0, 10, {1}, {1}, {1}},
      {1, 2, 23, {0.5, 1}, {1.0 / 3, 2.0 / 3, 1}, {1, 2, 1, 2, 1, 2}},
  };
  for (const Row& r : rows) {
    const GeneratedRecords g = MakeNxMRecord(r.ny, r.nx, kM1, kM2);
    ASSERT_EQ(g.values.size(), r.length);
    EXPECT_EQ(g.values[0], double(r.length));
    EXPECT_EQ(g.values[1], 1.0);
    CNimbrelV50Doc doc;
    doc.m_ar3DLayers = {0};
    doc.m_ar3DLayers.insert(doc.m_ar3DLayers.end(), g.values.begin(), g.values.end());
    doc.m_ar3DLayers.resize(doc.m_ar3DLayers.size() + 8, 0.0);
    const CrossedRecordRef ref = FindLayerRecord(doc, 1);
    ASSERT_EQ(ref.nY, r.ny);
    ASSERT_EQ(ref.nX, r.nx);
    for (int i = 0; i <= r.ny; ++i) EXPECT_DOUBLE_EQ(doc.m_ar3DLayers[ref.YEdge(i + 1)], r.y[i]);
    for (int j = 0; j <= r.nx; ++j) EXPECT_DOUBLE_EQ(doc.m_ar3DLayers[ref.XEdge(j + 1)], r.x[j]);
    for (int i = 0; i <= r.ny; ++i)
      for (int j = 0; j <= r.nx; ++j) {
        EXPECT_EQ(doc.m_ar3DLayers[ref.Cell(i, j)], MODEL_CONSTANT);
        EXPECT_EQ(doc.m_ar3DLayers[ref.Cell(i, j) + 1], r.cells[i * (r.nx + 1) + j]);
      }
  }
}

TEST(CrossedGenerators, NxMFromTheSubstrateBecomesCurrentAndGrowsTheTail) {
  Fixture f;
  ASSERT_TRUE(f.ed.InsertNxM(1, 2, kM1, kM2));
  EXPECT_EQ(f.doc.m_n3DLayers, 1);
  EXPECT_EQ(f.ed.m_nLayer, 1);
  EXPECT_EQ(f.doc.m_n3DLayer, 1);
  EXPECT_EQ(f.ed.m_dThickness, 1.0);
  EXPECT_EQ(f.ar().size(), 20u + 23u + 2u);
  EXPECT_TRUE(f.doc.IsModified());
}

TEST(CrossedGenerators, SineRecords) {
  struct Row { int n; std::vector<double> b; };
  for (const Row& r : {Row{1, {std::acos(0.0) / 6.283185}},
                       Row{2, {std::acos(0.5) / 6.283185, std::acos(-0.5) / 6.283185}},
                       Row{0, {std::acos(0.0) / 6.283185}}}) {
    const GeneratedRecords g = MakeSineRecords(r.n, 3.0, kM1, kM2);
    ASSERT_EQ(g.nRecords, int(r.b.size()));
    ASSERT_EQ(g.values.size(), 31u * r.b.size());
    for (std::size_t o = 0; o < r.b.size(); ++o) {
      const double* v = g.values.data() + 31 * o;
      const double B = r.b[o];
      const std::vector<double> head(v, v + 12);
      EXPECT_EQ(head, (std::vector<double>{31, 3.0 / double(r.b.size()), 2, 0, B, 1 - B, 1, 2,
                                            0, B, 1 - B, 1}));
      for (int c = 0; c < 9; ++c) EXPECT_EQ(v[12 + 2 * c + 1], c == 4 ? 1.0 : 2.0);
    }
  }
  EXPECT_NEAR(MakeSineRecords(1, 1, kM1, kM2).values[4], 0.25, 1e-6);
}

TEST(CrossedGenerators, HolographicRecords) {
  CMaterials mats = TestMaterials();
  HolographicParams p;
  p.nSteps = 2;  // 3 are used
  p.nLayers = 2;
  p.dSlantX = 0;
  p.dSlantY = 0;
  const GeneratedRecords g = MakeHolographicRecords(p, 1.0, mats);
  ASSERT_EQ(g.nRecords, 2);
  ASSERT_EQ(g.values.size(), 96u);
  EXPECT_EQ(g.values[0], 48.0);
  EXPECT_EQ(g.values[1], 0.5);
  EXPECT_EQ(g.values[2], 3.0);
  // Cell (S, S): f = sin(2 pi)^2, practically 0: the base index 1.5, entry One.5.
  const std::size_t last = 3 + 3 + 8 + 2 * 15;
  EXPECT_EQ(g.values[last], MODEL_CONSTANT);
  EXPECT_EQ(g.values[last + 1], 1.0);
  // Every cell names an entry within 1e-4 of its index; new entries are named after it.
  const std::size_t added = mats.m_arConstant.size() - 3;
  EXPECT_GT(added, 0u);
  for (std::size_t i = 3; i < mats.m_arConstant.size(); ++i) {
    const CConstantIndex& c = mats.m_arConstant[i];
    EXPECT_EQ(c.m_strName, kit::Format("VHre%iim%i", int(std::floor(c.m_dN * 100000)),
                                       int(std::floor(c.m_dK * 100000))));
  }
  // Zero slants: both layers are the same; a second run adds no entries.
  EXPECT_TRUE(std::equal(g.values.begin() + 2, g.values.begin() + 48, g.values.begin() + 50));
  const GeneratedRecords again = MakeHolographicRecords(p, 1.0, mats);
  EXPECT_EQ(mats.m_arConstant.size(), 3 + added);
  EXPECT_EQ(again.values, g.values);
  p.nLayers = 0;
  EXPECT_EQ(MakeHolographicRecords(p, 1.0, mats).nRecords, 0);
}

TEST(CrossedGenerators, OversizedLayersAreRefusedAndChangeNothing) {
  Fixture f;
  HolographicParams p;
  p.nSteps = 2000000000;
  p.nLayers = 2000000000;
  EXPECT_FALSE(f.ed.InsertHolographic(p));
  p.nSteps = 20000;
  p.nLayers = 1;
  EXPECT_FALSE(f.ed.InsertHolographic(p));
  EXPECT_FALSE(f.ed.InsertSine(2000000000, 1.0, kM1, kM2));
  EXPECT_EQ(f.rec.messages.size(), 3u);
  EXPECT_EQ(f.ar(), std::vector<double>(20, 0.0));
  EXPECT_EQ(f.mats.m_arConstant.size(), 3u);
  EXPECT_EQ(f.doc.m_n3DLayers, 0);
  EXPECT_EQ(HolographicRecordsSize(2000000000, 2000000000), INT64_MAX);
}

// Counts up to INT_MAX both ways: the sizes are exact while they fit in 64 bits and
// INT64_MAX beyond, so the layer is refused with a message that counts right, never with
// a size that wrapped around.
TEST(CrossedGenerators, HugeNxMCountsAreRefusedWithoutWrappingAround) {
  constexpr std::int64_t kIntMax = INT_MAX;
  EXPECT_EQ(CrossedRecordLength(kIntMax, 0), 3 * (kIntMax + 1) + 7);
  EXPECT_EQ(CrossedRecordLength(0, kIntMax), 3 * (kIntMax + 1) + 7);
  EXPECT_EQ(CrossedRecordLength(kIntMax, kIntMax), INT64_MAX);
  EXPECT_EQ(CrossedRecordLength(INT64_MAX, 0), INT64_MAX);
  EXPECT_EQ(CrossedSizeSum(INT64_MAX - 1, 2), INT64_MAX);
  Fixture f;
  EXPECT_EQ(CrossedInsertBytes(f.doc, INT64_MAX, 1), INT64_MAX);
  EXPECT_EQ(CrossedInsertBytes(f.doc, 1, INT64_MAX), INT64_MAX);

  const int rows[][2] = {{INT_MAX, INT_MAX}, {INT_MAX, 1}, {65535, 65535}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row[0]) + " x " + std::to_string(row[1]));
    f.rec.Clear();
    EXPECT_FALSE(f.ed.InsertNxM(row[0], row[1], kM1, kM2));
    const std::string text = f.rec.LastText();
    EXPECT_EQ(text.rfind("The new layers are too large: ", 0), 0u) << text;
    EXPECT_EQ(text.find('-'), std::string::npos) << text;
    EXPECT_EQ(f.ar(), std::vector<double>(20, 0.0));
    EXPECT_EQ(f.doc.m_n3DLayers, 0);
  }
  // 65535 x 65535 is counted exactly: 65536^2 cells of two values, the record's other
  // 65535 + 65535 + 8 values and the two the tail grows by.
  EXPECT_NE(f.rec.LastText().find("8590065672 values"), std::string::npos) << f.rec.LastText();
}

// A generator's new records are shown at once: the current layer's transitions 0, with
// their intervals and positions, whatever transitions were selected before.
TEST(CrossedGenerators, TheFieldsShowTheFirstTransitionsOfTheCurrentLayer) {
  struct Row {
    const char* name;
    bool (*insert)(C3DLayerEditor&);
    int from, current;
  };
  const Row rows[] = {
      {"N x M", [](C3DLayerEditor& e) { return e.InsertNxM(1, 2, kM1, kM2); }, 0, 1},
      {"Sine", [](C3DLayerEditor& e) { return e.InsertSine(2, 1.0, kM1, kM2); }, 0, 2},
      {"Holographic",
       [](C3DLayerEditor& e) {
         HolographicParams p;
         p.nSteps = 2;
         p.nLayers = 1;
         return e.InsertHolographic(p);
       },
       0, 1},
      {"N x M in front of a record", [](C3DLayerEditor& e) { return e.InsertNxM(1, 2, kM1, kM2); }, 1, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    PutYRecord(f);
    f.ed.m_nYTransition = 2;
    f.ed.ApplyYCount();
    f.ed.m_nXTransition = 1;
    f.ed.ApplyXCount();
    f.Select(r.from);
    ASSERT_TRUE(r.insert(f.ed));
    ASSERT_EQ(f.ed.m_nLayer, r.current);
    const CrossedRecordRef rec = FindLayerRecord(f.doc, r.current);
    const std::vector<double>& ar = f.ar();
    EXPECT_EQ(f.ed.m_nYTransition, 0);
    EXPECT_EQ(f.ed.m_nXTransition, 0);
    EXPECT_EQ(f.ed.m_strYTransition, kit::Format("%1.12g : %1.12g", ar.at(rec.YEdge(0)), ar.at(rec.YEdge(1))));
    EXPECT_EQ(f.ed.m_strXTransition, kit::Format("%1.12g : %1.12g", ar.at(rec.XEdge(0)), ar.at(rec.XEdge(1))));
    EXPECT_EQ(f.ed.m_dYPosition, ar.at(rec.YEdge(1)));
    EXPECT_EQ(f.ed.m_dXPosition, ar.at(rec.XEdge(1)));
    EXPECT_GT(f.ed.m_dXPosition, 0.0);
  }
}

TEST(CrossedGenerators, CurrentLayerAdvancesAndIsCapped) {
  struct Row { int current; int added; int expect; };
  // Two records; three sine layers inserted from each place.
  for (const Row& r : {Row{0, 3, 3}, Row{1, 3, 4}, Row{2, 3, 5}, Row{3, 3, 5}}) {
    SCOPED_TRACE(r.current);
    Fixture f;
    f.ed.InsertNxM(0, 0, kM1, kM2);
    f.ed.InsertNxM(0, 0, kM1, kM2);
    f.Select(r.current);
    ASSERT_TRUE(f.ed.InsertSine(r.added, 1.0, kM1, kM2));
    EXPECT_EQ(f.doc.m_n3DLayers, 5);
    EXPECT_EQ(f.ed.m_nLayer, r.expect);
    EXPECT_EQ(f.doc.m_n3DLayer, r.expect);
  }
}

// ---- lookup and label ----------------------------------------------------------------

TEST(MaterialLabel, NearestConstant) {
  CMaterials m;
  m.m_dN = 7;
  m.m_dK = 8;
  EXPECT_EQ(FindNearestConstantIndex(m, 1.5, 0), 0);
  EXPECT_EQ(m.m_dN, 7);  // untouched for an empty list
  m.m_arConstant = {{"a", 1.0, 0.1}, {"b", 2.0, 0.0}, {"c", 1.0, -0.1}, {"d", 3.0, 0.0}};
  struct Row { double n, k; int want; };
  for (const Row& r : {Row{1.5, 0.0, 1}, Row{2.0, 0.0, 1}, Row{1.0, 0.1, 0}, Row{1.0, -0.09, 2},
                       Row{1.0, 0.0, 0}}) {
    EXPECT_EQ(FindNearestConstantIndex(m, r.n, r.k), r.want) << r.n << " " << r.k;
    EXPECT_EQ(m.m_dN, 3.0);  // the last entry's values
  }
}

TEST(MaterialLabel, Texts) {
  CMaterials m = TestMaterials();
  struct Row { int type; int entry; std::string text; };
  const Row rows[] = {
      {MODEL_CONSTANT, 1, "Constant index: One.5: (1.50000, 0.00000)"},
      {MODEL_CONSTANT, 2, "Constant index: Two: (2.00000, 0.10000)"},
      {MODEL_TABLE, 0, "Table Model: Tab: (1.70000, 0.00000)"},
      {0, 0, ": : (1.00000, 0.00000)"},
      {MODEL_CONSTANT, 9, "Constant index: name error: (1.00000, 0.00000)"},
      {MODEL_CONSTANT, -1, "Constant index: name error: (1.00000, 0.00000)"},
  };
  for (const Row& r : rows) EXPECT_EQ(FormatMaterialLabel(m, 1.0, r.type, r.entry), r.text);
}

// ---- version-4 import ----------------------------------------------------------------

// A version-4 grating of two records (1 x 0 and 0 x 1) whose cells hold (1.5, 0) and
// (2, 0.1), plus the file's trailing element.
CNimbrel40Doc V4Grating() {
  CNimbrel40Doc v4;
  v4.m_dWavelength = 0.5;
  v4.m_dPeriod = 2.0;
  v4.m_dPeriodY = 3.0;
  v4.m_dUnitFactor = 0.0;
  v4.m_dTheta = 10;
  v4.m_bVaryTheta = 5;
  v4.m_nOrders = 4;
  v4.m_dSubstrateN = 2.0;
  v4.m_dSubstrateK = 0.1;
  v4.m_dSuperstrateN = 1.0;
  v4.m_nLayers = 2;
  const double L1 = double(CrossedRecordLength(1, 0));  // 13
  const double L2 = double(CrossedRecordLength(0, 1));
  v4.m_arLayerData = {0, L1, 0.2, 1, 0, 0.5, 1, 0, 0, 1, 1.5, 0, 2.0, 0.1,
                      L2, 0.3, 0, 0, 1, 1, 0, 0.4, 1, 1.5, 0, 1.5, 0, 9};
  return v4;
}

TEST(CrossedImport, CellsAndMediaFromTheFile) {
  struct Row {
    const char* name;
    std::vector<CSelIndexes> sel;
    std::vector<int> cells;  // type, entry of the four cells
    CRefractiveIndexProp sub;
  };
  const Row rows[] = {
      {"nearest", {}, {1, 1, 1, 2, 1, 1, 1, 1}, {MODEL_CONSTANT, 2, 0}},
      {"linked", {{6, 0, 12}, {3, 5, 12}, {9, 4, 23}},
       {1, 1, 2, 0, 1, 4, 1, 1}, {MODEL_CONSTANT, 2, 0}},
      {"substrate", {{6, 0, -1}, {1, 3, -1}}, {1, 1, 1, 2, 1, 1, 1, 1}, {MODEL_DRUDE, 3, 1}},
      {"unknown code keeps type", {{6, 0, -1}, {42, 3, -1}}, {1, 1, 1, 2, 1, 1, 1, 1},
       {MODEL_TABLE, 3, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    CNimbrel40Doc v4 = V4Grating();
    v4.m_arSelIndexes = r.sel;
    std::string why;
    ASSERT_TRUE(f.ed.ImportV4(v4, &why)) << why;
    EXPECT_EQ(f.doc.m_n3DLayers, 2);
    std::vector<int> cells;
    for (int k = 1; k <= 2; ++k) {
      const CrossedRecordRef ref = FindLayerRecord(f.doc, k);
      for (int i = 0; i <= ref.nY; ++i)
        for (int j = 0; j <= ref.nX; ++j) {
          cells.push_back(int(f.ar().at(ref.Cell(i, j))));
          cells.push_back(int(f.ar().at(ref.Cell(i, j) + 1)));
        }
    }
    EXPECT_EQ(cells, r.cells);
    EXPECT_EQ(f.doc.m_propSubstrate, r.sub);
    EXPECT_EQ(f.doc.m_propSuperstrate, (CRefractiveIndexProp{MODEL_CONSTANT, 0, 0}));
  }
}

TEST(CrossedImport, SettingsTailAndCurrentLayer) {
  Fixture f;
  f.doc.m_n3DLayer = 5;
  std::string why;
  ASSERT_TRUE(f.ed.ImportV4(V4Grating(), &why)) << why;
  EXPECT_EQ(f.doc.m_dWavelength, 0.5);  // units factor 0 counts as 1
  EXPECT_EQ(f.doc.m_dPeriod, 2.0);
  EXPECT_EQ(f.doc.m_dPeriodY, 3.0);
  EXPECT_EQ(f.ed.m_dYPeriod, 3.0);
  EXPECT_EQ(f.doc.m_dTheta, 10.0);
  EXPECT_EQ(f.doc.m_bVaryTheta, 1);
  EXPECT_EQ(f.doc.m_nOrders, 4);
  EXPECT_EQ(f.doc.m_n3DLayer, 3);  // limited to the superstrate
  EXPECT_EQ(f.ed.m_nLayer, 3);
  EXPECT_TRUE(CheckLayerRecords(f.ar(), 2, true, &why)) << why;
  EXPECT_EQ(f.ar().size(), 1u + 13u + 13u + 6u);
  // The document can be saved and read again.
  const std::string path = testing::TempDir() + "crossed_import.nm5";
  ASSERT_TRUE(f.doc.OnSaveDocument(path, &why)) << why;
  CNimbrelV50Doc back;
  ASSERT_TRUE(back.OnOpenDocument(path, &why)) << why;
  EXPECT_EQ(back.m_ar3DLayers, f.ar());
  std::remove(path.c_str());
}

// The command: the file dialog, an unreadable path, a truncated file, a good file.
TEST(CrossedImport, ThroughTheFileDialog) {
  const std::string path = testing::TempDir() + "crossed_import.nm4";
  auto write = [&](const docfix::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  const docfix::Bytes good = v4fix::V4File().Write();
  struct Row { const char* name; std::string chosen; std::size_t keep; std::string message; };
  const Row rows[] = {
      {"missing", "/nonexistent/dir/x.nm4", 0,
       "File /nonexistent/dir/x.nm4 could not be opened!"},
      {"truncated", path, good.size() / 2, "Unexpected file format."},
      {"cancelled", "", 0, ""},
      {"good", path, good.size(), ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    write(docfix::Bytes(good.begin(), good.begin() + std::ptrdiff_t(r.keep)));
    if (r.chosen.empty())
      f.rec.AnswerNextFile(std::nullopt);
    else
      f.rec.AnswerNextFile(r.chosen);
    f.ed.ImportNM4();
    ASSERT_EQ(f.rec.fileDialogs.size(), 1u);
    EXPECT_TRUE(f.rec.fileDialogs[0].open);
    EXPECT_EQ(f.rec.LastText(), r.message);
    const bool imported = std::string(r.name) == "good";
    EXPECT_EQ(f.doc.m_n3DLayers, imported ? 1 : 0);
    EXPECT_EQ(f.doc.m_dWavelength, imported ? 0.55 : 1.0);
    if (!imported) continue;
    // Selection records: the substrate Sellmeier entry 4, the superstrate keeps its type,
    // the cell at element 10 table entry 1; the other cell the nearest constant to (2, 0.1).
    EXPECT_EQ(f.doc.m_propSubstrate, (CRefractiveIndexProp{MODEL_SELLMEIER, 4, 1}));
    EXPECT_EQ(f.doc.m_propSuperstrate, (CRefractiveIndexProp{MODEL_CONSTANT, 3, 1}));
    EXPECT_EQ(f.ar().at(10), MODEL_TABLE);
    EXPECT_EQ(f.ar().at(11), 1.0);
    EXPECT_EQ(f.ar().at(12), MODEL_CONSTANT);
    EXPECT_EQ(f.ar().at(13), 2.0);
    std::string why;
    EXPECT_TRUE(CheckLayerRecords(f.ar(), 1, true, &why)) << why;
  }
  std::remove(path.c_str());
}

TEST(CrossedImport, RefusedFilesChangeNothing) {
  struct Row { const char* name; void (*spoil)(CNimbrel40Doc&); };
  const Row rows[] = {
      {"Y period 0", [](CNimbrel40Doc& v) { v.m_dPeriodY = 0; }},
      {"wavelength NaN", [](CNimbrel40Doc& v) { v.m_dWavelength = std::nan(""); }},
      {"orders", [](CNimbrel40Doc& v) { v.m_nOrders = -1; }},
      {"layer count", [](CNimbrel40Doc& v) { v.m_nLayers = 3; }},
      {"record length", [](CNimbrel40Doc& v) { v.m_arLayerData[1] = 4000; }},
      {"count", [](CNimbrel40Doc& v) { v.m_arLayerData[3] = 1e9; }},
      {"entry", [](CNimbrel40Doc& v) { v.m_arSelIndexes = {{6, -4, 12}}; }},
      {"empty", [](CNimbrel40Doc& v) { v.m_arLayerData.clear(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    CNimbrel40Doc v4 = V4Grating();
    r.spoil(v4);
    std::string why;
    EXPECT_FALSE(f.ed.ImportV4(v4, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(f.ar(), std::vector<double>(20, 0.0));
    EXPECT_EQ(f.doc.m_dWavelength, 1.0);
    EXPECT_EQ(f.doc.m_propSubstrate, (CRefractiveIndexProp{MODEL_CONSTANT, 1, 0}));
    EXPECT_FALSE(f.doc.IsModified());
  }
}

// A count stored as -2.4e-185 reads as 0, as everywhere: the file is taken over whole,
// and the layer can be shown at once (the import used to take the settings over first and
// then fail on that count, leaving a half-imported document).
TEST(CrossedImport, ACountThatTruncatesToZeroIsTakenOverWhole) {
  Fixture f;
  CNimbrel40Doc v4 = V4Grating();
  v4.m_arLayerData[7] = -2.4e-185;  // record 1's X count
  v4.m_dWavelength = 6.8e-9;  // small, within what the Parameters tab takes
  std::string why;
  bool imported = false;
  EXPECT_NO_THROW(imported = f.ed.ImportV4(v4, &why));
  ASSERT_TRUE(imported) << why;
  EXPECT_EQ(f.doc.m_n3DLayers, 2);
  EXPECT_EQ(f.doc.m_dWavelength, 6.8e-9);
  f.Select(1);
  EXPECT_EQ(f.ed.m_dThickness, 0.2);
  EXPECT_EQ(Layout3DLayerPicture(f.doc, 100, 100).size(), 2u);
}

// After an import the transition fields show transition 0 of the current layer, not
// what was picked in the layer shown before.
TEST(CrossedImport, TransitionFieldsFollowTheImportedLayer) {
  Fixture f;
  ASSERT_TRUE(f.ed.InsertNxM(2, 3, kM1, kM2));
  f.ed.LButtonDown(true, 0.9, 0.9, 0.0);
  f.ed.LButtonUp(true, 0.9, 0.9);
  ASSERT_EQ(f.ed.m_strYTransition, "0.666666666667 : 1");
  ASSERT_EQ(f.ed.m_nXTransition, 3);
  std::string why;
  ASSERT_TRUE(f.ed.ImportV4(V4Grating(), &why)) << why;
  ASSERT_EQ(f.ed.m_nLayer, 1);  // record 1 of the file: Y fractions 0.5, 1; X fraction 1
  EXPECT_EQ(f.ed.m_nYTransition, 0);
  EXPECT_EQ(f.ed.m_strYTransition, "0 : 0.5");
  EXPECT_EQ(f.ed.m_dYPosition, 0.5);
  EXPECT_EQ(f.ed.m_nXTransition, 0);
  EXPECT_EQ(f.ed.m_strXTransition, "0 : 1");
  EXPECT_EQ(f.ed.m_dXPosition, 1.0);
  // From the superstrate the fields are empty.
  Fixture g;
  g.doc.m_n3DLayer = 3;
  ASSERT_TRUE(g.ed.ImportV4(V4Grating(), &why)) << why;
  EXPECT_EQ(g.ed.m_strYTransition, "");
  EXPECT_EQ(g.ed.m_strXTransition, "");
}

// After Delete the transition fields show transition 0 of the layer now current (empty
// for the substrate), not the deleted layer's.
TEST(Crossed3DEditor, TransitionFieldsFollowTheLayerLeftAfterDelete) {
  Fixture f;
  ASSERT_TRUE(f.ed.InsertNxM(2, 3, kM1, kM2));
  ASSERT_TRUE(f.ed.InsertSine(1, 2.0, kM1, kM2));
  ASSERT_EQ(f.ed.m_nLayer, 2);
  f.ed.LButtonDown(true, 0.9, 0.9, 0.0);  // the top right cell of the current layer
  f.ed.LButtonUp(true, 0.9, 0.9);
  const std::string pickedY = f.ed.m_strYTransition, pickedX = f.ed.m_strXTransition;
  ASSERT_NE(f.ed.m_nXTransition, 0);
  ASSERT_TRUE(f.ed.DeleteLayer());
  ASSERT_EQ(f.ed.m_nLayer, 1);
  const CrossedRecordRef r = FindLayerRecord(f.doc, 1);
  const auto text = [&](std::size_t lower) {
    return kit::Format("%1.12g : %1.12g", f.ar().at(lower), f.ar().at(lower + 1));
  };
  EXPECT_EQ(f.ed.m_nYTransition, 0);
  EXPECT_EQ(f.ed.m_strYTransition, text(r.YEdge(0)));
  EXPECT_EQ(f.ed.m_dYPosition, f.ar().at(r.YEdge(1)));
  EXPECT_EQ(f.ed.m_nXTransition, 0);
  EXPECT_EQ(f.ed.m_strXTransition, text(r.XEdge(0)));
  EXPECT_EQ(f.ed.m_dXPosition, f.ar().at(r.XEdge(1)));
  EXPECT_NE(f.ed.m_strYTransition + f.ed.m_strXTransition, pickedY + pickedX);
  // Down to the substrate: the fields are empty.
  ASSERT_TRUE(f.ed.DeleteLayer());
  ASSERT_EQ(f.ed.m_nLayer, 0);
  EXPECT_EQ(f.ed.m_strYTransition, "");
  EXPECT_EQ(f.ed.m_strXTransition, "");
  EXPECT_EQ(f.ed.m_nXTransition, 0);
}

// Stepping or typing another layer: the transition fields show transition 0 of the layer
// now current (empty for the substrate and the superstrate), not the cell picked on the
// layer left; staying on the layer keeps the pick.
TEST(Crossed3DEditor, TransitionFieldsFollowTheLayerSteppedTo) {
  struct Row {
    const char* name;
    bool bStep;  // the spin, else the typed layer number
    int nValue;  // the spin's delta, or the layer typed
    int nLayer;  // the layer then current
  };
  const Row rows[] = {
      {"spin down", true, 1, 1},
      {"spin up to the superstrate", true, -1, 3},
      {"typed 1", false, 1, 1},
      {"typed 0", false, 0, 0},
      {"typed 2 (the same layer)", false, 2, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    ASSERT_TRUE(f.ed.InsertNxM(2, 3, kM1, kM2));
    ASSERT_TRUE(f.ed.InsertSine(1, 2.0, kM1, kM2));  // below it: the 2 x 3 layer is layer 2
    ASSERT_EQ(f.ed.m_nLayer, 2);
    f.ed.LButtonDown(true, 0.9, 0.9, 0.0);  // the top right cell of the 2 x 3 layer
    f.ed.LButtonUp(true, 0.9, 0.9);
    const std::string pickedY = f.ed.m_strYTransition, pickedX = f.ed.m_strXTransition;
    ASSERT_EQ(pickedY, "0.666666666667 : 1");
    ASSERT_EQ(f.ed.m_nXTransition, 3);
    if (r.bStep) {
      f.ed.StepLayer(r.nValue);
    } else {
      f.ed.m_nLayer = r.nValue;
      f.ed.SelectTypedLayer();
    }
    ASSERT_EQ(f.ed.m_nLayer, r.nLayer);
    if (r.nLayer == 2) {
      EXPECT_EQ(f.ed.m_strYTransition, pickedY);
      EXPECT_EQ(f.ed.m_nXTransition, 3);
      continue;
    }
    EXPECT_EQ(f.ed.m_nYTransition, 0);
    EXPECT_EQ(f.ed.m_nXTransition, 0);
    if (r.nLayer == 1) {
      // The Sine layer: fractions B, 1 - B, 1 both ways.
      const CrossedRecordRef rec = FindLayerRecord(f.doc, 1);
      EXPECT_EQ(f.ed.m_strYTransition, kit::Format("0 : %1.12g", f.ar().at(rec.YEdge(1))));
      EXPECT_EQ(f.ed.m_dXPosition, f.ar().at(rec.XEdge(1)));
    } else {
      EXPECT_EQ(f.ed.m_strYTransition, "");
      EXPECT_EQ(f.ed.m_strXTransition, "");
    }
    // No cell of the layer left takes a material.
    EXPECT_FALSE(f.ed.ApplyMaterial(MODEL_CONSTANT, 2));
  }
}

// ---- one rule for the records ------------------------------------------------------------

// A document with one 1 x 1 record (Y count stored as `nY`), the given cell value in
// cell (0, 0)'s entry, and a tail of six zeros.
std::vector<double> OneRecord(double nY, double entry) {
  std::vector<double> ar = {0, 18, 0.5, nY, 0, 0.4, 1, 1, 0, 0.7, 1,
                            MODEL_CONSTANT, entry, MODEL_CONSTANT, 1,
                            MODEL_CONSTANT, 2, MODEL_CONSTANT, 0};
  ar.resize(ar.size() + 6, 0.0);
  return ar;
}

// What the check accepts can be walked, shown, edited, deleted and converted for the
// run: a count of -0.5 reads as 0 (the layer is one row) everywhere.
TEST(CrossedRecordRule, WhatPassesCanBeShownDeletedAndRun) {
  Fixture f;
  std::vector<double> ar = OneRecord(1, 1);
  ar[3] = -0.5;  // Y count: one row; the record keeps its length and spare elements
  f.doc.m_ar3DLayers = ar;
  f.doc.m_n3DLayers = 1;
  std::string why;
  ASSERT_TRUE(CheckLayerRecords(ar, 1, true, &why)) << why;
  f.Select(1);
  EXPECT_EQ(f.ed.m_dThickness, 0.5);
  EXPECT_EQ(f.doc.m_n3DNy, 0);
  EXPECT_EQ(f.doc.m_n3DNx, 1);  // element 1 + 0 + 5 (the closing Y fraction) read as it
  EXPECT_FALSE(Layout3DLayerPicture(f.doc, 50, 50).empty());
  const auto layers = CrossedLayersFromRecords(ar, 1, [](int, int, double& n, double& k) {
    n = 1.5;
    k = 0;
  });
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].Ny(), 0);
  EXPECT_TRUE(f.ed.DeleteLayer());
  EXPECT_EQ(f.doc.m_n3DLayers, 0);
  EXPECT_TRUE(CheckLayerRecords(f.ar(), 0, true, &why)) << why;
}

// What the walk, the picture or the run could not take is refused by the check, and so
// by the document's load, with a message that names it.
TEST(CrossedRecordRule, RefusedAtTheLoad) {
  struct Row {
    const char* name;
    std::vector<double> ar;
    int n;
    const char* why;
  };
  std::vector<double> tail(20, 0.0);
  tail[3] = 1e9;  // zero records, but the tail holds a Y count the walk would follow
  std::vector<double> tailX(20, 0.0);
  tailX[6] = 3;  // ... or an X count
  std::vector<double> fraction = OneRecord(1, 1);
  fraction[5] = 1e300;
  std::vector<double> negative = OneRecord(1, 1);
  negative[3] = -1;
  std::vector<double> shortTail = OneRecord(1, 1);
  shortTail.pop_back();
  const Row rows[] = {
      {"cell entry", OneRecord(1, -2.46e255), 1, "layer record 1: a cell holds no model entry"},
      {"tail Y count", tail, 0, "the tail after the last layer record is not zeros"},
      {"tail X count", tailX, 0, "the tail after the last layer record is not zeros"},
      {"fraction", fraction, 1, "layer record 1: a Y transition lies outside the period"},
      {"count -1", negative, 1, "layer record 1: bad Y transition count"},
      {"short tail", shortTail, 1, "no tail after the last layer record"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string why;
    EXPECT_FALSE(CheckLayerRecords(r.ar, r.n, true, &why));
    EXPECT_EQ(why, r.why);
    // The document file is refused with it ("Unexpected file format." for the user).
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    doc.m_ar3DLayers = r.ar;
    doc.m_n3DLayers = r.n;
    kit::ArchiveWriter writer;
    kit::Archive out(writer);
    doc.Serialize(out);
    CNimbrelV50Doc back;
    try {
      kit::ArchiveReader reader(std::span<const std::uint8_t>(writer.Bytes()));
      kit::Archive in(reader);
      back.Serialize(in);
      ADD_FAILURE() << "read";
    } catch (const CFileFormatError& e) {
      EXPECT_EQ(e.Detail(), std::string("crossed grating: ") + r.why);
    }
  }
}

// ---- generator bounds --------------------------------------------------------------------

// The N x M layer is refused when its records and its picture would not fit the memory
// there is, before anything is allocated or changed.
TEST(CrossedGenerators, NxMBoundedByTheMemoryItNeeds) {
  Fixture f;
  const std::int64_t cells = 1001 * 1001;
  const std::int64_t size = NxMRecordsSize(1000, 1000) + 2;
  const std::int64_t need = CrossedInsertBytes(f.doc, size, cells);
  EXPECT_EQ(need, 8 * (size + 20 + 20 + size) + cells * std::int64_t(sizeof(CLayerPictureRect)));
  const std::int64_t before = SetAvailableMemoryOverride(need - 1);
  EXPECT_FALSE(f.ed.InsertNxM(1000, 1000, kM1, kM2));
  EXPECT_EQ(f.rec.LastText().rfind("Not enough memory for the new layers", 0), 0u)
      << f.rec.LastText();
  EXPECT_EQ(f.ar(), std::vector<double>(20, 0.0));
  EXPECT_EQ(f.doc.m_n3DLayers, 0);
  SetAvailableMemoryOverride(need);
  EXPECT_TRUE(f.ed.InsertNxM(1000, 1000, kM1, kM2));
  EXPECT_EQ(f.doc.m_n3DLayers, 1);
  SetAvailableMemoryOverride(before);
}

// Indices or a thickness that are not finite refuse the stack; no entry is added.
TEST(CrossedGenerators, HolographicRefusesNonFiniteIndices) {
  struct Row {
    const char* name;
    double baseN;
    double modN;
    double harmonic;
    double thickness;
    double lambda;
  };
  const Row rows[] = {
      {"huge index", 1.5e308, 1.5e308, 0, 1, 1},
      {"finite index whose square overflows", 1.5e308, 0.2, 0, 1, 1},
      {"harmonic NaN", 1.5, 1.5, NAN, 1, 1},
      {"wavelength 0", 1.5, 1.5, 0, 1, 0},
      {"thickness inf", 1.5, 1.5, 0, INFINITY, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    f.doc.m_dWavelength = r.lambda;
    HolographicParams p;
    p.dBaseN = r.baseN;
    p.dModN = r.modN;
    p.dHarmonic[3] = r.harmonic;
    p.dThickness = r.thickness;
    p.nSteps = 4;
    p.nLayers = 3;
    EXPECT_FALSE(f.ed.InsertHolographic(p));
    ASSERT_EQ(f.rec.messages.size(), 1u);
    // A refusal of what the tool was asked to build, as the graphical editor's tools show
    // theirs: an error.
    EXPECT_EQ(f.rec.messages[0].caption, "NIMBREL ERROR");
    EXPECT_EQ(f.rec.messages[0].type & kit::MB_ICONMASK, kit::MB_ICONSTOP);
    EXPECT_EQ(f.ar(), std::vector<double>(20, 0.0));
    EXPECT_EQ(f.mats.m_arConstant.size(), 3u);
  }
}

// Cells with both slants, harmonics a2, a3 and a10, a wavelength of 0.5 and an absorbing
// modulation; the values were computed by hand from the modulation's formula. Entries are
// new (the database holds nothing near), so they hold the exact n and k.
TEST(CrossedGenerators, HolographicCellsWithSlantsAndHarmonics) {
  struct Cell { double lambda; int m; int i; int j; double n; double k; };
  const Cell cells[] = {
      {0.5, 1, 0, 0, 1.2688184402525964, 0.047795389936850903},
      {0.5, 2, 1, 2, 1.4980806370524751, 0.0095201592631187944},
      {0.5, 2, 3, 3, 1.6189684036176628, 0.039742100904415684},
      {0.5, 1, 2, 0, 1.405438125140003, 0.013640468714999273},
      {1.0, 1, 0, 0, 1.4270261312037753, 0.008243467199056163},  // k = |0.01 + 0.05 f|, f < 0
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.lambda);
    SCOPED_TRACE(c.m * 100 + c.i * 10 + c.j);
    CMaterials mats;
    mats.m_arConstant = {{"Far", 9.0, 0.0}};
    HolographicParams p;
    p.dThickness = 0.6;
    p.dBaseN = 1.5;
    p.dModN = 0.2;
    p.dBaseK = 0.01;
    p.dModK = 0.05;
    p.dSlantX = -35;
    p.dSlantY = 20;
    p.nSteps = 3;
    p.nLayers = 2;
    p.dHarmonic = {0.5, -0.25, 0, 0, 0, 0, 0, 0, 0.1};
    const GeneratedRecords g = MakeHolographicRecords(p, c.lambda, mats);
    ASSERT_EQ(g.nRecords, 2);
    std::vector<double> ar = {0};
    ar.insert(ar.end(), g.values.begin(), g.values.end());
    CrossedRecordRef r;
    r.s = static_cast<std::size_t>(CrossedRecordStart(ar, c.m));
    r.nY = r.nX = 3;
    EXPECT_DOUBLE_EQ(ar.at(r.Thickness()), 0.3);
    const std::size_t at = r.Cell(c.i, c.j);
    EXPECT_EQ(ar.at(at), MODEL_CONSTANT);
    const CConstantIndex& e = mats.m_arConstant.at(static_cast<std::size_t>(ar.at(at + 1)));
    EXPECT_NEAR(e.m_dN, c.n, 1e-12);
    EXPECT_NEAR(e.m_dK, c.k, 1e-12);
  }
}

// ---- the records in the crossed solver's layout ----------------------------------------

TEST(CrossedRecords, FirstBlockPairsWithTheYPeriod) {
  Fixture f;
  ASSERT_TRUE(f.ed.InsertNxM(1, 2, kM1, kM2));
  const auto layers = CrossedLayersFromRecords(f.ar(), 1, [](int, int e, double& n, double& k) {
    n = e;
    k = 0;
  });
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].Ny(), 1);
  EXPECT_EQ(layers[0].Nx(), 2);
  const std::vector<double> v = BuildCrossedVector(layers);
  EXPECT_EQ(v[1], 1.0);  // thickness
  EXPECT_EQ(v[2], 2.0);  // nX, across the X period
  EXPECT_EQ(v[3], 1.0);  // nY, across the Y period
  EXPECT_EQ(v[4], 0.5);  // first Y interval's upper edge
  EXPECT_DOUBLE_EQ(v[5], 1.0 / 3);  // then its first X interval's right edge
}

}  // namespace
