// The material selection dialog's logic: initial choice, model changes, the index
// text and the swatch colours, Apply.
#include <gtest/gtest.h>

#include "materials/presenters/ColorMapPresenter.h"
#include "materials/presenters/ModelNames.h"
#include "materials/presenters/RefIdxSelPresenter.h"
#include "shell/NimbrelV50Doc.h"

namespace {

// Drives the selection dialog's presenter without a window. Open sets the caller's choice and runs
// OnInitDialog, which fills the material list, evaluates the index at the document's wavelength
// and derives the text and two swatch colours from it. The selection handlers repeat that work for
// a new model or entry, while the result in m_prop waits for OnApply. Both pointers must be set
// before OnInitDialog, as SetUp does.
class RefIdxSel : public ::testing::Test {
 protected:
  void SetUp() override {
    db.AddDefaults();
    doc.OnNewDocument();
    sel.m_pMaterials = &db;
    sel.m_pDoc = &doc;
  }
  void Open(int nModel, int nEntry, int bUpdate = 1) {
    sel.m_nModelType = nModel;
    sel.m_nModelEntry = nEntry;
    sel.m_bUpdate = bUpdate;
    sel.OnInitDialog();
  }
  // The presenter holds pointers to db and doc, so changes a test makes to them after Open are
  // seen by the next handler call.
  CMaterials db;
  CNimbrelV50Doc doc;
  CRefIdxSelPresenter sel;
};

TEST_F(RefIdxSel, OpensOnTheCallersChoice) {
  Open(MODEL_CONSTANT, 1);
  EXPECT_EQ(sel.m_nModelSel, 0);
  EXPECT_EQ(sel.m_arMaterials, (std::vector<std::string>{"Ones", "One.25", "One.5"}));
  EXPECT_EQ(sel.m_nMaterialSel, 1);
  EXPECT_EQ(sel.m_arMaterials[1], "One.25");
  EXPECT_EQ(sel.m_strIndexText, "Index = (1.25000, 0.00000)");
  EXPECT_EQ(sel.m_crBack, doc.GetRealColor(1.25));
  EXPECT_EQ(sel.m_crHatch, doc.GetImagColor(0.0));
  // n = 1.25 lies halfway between the stops 1.0 (white) and 1.5 (250, 250, 50).
  EXPECT_EQ(sel.m_crBack, MakeColorRef(252, 252, 152));
  EXPECT_EQ(sel.m_crHatch, 0xFAFAFAu);
}

TEST_F(RefIdxSel, EvaluatesAtTheDocumentsWavelength) {
  // Set before Open, because opening already evaluates the index.
  doc.m_dWavelength = 0.5876;  // the d line: BK7 has nd = 1.5168
  Open(MODEL_SCHOTT, 0);
  EXPECT_EQ(sel.m_strIndexText, "Index = (1.51680, 0.00000)");
}

TEST_F(RefIdxSel, AnEntryPastTheListSelectsTheFirst) {
  // The list has three constants, so 3 is the first index past its end; -1 covers the other side.
  for (int entry : {3, 4, 100, -1}) {
    SCOPED_TRACE(entry);
    Open(MODEL_CONSTANT, entry);
    EXPECT_EQ(sel.m_nModelEntry, 0);
    EXPECT_EQ(sel.m_nMaterialSel, 0);
    EXPECT_EQ(sel.m_strIndexText, "Index = (1.00000, 0.00000)");
  }
}

TEST_F(RefIdxSel, ChangingTheModelKeepsAnEntryInsideTheNewList) {
  CSchott second = db.m_arSchott[0];
  second.m_strName = "BK7 copy";
  db.m_arSchott.push_back(second);

  Open(MODEL_CONSTANT, 1);
  // The handler takes a list position, which is the model code less one.
  EXPECT_TRUE(sel.OnSelchangeModel(MODEL_SCHOTT - 1));  // two Schott entries: 1 stays
  EXPECT_EQ(sel.m_nModelType, MODEL_SCHOTT);
  EXPECT_EQ(sel.m_nModelEntry, 1);
  EXPECT_EQ(sel.m_nMaterialSel, 1);
  EXPECT_EQ(sel.m_arMaterials, (std::vector<std::string>{"BK7", "BK7 copy"}));

  sel.OnSelchangeModel(MODEL_SELLMEIER - 1);  // one entry: back to the first
  EXPECT_EQ(sel.m_nModelType, MODEL_SELLMEIER);
  EXPECT_EQ(sel.m_nModelEntry, 0);
  EXPECT_EQ(sel.m_arMaterials, (std::vector<std::string>{"FulsedSilica"}));
}

TEST_F(RefIdxSel, SelectingAMaterialEvaluatesIt) {
  Open(MODEL_CONSTANT, 0);
  EXPECT_TRUE(sel.OnSelchangeMaterial(2));
  EXPECT_EQ(sel.m_nModelEntry, 2);
  EXPECT_EQ(sel.m_strIndexText, "Index = (1.50000, 0.00000)");
  // A COLORREF keeps red in the lowest byte: 0x32FAFA is blue 50, green 250, red 250.
  EXPECT_EQ(sel.m_crBack, 0x32FAFAu);  // exactly the stop 1.5
}

TEST_F(RefIdxSel, AnUnchangedIndexTextLeavesTheSwatchAlone) {
  db.m_arConstant.push_back({"Twin", 1.5, 0.0});
  Open(MODEL_CONSTANT, 2);  // One.5
  const COLORREF back = sel.m_crBack;
  // With both stops red, a recomputation would turn the swatch red whatever the index. The old
  // colour surviving the selection proves that none took place.
  doc.m_arRealColorMap = {{0.0, 0x0000FF}, {4.0, 0x0000FF}};
  EXPECT_FALSE(sel.OnSelchangeMaterial(3));  // Twin prints the same
  EXPECT_EQ(sel.m_nModelEntry, 3);
  EXPECT_EQ(sel.m_crBack, back);
  // The colour-map dialog's return recomputes from the index last shown.
  sel.RecomputeColors();
  EXPECT_EQ(sel.m_crBack, 0x0000FFu);
}

TEST_F(RefIdxSel, AnUnknownModelSelectsNothing) {
  for (int model : {0, 8, -3}) {
    SCOPED_TRACE(model);
    // A new presenter for each code, so that no list or text from the pass before can hide a
    // missing reset.
    CRefIdxSelPresenter fresh;
    fresh.m_pMaterials = &db;
    fresh.m_pDoc = &doc;
    fresh.m_nModelType = model;
    fresh.m_nModelEntry = 2;
    fresh.OnInitDialog();
    EXPECT_EQ(fresh.m_nModelSel, -1);
    EXPECT_TRUE(fresh.m_arMaterials.empty());
    EXPECT_EQ(fresh.m_nMaterialSel, -1);
    EXPECT_EQ(fresh.m_strIndexText, "");
  }
}

TEST_F(RefIdxSel, AnEmptyModelListShowsWhatEntryZeroEvaluatesTo) {
  // Starts at 1.50000 so that the 1.00000 expected below cannot be a leftover text.
  Open(MODEL_CONSTANT, 2);
  db.m_arDrude.clear();
  sel.OnSelchangeModel(MODEL_DRUDE - 1);
  EXPECT_TRUE(sel.m_arMaterials.empty());
  EXPECT_EQ(sel.m_nMaterialSel, -1);
  EXPECT_EQ(sel.m_nModelEntry, 0);
  EXPECT_EQ(sel.m_strIndexText, "Index = (1.00000, 0.00000)");
}

TEST_F(RefIdxSel, ApplyCopiesTheChoiceIntoTheResult) {
  Open(MODEL_CONSTANT, 1, 1);
  EXPECT_EQ(sel.m_prop, CRefractiveIndexProp(1, 1, 1));  // defaults until Apply
  sel.OnSelchangeModel(MODEL_TABLE - 1);
  sel.OnLambdaUpdate(false);
  // The new model and the cleared flag are held in the presenter's own fields; the result still
  // has its default values.
  EXPECT_EQ(sel.m_prop, CRefractiveIndexProp(1, 1, 1));
  sel.OnApply();
  EXPECT_EQ(sel.m_prop.m_nModelType, MODEL_TABLE);
  // Entry 1 did not fit the Table list, which has one entry, so the model change had already put
  // it back to 0.
  EXPECT_EQ(sel.m_prop.m_nModelEntry, 0);
  EXPECT_EQ(sel.m_prop.m_bUpdateRefractiveIndex, 0);
}

}  // namespace
