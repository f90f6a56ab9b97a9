/*
 * Builds the parameter dialogs of the 3D generators around a list of bindings, each tying an edit
 * to an int or double member. The derived constructors lay out their rows with helpers that also
 * create the bindings and connections. A caller sets the members, calls OnInitDialog to show them,
 * runs the dialog and reads the members back once it was accepted. Focus-out and OK both copy
 * fields to members through UpdateData, so members can change before the user confirms.
 */
#include "editors/ui/3DDialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <cfloat>
#include <climits>

#include "editors/crossed/MaterialLabel.h"
#include "editors/nm4/DataExchange.h"
#include "kit/ui/EditR.h"
#include "kit/ui/ElidedLabel.h"
#include "kit/ui/Teardown.h"
#include "shell/NimbrelV50Doc.h"

// ---- C3DFieldDialog ----------------------------------------------------------------------

C3DFieldDialog::C3DFieldDialog(QWidget* parent) : QDialog(parent) {}

// Runs before m_bindings is destroyed and before QWidget deletes the child edits. A focus-out
// during that deletion would otherwise reach UpdateData, which writes through pointers into a
// derived dialog that is already gone.
C3DFieldDialog::~C3DFieldDialog() { kitui::DetachFromChildren(this); }

// Keeps pValue as long as the dialog lives, so it must point at something that lives as long, such
// as a member of the dialog. The limits are stored as double, which holds a 32-bit int exactly, so
// INT_MIN and INT_MAX survive the conversion back in UpdateData.
CEditR* C3DFieldDialog::AddInt(QGridLayout* grid, int row, const char* label, int* pValue,
                               int nMin, int nMax, const char* name) {
  auto* edit = new CEditR(this);
  edit->setObjectName(name);
  grid->addWidget(new QLabel(label, this), row, 0);
  grid->addWidget(edit, row, 1);
  // Just one of the two value pointers is set; UpdateData takes a null pInt to mean a double
  // field.
  m_bindings.push_back({edit, pValue, nullptr, double(nMin), double(nMax)});
  // Leaving one edit takes the whole form, not just that edit.
  connect(edit, &CEditR::killFocus, this, [this] { OnKillFocusUpdateData(); });
  return edit;
}

CEditR* C3DFieldDialog::AddDouble(QGridLayout* grid, int row, const char* label, double* pValue,
                                  double dMin, double dMax, const char* name) {
  auto* edit = new CEditR(this);
  edit->setObjectName(name);
  grid->addWidget(new QLabel(label, this), row, 0);
  grid->addWidget(edit, row, 1);
  m_bindings.push_back({edit, nullptr, pValue, dMin, dMax});
  connect(edit, &CEditR::killFocus, this, [this] { OnKillFocusUpdateData(); });
  return edit;
}

// Cancel goes straight to reject and restores nothing: values taken at an earlier focus-out stay
// in the members, so callers must check the result before using them.
void C3DFieldDialog::AddButtons(QGridLayout* grid, int row) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(box, row, 0, 1, 3);
}

// Works in the order the fields were added and does not roll back. In the N x M dialog, a 4
// accepted for Y stays in m_nYTransitions even if the X field is then refused.
bool C3DFieldDialog::UpdateData(bool bSaveAndValidate) {
  for (const Binding& b : m_bindings) {
    if (!bSaveAndValidate) {
      b.pEdit->setText(QString::fromStdString(b.pInt ? nm4::FieldText(*b.pInt)
                                                     : nm4::FieldText(*b.pDouble)));
      continue;
    }
    const std::string text = b.pEdit->text().toStdString();
    const bool ok = b.pInt ? nm4::ExchangeInt(text, int(b.dMin), int(b.dMax), *b.pInt)
                           : nm4::ExchangeDouble(text, b.dMin, b.dMax, *b.pDouble);
    if (!ok) return false;
  }
  return true;
}

bool C3DFieldDialog::OnOK() {
  if (!UpdateData(true)) return false;
  accept();
  return true;
}

// ---- C3DTwoMaterialDialog ---------------------------------------------------------------

C3DTwoMaterialDialog::C3DTwoMaterialDialog(QWidget* parent, CNimbrelV50Doc* pDoc,
                                           MaterialPicker picker)
    : C3DFieldDialog(parent), m_pDoc(pDoc), m_picker(std::move(picker)) {}

void C3DTwoMaterialDialog::AddMaterials(QGridLayout* grid, int row, const char* label1,
                                        const char* label2) {
  m_btnSelect1 = new QPushButton("Select 1", this);
  m_btnSelect1->setObjectName("btnSelect1");
  m_btnSelect2 = new QPushButton("Select 2", this);
  m_btnSelect2->setObjectName("btnSelect2");
  m_staticMaterial1 = new kitui::CElidedLabel(this);
  m_staticMaterial1->setObjectName("staticMaterial1");
  m_staticMaterial2 = new kitui::CElidedLabel(this);
  m_staticMaterial2->setObjectName("staticMaterial2");
  grid->addWidget(new QLabel(label1, this), row, 0);
  grid->addWidget(m_staticMaterial1, row, 1);
  grid->addWidget(m_btnSelect1, row, 2);
  grid->addWidget(new QLabel(label2, this), row + 1, 0);
  grid->addWidget(m_staticMaterial2, row + 1, 1);
  grid->addWidget(m_btnSelect2, row + 1, 2);
  connect(m_btnSelect1, &QPushButton::clicked, this, [this] { OnSelectMaterial1(); });
  connect(m_btnSelect2, &QPushButton::clicked, this, [this] { OnSelectMaterial2(); });
}

// Takes the entry before the type, the reverse of the picker and ModelEntry; both are int, so the
// compiler will not notice a swap. The leading :: is needed to reach the free function instead of
// this member. Without a document the wavelength is 1.0.
std::string C3DTwoMaterialDialog::FormatMaterialLabel(int nEntry, int nModelType) const {
  return ::FormatMaterialLabel(g_materials, m_pDoc ? m_pDoc->m_dWavelength : 1.0, nModelType,
                               nEntry);
}

void C3DTwoMaterialDialog::ShowLabels() {
  m_staticMaterial1->setText(QString::fromStdString(m_strMaterial1));
  m_staticMaterial2->setText(QString::fromStdString(m_strMaterial2));
}

// Call it after setting the model types and entries and before running the dialog, since the
// constructor shows neither values nor labels.
void C3DTwoMaterialDialog::OnInitDialog() {
  m_strMaterial1 = FormatMaterialLabel(m_nModelEntry1, m_nModelType1);
  m_strMaterial2 = FormatMaterialLabel(m_nModelEntry2, m_nModelType2);
  UpdateData(false);
  ShowLabels();
}

void C3DTwoMaterialDialog::OnSelectMaterial(int n) {
  // References to the chosen slot let one body serve both buttons; an n other than 1 means the
  // second material.
  int& type = n == 1 ? m_nModelType1 : m_nModelType2;
  int& entry = n == 1 ? m_nModelEntry1 : m_nModelEntry2;
  const auto chosen = m_picker(this, m_pDoc, type, entry, 1);
  // A cancelled picker leaves the slot and its label as they were.
  if (!chosen) return;
  type = chosen->m_nModelType;
  entry = chosen->m_nModelEntry;
  (n == 1 ? m_strMaterial1 : m_strMaterial2) = FormatMaterialLabel(entry, type);
  UpdateData(false);
  ShowLabels();
}

// ---- the three dialogs ------------------------------------------------------------------

C3DNxMDialog::C3DNxMDialog(QWidget* parent, CNimbrelV50Doc* pDoc, MaterialPicker picker)
    : C3DTwoMaterialDialog(parent, pDoc, std::move(picker)) {
  setWindowTitle("3D NxM Grating Layer");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Enter the number of X and Y index transitions (>=0)", this), 0, 0,
                  1, 3);
  AddInt(grid, 1, "Number Y transitions:", &m_nYTransitions, 0, 10000, "editYTransitions");
  AddInt(grid, 2, "Number X transitions:", &m_nXTransitions, 0, 10000, "editXTransitions");
  // Takes rows 3 and 4, one per material, so the buttons go to row 5.
  AddMaterials(grid, 3, "Material 1:", "Material 2:");
  AddButtons(grid, 5);
}

C3DSineDialog::C3DSineDialog(QWidget* parent, CNimbrelV50Doc* pDoc, MaterialPicker picker)
    : C3DTwoMaterialDialog(parent, pDoc, std::move(picker)) {
  setWindowTitle("3D Sinusoidal interface");
  auto* grid = new QGridLayout(this);
  AddInt(grid, 0, "Number layers:", &m_nLayers, 1, 10000, "editLayers");
  AddDouble(grid, 1, "Total Thickness:", &m_dThickness, 0.0, 1e14, "editThickness");
  AddMaterials(grid, 2, "Top material:", "Surface material:");
  AddButtons(grid, 4);
}

C3DHoloDialog::C3DHoloDialog(QWidget* parent) : C3DFieldDialog(parent) {
  setWindowTitle("Dialog");
  auto* grid = new QGridLayout(this);
  // The lowest finite double is -DBL_MAX; DBL_MIN is the smallest positive normal value and would
  // shut out zero and negatives.
  const double lo = -DBL_MAX;
  const double hi = DBL_MAX;
  // The running row keeps the layout in step: six caption lines fill rows 0 to 5, Thickness lands
  // on 6, a2 on 15, a10 on 23 and the buttons on 24.
  int row = 0;
  for (const char* text :
       {"Index = n1 + n2 [Sin(K x + S z tan(phi)) + a2 Sin(2K x + S tan(phi)) + ... + a10 "
        "Sin(10K x + S z tan(phi)) ]",
        "n1 = Base Index", "n2 = Modulation Index", "K = 2 pi / Period", "phi = slant angle",
        "S = 2 pi / Thickness"})
    grid->addWidget(new QLabel(text, this), row++, 0, 1, 3);
  AddDouble(grid, row++, "Thickness", &m_dThickness, lo, hi, "editThickness");
  AddDouble(grid, row++, "Base Index n", &m_dBaseN, lo, hi, "editBaseN");
  AddDouble(grid, row++, "Base Index k", &m_dBaseK, lo, hi, "editBaseK");
  AddDouble(grid, row++, "Modulation Index n", &m_dModN, lo, hi, "editModN");
  AddDouble(grid, row++, "Modulation Index k", &m_dModK, lo, hi, "editModK");
  AddDouble(grid, row++, "Slant angle = [slantX,", &m_dSlantX, lo, hi, "editSlantX");
  AddDouble(grid, row++, "slantY]", &m_dSlantY, lo, hi, "editSlantY");
  AddInt(grid, row++, "Number of steps", &m_nSteps, INT_MIN, INT_MAX, "editSteps");
  AddInt(grid, row++, "Number of layers", &m_nLayers, INT_MIN, INT_MAX, "editLayers");
  for (int h = 0; h < 9; ++h) {
    static const char* const names[9] = {"a2:", "a3:", "a4:", "a5:", "a6:",
                                         "a7:", "a8:", "a9:", "a10:"};
    // Index h holds coefficient a(h+2), so 0 is a2 and 8 is a10. The label also serves as the
    // object name.
    AddDouble(grid, row++, names[h], &m_dHarmonic[static_cast<std::size_t>(h)], lo, hi,
              names[h]);
  }
  AddButtons(grid, row);
}

// Copies the members, not the texts, so it gives what UpdateData last took. The result stays
// usable after the dialog is gone.
HolographicParams C3DHoloDialog::Params() const {
  HolographicParams p;
  p.dThickness = m_dThickness;
  p.dBaseN = m_dBaseN;
  p.dBaseK = m_dBaseK;
  p.dModN = m_dModN;
  p.dModK = m_dModK;
  p.dSlantX = m_dSlantX;
  p.dSlantY = m_dSlantY;
  p.nSteps = m_nSteps;
  p.nLayers = m_nLayers;
  p.dHarmonic = m_dHarmonic;
  return p;
}
