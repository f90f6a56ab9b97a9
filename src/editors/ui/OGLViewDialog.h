// The 3-D grating view: a resizable modal dialog "3D Grating View" that shows the
// document's 1-D layer stack with the substrate, the axes and the beams
// (editors/GratingScene.h), drawn with fixed-function OpenGL from one display list
// compiled when the window is first shown. The mouse, the keys, the "Edit" menu and
// the viewing-model dialog (a double-click) turn, move and scale it
// (editors/GratingViewState.h); "Copy to Clipboard" puts a 24-bit RGB picture of it
// on the clipboard. When no OpenGL context can be made the dialog still opens, without
// a picture.
//
// Other views open it with ShowGratingView3D.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "editors/GratingScene.h"
#include "editors/GratingViewState.h"
#include "kit/ui/GLWidget.h"

class CEditR;
class CNimbrelV50Doc;
class COGLViewDialog;
class QAction;

// "3D Grating Viewing Model": the rates, rotations and translations of the view.
class COGLViewing : public QDialog {
  Q_OBJECT
 public:
  explicit COGLViewing(QWidget* parent = nullptr);

  // The fields in order: "Rotation Rate", "Translation Rate", "X-Rotation",
  // "Y-Rotation", "Z-Rotation", "X-Translation", "Y-Translation", "Z-Translation".
  CGratingViewState::Viewing m_values{};
  CEditR* Field(int i) const { return m_fields.at(static_cast<std::size_t>(i)); }

  // Shows m_values in the fields (bSave false) or takes the fields into m_values; the
  // first field that holds no number is reported, gets the focus and stops the
  // exchange (false).
  bool UpdateData(bool bSaveAndValidate);

  void accept() override;

 private:
  std::vector<CEditR*> m_fields;
};

// The drawing surface of the view.
class COGLViewWidget : public kitui::CGLWidget {
  Q_OBJECT
 public:
  explicit COGLViewWidget(COGLViewDialog* pOwner);

  bool m_bInitialized = false;  // initializeGL ran with a context

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  COGLViewDialog* m_pOwner;
  unsigned m_nList = 0;
};

class COGLViewDialog : public QDialog {
  Q_OBJECT
 public:
  using StatusSink = std::function<void(const std::string&)>;
  using ViewingRunner = std::function<int(COGLViewing&)>;

  explicit COGLViewDialog(QWidget* parent = nullptr);

  CNimbrelV50Doc* m_pDoc = nullptr;  // set before the dialog is shown; not owned
  CGratingViewState m_view;
  CGratingScene m_scene;

  // Where the status texts of the keys go (the status bar of the document's frame).
  void SetStatusSink(StatusSink sink) { m_status = std::move(sink); }
  // How the viewing-model dialog runs; QDialog::exec unless set.
  void SetViewingRunner(ViewingRunner runner) { m_runViewing = std::move(runner); }

  // The OpenGL surface; null when no OpenGL context can be made on this display.
  COGLViewWidget* GLWidget() const { return m_pGL; }
  // What takes the mouse and the keys: the OpenGL surface or its empty stand-in.
  QWidget* Surface() const { return m_pSurface; }
  QAction* CopyAction() const { return m_actCopy; }
  QAction* ZoomOutAction() const { return m_actZoomOut; }
  QAction* ZoomInAction() const { return m_actZoomIn; }
  QAction* ViewDefaultAction() const { return m_actViewDefault; }
  QAction* ExitAction() const { return m_actExit; }

  // The scene of the document, built once (on the first call).
  const std::vector<CScenePrimitive>& Scene();

  // The picture as the clipboard gets it: rendered afresh, RGB 8 bits per component,
  // the width rounded down to a multiple of 4; null without a picture.
  QImage ClipboardImage();

  void OnCopyToClipboard();
  void OnZoomOut();
  void OnZoomIn();
  void OnViewDefault();
  // A key of the view's table; false for any other key.
  bool OnKeyDown(int nQtKey, Qt::KeyboardModifiers modifiers);
  void OnButtonDown(bool bLeft, const QPoint& point);
  void OnButtonUp();
  void OnMouseMove(const QPoint& point);
  void OnButtonDblClk();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Redraw();

  COGLViewWidget* m_pGL = nullptr;
  QWidget* m_pSurface = nullptr;
  QAction* m_actCopy = nullptr;
  QAction* m_actZoomOut = nullptr;
  QAction* m_actZoomIn = nullptr;
  QAction* m_actViewDefault = nullptr;
  QAction* m_actExit = nullptr;
  StatusSink m_status;
  ViewingRunner m_runViewing;
  std::vector<CScenePrimitive> m_primitives;
  bool m_bSceneBuilt = false;
};

// Opens the 3-D view of doc modally over parent; the status texts go to the status bar
// of the document's frame. Returns the dialog's result.
int ShowGratingView3D(QWidget* parent, CNimbrelV50Doc& doc);

// Replaces how ShowGratingView3D runs the dialog (QDialog::exec by default), process
// wide; returns the previous runner. An empty runner restores the default.
using GratingView3DRunner = std::function<int(COGLViewDialog&)>;
GratingView3DRunner SetGratingView3DRunner(GratingView3DRunner runner);
