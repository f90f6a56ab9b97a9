// The "Graphical Editor" tab in a frame of the program: its commands' texts, its toolbar
// at a common window width, and the keys after a tool has drawn.
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "ShellTestUtil.h"
#include "app/TabViews.h"
#include "editors/ui/2DEditorTabView.h"
#include "editors/ui/3DEditorTabView.h"
#include "editors/ui/ProfileToolDialogs.h"
#include "kit/services/RecordingServices.h"
#include "kit/ui/CanvasView.h"
#include "kit/ui/EditR.h"
#include "shell/ui/CommandIds.h"

class GraphicalEditorFrameTest : public QObject {
  Q_OBJECT

 private:
  AppFixture fx;
  CMainFrame* frame = nullptr;

  C2DEditorTabView* View() const {
    return dynamic_cast<C2DEditorTabView*>(frame->TabView(CMainFrame::TAB_GRAPHICAL_EDITOR));
  }

 private slots:
  void initTestCase() {
    RegisterTabViews();
    QVERIFY(fx.Start());
    frame = fx.Frame();
    QVERIFY(frame);
    frame->resize(1200, 800);
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    QVERIFY(View());
  }
  void cleanupTestCase() { fx.Stop(); }

  void importCommandNamesTheGratingDefinition() {
    QCOMPARE(frame->Action(ID_FILE_IMPORT_NM4)->statusTip(),
             QString("Import Nimbrel V4.20c grating definition"));
    QCOMPARE(frame->Action(ID_FILE_IMPORT_NM4)->text(), QString("Import NM4.20c"));
  }

  // The imports stand in the File menu before the separator above "Exit", which stays
  // last, with the recent files filled in as the menu opens.
  void fileMenuImportsBeforeExit() {
    QMenu* file = frame->Menu(QStringLiteral("File"));
    emit file->aboutToShow();
    const QList<QAction*> items = file->actions();
    QVERIFY(items.size() > 3);
    QCOMPARE(items.last(), frame->Action(cmd::ID_APP_EXIT));
    QVERIFY(items[items.size() - 2]->isSeparator());
    const qsizetype text = items.indexOf(frame->Action(ID_FILE_IMPORT_TEXT));
    const qsizetype nm4 = items.indexOf(frame->Action(ID_FILE_IMPORT_NM4));
    QVERIFY(text >= 0 && nm4 == text + 1);
    QVERIFY(items.indexOf(frame->Action(cmd::ID_FILE_PRINT_SETUP)) < text);
    QVERIFY(nm4 < items.size() - 2);
    // A group of their own: a separator before and after them.
    QVERIFY(items[text - 1]->isSeparator());
    QVERIFY(items[nm4 + 1]->isSeparator());
  }

  // Every drawing tool keeps its button on the bar in a window 1200 pixels wide.
  void drawingToolsFitTheBarAt1200Pixels() {
    frame->BringTabForward(CMainFrame::TAB_GRAPHICAL_EDITOR);
    Settle();
    QCOMPARE(frame->width(), 1200);
    QToolBar* bar = frame->ToolBar(cmd::ID_BAR_DRAWING);
    QVERIFY(bar && bar->isVisible());
    for (int id : {cmd2d::ID_OD_TOOL_SELECT, cmd2d::ID_OD_TOOL_EDIT_POINTS,
                   cmd2d::ID_OD_TOOL_RECTANGLE, cmd2d::ID_OD_TOOL_POLYGON,
                   cmd2d::ID_OD_TOOL_CLOSED_CURVE}) {
      QWidget* button = bar->widgetForAction(frame->Action(id));
      QVERIFY2(button && button->isVisible(), qPrintable(frame->Action(id)->text()));
      QVERIFY(bar->rect().contains(button->geometry()));
    }
  }

  // The Bragg reflector run from the toolbar through its dialog, as a user does, after
  // typing a vertical scale: the new layers are selected and in view, and Ctrl+Z takes
  // them back.
  void toolShowsWhatItDrewAndCtrlZUndoesIt() {
    kit::RecordingServices rec;
    frame->BringTabForward(CMainFrame::TAB_GRAPHICAL_EDITOR);
    C2DEditorTabView* view = View();
    CNimbrelV50Doc* doc = frame->GetActiveDocument();
    kit::CanvasModel& model = doc->m_canvasModel;
    QCOMPARE(model.Height(), 10000);
    TypeAndEnter(view->VerticalScaleField(), "2");
    QCOMPARE(doc->m_dVerticalScale, 2.0);
    view->VerticalScaleField()->setFocus(Qt::MouseFocusReason);
    view->SetDialogRunner([](QDialog& dlg) {
      QTimer::singleShot(0, &dlg, [&dlg] {
        if (auto* d = dynamic_cast<C3DFieldDialog*>(&dlg)) d->OnOK();
      });
      return dlg.exec();
    });
    frame->Action(cmd::ID_BRAGG_REFLECTOR)->trigger();
    Settle();
    QCOMPARE(int(model.Components().size()), 20);
    std::vector<std::uint32_t> ids;
    for (const kit::CanvasComponent& c : model.Components()) ids.push_back(c.nId);
    QCOMPARE(model.Selection(), ids);
    // The layers reach from y = 0 to 0.5 W (5000 units): all of it on the screen.
    kitui::CCanvasView* canvas = view->Canvas();
    const QRectF shown(canvas->ToWidget({0, 5000}), canvas->ToWidget({10000, 0}));
    const QRectF area = QRectF(canvas->viewport()->rect()).adjusted(-1, -1, 1, 1);
    QVERIFY2(area.contains(shown), qPrintable(QString("%1,%2 %3x%4")
                                                  .arg(shown.x())
                                                  .arg(shown.y())
                                                  .arg(shown.width())
                                                  .arg(shown.height())));
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    Settle();
    QVERIFY(model.IsEmpty());
    QVERIFY(canvas->Zoom() < 0.5);  // the 10 x 5 layers did not fit at 100 %

    // A small import after it: in view at a readable zoom again (at most 100 %).
    const QString path = fx.Path("two-layer.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("LAYER\n0.25\n0.4 CONST One.5 T 0.6 CONST Ones T\n");
    file.close();
    rec.AnswerNextFile(path.toStdString());
    frame->Action(ID_FILE_IMPORT_TEXT)->trigger();
    Settle();
    QCOMPARE(int(model.Selection().size()), 2);
    QVERIFY(canvas->Zoom() >= 0.5 && canvas->Zoom() <= 1.0);
    const QRectF layer(canvas->ToWidget({0, 250}), canvas->ToWidget({1000, 0}));
    QVERIFY(area.contains(layer));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(canvas));
  }
};

QTEST_MAIN(GraphicalEditorFrameTest)
#include "2d_editor_frame_test.moc"
