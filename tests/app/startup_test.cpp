// Start-up and shutdown: the program's own process for the switches that end at once,
// and the application object in this process for the frame it opens.
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <thread>

#include "ShellTestUtil.h"
#include "app/TabViews.h"
#include "kit/services/RecordingServices.h"
#include "kit/services/Services.h"
#include "kit/ui/QtServices.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/Startup.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/SolveCodes.h"

namespace {

// Runs the program with args in a home of its own; its exit status, or -1 when it did
// not end within the time.
int RunProgram(const QTemporaryDir& home, const QStringList& args, int msecs = 15000) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", home.path());
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_DATA_HOME", home.filePath("share"));
  env.insert("XDG_RUNTIME_DIR", home.path());
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(NIMBREL_EXE), args);
  if (!process.waitForFinished(msecs)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void embeddingAndAutomationStartsEndAtOnceWithStatusZero() {
    QTemporaryDir home;
    for (const char* sw : {"/Embedding", "-Automation", "-embedding"}) {
      QElapsedTimer timer;
      timer.start();
      QCOMPARE(RunProgram(home, {sw}), 0);
      QVERIFY2(timer.elapsed() < 10000, sw);
    }
  }

  void registrationWritesAndRemovesTheDesktopEntry() {
    QTemporaryDir home;
    const QString desktop = home.filePath("share/applications/nimbrelv52.desktop");
    const QString mime = home.filePath("share/mime/packages/nimbrelv52-document.xml");
    QCOMPARE(RunProgram(home, {"/Register"}), 0);
    QVERIFY(QFile::exists(desktop));
    QVERIFY(QFile::exists(mime));
    QFile entry(desktop);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(entry.readAll().contains("MimeType=application/x-nimbrelv52-document;"));
    QCOMPARE(RunProgram(home, {"-Unregister"}), 0);
    QVERIFY(!QFile::exists(desktop));
    QVERIFY(!QFile::exists(mime));
  }

  void startOpensOneFrameAndClosingItEndsTheLoop() {
    InstallQtPlatform();
    QVERIFY(dynamic_cast<kitui::QtServices*>(&kit::Services()) != nullptr);
    AppFixture fx;
    QApplication::setQuitOnLastWindowClosed(true);
    QVERIFY(fx.Start());
    QPointer<CMainFrame> frame = fx.Frame();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QCOMPARE(CMainFrame::AllFrames().size(), size_t(1));
    QCOMPARE(frame->TabWindow()->count(), int(CMainFrame::TAB_COUNT));

    QTimer::singleShot(0, frame, &QWidget::close);
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QTRY_VERIFY(frame.isNull());
    QVERIFY(CMainFrame::AllFrames().empty());
    QVERIFY(fx.app->Frames().empty());
  }

  // (Last: the program's parts register every tab's view for the frames after it.)
  // What the program installs at start-up makes the solver's messages message boxes on
  // the user-interface thread (and keeps them off the screen on other threads): here the
  // refusal of a wavelength that is no number.
  void startUpShowsTheSolversMessagesAsMessageBoxes() {
    InstallQtPlatform();
    InstallProgramParts();
    kit::RecordingServices rec;
    WorkspaceCrossed<double> ws(0);
    auto solve = [&ws] {
      return ws.Solve(0, 0, nullptr, 0, "", 0, 0.0, 0.0, 0.0, 0.0, std::nan(""), 1.0, 1.5, 0.0,
                      1.0, 1.0, 1e-3, 0.7);
    };
    QCOMPARE(solve(), kSolverBadArgument);
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(rec.LastText(), std::string("Solver argument out of range: wavelength = nan"));
    int rc = 0;
    std::thread worker([&] { rc = solve(); });
    worker.join();
    QCOMPARE(rc, kSolverBadArgument);
    QCOMPARE(rec.messages.size(), size_t(1));
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
