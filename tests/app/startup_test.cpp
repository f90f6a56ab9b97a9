// Start-up and shutdown: the program's own process for the switches that end at once,
// and the application object in this process for the frame it opens.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <string>
#include <sys/stat.h>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

#include "ShellTestUtil.h"
#include "app/TabViews.h"
#include "kit/services/RecordingServices.h"
#include "kit/services/Services.h"
#include "kit/ui/QtServices.h"
#include "shell/params/DesktopRegistration.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/Startup.h"
#include "solver/CallLayoutCrossed.h"
#include "solver/SolveCodes.h"

namespace {

// The longest wait for something a started program does: ample on a busy machine (a
// wait ends as soon as its event comes).
constexpr int kEventWait = 60000;

// The program's environment with a home of its own (its settings, its data and the
// socket of the running instance there).
QProcessEnvironment ProgramEnvironment(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", home.path());
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_DATA_HOME", home.filePath("share"));
  env.insert("XDG_RUNTIME_DIR", home.path());
  return env;
}

// Runs the program with args in a home of its own; its exit status, or -1 when it did
// not end within the time (generous: a start on a busy machine takes seconds).
int RunProgram(const QTemporaryDir& home, const QStringList& args, int msecs = kEventWait,
               const QProcessEnvironment* pEnv = nullptr, const QString& workingDir = {}) {
  QProcess process;
  process.setProcessEnvironment(pEnv ? *pEnv : ProgramEnvironment(home));
  if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
  process.start(QStringLiteral(NIMBREL_EXE), args);
  if (!process.waitForFinished(msecs)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// The listening sockets bound to a name below dir, by the system's table of local
// sockets (the table keeps the name a socket was bound to: Qt binds in a folder of its
// own below the socket's and renames the file into place).
int ListeningSocketsBelow(const QString& dir) {
  QFile table("/proc/net/unix");
  if (!table.open(QIODevice::ReadOnly)) return -1;
  int n = 0;
  // "Num RefCount Protocol Flags Type St Inode Path": flag 0x10000 is a listening socket.
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() >= 8 && f.at(7).startsWith(QFile::encodeName(dir + "/")) &&
        (f.at(3).toUInt(nullptr, 16) & 0x10000))
      ++n;
  }
  return n;
}

// How many of the processes hold a descriptor of the file at path.
int ProcessesHolding(const std::vector<std::unique_ptr<QProcess>>& processes, const QString& path) {
  int n = 0;
  for (const auto& p : processes) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(p->processId()));
    bool holds = false;
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
      holds = holds || QFile::symLinkTarget(fds.filePath(fd)) == path;
    n += holds ? 1 : 0;
  }
  return n;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void embeddingAndAutomationStartsEndAtOnceWithStatusZero() {
    QTemporaryDir home;
    for (const char* sw : {"/Embedding", "-Automation", "-embedding"})
      QVERIFY2(RunProgram(home, {sw}) == 0, sw);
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

  // Starts at the same moment: one of them holds the lock and serves the name, the
  // others neither listen nor remove its socket, and a later start with a file hands
  // the file over.
  void startsAtTheSameMomentLeaveOneProgramServing() {
    QTemporaryDir home;
    const QString dir = QFileInfo(home.path()).canonicalFilePath();
    const QString socket = dir + "/NimbrelV52.socket";
    const QString file = dir + "/handed.nm5";
    {
      CNimbrelV50Doc doc;
      doc.OnNewDocument();
      QVERIFY(doc.OnSaveDocument(QFile::encodeName(file).toStdString()));
    }
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 4; ++i) {
      starts.push_back(std::make_unique<QProcess>());
      starts.back()->setProcessEnvironment(ProgramEnvironment(home));
    }
    for (auto& p : starts) p->start(QStringLiteral(NIMBREL_EXE), {});
    for (auto& p : starts) QVERIFY(p->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), kEventWait);
    // Every start has passed its channel by the time its settings are in place; give the
    // slowest a moment more.
    QTest::qWait(3000);
    for (auto& p : starts) QCOMPARE(p->state(), QProcess::Running);
    QCOMPARE(ListeningSocketsBelow(dir), 1);
    QCOMPARE(ProcessesHolding(starts, socket + ".lock"), 1);
    QSettings settings(home.filePath("config/NIMBREL V5.1/NimbrelV52.conf"), QSettings::IniFormat);
    QProcess withFile;
    withFile.setProcessEnvironment(ProgramEnvironment(home));
    withFile.start(QStringLiteral(NIMBREL_EXE), {file});
    QVERIFY(withFile.waitForFinished(kEventWait));
    QCOMPARE(withFile.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT((settings.sync(), settings.value("Recent File List/File1").toString()),
                              file, kEventWait);
    QCOMPARE(ListeningSocketsBelow(dir), 1);
    for (auto& p : starts) {
      p->kill();
      p->waitForFinished();
    }
  }

  // A relative XDG_DATA_HOME is no data directory (the XDG rules say to ignore it): the
  // registration goes to ~/.local/share, never below the working directory.
  void aRelativeDataHomeIsIgnored() {
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath("cwd"));
    QProcessEnvironment env = ProgramEnvironment(home);
    env.insert("XDG_DATA_HOME", "share");
    QCOMPARE(RunProgram(home, {"/Register"}, kEventWait, &env, home.filePath("cwd")), 0);
    QVERIFY(QFile::exists(home.filePath(".local/share/applications/nimbrelv52.desktop")));
    QVERIFY(QFile::exists(home.filePath(".local/share/mime/packages/nimbrelv52-document.xml")));
    QVERIFY(QDir(home.filePath("cwd")).isEmpty());
  }

  // A program in a folder whose name holds a line feed registers nothing: such a name
  // would put lines of its own choosing into the desktop entry (a command to run).
  void aProgramInAFolderNamedWithALineFeedRegistersNothing() {
    QTemporaryDir home;
    const QString folder = home.filePath("dir\nExec=touch PWNED\nX-Junk=");
    QVERIFY(QDir().mkpath(folder));
    const QString exe = folder + "/nimbrel";
    QVERIFY(QFile::copy(QStringLiteral(NIMBREL_EXE), exe));
    const QString socket = home.filePath("NimbrelV52.socket");
    QProcess running;
    running.setProcessEnvironment(ProgramEnvironment(home));
    running.start(exe, {});
    // The channel is opened after the registration.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), kEventWait);
    running.kill();
    running.waitForFinished();
    QVERIFY(!QFile::exists(home.filePath("share/applications/nimbrelv52.desktop")));
    QVERIFY(!QFile::exists(home.filePath("share/mime/packages/nimbrelv52-document.xml")));
  }

  // A plain start registers the document type in the user's data directory; the next
  // start finds it registered and writes nothing.
  void aPlainStartRegistersTheDocumentType() {
    QTemporaryDir home;
    const QByteArray desktop = QFile::encodeName(home.filePath("share/applications/nimbrelv52.desktop"));
    const QByteArray mime = QFile::encodeName(home.filePath("share/mime/packages/nimbrelv52-document.xml"));
    const QString socket = home.filePath("NimbrelV52.socket");
    QStringList seen;
    for (int start = 0; start < 2; ++start) {
      QProcess running;
      running.setProcessEnvironment(ProgramEnvironment(home));
      running.start(QStringLiteral(NIMBREL_EXE), {});
      // The channel is opened after the registration.
      QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), kEventWait);
      seen << FileIdentity(desktop) + " " + FileIdentity(mime);
      running.kill();
      running.waitForFinished();
      QFile::remove(socket);
    }
    QVERIFY(!FileIdentity(desktop).isEmpty());
    QVERIFY(!FileIdentity(mime).isEmpty());
    QCOMPARE(seen.at(1), seen.at(0));
    QFile entry(QFile::decodeName(desktop));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString exe = QFileInfo(QStringLiteral(NIMBREL_EXE)).canonicalFilePath();
    QCOMPARE(entry.readAll().toStdString(), params::DesktopEntryText(exe.toStdString()));
  }

  // A second start hands its file to the running program byte for byte, whatever the
  // name holds; what the running program opened shows in its recent-file list.
  void aSecondStartHandsOverNamesWithALineFeedOrBytesThatAreNoText() {
    QTemporaryDir home;
    const QString dir = QFileInfo(home.path()).canonicalFilePath();
    const std::string bytesDir = QFile::encodeName(dir).toStdString();
    const std::string newline = bytesDir + "/nl\nx.nm5";
    const std::string noText = bytesDir + "/bad\xFF\xFE.nm5";
    for (const std::string& path : {newline, noText, bytesDir + "/nl"}) {
      CNimbrelV50Doc doc;
      doc.OnNewDocument();
      QVERIFY(doc.OnSaveDocument(path));
    }
    QProcess running;
    running.setProcessEnvironment(ProgramEnvironment(home));
    running.start(QStringLiteral(NIMBREL_EXE), {});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath("NimbrelV52.socket")), kEventWait);
    QSettings settings(home.filePath("config/NIMBREL V5.1/NimbrelV52.conf"), QSettings::IniFormat);
    auto lastOpened = [&settings] {
      settings.sync();
      return settings.value("Recent File List/File1").toString();
    };
    // QProcess passes its arguments as text: the shell puts the name's bytes in.
    const std::pair<QString, QString> starts[] = {
        {QStringLiteral("exec \"$0\" \"$1\""), "%" + dir + "/nl%0Ax.nm5"},
        {QStringLiteral("exec \"$0\" \"$1/bad$(printf '\\377\\376').nm5\""),
         "%" + dir + "/bad%FF%FE.nm5"},
    };
    const QString args[] = {dir + "/nl\nx.nm5", dir};
    for (int i = 0; i < 2; ++i) {
      QProcess second;
      second.setProcessEnvironment(ProgramEnvironment(home));
      second.start("/bin/sh", {"-c", starts[i].first, QStringLiteral(NIMBREL_EXE), args[i]});
      QVERIFY(second.waitForFinished(kEventWait));
      QCOMPARE(second.exitCode(), 0);
      QTRY_COMPARE_WITH_TIMEOUT(lastOpened(), starts[i].second, kEventWait);
    }
    running.kill();
    running.waitForFinished();
    for (const std::string& path : {newline, noText}) ::unlink(path.c_str());
  }

  // A plain second start leaves the running program its channel, and its end does not
  // take it away: a later start with a file still hands the file to the first.
  void aPlainSecondStartLeavesTheChannelToTheRunningProgram() {
    QTemporaryDir home;
    const QString dir = QFileInfo(home.path()).canonicalFilePath();
    for (const char* name : {"first.nm5", "during.nm5", "after.nm5"}) {
      CNimbrelV50Doc doc;
      doc.OnNewDocument();
      QVERIFY(doc.OnSaveDocument(QFile::encodeName(dir + "/" + name).toStdString()));
    }
    QProcess running;
    running.setProcessEnvironment(ProgramEnvironment(home));
    running.start(QStringLiteral(NIMBREL_EXE), {dir + "/first.nm5"});
    const QString socket = home.filePath("NimbrelV52.socket");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), kEventWait);
    QSettings settings(home.filePath("config/NIMBREL V5.1/NimbrelV52.conf"), QSettings::IniFormat);
    auto lastOpened = [&settings] {
      settings.sync();
      return settings.value("Recent File List/File1").toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(lastOpened(), dir + "/first.nm5", kEventWait);
    // A third start with a file: it ends once the running program took the file. The
    // event loop runs meanwhile, for the second start in this process to answer if it
    // had taken the channel.
    auto handOver = [&](const QString& file) {
      QProcess third;
      third.setProcessEnvironment(ProgramEnvironment(home));
      third.start(QStringLiteral(NIMBREL_EXE), {file});
      if (!QTest::qWaitFor([&] { return third.state() == QProcess::NotRunning; }, kEventWait)) {
        third.kill();
        third.waitForFinished();
        return false;
      }
      return third.exitStatus() == QProcess::NormalExit && third.exitCode() == 0;
    };
    {
      // The second start, in this process with the same socket name.
      AppFixture second;
      QVERIFY(second.Start({}, socket));
      QVERIFY(handOver(dir + "/during.nm5"));
      QTRY_COMPARE_WITH_TIMEOUT(lastOpened(), dir + "/during.nm5", kEventWait);
      QCOMPARE(second.app->Frames().size(), size_t(1));
    }
    QVERIFY(QFile::exists(socket));
    QVERIFY(handOver(dir + "/after.nm5"));
    QTRY_COMPARE_WITH_TIMEOUT(lastOpened(), dir + "/after.nm5", kEventWait);
    running.kill();
    running.waitForFinished();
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
