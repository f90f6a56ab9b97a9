// Documents in the program's own frames with every tab built: a document the user has
// not edited stays unmodified, whatever the tabs build when they are shown.
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QtTest>

#include "ShellTestUtil.h"
#include "app/TabViews.h"
#include "editors/ui/2DEditorTabView.h"
#include "kit/services/RecordingServices.h"
#include "kit/text/CText.h"
#include "kit/ui/EditR.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/ParameterTabView.h"
#include "shell/ui/TabRegistry.h"

namespace {

QStringList Examples() {
  QDir dir(QStringLiteral(NIMBREL_EXAMPLES));
  QStringList paths;
  for (const QString& name : dir.entryList({QStringLiteral("*.nm5")}, QDir::Files, QDir::Name))
    paths << dir.filePath(name);
  return paths;
}

// Shows every tab of the frame in turn, then the Parameters tab again.
void ShowEveryTab(CMainFrame* frame) {
  for (int tab = 0; tab < CMainFrame::TAB_COUNT; ++tab) {
    frame->ActivateTab(tab);
    Settle();
  }
  frame->ActivateTab(CMainFrame::TAB_PARAMETERS);
  Settle();
}

}  // namespace

class DocumentsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    RegisterTabViews();
    InstallSharedViews();
  }

  void anOpenedDocumentIsNotModifiedByBuildingItsTabs() {
    const QStringList examples = Examples();
    QVERIFY(examples.size() >= 3);
    for (const QString& example : examples) {
      AppFixture fx;
      QVERIFY(fx.Start());
      // A copy, so that a save cannot touch the example.
      const QString path = fx.Path(QFileInfo(example).fileName());
      QVERIFY(QFile::copy(example, path));
      const qint64 size = QFileInfo(path).size();
      CMainFrame* frame = fx.app->OpenDocumentFile(path);
      QVERIFY(frame);
      QVERIFY2(!frame->GetActiveDocument()->IsModified(), qPrintable(example));
      ShowEveryTab(frame);
      QVERIFY2(!frame->GetActiveDocument()->IsModified(), qPrintable(example));
      // Closing asks nothing and leaves the file as it was.
      kit::RecordingServices rec;
      QVERIFY(frame->SaveModified());
      QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
      QCOMPARE(QFileInfo(path).size(), size);

      // One edit on the Parameters tab does mark it.
      auto* params = qobject_cast<CParameterTabView*>(frame->TabView(CMainFrame::TAB_PARAMETERS));
      QVERIFY(params);
      frame->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(frame));
      TypeAndEnter(params->m_editTheta, "7");
      Settle();
      QCOMPARE(frame->GetActiveDocument()->m_dTheta, 7.0);
      QVERIFY(frame->GetActiveDocument()->IsModified());
    }
  }

  // A scale whose digits the field does not show all of: passing through the field
  // leaves the document's scale and its flag as they were.
  void passingThroughTheScaleFieldChangesNothing() {
    AppFixture fx;
    QVERIFY(fx.Start());
    const QString path = fx.Path(QStringLiteral("scale.nm5"));
    {
      CNimbrelV50Doc doc;
      QVERIFY(doc.OnOpenDocument(Examples().front().toStdString()));
      doc.m_dVerticalScale = 0.1 + 0.2;  // 0.30000000000000004
      QVERIFY(doc.OnSaveDocument(path.toStdString()));
    }
    CMainFrame* frame = fx.app->OpenDocumentFile(path);
    QVERIFY(frame);
    CNimbrelV50Doc* doc = frame->GetActiveDocument();
    const double scale = doc->m_dVerticalScale;
    // The field's fifteen digits do not read back to the scale.
    QVERIFY(kit::AtoF(kit::Format("%.15g", scale)) != scale);
    frame->ActivateTab(CMainFrame::TAB_GRAPHICAL_EDITOR);
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    auto* editor = dynamic_cast<C2DEditorTabView*>(frame->TabView(CMainFrame::TAB_GRAPHICAL_EDITOR));
    QVERIFY(editor);
    editor->VerticalScaleField()->setFocus(Qt::TabFocusReason);
    Settle();
    QVERIFY(editor->VerticalScaleField()->hasFocus());
    frame->ActivateTab(CMainFrame::TAB_PARAMETERS);  // the field loses the focus
    Settle();
    QVERIFY(!editor->VerticalScaleField()->hasFocus());
    QVERIFY(doc->m_dVerticalScale == scale);
    QVERIFY(!doc->IsModified());
    // A scale the user types is taken.
    frame->ActivateTab(CMainFrame::TAB_GRAPHICAL_EDITOR);
    TypeAndEnter(editor->VerticalScaleField(), "2");
    frame->ActivateTab(CMainFrame::TAB_PARAMETERS);
    Settle();
    QCOMPARE(doc->m_dVerticalScale, 2.0);
    QVERIFY(doc->IsModified());
  }

  void aSavedDocumentIsNotModifiedAfterItsTabsAreShownAgain() {
    AppFixture fx;
    QVERIFY(fx.Start());
    const QString path = fx.Path(QStringLiteral("saved.nm5"));
    QVERIFY(QFile::copy(Examples().front(), path));
    CMainFrame* frame = fx.app->OpenDocumentFile(path);
    QVERIFY(frame);
    ShowEveryTab(frame);
    QVERIFY(frame->OnFileSave());
    QVERIFY(!frame->GetActiveDocument()->IsModified());
    ShowEveryTab(frame);
    kit::RecordingServices rec;
    QVERIFY(frame->SaveModified());
    QVERIFY2(rec.messages.empty(), rec.LastText().c_str());
  }
};

QTEST_MAIN(DocumentsTest)
#include "documents_test.moc"
