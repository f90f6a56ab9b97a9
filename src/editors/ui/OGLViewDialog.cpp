/*
 * Shows a document's grating scene in a modal window and lets the user move it. Input on the
 * drawing surface is caught by the dialog's event filter and turned into calls on m_view; handlers
 * that change the view request a repaint, and paintGL rebuilds its matrices from m_view. The
 * geometry is compiled into a display list when the surface is initialized, so a repaint only
 * replays that list under a new transform. The document pointer must be set before the dialog is
 * shown, because initialization is what asks for the scene.
 */
#include "editors/ui/OGLViewDialog.h"

#include <GL/gl.h>

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "editors/nm4/DataExchange.h"
#include "kit/services/Services.h"
#include "kit/text/CText.h"
#include "kit/ui/EditR.h"
#include "materials/presenters/ColorMapPresenter.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/MainFrame.h"

// ---------------------------------------------------------------------------------
// COGLViewing

COGLViewing::COGLViewing(QWidget* parent) : QDialog(parent) {
  setWindowTitle("3D Grating Viewing Model");
  auto* form = new QFormLayout;
  // UpdateData pairs fields with m_values by index, so this order must match the order of the
  // values in CGratingViewState::Viewing.
  static const char* const kLabels[8] = {"Rotation Rate", "Translation Rate", "X-Rotation",
                                         "Y-Rotation",    "Z-Rotation",       "X-Translation",
                                         "Y-Translation", "Z-Translation"};
  for (const char* label : kLabels) {
    auto* edit = new CEditR(this);
    m_fields.push_back(edit);
    form->addRow(label, edit);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &COGLViewing::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &COGLViewing::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// Storing stops at the first field that is refused, so earlier entries of m_values may already
// hold new numbers. The caller therefore takes m_values only after the dialog was accepted.
bool COGLViewing::UpdateData(bool bSaveAndValidate) {
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (!bSaveAndValidate) {
      // The view keeps its values in single precision: each shows its float's digits.
      m_fields[i]->setText(QString::fromStdString(kit::FormatShortestFloat(static_cast<float>(m_values.at(i)))));
      // setText leaves the cursor at the end, which would scroll the leading digits of a long
      // number out of a narrow field.
      m_fields[i]->setCursorPosition(0);
      continue;
    }
    if (!nm4::ExchangeDouble(m_fields[i]->text().toStdString(), m_values.at(i))) {
      m_fields[i]->setFocus();
      m_fields[i]->selectAll();
      return false;
    }
  }
  return true;
}

// A refused field keeps the dialog open, with the focus where UpdateData put it.
void COGLViewing::accept() {
  if (UpdateData(true)) QDialog::accept();
}

// ---------------------------------------------------------------------------------
// COGLViewWidget

COGLViewWidget::COGLViewWidget(COGLViewDialog* pOwner) : kitui::CGLWidget(pOwner), m_pOwner(pOwner) {}

namespace {

void Color(COLORREF cr) {
  glColor3ub(static_cast<GLubyte>(RedOf(cr)), static_cast<GLubyte>(GreenOf(cr)),
             static_cast<GLubyte>(BlueOf(cr)));
}

void DrawPrimitives(const std::vector<CScenePrimitive>& primitives) {
  for (const CScenePrimitive& p : primitives) {
    if (p.kind == CScenePrimitive::LINE) {
      // OpenGL does not accept a width change between glBegin and glEnd, so it is set before the
      // pair and put back to 1 after it.
      glLineWidth(p.fLineWidth);
      glBegin(GL_LINES);
    } else {
      // Each kind other than LINE is one flat face: a single normal serves all its vertices, while
      // the colors are given per vertex and blend under smooth shading.
      glBegin(GL_POLYGON);
      glNormal3d(p.normal[0], p.normal[1], p.normal[2]);
    }
    for (const CSceneVertex& v : p.vertices) {
      Color(v.cr);
      glVertex3d(v.x, v.y, v.z);
    }
    glEnd();
    if (p.kind == CScenePrimitive::LINE) glLineWidth(1.0f);
  }
}

}  // namespace

void COGLViewWidget::initializeGL() {
  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glClearDepth(1.0);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glShadeModel(GL_SMOOTH);
  const std::vector<CScenePrimitive>* scene = nullptr;
  // The scene is built before glNewList, outside the open list. If the command ends without
  // assigning scene, it stays null and an empty list is compiled.
  kit::RunCommand([&] { scene = &m_pOwner->Scene(); });
  // glGenLists returns 0 on failure; paintGL then skips the list and shows the cleared background
  // only.
  m_nList = glGenLists(1);
  if (m_nList != 0) {
    glNewList(m_nList, GL_COMPILE);
    if (scene) DrawPrimitives(*scene);
    glEndList();
  }
  m_bInitialized = true;
}

void COGLViewWidget::paintGL() {
  // The viewport is measured in device pixels, while width() and height() are logical: a width of
  // 531 at a ratio of 1.5 gives 797.
  const double dpr = devicePixelRatioF();
  const int cx = static_cast<int>(std::lround(width() * dpr));
  const int cy = static_cast<int>(std::lround(height() * dpr));
  glViewport(0, 0, cx, cy);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A perspective of 45 degrees, near plane 0.1, far plane 1000.
  const double aspect = cy == 0 ? static_cast<double>(cx) : static_cast<double>(cx) / cy;
  // Half the height of the near plane: 0.1 * tan(22.5 degrees), about 0.0414. With a viewport of
  // 800 by 400 the aspect is 2, so x runs to about 0.0828 on either side.
  const double ymax = 0.1 * std::tan(45.0 * 0.017453292519943295 / 2.0);
  glFrustum(-ymax * aspect, ymax * aspect, -ymax, ymax, 0.1, 1000.0);
  // Pushes the scene one unit away from the eye, beyond the near plane. As part of the projection
  // it is not affected by the rotations and scales of the view.
  glTranslated(0.0, 0.0, -1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);

  const CGratingViewState& v = m_pOwner->m_view;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  // Each call multiplies on the right, so a vertex goes through these in reverse: scaled, turned
  // about Z, Y and X, then moved. The translation thus follows the window's axes whatever the
  // rotation; another order would change how dragging feels.
  glTranslatef(v.m_fTransX, v.m_fTransY, v.m_fTransZ);
  glRotated(v.m_fRotX, 1.0, 0.0, 0.0);
  glRotated(v.m_fRotY, 0.0, 1.0, 0.0);
  glRotated(v.m_fRotZ, 0.0, 0.0, 1.0);
  glScalef(v.m_fScaleX, v.m_fScaleY, v.m_fScaleZ);
  if (m_nList != 0) glCallList(m_nList);
  glPopMatrix();
}

// ---------------------------------------------------------------------------------
// COGLViewDialog


COGLViewDialog::COGLViewDialog(QWidget* parent)
    : QDialog(parent), m_runViewing([](COGLViewing& dlg) { return dlg.exec(); }) {
  setWindowTitle("3D Grating View");
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  setSizeGripEnabled(true);

  auto* menuBar = new QMenuBar(this);
  QMenu* edit = menuBar->addMenu("Edit");
  m_actCopy = edit->addAction("Copy to Clipboard");
  edit->addSeparator();
  m_actZoomOut = edit->addAction("Zoom out");
  m_actZoomIn = edit->addAction("Zoom in");
  m_actViewDefault = edit->addAction("View Default");
  m_actViewDefault->setStatusTip("Restore 3D view to default position");
  m_actExit = menuBar->addAction("EXIT");
  connect(m_actCopy, &QAction::triggered, this, [this] { OnCopyToClipboard(); });
  connect(m_actZoomOut, &QAction::triggered, this, [this] { OnZoomOut(); });
  connect(m_actZoomIn, &QAction::triggered, this, [this] { OnZoomIn(); });
  connect(m_actViewDefault, &QAction::triggered, this, [this] { OnViewDefault(); });
  // EXIT ends the dialog as accepted, whereas Escape rejects it.
  connect(m_actExit, &QAction::triggered, this, &COGLViewDialog::accept);

  // Without an OpenGL context the dialog opens all the same, with an empty surface.
  if (kitui::OpenGLWidgetsAvailable()) {
    // m_pGL stays null in the other branch, which is how ClipboardImage knows that there is no
    // picture. Both branches set m_pSurface, so the input code below needs no such test.
    m_pGL = new COGLViewWidget(this);
    m_pSurface = m_pGL;
  } else {
    m_pSurface = new QWidget(this);
    m_pSurface->setAutoFillBackground(true);
  }
  // Key presses go to the focused widget, and the filter watches only the surface, so the surface
  // must be able to take the focus.
  m_pSurface->setFocusPolicy(Qt::StrongFocus);
  m_pSurface->setMinimumSize(4, 4);
  m_pSurface->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menuBar);
  layout->addWidget(m_pSurface);
  resize(531, 400);
  m_pSurface->setFocus();
}

// Mouse events are consumed here, including those of other buttons, which do nothing. Key presses
// are handled and then passed on.
bool COGLViewDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_pSurface) return QDialog::eventFilter(watched, event);
  // Qt::NoButton is zero, so the tests below fail for anything but the left and right buttons.
  auto button = [](QEvent* e) {
    const Qt::MouseButton b = static_cast<QMouseEvent*>(e)->button();
    return b == Qt::LeftButton || b == Qt::RightButton ? b : Qt::NoButton;
  };
  auto point = [](QEvent* e) { return static_cast<QMouseEvent*>(e)->position().toPoint(); };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (const Qt::MouseButton b = button(event)) OnButtonDown(b == Qt::LeftButton, point(event));
      return true;
    case QEvent::MouseButtonRelease:
      if (button(event)) OnButtonUp();
      return true;
    case QEvent::MouseMove:
      OnMouseMove(point(event));
      return true;
    // Qt sends this in place of the second press, so OnButtonDown is not called again before the
    // modal dialog opens.
    case QEvent::MouseButtonDblClick:
      if (button(event)) OnButtonDblClk();
      return true;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      OnKeyDown(key->key(), key->modifiers());
      return false;  // the default handling follows: Escape and Enter reach the dialog
    }
    default: return QDialog::eventFilter(watched, event);
  }
}

// The flag is set last, so a build that is interrupted by an exception is tried again on the next
// call. Without a document the empty list is returned and nothing is marked as built.
const std::vector<CScenePrimitive>& COGLViewDialog::Scene() {
  if (!m_bSceneBuilt && m_pDoc) {
    m_scene.Setup(*m_pDoc);
    m_primitives = m_scene.BuildDisplayList();
    m_bSceneBuilt = true;
  }
  return m_primitives;
}

// update() only schedules a repaint, so several changes in a row can share one frame.
void COGLViewDialog::Redraw() { m_pSurface->update(); }

QImage COGLViewDialog::ClipboardImage() {
  if (!m_pGL || !m_pGL->m_bInitialized) return QImage();
  const QImage frame = m_pGL->grabFramebuffer();
  if (frame.isNull()) return QImage();
  // Integer division drops up to three columns on the right: 531 becomes 528, and a width below 4
  // becomes 0 and yields no image. At three bytes per pixel such a row fills whole 32-bit words
  // without padding.
  const int w = frame.width() / 4 * 4;
  if (w <= 0 || frame.height() <= 0) return QImage();
  // The left part, all rows: the lower-left corner of the picture.
  return frame.copy(0, 0, w, frame.height()).convertToFormat(QImage::Format_RGB888);
}

void COGLViewDialog::OnCopyToClipboard() {
  const QImage image = ClipboardImage();
  // Without a picture the clipboard keeps what it held.
  if (image.isNull()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
}

void COGLViewDialog::OnZoomOut() {
  m_view.ZoomOut();
  Redraw();
}

void COGLViewDialog::OnZoomIn() {
  m_view.ZoomIn();
  Redraw();
}

void COGLViewDialog::OnViewDefault() {
  m_view.ViewDefault();
  Redraw();
}

bool COGLViewDialog::OnKeyDown(int nQtKey, Qt::KeyboardModifiers modifiers) {
  using K = CGratingViewState;
  const bool bKeypad = modifiers.testFlag(Qt::KeypadModifier);
  K::Key key;
  switch (nQtKey) {
    case Qt::Key_Clear: key = K::KEY_CLEAR; break;
    case Qt::Key_PageUp: key = K::KEY_PAGE_UP; break;
    case Qt::Key_Home: key = K::KEY_HOME; break;
    case Qt::Key_Left: key = K::KEY_LEFT; break;
    case Qt::Key_Up: key = K::KEY_UP; break;
    case Qt::Key_Right: key = K::KEY_RIGHT; break;
    case Qt::Key_Down: key = K::KEY_DOWN; break;
    case Qt::Key_Plus:
      // Only the plus and minus of the numeric keypad count; those of the main keyboard are left
      // unhandled.
      if (!bKeypad) return false;
      key = K::KEY_ADD;
      break;
    case Qt::Key_Minus:
      if (!bKeypad) return false;
      key = K::KEY_SUBTRACT;
      break;
    default: return false;
  }
  // Status text and redraw are independent results, and a mapped key returns true even when it
  // yields neither.
  const K::KeyResult r = m_view.KeyDown(key, modifiers.testFlag(Qt::ShiftModifier));
  if (r.bStatus && m_status) m_status(r.strStatus);
  if (r.bRedraw) Redraw();
  return true;
}

void COGLViewDialog::OnButtonDown(bool bLeft, const QPoint& point) {
  m_view.ButtonDown(bLeft, point.x(), point.y());
}

void COGLViewDialog::OnButtonUp() { m_view.ButtonUp(); }

void COGLViewDialog::OnMouseMove(const QPoint& point) {
  if (m_view.MouseMove(point.x(), point.y())) Redraw();
}

// The dialog works on a copy of the viewing values, so cancelling leaves m_view untouched. The
// copy must be in m_values before UpdateData(false) shows it.
void COGLViewDialog::OnButtonDblClk() {
  COGLViewing dlg(this);
  dlg.m_values = m_view.GetViewing();
  dlg.UpdateData(false);
  if (m_runViewing(dlg) != QDialog::Accepted) return;
  m_view.SetViewing(dlg.m_values);
  Redraw();
}

// ---------------------------------------------------------------------------------

namespace {

GratingView3DRunner& Runner() {
  // A local static is constructed on first use, so the runner can be set even during the
  // initialization of other statics.
  static GratingView3DRunner runner;
  return runner;
}

}  // namespace

GratingView3DRunner SetGratingView3DRunner(GratingView3DRunner runner) {
  GratingView3DRunner previous = std::move(Runner());
  // A moved-from std::function has an unspecified state, so it must be assigned before anyone
  // calls it.
  Runner() = std::move(runner);
  return previous;
}

int ShowGratingView3D(QWidget* parent, CNimbrelV50Doc& doc) {
  COGLViewDialog dlg(parent);
  dlg.m_pDoc = &doc;
  // The frame could be destroyed while the modal loop runs; QPointer then turns null and the
  // status code skips it.
  QPointer<CMainFrame> frame(CMainFrame::FromDocument(&doc));
  // Captured by reference, so the idle text is put back only if the view wrote to the status bar.
  bool bStatusShown = false;
  dlg.SetStatusSink([frame, &bStatusShown](const std::string& text) {
    if (!frame) return;
    frame->SetMessageText(text);
    bStatusShown = true;
  });
  const int result = Runner() ? Runner()(dlg) : dlg.exec();
  // What the view said about its keys does not outlive it.
  if (frame && bStatusShown) frame->SetMessageText(CMainFrame::kIdleMessage);
  return result;
}
