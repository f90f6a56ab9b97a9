/*
 * Builds layer geometry for the 2-D canvas from dialogs and imported files. Each command gathers
 * its input, computes into a local CanvasDrawing and reaches ApplyDrawing only when every earlier
 * step succeeded; it returns true only then. The hologram dialogs redraw their sketch from the
 * field text as it is typed, and the command reads their parameters after OK. In the profile
 * dialog the point grid model is the authority: a cell edit is written to it, checked there and
 * shown again, which also refreshes both pictures. Rows and columns count from 1 in the model and
 * from 0 in Qt, so the widget code shifts between them.
 */
#include "editors/ui/ProfileToolDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <memory>

#include "editors/canvas/CanvasController.h"
#include "editors/crossed/V4Import.h"
#include "editors/profile/CanvasDrawing.h"
#include "editors/profile/TextImport.h"
#include "editors/profile/V4CanvasImport.h"
#include "kit/archive/Archive.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "kit/ui/EditR.h"
#include "shell/NimbrelV50Doc.h"

namespace {

// The fields are exchanged as numbers without range checks.
constexpr double kAny = DBL_MAX;

}  // namespace

// ---- CVolHolCustGrid -----------------------------------------------------------------

CVolHolCustGrid::CVolHolCustGrid(QWidget* parent, int nOneRow)
    : QTableWidget(kHologramCoefficientRows, 2, parent) {
  setObjectName("gridCoef");
  setHorizontalHeaderLabels({"Ak", "Bk"});
  for (int r = 1; r <= kHologramCoefficientRows; ++r)
    for (int c = 1; c <= 2; ++c) SetCellText(r, c, "0");
  // nOneRow counts from 1 and must lie within the table; it selects the Ak coefficient that starts
  // at 1 while all others start at 0.
  SetCellText(nOneRow, 1, "1");
}

// A cell has no item until one is set, so it is created on demand; the table takes ownership of
// it.
void CVolHolCustGrid::SetCellText(int nRow, int nCol, const QString& text) {
  QTableWidgetItem* it = item(nRow - 1, nCol - 1);
  if (!it) {
    it = new QTableWidgetItem;
    setItem(nRow - 1, nCol - 1, it);
  }
  it->setText(text);
}

// Row 1 of the table lands in index 0 of Ak and Bk. A cell without an item counts as 0.
HologramCoefficients CVolHolCustGrid::Coefficients() const {
  HologramCoefficients c;
  for (int r = 0; r < kHologramCoefficientRows && r < rowCount(); ++r) {
    const QTableWidgetItem* a = item(r, 0);
    const QTableWidgetItem* b = item(r, 1);
    c.Ak[static_cast<std::size_t>(r)] = a ? CoefficientFromText(a->text().toStdString()) : 0.0;
    c.Bk[static_cast<std::size_t>(r)] = b ? CoefficientFromText(b->text().toStdString()) : 0.0;
  }
  return c;
}

// ---- the two hologram dialogs ------------------------------------------------------------

CHologramDlgBase::CHologramDlgBase(QWidget* parent, double dThickness)
    : C3DFieldDialog(parent), m_dThickness(dThickness) {}

// Takes grid rows 0 to 4, so the derived dialogs continue at row 5. The fields are bound to
// members by address, and the names at the end let other code find an edit with findChild.
void CHologramDlgBase::AddIndexFields(QGridLayout* grid) {
  AddDouble(grid, 0, "Thickness", &m_dThickness, -kAny, kAny, "editThickness");
  AddDouble(grid, 1, "Base Index (n)", &m_dBaseN, -kAny, kAny, "editBaseN");
  AddDouble(grid, 2, "Base Index (k)", &m_dBaseK, -kAny, kAny, "editBaseK");
  AddDouble(grid, 3, "Modulation Index (n)", &m_dModN, -kAny, kAny, "editModN");
  AddDouble(grid, 4, "Modulation Index (k)", &m_dModK, -kAny, kAny, "editModK");
}

// Must be called last in a derived constructor. It lays out around the nRows field rows already
// added: with 8, the sketch goes to row 8 under the fields, the table spans rows 0 to 8 beside
// them and the buttons take row 9. It also ends in Picture(), which the derived class supplies; a
// call from the base constructor would not reach that override.
void CHologramDlgBase::AddCoefficients(QGridLayout* grid, int nRows, int nOneRow) {
  m_wndPicture = new CSketchView(this);
  grid->addWidget(m_wndPicture, nRows, 0, 1, 2);
  m_gridCoef = new CVolHolCustGrid(this, nOneRow);
  grid->addWidget(m_gridCoef, 0, 2, nRows + 1, 1);
  AddButtons(grid, nRows + 1);
  // Runs before the signals are connected, so filling the fields does not redraw the sketch once
  // per field.
  UpdateData(false);
  // Wires the edits that exist at this moment; a field added later would not update the sketch.
  for (CEditR* edit : findChildren<CEditR*>())
    connect(edit, &QLineEdit::textChanged, this, &CHologramDlgBase::ShowPicture);
  ShowPicture();
}

void CHologramDlgBase::ShowPicture() { m_wndPicture->SetSketch(Picture()); }

CVolumeHologramDlg::CVolumeHologramDlg(QWidget* parent) : CHologramDlgBase(parent, 1.0) {
  setWindowTitle("Volume Hologram");
  auto* grid = new QGridLayout(this);
  AddIndexFields(grid);
  AddDouble(grid, 5, "Slant angle", &m_dSlant, -kAny, kAny, "editSlant");
  // The limits let zero and negative numbers through; the count that results from them is checked
  // by the command after OK.
  AddInt(grid, 6, "Number of steps", &m_nSteps, INT_MIN, INT_MAX, "editSteps");
  AddInt(grid, 7, "Number of layers", &m_nLayers, INT_MIN, INT_MAX, "editLayers");
  AddCoefficients(grid, 8, 2);  // the first harmonic is row 2
}

// Runs on each keystroke, before an exchange has stored the text in the members, so it looks up
// the edits themselves. The names must match those given when the fields were added.
DialogSketch CVolumeHologramDlg::Picture() const {
  return VolumeHologramSketch(SketchFieldValue(findChild<CEditR*>("editSlant"), m_dSlant),
                              SketchFieldValue(findChild<CEditR*>("editLayers"), m_nLayers),
                              SketchFieldValue(findChild<CEditR*>("editSteps"), m_nSteps));
}

// Reads the members, not the edits, so it reflects what the user typed only after the dialog was
// accepted.
VolumeHologramParams CVolumeHologramDlg::Params() const {
  VolumeHologramParams p;
  FillIndexParams(p);
  p.dSlant = m_dSlant;
  p.nSteps = m_nSteps;
  p.nLayers = m_nLayers;
  return p;
}

// Despite its class name this dialog serves the Bragg reflector command. It has no slant or step
// fields, and its thickness starts at 0.5 instead of 1.
CSurfaceHolDlg::CSurfaceHolDlg(QWidget* parent) : CHologramDlgBase(parent, 0.5) {
  setWindowTitle("Bragg Reflector");
  auto* grid = new QGridLayout(this);
  AddIndexFields(grid);
  AddInt(grid, 5, "Number of layers", &m_nLayers, INT_MIN, INT_MAX, "editLayers");
  AddCoefficients(grid, 6, 1);  // the first harmonic is row 1
}

DialogSketch CSurfaceHolDlg::Picture() const {
  return BraggReflectorSketch(SketchFieldValue(findChild<CEditR*>("editLayers"), m_nLayers));
}

BraggReflectorParams CSurfaceHolDlg::Params() const {
  BraggReflectorParams p;
  FillIndexParams(p);
  p.nLayers = m_nLayers;
  return p;
}

// ---- the profile tool -------------------------------------------------------------------

CCustCntrlGridWnd::CCustCntrlGridWnd(QWidget* parent) : QTableWidget(parent) {
  setObjectName("gridPoints");
  connect(this, &QTableWidget::cellChanged, this, [this](int r, int c) {
    // cellChanged also fires when the program writes a cell. Without this flag ShowCells would set
    // off a validation, which calls ShowCells again.
    if (!m_bShowing) OnValidateCell(r + 1, c + 1);
  });
}

// Copies the model into the table and then reports the change through onChanged.
void CCustCntrlGridWnd::ShowCells() {
  m_bShowing = true;
  setRowCount(m_grid.GetRowCount());
  setColumnCount(m_grid.GetColCount());
  for (int r = 1; r <= m_grid.GetRowCount(); ++r)
    for (int c = 1; c <= m_grid.GetColCount(); ++c) {
      const QString text = QString::fromStdString(m_grid.GetCell(r, c));
      QTableWidgetItem* it = item(r - 1, c - 1);
      if (!it) {
        it = new QTableWidgetItem;
        setItem(r - 1, c - 1, it);
      }
      if (it->text() != text) it->setText(text);
    }
  clearSpans();
  // Zero-based arguments: row 2, columns 3 to 5. Old spans are cleared first because the caption
  // may no longer be covered after a change of type.
  if (m_grid.IsCaptionCovered()) setSpan(1, 2, 1, 3);
  if (QTableWidgetItem* caption = item(1, 2)) {
    QFont f = caption->font();
    f.setBold(true);
    // A new font also raises cellChanged, so this has to happen while m_bShowing is still set.
    caption->setFont(f);
  }
  FitColumns();
  // Cleared before the callback, so a cell changed from there on is validated again.
  m_bShowing = false;
  if (onChanged) onChanged();
}

// Widens the caption's columns until its text fits, then sets a minimum width that leaves room for
// all columns, the row header and the vertical scroll bar.
void CCustCntrlGridWnd::FitColumns() {
  resizeColumnsToContents();
  // The caption spans columns 3 to 5 (or stands in column 3 alone): they share its width.
  if (const QTableWidgetItem* caption = item(1, 2)) {
    const int span = columnSpan(1, 2);
    const int need = QFontMetrics(caption->font()).horizontalAdvance(caption->text()) + 12;
    int have = 0;
    for (int c = 2; c < 2 + span && c < columnCount(); ++c) have += columnWidth(c);
    for (int c = 2; have < need && c < 2 + span && c < columnCount(); ++c) {
      // Splits the missing width over the columns still to come, rounding up so that the last one
      // closes the gap. With need 200, have 150 and three columns, they gain 17, 17 and 16.
      const int more = (need - have + (2 + span - c) - 1) / (2 + span - c);
      setColumnWidth(c, columnWidth(c) + more);
      have += more;
    }
  }
  int width = 2 * frameWidth() + verticalHeader()->sizeHint().width() +
              verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < columnCount(); ++c) width += columnWidth(c);
  setMinimumWidth(width);
}

void CCustCntrlGridWnd::BuildProfilePoints(int nType) {
  m_grid.BuildProfilePoints(nType);
  ShowCells();
}

// The typed text goes into the model first, and the model's check may alter cells, so the whole
// table is shown again. The message comes last, when table and model agree, because a message box
// runs its own event loop.
void CCustCntrlGridWnd::OnValidateCell(int nRow, int nCol) {
  const QTableWidgetItem* it = item(nRow - 1, nCol - 1);
  m_grid.SetCell(nRow, nCol, it ? it->text().toStdString() : std::string());
  const std::optional<std::string> message = m_grid.OnValidateCell(nRow, nCol);
  ShowCells();
  if (message) kit::AfxMessageBox(*message);
}

void CCustCntrlGridWnd::TypeCell(int nRow, int nCol, const QString& text) {
  QTableWidgetItem* it = item(nRow - 1, nCol - 1);
  if (!it) {
    setItem(nRow - 1, nCol - 1, new QTableWidgetItem(text));  // cellChanged checks it
    return;
  }
  // Goes through cellChanged like typing does. Text equal to what the cell already holds raises no
  // signal and so is not checked.
  it->setText(text);
}

CCustom2DDlgWnd::CCustom2DDlgWnd(CCustomComponent* parent) : QWidget(parent), m_pParent(parent) {
  setObjectName("wndPreview");
  setMinimumSize(220, 160);
}

// Yields nothing for a grid of two rows or fewer, and paintEvent then leaves the white area blank.
// The points are fitted to the widget less 6 pixels on each side, the same area that paintEvent
// fills: 208 by 148 at the minimum size.
std::vector<CanvasPoint> CCustom2DDlgWnd::PreviewPoints() const {
  if (!m_pParent->m_pGrid || m_pParent->m_pGrid->Grid().GetRowCount() <= 2) return {};
  return ProfilePreviewPoints(m_pParent->m_pGrid->Grid().GetPointList(), width() - 12,
                              height() - 12);
}

void CCustom2DDlgWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(6, 6, width() - 12, height() - 12, Qt::white);
  const std::vector<CanvasPoint> pts = PreviewPoints();
  if (pts.empty()) return;
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  if (m_pParent->m_nProfileType == PROFILE_SPLINE) {
    QPainterPath path(QPointF(pts[0].x, pts[0].y));
    // After the start point, each three points make one curve: two control points and an end
    // point. Seven points give curves ending at indices 3 and 6; leftover points that do not
    // complete a group are ignored.
    for (std::size_t i = 1; i + 2 < pts.size(); i += 3)
      path.cubicTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
    p.drawPath(path);
    return;
  }
  QPolygon poly;
  for (const CanvasPoint& pt : pts) poly << QPoint(pt.x, pt.y);
  // drawPolygon joins the last point to the first, unlike the spline path above, whose outline
  // stays open.
  p.drawPolygon(poly);
}

CCustomComponent::CCustomComponent(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Custom Profile Construction");
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Select profile type:", this));
  m_comboType = new QComboBox(this);
  m_comboType->setObjectName("comboType");
  // The position in the list is the profile type itself; OnSelChangeProfileType relies on that.
  for (int t = 0; t < kProfileTypeCount; ++t) m_comboType->addItem(ProfileTypeName(t));
  row->addWidget(m_comboType);
  top->addLayout(row);
  auto* body = new QHBoxLayout;
  m_pGrid = new CCustCntrlGridWnd(this);
  body->addWidget(m_pGrid, 2);
  // The preview of the points above the picture of the type.
  auto* right = new QVBoxLayout;
  m_wndPreview = new CCustom2DDlgWnd(this);
  right->addWidget(m_wndPreview, 1);
  m_wndPicture = new CSketchView(this);
  right->addWidget(m_wndPicture, 1);
  body->addLayout(right, 1);
  top->addLayout(body);
  m_wndHelp = new QLabel(this);
  m_wndHelp->setObjectName("wndHelp");
  m_wndHelp->setWordWrap(true);
  top->addWidget(m_wndHelp);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(box);
  // Set only after both pictures exist, since ShowProfile uses them, and before the first build,
  // which calls it.
  m_pGrid->onChanged = [this] { ShowProfile(); };
  m_nProfileType = 0;
  m_comboType->setCurrentIndex(0);
  BuildProfilePoints();
  // Connected after the first selection, so the initial profile is not built a second time by the
  // signal.
  connect(m_comboType, &QComboBox::currentIndexChanged, this, [this] { OnSelChangeProfileType(); });
}

// Qt deletes the child widgets after this destructor has run, so the callback is removed first;
// otherwise a late change in the grid could call into a dialog that is already half destroyed.
CCustomComponent::~CCustomComponent() { m_pGrid->onChanged = nullptr; }

void CCustomComponent::OnSelChangeProfileType() {
  m_nProfileType = m_comboType->currentIndex();
  BuildProfilePoints();
}

void CCustomComponent::BuildProfilePoints() {
  m_wndHelp->setText(ProfileHelpText(m_nProfileType));
  m_pGrid->BuildProfilePoints(m_nProfileType);
  ShowProfile();
}

// The preview is only scheduled and fetches the points when it paints, while the type's sketch
// gets the current angles and step count right away.
void CCustomComponent::ShowProfile() {
  m_wndPreview->update();
  const CProfilePointGrid& g = m_pGrid->Grid();
  m_wndPicture->SetSketch(ProfileTypeSketch(m_nProfileType, g.m_dAngle1, g.m_dAngle2, g.m_nSteps));
}

// ---- the commands -------------------------------------------------------------------------

C2DEditorTools::C2DEditorTools(QWidget* pParent, CNimbrelV50Doc* pDoc,
                               C2DTabOVController* pController)
    : m_pParent(pParent),
      m_pDoc(pDoc),
      m_pController(pController),
      m_runDialog([](QDialog& dlg) { return dlg.exec(); }) {}

// Cancelling returns false without a message, and a refused profile shows its reason. The canvas
// extent is read after the dialog has closed.
bool C2DEditorTools::OnSpecialProfileTool() {
  CCustomComponent dlg(m_pParent);
  if (m_runDialog(dlg) != QDialog::Accepted) return false;
  CanvasDrawing d;
  std::string why;
  if (!DrawProfile(dlg.m_pGrid->Grid().GetPointList(), dlg.m_nProfileType,
                   ExtentOf(*m_pController), &d, &why)) {
    ShowToolRefusal(why);
    return false;
  }
  ApplyDrawing(*m_pController, d);
  return true;
}

// Common last step of both hologram commands; pszIndexFields tells DrawIndexRectangles which set
// of index fields the rectangles came from.
bool C2DEditorTools::DrawRectangles(const std::vector<IndexRectangle>& rects,
                                    double dThickness, const char* pszIndexFields) {
  CanvasDrawing d;
  std::string why;
  if (!DrawIndexRectangles(rects, dThickness, pszIndexFields, g_materials,
                           ExtentOf(*m_pController), &d, &why)) {
    ShowToolRefusal(why);
    return false;
  }
  ApplyDrawing(*m_pController, d);
  return true;
}

bool C2DEditorTools::OnVolumeHologramTool() {
  CVolumeHologramDlg dlg(m_pParent);
  if (m_runDialog(dlg) != QDialog::Accepted) return false;
  const VolumeHologramParams p = dlg.Params();
  std::string why;
  const long long n = VolumeHologramCount(p);
  // The count is computed and checked before the rectangles are built, so a refused number of them
  // is never generated.
  if (!CheckHologramCount(n, p.dThickness, &why)) {
    ShowToolRefusal(why);
    return false;
  }
  return DrawRectangles(VolumeHologramRectangles(p), p.dThickness, kVolumeHologramIndexFields);
}

bool C2DEditorTools::OnBraggReflector() {
  CSurfaceHolDlg dlg(m_pParent);
  if (m_runDialog(dlg) != QDialog::Accepted) return false;
  const BraggReflectorParams p = dlg.Params();
  std::string why;
  const long long n = BraggReflectorCount(p);
  if (!CheckHologramCount(n, p.dThickness, &why)) {
    ShowToolRefusal(why);
    return false;
  }
  // Same path as the volume hologram, with its own rectangles and index fields.
  return DrawRectangles(BraggReflectorRectangles(p), p.dThickness, kBraggReflectorIndexFields);
}

bool C2DEditorTools::OnImportText() {
  const std::optional<std::string> path = kit::GetOpenFileName(
      "Text Files (*.txt)|*.txt||", "txt", "", kit::OFN_HIDEREADONLY | kit::OFN_FILEMUSTEXIST);
  if (!path) return false;
  // The deleter closes the file on every return below, and unique_ptr does not call it for a null
  // pointer.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(kit::OpenRegularFileForReading(*path),
                                                           &std::fclose);
  if (!in) {
    kit::AfxMessageBox(kit::Format("File %s could not be opened!", path->c_str()));
    return false;
  }
  std::string text;
  char buf[65536];
  std::size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, in.get())) > 0) {
    text.append(buf, got);
    // Tested after the append, so the text can exceed the limit by at most one buffer. It is
    // handed on at that length, not cut back to the limit.
    if (text.size() > kTextImportMaxBytes) break;
  }
  // A read that failed (or a file with no bytes to give yet) imports nothing.
  if (std::ferror(in.get())) {
    kit::AfxMessageBox(kit::Format("File %s could not be opened!", path->c_str()));
    return false;
  }
  GratingText g;
  std::string why;
  CanvasDrawing d;
  const double originY = ExtentOf(*m_pController).dOriginY;
  // The second call runs only if the text was read; whichever fails leaves its reason in why.
  if (!ReadGratingText(text, g_materials, &g, &why) ||
      !ApplyGratingText(g, originY, *m_pDoc, &d, &why)) {
    kit::AfxMessageBox(why);
    return false;
  }
  ApplyDrawing(*m_pController, d);
  // The document was passed to ApplyGratingText along with the drawing, so it is marked as
  // modified here, as in the other import.
  m_pDoc->SetModifiedFlag();
  return true;
}

bool C2DEditorTools::OnImportNM4() {
  CNimbrel40Doc v4;
  // No message is shown here when this fails; the command simply ends.
  if (!AskAndReadV4File(v4)) return false;
  CanvasDrawing d;
  ImportMessage why;
  if (!ImportV4ToCanvas(v4, g_materials, ExtentOf(*m_pController).dOriginY, *m_pDoc, &d, &why)) {
    // A refusal without a caption uses the standard warning box; one with a caption gets a plain
    // box under that title.
    if (why.caption.empty())
      kit::AfxMessageBox(why.text, kit::MB_ICONEXCLAMATION);
    else
      kit::MessageBox(why.text, why.caption, kit::MB_OK);
    return false;
  }
  ApplyDrawing(*m_pController, d);
  m_pDoc->SetModifiedFlag();
  return true;
}
