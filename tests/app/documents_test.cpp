// Documents in the program's own frames with every tab built: what closing asks, and
// that a file is written only when the user says so.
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

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

  // The 3D Editor's set-up marks an opened document modified, so closing it asks to
  // save it; answered No, the file stays byte for byte as it was, whatever the tabs
  // built when they were shown.
  void anOpenedDocumentAsksToSaveAndNoLeavesItsFileAsItWas() {
    const QStringList examples = Examples();
    QVERIFY(examples.size() >= 3);
    for (const QString& example : examples) {
      AppFixture fx;
      QVERIFY(fx.Start());
      // A copy, so that a save cannot touch the example.
      const QString path = fx.Path(QFileInfo(example).fileName());
      QVERIFY(QFile::copy(example, path));
      const QByteArray bytes = ReadAll(path);
      CMainFrame* frame = fx.app->OpenDocumentFile(path);
      QVERIFY(frame);
      QVERIFY2(frame->GetActiveDocument()->IsModified(), qPrintable(example));
      ShowEveryTab(frame);
      kit::RecordingServices rec;
      rec.AnswerNext(kit::IDNO);
      QVERIFY(frame->SaveModified());
      QCOMPARE(rec.messages.size(), size_t(1));
      QCOMPARE(QString::fromStdString(rec.LastText()),
               QStringLiteral("Save changes to %1?").arg(QFileInfo(path).canonicalFilePath()));
      QVERIFY2(ReadAll(path) == bytes, qPrintable(example));
    }
  }

  // Answered Yes, the document is written and the tabs shown again mark nothing more:
  // the set-up runs once per frame.
  void aSavedDocumentIsNotModifiedAfterItsTabsAreShownAgain() {
    AppFixture fx;
    QVERIFY(fx.Start());
    const QString path = fx.Path(QStringLiteral("saved.nm5"));
    QVERIFY(QFile::copy(Examples().front(), path));
    CMainFrame* frame = fx.app->OpenDocumentFile(path);
    QVERIFY(frame);
    ShowEveryTab(frame);
    kit::RecordingServices rec;
    rec.AnswerNext(kit::IDYES);
    QVERIFY(frame->SaveModified());
    QCOMPARE(rec.messages.size(), size_t(1));
    QVERIFY(!frame->GetActiveDocument()->IsModified());
    ShowEveryTab(frame);
    rec.Clear();
    QVERIFY(frame->SaveModified());
    QVERIFY2(rec.messages.empty(), rec.LastText().c_str());

    // One edit on the Parameters tab marks it again.
    auto* params = qobject_cast<CParameterTabView*>(frame->TabView(CMainFrame::TAB_PARAMETERS));
    QVERIFY(params);
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    TypeAndEnter(params->m_editTheta, "7");
    Settle();
    QCOMPARE(frame->GetActiveDocument()->m_dTheta, 7.0);
    QVERIFY(frame->GetActiveDocument()->IsModified());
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
    doc->SetModifiedFlag(false);  // clears what the 3D Editor's set-up marked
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
};

QTEST_MAIN(DocumentsTest)
#include "documents_test.moc"
