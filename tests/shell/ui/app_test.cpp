// The application shell: start-up, frames, documents, commands and their routing.
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QMenuBar>
#include <QMimeData>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <new>
#include <optional>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <csignal>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "ModalHelper.h"
#include "ShellTestUtil.h"
#include "kit/services/RecordingServices.h"
#include "materials/Materials.h"
#include "shell/DocumentSize.h"
#include "shell/params/FileNames.h"
#include "shell/params/FrameLogic.h"
#include "shell/ui/CommandIds.h"
#include "kit/ui/EditR.h"
#include "kit/ui/LockKeys.h"
#include "shell/ui/InstanceChannel.h"
#include "shell/ui/ParameterTabView.h"
#include "shell/ui/Printing.h"
#include "app/TabViews.h"
#include "shell/ui/Startup.h"
#include "shell/ui/TabRegistry.h"
#include "shell/ui/TabView.h"

namespace {

// A tab view whose command throws, to see the error reported at the command.
class ThrowingView : public QWidget, public CTabView {
 public:
  ThrowingView() {
    MapCommand(cmd::ID_RUN_128BIT, [] { throw std::runtime_error("index out of range"); });
    MapCommand(cmd::ID_FILE_SAVE, [this] { ++saves; });
  }
  void OnInitialUpdate() override { ++initialUpdates; }
  QWidget* RunBrowseWidget() const override { return browse; }
  QWidget* browse = new QWidget(this);
  int saves = 0;
  int initialUpdates = 0;
};

void Drop(QWidget* target, const QUrl& url) {
  QMimeData mime;
  mime.setUrls({url});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  Settle();
}

void Drop(QWidget* target, const QString& path) { Drop(target, QUrl::fromLocalFile(path)); }

// Removes the files at its end: QTemporaryDir cannot remove a name that is not UTF-8.
struct RemoveAtEnd {
  ~RemoveAtEnd() {
    for (const std::string& path : paths) ::unlink(path.c_str());
  }
  std::vector<std::string> paths;
};

// A document at path (the system's bytes) whose angle theta tells it from others.
bool SaveDocumentAt(const std::string& path, double theta) {
  CNimbrelV50Doc doc;
  doc.OnNewDocument();
  doc.m_dTheta = theta;
  return doc.OnSaveDocument(path);
}

// What the instance serving name answers to line from whoever reaches its socket ("" for
// no answer within two seconds). The event loop runs meanwhile.
QByteArray AskInstance(const QString& name, const QByteArray& line) {
  std::atomic<bool> done{false};
  QByteArray answer;
  std::thread client([&] {
    QLocalSocket raw;
    raw.connectToServer(name);
    if (raw.waitForConnected(30000) && raw.write(line) == line.size() &&
        raw.waitForBytesWritten(30000)) {
      while (!raw.canReadLine() && raw.waitForReadyRead(30000)) {
      }
      answer = raw.readLine();
    }
    done = true;
  });
  // The events are served while the client talks; however the wait ends, the join waits
  // for the client (each of its steps gives up after 30 s, generous on a busy machine)
  // and the answer tells.
  (void)QTest::qWaitFor([&] { return done.load(); }, 100000);
  client.join();
  return answer;
}

// Another process that holds the lock beside a channel's socket and serves nothing: an
// instance between taking its lock and listening, or one that does not answer. It holds
// the lock until End (it is killed: the system lets the lock go however a holder ends).
class LockHolder {
 public:
  explicit LockHolder(const QByteArray& lockPath) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const char* path = lockPath.constData();
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only calls that are safe in the child of a process with threads.
      const int fd = ::open(path, O_RDWR | O_CREAT, 0600);
      const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
      (void)!::write(ready[1], &held, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    m_bHeld = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
    ::close(ready[0]);
  }
  ~LockHolder() { End(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool Held() const { return m_bHeld; }
  void End() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  bool m_bHeld = false;
};

// Binds a socket file at path that nobody listens on (what a server leaves between
// binding and listening, or after an end without a word).
bool BindDeadSocket(const QByteArray& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// Whether a second start's hand-over of doc reaches `to` (the event loop runs meanwhile).
bool HandedOverTo(CInstanceChannel& to, const QString& name, const QString& doc) {
  QSignalSpy spy(&to, &CInstanceChannel::fileReceived);
  bool taken = false;
  std::thread second([&] { taken = CInstanceChannel::SendFile(name, doc.toStdString(), 30000); });
  const bool arrived = spy.wait(60000);
  second.join();
  return taken && arrived;
}

// A channel's name in a folder of its own, and a document to hand over.
struct ChannelPlace {
  QTemporaryDir dir;
  QString name = dir.filePath("NimbrelV52.socket");
  QByteArray socketPath = QFile::encodeName(name);
  QString doc = dir.filePath("a.nm5");
  bool HasDocument() const { return SaveDocumentAt(QFile::encodeName(doc).toStdString(), 12); }
  // The socket file's inode, 0 when there is none.
  ino_t SocketInode() const {
    struct stat st {};
    return ::stat(socketPath.constData(), &st) == 0 ? st.st_ino : ino_t(0);
  }
};

QStringList MenuTitles(QMainWindow* w) {
  QStringList titles;
  for (QAction* a : w->menuBar()->actions()) titles << a->text().remove(QLatin1Char('&'));
  return titles;
}

// Whether a command is enabled (and checked) after the update pass.
bool Enabled(CMainFrame* frame, int id) {
  frame->UpdateCommandUI();
  return frame->Action(id)->isEnabled();
}
bool Checked(CMainFrame* frame, int id) {
  frame->UpdateCommandUI();
  return frame->Action(id)->isChecked();
}

}  // namespace

class AppTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { g_materials.m_bAllowGain = 0; }

  void startupOpensOneFrameWithTheTenTabsInOrder() {
    AppFixture fx;
    QVERIFY(fx.Start());
    QCOMPARE(fx.app->Frames().size(), size_t(1));
    CMainFrame* frame = fx.Frame();
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->windowTitle(), QString("Untitled - NimbrelV52"));
    QCOMPARE(fx.app->GetMainWnd(), frame);
    QCOMPARE(fx.app->StartupFrame(), frame);
    QVERIFY(frame->AcceptsFiles());

    const QStringList expected = {"Parameters", "Graphical Editor", "NM4 Editor", "Listing/RUN",
                                  "GA",         "Run",              "Results",    "3D Editor",
                                  "3D Run",     "Angles Calc"};
    QStringList labels;
    for (int i = 0; i < frame->TabWindow()->count(); ++i) labels << frame->TabWindow()->tabText(i);
    QCOMPARE(labels, expected);
    QCOMPARE(frame->ActiveTab(), 0);
    QVERIFY(qobject_cast<CParameterTabView*>(frame->TabView(0)) != nullptr);
    for (int i = 1; i < CMainFrame::TAB_COUNT; ++i) QVERIFY(frame->IsPlaceholder(i));

    QCOMPARE(MenuTitles(frame), (QStringList{"File", "Edit", "View", "Tools", "Help"}));
    // Nine bars; "Main" and "Drawing" shown.
    QStringList bars;
    for (const CMainFrame::BarInfo& bar : CMainFrame::kBars) {
      QToolBar* tb = frame->ToolBar(bar.nBarId);
      QVERIFY(tb);
      bars << tb->windowTitle();
      QCOMPARE(!tb->isHidden(), bar.bVisible);
    }
    QCOMPARE(bars, (QStringList{"Main", "Drawing", "Rotate", "Layout", "Align", "Nudge",
                                "Structure", "Zoom", "Canvas"}));
    // Five panes: message, clock, CAP, NUM, method "AE".
    QCOMPARE(frame->StatusPane(CMainFrame::PANE_MESSAGE)->text(), QString("Ready"));
    QCOMPARE(frame->StatusPane(CMainFrame::PANE_METHOD)->text(), QString("AE"));
    const QString clock = frame->StatusPane(CMainFrame::PANE_CLOCK)->text();
    QVERIFY2(clock.endsWith(" AM ") || clock.endsWith(" PM "), qPrintable(clock));
    QCOMPARE(clock.toStdString(), frame->ClockText());
  }

  void newOpensASecondFrameThatTakesNoDrops() {
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* first = fx.Frame();
    QVERIFY(first->RouteCommand(cmd::ID_FILE_NEW));
    QCOMPARE(fx.app->Frames().size(), size_t(2));
    CMainFrame* second = fx.Frame(1);
    QVERIFY(second != first);
    QVERIFY(second->GetActiveDocument() != first->GetActiveDocument());
    QCOMPARE(fx.app->GetMainWnd(), second);
    QVERIFY(!second->AcceptsFiles());
    QCOMPARE(second->TabWindow()->count(), int(CMainFrame::TAB_COUNT));
    QCOMPARE(CMainFrame::FromDocument(second->GetActiveDocument()), second);
    // Closing the second frame makes the first the main window again.
    second->close();
    Settle();
    QCOMPARE(fx.app->Frames().size(), size_t(1));
    QCOMPARE(fx.app->GetMainWnd(), first);
  }

  void saveCloseAndOpenRoundTripADocument() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    auto* view = qobject_cast<CParameterTabView*>(frame->TabView(0));
    TypeAndEnter(view->m_editWavelength, "0.6328");
    TypeAndEnter(view->m_editTheta, "30");
    TypeAndEnter(view->m_editPhi, "-12.5");
    QVERIFY(rec.messages.empty());
    CNimbrelV50Doc* doc = frame->GetActiveDocument();
    QCOMPARE(doc->m_dWavelength, 0.6328);
    QVERIFY(doc->IsModified());

    const QString path = fx.Path("grating.nm5");
    rec.AnswerNextFile(path.toStdString());
    QVERIFY(frame->RouteCommand(cmd::ID_FILE_SAVE));  // no file yet: Save As
    QCOMPARE(rec.fileDialogs.size(), size_t(1));
    QVERIFY(!rec.fileDialogs[0].open);
    QCOMPARE(rec.fileDialogs[0].filter,
             std::string("Nimbrel Files (*.nm5)|*.nm5|All Files (*.*)|*.*||"));
    QCOMPARE(rec.fileDialogs[0].fileName, std::string("Untitled.nm5"));
    QVERIFY(QFile::exists(path));
    QVERIFY(!doc->IsModified());
    QCOMPARE(frame->windowTitle(), QString("grating.nm5 - NimbrelV52"));
    QCOMPARE(QString::fromStdString(fx.app->RecentFiles().Files().at(0)), path);

    // Save again: no dialog.
    QVERIFY(frame->RouteCommand(cmd::ID_FILE_SAVE));
    QCOMPARE(rec.fileDialogs.size(), size_t(1));

    // Close (no prompt: nothing changed), then open from the File menu.
    QPointer<CMainFrame> closed = frame;
    QVERIFY(frame->RouteCommand(cmd::ID_FILE_CLOSE));
    Settle();
    QVERIFY(closed.isNull());
    QVERIFY(rec.messages.empty());
    QCOMPARE(fx.app->Frames().size(), size_t(0));

    rec.AnswerNextFile(path.toStdString());
    QVERIFY(fx.app->OnCmdMsg(cmd::ID_FILE_OPEN, nullptr));
    QCOMPARE(fx.app->Frames().size(), size_t(1));
    CMainFrame* opened = fx.Frame();
    CNimbrelV50Doc* back = opened->GetActiveDocument();
    QCOMPARE(back->m_dWavelength, 0.6328);
    QCOMPARE(back->m_dTheta, 30.0);
    QCOMPARE(back->m_dPhi, -12.5);
    QVERIFY(!back->IsModified());
    auto* openedView = qobject_cast<CParameterTabView*>(opened->TabView(0));
    QCOMPARE(openedView->m_editWavelength->text(), QString("0.6328"));
    QCOMPARE(openedView->m_editTheta->text(), QString("30"));
    // Opening the same file again brings its frame forward.
    QCOMPARE(fx.app->OpenDocumentFile(path), opened);
    QCOMPARE(fx.app->Frames().size(), size_t(1));
    // The recent-file list reached the settings.
    QSettings settings(fx.Path("settings.ini"), QSettings::IniFormat);
    QCOMPARE(settings.value("Recent File List/File1").toString(), path);
  }

  void closeAsksToSaveAModifiedDocument() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    auto* view = qobject_cast<CParameterTabView*>(frame->TabView(0));
    // A value typed but not yet confirmed counts too: the close runs the field's check.
    view->m_editBeta->setFocus(Qt::OtherFocusReason);
    view->m_editBeta->selectAll();
    QTest::keyClicks(view->m_editBeta, "10");
    QPointer<CMainFrame> guard = frame;
    rec.AnswerNext(kit::IDCANCEL);
    QVERIFY(!frame->close());
    Settle();
    QVERIFY(!guard.isNull());
    QCOMPARE(frame->GetActiveDocument()->m_dBeta, 10.0);
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(rec.messages[0].text, std::string("Save changes to Untitled?"));
    QCOMPARE(rec.messages[0].caption, std::string("NimbrelV52"));
    QCOMPARE(rec.messages[0].type & kit::MB_TYPEMASK, kit::MB_YESNOCANCEL);

    // Yes with a cancelled Save As keeps it open as well.
    rec.AnswerNext(kit::IDYES);
    rec.AnswerNextFile(std::nullopt);
    QVERIFY(!frame->close());
    Settle();
    QVERIFY(!guard.isNull());

    rec.AnswerNext(kit::IDNO);
    QVERIFY(frame->close());
    Settle();
    QVERIFY(guard.isNull());
  }

  void dropsOpenOnTheStartupFrameOnly() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* first = fx.Frame();
    // A document on disk.
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    doc.m_dPeriod = 0.8;
    const QString path = fx.Path("dropped.nm5");
    QVERIFY(doc.OnSaveDocument(path.toStdString()));

    QVERIFY(first->RouteCommand(cmd::ID_FILE_NEW));
    CMainFrame* second = fx.Frame(1);
    Drop(second, path);
    QCOMPARE(fx.app->Frames().size(), size_t(2));
    second->OnDropFiles({path.toStdString()});  // even when it reaches the frame
    QCOMPARE(fx.app->Frames().size(), size_t(2));

    Drop(first, path);
    QCOMPARE(fx.app->Frames().size(), size_t(3));
    QCOMPARE(fx.Frame(2)->GetActiveDocument()->m_dPeriod, 0.8);
    QVERIFY(rec.messages.empty());
  }

  void openingABadFileReportsItAndOpensNothing() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    const QString garbage = fx.Path("garbage.nm5");
    QFile f(garbage);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is no grating");
    f.close();
    // The message names the file on a second line.
    QVERIFY(fx.app->OpenDocumentFile(garbage) == nullptr);
    QCOMPARE(rec.LastText(), "Unexpected file format.\n" + garbage.toStdString());
    QVERIFY(fx.app->OpenDocumentFile(fx.Path("missing.nm5")) == nullptr);
    QCOMPARE(rec.LastText(), "Failed to open document.\n" + fx.Path("missing.nm5").toStdString());
    QCOMPARE(fx.app->Frames().size(), size_t(1));

    // So does a failed save.
    const std::string unwritable = (garbage + "/grating.nm5").toStdString();
    QVERIFY(!fx.Frame()->DoSave(unwritable));
    QCOMPARE(rec.LastText(), "Failed to save document.\n" + unwritable);

    // A recent file that cannot be opened leaves the list.
    fx.app->AddToRecentFileList(fx.Path("missing.nm5").toStdString());
    QCOMPARE(fx.app->RecentFiles().Files().size(), size_t(1));
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_FILE_MRU_FILE1));
    QVERIFY(fx.app->RecentFiles().IsEmpty());
  }

  // Opening a file that does not fit tells so: a file larger than any document before
  // it is read, an allocation that fails while the frame builds its views.
  void openingWhatDoesNotFitReportsItAndOpensNothing() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    const QString path = fx.Path("grating.nm5");
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    QVERIFY(doc.OnSaveDocument(path.toStdString()));

    CMainFrame::RegisterTabView(CMainFrame::TAB_GA, [](CNimbrelV50Doc&) -> QWidget* {
      throw std::bad_alloc();
    });
    CMainFrame* failed = nullptr;
    try {
      failed = fx.app->OpenDocumentFile(path);
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    CMainFrame::RegisterTabView(CMainFrame::TAB_GA, nullptr);
    QVERIFY(failed == nullptr);
    QCOMPARE(rec.LastText(), "Not enough memory to open the document.\n" + path.toStdString());
    QCOMPARE(fx.app->Frames().size(), size_t(1));
    QCOMPARE(CMainFrame::AllFrames().size(), size_t(1));

    const QString huge = fx.Path("huge.nm5");
    QFile f(huge);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write("\x01\0\0\0\0\0", 6) == 6);  // an empty drawing: weighed by its size
    QVERIFY(f.resize(static_cast<qint64>(kMaxDocumentBytes + 1)));  // sparse: no room taken
    f.close();
    QVERIFY(fx.app->OpenDocumentFile(huge) == nullptr);
    QCOMPARE(rec.LastText(), "The file is too large to be a Nimbrel document.\n" + huge.toStdString());
    QCOMPARE(rec.messages.size(), size_t(2));

    // With room for its views the document opens.
    CMainFrame* opened = fx.app->OpenDocumentFile(path);
    QVERIFY(opened != nullptr);
    QCOMPARE(fx.app->Frames().size(), size_t(2));
  }

  void aFileOnTheCommandLineOpensIt() {
    kit::RecordingServices rec;
    const QString dirPath = QDir::tempPath() + "/nimbrel-cmdline-test.nm5";
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    doc.m_nOrders = 9;
    QVERIFY(doc.OnSaveDocument(dirPath.toStdString()));
    {
      AppFixture fx;
      QVERIFY(fx.Start({dirPath}));
      QCOMPARE(fx.app->Frames().size(), size_t(1));
      QCOMPARE(fx.Frame()->GetActiveDocument()->m_nOrders, 9);
      QVERIFY(fx.Frame()->AcceptsFiles());
    }
    {
      // A mistyped name ends the start with status 1 and says which file it was, also
      // while another instance runs (nothing is handed over to it).
      const QString name = QString("nimbrel-mistyped-%1").arg(QCoreApplication::applicationPid());
      AppFixture running;
      QVERIFY(running.Start({}, name));
      rec.Clear();
      AppFixture fx;
      QVERIFY(!fx.Start({"/tmp/does-not-exist-nimbrel.nm5"}, name));
      QCOMPARE(fx.exitCode, 1);
      QCOMPARE(fx.app->Frames().size(), size_t(0));
      QCOMPARE(rec.messages.size(), size_t(1));
      QCOMPARE(rec.LastText(), std::string("Failed to open document.\n/tmp/does-not-exist-nimbrel.nm5"));
      Settle();
      QCOMPARE(running.app->Frames().size(), size_t(1));
      QCOMPARE(rec.messages.size(), size_t(1));
    }
    QFile::remove(dirPath);
  }

  void embeddingAndRegistrationSwitchesEndAtOnce() {
    kit::RecordingServices rec;
    for (const QString& sw : {QString("/Embedding"), QString("-Automation"), QString("-embedding")}) {
      AppFixture fx;
      QVERIFY(!fx.Start({sw}));
      QCOMPARE(fx.exitCode, 0);
      QVERIFY(CMainFrame::AllFrames().empty());
    }
    AppFixture fx;
    QVERIFY(!fx.Start({"/Register"}));
    QCOMPARE(fx.exitCode, 0);
    QVERIFY(CMainFrame::AllFrames().empty());
    const QString desktop = fx.Path("share/applications/nimbrelv52.desktop");
    const QString mime = fx.Path("share/mime/packages/nimbrelv52-document.xml");
    QVERIFY(QFile::exists(desktop));
    QVERIFY(QFile::exists(mime));
    fx.Stop();
    QVERIFY(!fx.Start({"-Unregserver"}));
    QCOMPARE(fx.exitCode, 0);
    QVERIFY(!QFile::exists(desktop));
    QVERIFY(!QFile::exists(mime));
    QVERIFY(rec.messages.empty());
  }

  // Every start registers the document type, writing only what differs, and says
  // nothing when the data directory cannot be written; embedding starts too.
  void everyStartRegistersTheDocumentType() {
    kit::RecordingServices rec;
    AppFixture fx;
    const QByteArray desktop = QFile::encodeName(fx.Path("share/applications/nimbrelv52.desktop"));
    const QByteArray mime = QFile::encodeName(fx.Path("share/mime/packages/nimbrelv52-document.xml"));
    QVERIFY(fx.Start());
    QVERIFY(!FileIdentity(desktop).isEmpty());
    QVERIFY(!FileIdentity(mime).isEmpty());
    QFile entry(QFile::decodeName(desktop));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray entryText = entry.readAll();
    entry.close();
    QVERIFY(entryText.contains("MimeType=application/x-nimbrelv52-document;"));
    const QString entryBefore = FileIdentity(desktop);
    const QString mimeBefore = FileIdentity(mime);
    fx.Stop();
    // A second start finds both as they should be.
    QVERIFY(fx.Start());
    QCOMPARE(FileIdentity(desktop), entryBefore);
    QCOMPARE(FileIdentity(mime), mimeBefore);
    fx.Stop();
    // A changed file is written again, the other one is left.
    QVERIFY(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write("[Desktop Entry]\nExec=/elsewhere/nimbrel %f\n");
    entry.close();
    QVERIFY(!fx.Start({"/Embedding"}));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QCOMPARE(entry.readAll(), entryText);
    entry.close();
    QCOMPARE(FileIdentity(mime), mimeBefore);
    fx.Stop();
    QVERIFY(rec.messages.empty());
    // A data directory that cannot be written: the start goes on without a word.
    QFile blocker(fx.Path("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fx.dataHome = fx.Path("blocker/share");
    QVERIFY(fx.Start());
    QCOMPARE(fx.app->Frames().size(), size_t(1));
    QVERIFY(rec.messages.empty());
  }

  void methodCommandsWriteTheStatusPane() {
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    CNimbrelV50Doc* doc = frame->GetActiveDocument();
    const std::pair<int, const char*> methods[] = {
        {cmd::ID_METHOD_RK, "RK"}, {cmd::ID_METHOD_BS, "BS"}, {cmd::ID_METHOD_AE, "AE"}};
    int expected = 1;
    for (const auto& [id, text] : methods) {
      QVERIFY(frame->RouteCommand(id));
      QCOMPARE(frame->StatusPane(CMainFrame::PANE_METHOD)->text(), QString(text));
      QCOMPARE(frame->MethodPane(), std::string(text));
      QCOMPARE(doc->m_nMethod, expected);
      QVERIFY(Checked(frame, id));
      expected = (expected + 1) % 3;
    }
    QVERIFY(!Checked(frame, cmd::ID_METHOD_RK));

    // Precision and gain.
    QVERIFY(frame->RouteCommand(cmd::ID_RUN_256BIT));
    QCOMPARE(doc->m_nPrecision, 2);
    QVERIFY(Checked(frame, cmd::ID_RUN_256BIT));
    QVERIFY(!Checked(frame, cmd::ID_RUN_64BIT));
    QVERIFY(frame->RouteCommand(cmd::ID_ALLOW_GAIN));
    QCOMPARE(doc->m_bAllowGain, -1);
    QCOMPARE(g_materials.m_bAllowGain, -1);
    QVERIFY(Checked(frame, cmd::ID_ALLOW_GAIN));
    QVERIFY(frame->RouteCommand(cmd::ID_ALLOW_GAIN));
    QCOMPARE(doc->m_bAllowGain, 0);
    QCOMPARE(g_materials.m_bAllowGain, 0);

    // "Control Parameters" is greyed on this tab; on a tab without a view the whole
    // family is greyed and no handler runs.
    QVERIFY(!Enabled(frame, cmd::ID_CONTROL_PARAMETERS));
    QVERIFY(Enabled(frame, cmd::ID_METHOD_RK));
    frame->ActivateTab(CMainFrame::TAB_RESULTS);
    QVERIFY(!Enabled(frame, cmd::ID_METHOD_RK));
    QVERIFY(!Enabled(frame, cmd::ID_ALLOW_GAIN));
    QVERIFY(!frame->RouteCommand(cmd::ID_METHOD_RK));
    QCOMPARE(doc->m_nMethod, 0);
    // Commands of the document, frame and application stay available.
    QVERIFY(Enabled(frame, cmd::ID_FILE_SAVE));
    QVERIFY(Enabled(frame, cmd::ID_NEXT_TAB));
    QVERIFY(Enabled(frame, cmd::ID_FILE_NEW));

    // A save resets the working settings, and the pane follows.
    frame->ActivateTab(0);
    QVERIFY(frame->RouteCommand(cmd::ID_METHOD_BS));
    kit::RecordingServices rec;
    rec.AnswerNextFile(fx.Path("reset.nm5").toStdString());
    QVERIFY(frame->RouteCommand(cmd::ID_FILE_SAVE_AS));
    QCOMPARE(doc->m_nMethod, 0);
    QCOMPARE(frame->StatusPane(CMainFrame::PANE_METHOD)->text(), QString("AE"));

    // A save that fails (its folder is a regular file) resets nothing.
    QVERIFY(frame->RouteCommand(cmd::ID_METHOD_RK));
    rec.AnswerNextFile(fx.Path("reset.nm5/x.nm5").toStdString());
    QVERIFY(frame->RouteCommand(cmd::ID_FILE_SAVE_AS));
    QVERIFY(!rec.messages.empty());
    QVERIFY(rec.messages.back().text.rfind("Failed to save document.", 0) == 0);
    QCOMPARE(doc->m_nMethod, 1);
    QCOMPARE(frame->StatusPane(CMainFrame::PANE_METHOD)->text(), QString("RK"));
    QVERIFY(Checked(frame, cmd::ID_METHOD_RK));
  }

  // The CAP and NUM panes show the lock states the platform tells, from the clock's
  // tick and at every lock key; blank while a lock is off or the platform cannot tell.
  void lockPanesShowTheKeyboardsLockStates_data() {
    QTest::addColumn<int>("caps");  // -1 unknown, 0 off, 1 on
    QTest::addColumn<int>("num");
    QTest::addColumn<bool>("byKey");  // else by the clock
    QTest::addColumn<QString>("capPane");
    QTest::addColumn<QString>("numPane");
    QTest::newRow("unknown") << -1 << -1 << false << "" << "";
    QTest::newRow("both off") << 0 << 0 << false << "" << "";
    QTest::newRow("caps on") << 1 << 0 << false << "CAP" << "";
    QTest::newRow("num on") << 0 << 1 << false << "" << "NUM";
    QTest::newRow("both on") << 1 << 1 << false << "CAP" << "NUM";
    QTest::newRow("caps key") << 1 << -1 << true << "CAP" << "";
    QTest::newRow("num key") << -1 << 1 << true << "" << "NUM";
  }
  void lockPanesShowTheKeyboardsLockStates() {
    QFETCH(int, caps);
    QFETCH(int, num);
    QFETCH(bool, byKey);
    QFETCH(QString, capPane);
    QFETCH(QString, numPane);
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    auto state = [](int v) { return v < 0 ? std::nullopt : std::optional<bool>(v == 1); };
    const kitui::LockKeyStates states{state(caps), state(num)};
    struct Restore {
      kitui::LockKeyQuery previous;
      ~Restore() { kitui::SetLockKeyQuery(std::move(previous)); }
    } restore{kitui::SetLockKeyQuery([states] { return states; })};
    if (byKey) {
      QWidget* target = frame->TabView(0);
      QTest::keyPress(target, caps >= 0 ? Qt::Key_CapsLock : Qt::Key_NumLock);
    } else {
      frame->OnTimer();
    }
    QCOMPARE(frame->StatusPane(CMainFrame::PANE_CAP)->text(), capPane);
    QCOMPARE(frame->StatusPane(CMainFrame::PANE_NUM)->text(), numPane);
    // Another key leaves the panes to the clock.
    kitui::SetLockKeyQuery([] { return kitui::LockKeyStates{false, false}; });
    QTest::keyPress(frame->TabView(0), Qt::Key_A);
    QCOMPARE(frame->StatusPane(CMainFrame::PANE_CAP)->text(), capPane);
    QCOMPARE(frame->StatusPane(CMainFrame::PANE_NUM)->text(), numPane);
  }

  void aNewFrameClearsTheDatabasesGainFlag() {
    AppFixture fx;
    QVERIFY(fx.Start());
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_ALLOW_GAIN));
    QCOMPARE(g_materials.m_bAllowGain, -1);
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_FILE_NEW));
    QCOMPARE(g_materials.m_bAllowGain, 0);
    QCOMPARE(fx.Frame(0)->GetActiveDocument()->m_bAllowGain, -1);
  }

  void tabCommands() {
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    frame->ActivateTab(CMainFrame::TAB_ANGLES_CALC);
    QVERIFY(frame->RouteCommand(cmd::ID_NEXT_TAB));
    QCOMPARE(frame->ActiveTab(), 0);
    QVERIFY(frame->RouteCommand(cmd::ID_PREV_TAB));
    QCOMPARE(frame->ActiveTab(), int(CMainFrame::TAB_ANGLES_CALC));
    QVERIFY(frame->RouteCommand(cmd::ID_PREV_TAB));
    QCOMPARE(frame->ActiveTab(), int(CMainFrame::TAB_3D_RUN));

    QCOMPARE(frame->TabStyle(), params::kTabsInitialStyle);
    QVERIFY(Checked(frame, cmd::ID_TABS_TOP));
    QVERIFY(Checked(frame, cmd::ID_TAB_EMPHASIS));
    QVERIFY(frame->RouteCommand(cmd::ID_TABS_LEFT));
    QCOMPARE(frame->TabStyle(), params::kTabsLeft);
    QCOMPARE(frame->TabWindow()->tabPosition(), QTabWidget::West);
    QVERIFY(Checked(frame, cmd::ID_TABS_LEFT));
    QVERIFY(!Checked(frame, cmd::ID_TABS_TOP));
    QVERIFY(frame->RouteCommand(cmd::ID_TAB_EMPHASIS));
    QVERIFY(!frame->TabEmphasis());
    QCOMPARE(frame->TabStyle(), params::kTabsLeft | params::kTabsNoEmphasis);
    QVERIFY(!Checked(frame, cmd::ID_TAB_EMPHASIS));
    QVERIFY(frame->RouteCommand(cmd::ID_TABS_BOTTOM));
    QCOMPARE(frame->TabStyle(), params::kTabsBottom | params::kTabsNoEmphasis);
    QCOMPARE(frame->TabWindow()->tabPosition(), QTabWidget::South);
    QVERIFY(frame->RouteCommand(cmd::ID_TAB_EMPHASIS));
    QCOMPARE(frame->TabStyle(), params::kTabsBottom);
  }

  void everyTabStaysInViewOnEverySide() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QTabBar* bar = frame->TabWindow()->tabBar();
    for (const QSize size : {QSize(1200, 850), QSize(900, 520)}) {
      frame->resize(size);
      for (int id : {cmd::ID_TABS_LEFT, cmd::ID_TABS_RIGHT, cmd::ID_TABS_BOTTOM, cmd::ID_TABS_TOP}) {
        QVERIFY(frame->RouteCommand(id));
        QApplication::processEvents();
        for (int i = 0; i < bar->count(); ++i) {
          const QRect tab = bar->tabRect(i);
          QVERIFY2(bar->rect().contains(tab),
                   qPrintable(QString("command %1, tab %2").arg(id).arg(bar->tabText(i))));
          // At the frame's own size the labels are whole on every side.
          const int length = (id == cmd::ID_TABS_LEFT || id == cmd::ID_TABS_RIGHT) ? tab.height() : tab.width();
          if (size == QSize(1200, 850))
            QVERIFY2(length >= bar->fontMetrics().horizontalAdvance(bar->tabText(i)),
                     qPrintable(QString("command %1, tab %2").arg(id).arg(bar->tabText(i))));
        }
      }
    }
  }

  void bringingATabToTheFrontActsOnTheDocumentsFrame() {
    AppFixture fx;
    QVERIFY(fx.Start());
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_FILE_NEW));
    CMainFrame* first = fx.Frame(0);
    CMainFrame* second = fx.Frame(1);
    QCOMPARE(fx.app->GetMainWnd(), second);
    CNimbrelV50App::BringTabToFront(first->GetActiveDocument(), CMainFrame::TAB_RESULTS);
    QCOMPARE(first->ActiveTab(), int(CMainFrame::TAB_RESULTS));
    QCOMPARE(second->ActiveTab(), 0);
  }

  void theBarLayoutIsStoredAtCloseAndRestored() {
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    QVERIFY(frame->RouteCommand(cmd::ID_VIEW_TOOLBAR));  // hide "Main"
    QVERIFY(frame->ToolBar(cmd::ID_VIEW_TOOLBAR)->isHidden());
    QVERIFY(frame->RouteCommand(cmd::ID_BAR_ZOOM));  // show "Zoom"
    QVERIFY(!frame->ToolBar(cmd::ID_BAR_ZOOM)->isHidden());
    QVERIFY(Checked(frame, cmd::ID_BAR_ZOOM));
    QVERIFY(frame->close());
    Settle();
    QSettings settings(fx.Path("settings.ini"), QSettings::IniFormat);
    QVERIFY(!settings.value("NMCustom50/BarState").toByteArray().isEmpty());

    CMainFrame* again = fx.app->OnFileNew();
    QVERIFY(again->ToolBar(cmd::ID_VIEW_TOOLBAR)->isHidden());
    QVERIFY(!again->ToolBar(cmd::ID_BAR_ZOOM)->isHidden());
    QVERIFY(again->ToolBar(cmd::ID_BAR_CANVAS)->isHidden());
  }

  void theMaterialsFileIsWrittenWhenAFrameGoes() {
    AppFixture fx;
    QVERIFY(fx.Start());
    const QString ini = fx.Path("Nimbrel.ini");
    QVERIFY(!QFile::exists(ini));
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_FILE_NEW));
    fx.Frame(1)->close();
    Settle();
    QVERIFY(QFile::exists(ini));
    QCOMPARE(QString::fromStdString(g_materialsFile.GetPath()), ini);
  }

  void calculatorIsStartedFromThePath() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    const QByteArray oldPath = qgetenv("PATH");
    const QString bin = fx.Path("bin");
    QDir().mkpath(bin);
    qputenv("PATH", bin.toUtf8());
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_CALCULATOR));
    QCOMPARE(rec.messages.size(), size_t(1));
    QVERIFY(rec.LastText().find("No calculator") != std::string::npos);

    const QString marker = fx.Path("started");
    QFile script(bin + "/galculator");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QString("#!/bin/sh\necho started > '%1'\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_CALCULATOR));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
    QCOMPARE(rec.messages.size(), size_t(1));
    qputenv("PATH", oldPath);
  }

  void exceptionsAreReportedAtTheCommand() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    auto* view = new ThrowingView;
    QVERIFY(frame->SetTabView(CMainFrame::TAB_RUN, view));
    QCOMPARE(view->GetDocument(), frame->GetActiveDocument());
    QCOMPARE(view->GetParentFrame(), frame);
    QCOMPARE(view->initialUpdates, 1);
    frame->ActivateTab(CMainFrame::TAB_RUN);
    QVERIFY(frame->RouteCommand(cmd::ID_RUN_128BIT) == false);  // reported, not handled
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(rec.messages[0].text, std::string("index out of range"));
    QCOMPARE(rec.messages[0].caption, std::string("NimbrelV52"));
    // The active view takes Save first.
    QVERIFY(frame->RouteCommand(cmd::ID_FILE_SAVE));
    QCOMPARE(view->saves, 1);
    QVERIFY(rec.fileDialogs.empty());
  }

  void registeredTabViewsAreBuiltForEveryNewFrame() {
    AppFixture fx;
    CMainFrame::RegisterTabView(CMainFrame::TAB_GA, [](CNimbrelV50Doc&) {
      return new ThrowingView;
    });
    QVERIFY(fx.Start());
    auto* view = dynamic_cast<ThrowingView*>(fx.Frame()->TabView(CMainFrame::TAB_GA));
    QVERIFY(view);
    QCOMPARE(view->initialUpdates, 1);
    QCOMPARE(view->GetDocument(), fx.Frame()->GetActiveDocument());
    CMainFrame::RegisterTabView(CMainFrame::TAB_GA, nullptr);

    // The views of the program's own start-up.
    RegisterTabViews();
    CMainFrame* frame = fx.app->OnFileNew();
    QVERIFY(!frame->IsPlaceholder(CMainFrame::TAB_NM4_EDITOR));
    QVERIFY(!frame->IsPlaceholder(CMainFrame::TAB_RUN));
    QVERIFY(!frame->IsPlaceholder(CMainFrame::TAB_3D_EDITOR));
    for (int tab = 0; tab < CMainFrame::TAB_COUNT; ++tab)
      if (tab != CMainFrame::TAB_PARAMETERS) CMainFrame::RegisterTabView(tab, nullptr);
  }

  void aRegisteredTabBringsItsCaptionAndReachesItsFrameThroughTheHost() {
    AppFixture fx;
    CTabRegistry::Register({CMainFrame::TAB_GA, "Custom", [](CNimbrelV50Doc&) {
                              return new ThrowingView;
                            }});
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    QCOMPARE(frame->TabWindow()->tabText(CMainFrame::TAB_GA), QString("Custom"));
    auto* view = dynamic_cast<ThrowingView*>(frame->TabView(CMainFrame::TAB_GA));
    QVERIFY(view);
    QVERIFY(view->GetTabHost() != nullptr);
    // A second frame: each view's host is its own frame.
    CMainFrame* second = fx.app->OnFileNew();
    auto* secondView = dynamic_cast<ThrowingView*>(second->TabView(CMainFrame::TAB_GA));
    QVERIFY(secondView);
    secondView->GetTabHost()->BringTabForward(CMainFrame::TAB_RESULTS);
    QCOMPARE(second->ActiveTab(), int(CMainFrame::TAB_RESULTS));
    QCOMPARE(frame->ActiveTab(), int(CMainFrame::TAB_PARAMETERS));
    view->GetTabHost()->BringTabForward(CMainFrame::TAB_3D_RUN);
    QCOMPARE(frame->ActiveTab(), int(CMainFrame::TAB_3D_RUN));
    // What a run leaves to browse: the frame's own tab bar, and what the views offer.
    QCOMPARE(view->GetTabHost()->RunBrowseWidgets(),
             (std::vector<QWidget*>{frame->TabWindow()->tabBar(), view->browse}));
    QCOMPARE(secondView->GetTabHost()->RunBrowseWidgets(),
             (std::vector<QWidget*>{second->TabWindow()->tabBar(), secondView->browse}));

    // Without a factory the registration goes: the default label and a placeholder.
    CTabRegistry::Register({CMainFrame::TAB_GA, "Custom", nullptr});
    CMainFrame* third = fx.app->OnFileNew();
    QCOMPARE(third->TabWindow()->tabText(CMainFrame::TAB_GA), QString("GA"));
    QVERIFY(third->IsPlaceholder(CMainFrame::TAB_GA));
  }

  void aSecondStartHandsItsFileToTheRunningInstance() {
    kit::RecordingServices rec;
    AppFixture fx;
    const QString name = QString("nimbrel-test-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(fx.Start({}, name));
    CNimbrelV50Doc doc;
    doc.OnNewDocument();
    doc.m_dTheta = 42;
    const QString path = fx.Path("handed.nm5");
    QVERIFY(doc.OnSaveDocument(path.toStdString()));

    QSignalSpy spy(fx.app.get(), &CNimbrelV50App::fileHandedOver);
    bool delivered = false;
    std::thread second([&] { delivered = CInstanceChannel::SendFile(name, path.toStdString(), 5000); });
    QVERIFY(spy.wait(5000));
    second.join();
    QVERIFY(delivered);
    QCOMPARE(fx.app->Frames().size(), size_t(2));
    QCOMPARE(fx.Frame(1)->GetActiveDocument()->m_dTheta, 42.0);

    // Nobody listens under another name.
    QVERIFY(!CInstanceChannel::SendFile(name + "-none", path.toStdString(), 200));

    // Whoever reaches the socket is answered "NO" for a line that gives no absolute path
    // (a relative one, a raw NUL or control character), and nothing is opened.
    for (const QByteArray& line : {QByteArray("handed.nm5\n"), QByteArray("/a.nm5\0/b\n", 10),
                                   QByteArray("/a\x1b.nm5\n")}) {
      QCOMPARE(AskInstance(name, line), QByteArray("NO\n"));
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(fx.app->Frames().size(), size_t(2));
  }

  // A second channel under a name that is served takes nothing: the socket stays the
  // running one's while the second lives and after it has gone, and only the one that
  // served it removes it. A socket left by a server that is gone is taken over.
  void aSecondChannelNeitherTakesNorRemovesTheRunningOnesSocket() {
    ChannelPlace place;
    QVERIFY(place.HasDocument());
    auto delivered = [&](CInstanceChannel& to) { return HandedOverTo(to, place.name, place.doc); };
    auto first = std::make_unique<CInstanceChannel>(place.name);
    QVERIFY(first->Listen());
    const ino_t served = place.SocketInode();
    QVERIFY(served != 0);
    {
      CInstanceChannel second(place.name);
      QVERIFY(!second.Listen());
      QVERIFY(!second.IsListening());
      QCOMPARE(place.SocketInode(), served);
      QVERIFY(delivered(*first));
    }
    QCOMPARE(place.SocketInode(), served);
    QVERIFY(delivered(*first));
    first.reset();
    QCOMPARE(place.SocketInode(), ino_t(0));
    QVERIFY(!QFile::exists(place.name + ".lock"));

    // What a server that ended without a word leaves: its socket file, which nobody
    // serves, and its lock file, which nobody holds.
    QVERIFY(BindDeadSocket(place.socketPath));
    QVERIFY(QFile(place.name + ".lock").open(QIODevice::WriteOnly));
    CInstanceChannel next(place.name);
    QVERIFY(next.Listen());
    QVERIFY(delivered(next));
  }

  // The lock decides who serves a name, not whether somebody answers under it: while
  // another process holds the lock (an instance that has not begun to listen, or whose
  // socket takes no connection), a start neither listens nor touches the socket file;
  // once the holder has ended, however it ended, the next start serves the name.
  void theLocksHolderKeepsTheNameWhenItDoesNotAnswer_data() {
    QTest::addColumn<bool>("bSocketFile");
    QTest::newRow("no socket yet") << false;
    QTest::newRow("a socket that takes no connection") << true;
  }
  void theLocksHolderKeepsTheNameWhenItDoesNotAnswer() {
    QFETCH(bool, bSocketFile);
    ChannelPlace place;
    QVERIFY(place.HasDocument());
    LockHolder holder(QFile::encodeName(place.name + ".lock"));
    QVERIFY(holder.Held());
    if (bSocketFile) QVERIFY(BindDeadSocket(place.socketPath));
    const ino_t before = place.SocketInode();
    QCOMPARE(before != 0, bSocketFile);
    {
      CInstanceChannel second(place.name);
      QVERIFY(!second.Listen());
      QVERIFY(!second.IsListening());
      QCOMPARE(place.SocketInode(), before);
    }
    QCOMPARE(place.SocketInode(), before);
    QVERIFY(!CInstanceChannel::SendFile(place.name, place.doc.toStdString(), 300));
    holder.End();
    CInstanceChannel next(place.name);
    QVERIFY(next.Listen());
    QVERIFY(HandedOverTo(next, place.name, place.doc));
  }

  void aHandedOverNameArrivesByteForByte() {
    kit::RecordingServices rec;
    AppFixture fx;
    const QString name = QString("nimbrel-bytes-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(fx.Start({}, name));
    const std::string dir = params::AbsoluteFilePath(fx.dir.path().toStdString());
    // Each document beside the one its name would become if a byte were lost or
    // turned into text.
    struct Case {
      std::string file;
      std::string other;
    };
    const Case cases[] = {
        {"nl\nx.nm5", "nl"},
        {"cr.nm5\r", "cr.nm5"},
        {"bad\xFF\xFE.nm5", "bad\xEF\xBF\xBD\xEF\xBF\xBD.nm5"},
        {"100%25.nm5", "100%.nm5"},
    };
    double theta = 10;
    RemoveAtEnd cleanup;
    for (const Case& c : cases) {
      const std::string path = dir + "/" + c.file;
      cleanup.paths.push_back(path);
      QVERIFY(SaveDocumentAt(dir + "/" + c.other, 89));
      QVERIFY(SaveDocumentAt(path, ++theta));
      QSignalSpy spy(fx.app.get(), &CNimbrelV50App::fileHandedOver);
      bool delivered = false;
      std::thread second([&] { delivered = CInstanceChannel::SendFile(name, path, 5000); });
      QVERIFY(spy.wait(5000));
      second.join();
      QVERIFY(delivered);
      QCOMPARE(spy.at(0).at(0).toByteArray().toStdString(), path);
      const CNimbrelV50Doc* doc = fx.app->GetMainWnd()->GetActiveDocument();
      QCOMPARE(doc->GetPathName(), path);
      QCOMPARE(doc->m_dTheta, theta);
    }
    QCOMPARE(fx.app->Frames().size(), size_t(1 + std::size(cases)));
    QVERIFY(rec.messages.empty());
  }

  void theInstanceRefusesWhatNoDocumentCanBe() {
    kit::RecordingServices rec;
    AppFixture fx;
    const QString name = QString("nimbrel-refuse-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(fx.Start({}, name));
    const QByteArray fifo = QFile::encodeName(fx.Path("pipe.nm5"));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    // Had the instance opened the FIFO, it would wait there for a writer: this one
    // comes to end the wait, and tells.
    std::atomic<bool> stop{false};
    std::atomic<bool> fifoOpened{false};
    struct Joined : std::thread {
      using std::thread::thread;
      ~Joined() { join(); }
    };
    Joined writer([&] {
      while (!stop) {
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          fifoOpened = true;
          ::close(fd);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
    });
    const QByteArray tooLong = "/" + QByteArray(70000, 'a') + "\n";
    QCOMPARE(tooLong.size(), 70002);
    QSignalSpy spy(fx.app.get(), &CNimbrelV50App::fileHandedOver);
    for (const QByteArray& line :
         {fifo + "\n", QByteArray("/dev/zero\n"), QFile::encodeName(fx.dir.path()) + "\n", tooLong}) {
      QCOMPARE(AskInstance(name, line), QByteArray("NO\n"));
      Settle();
    }
    stop = true;
    QVERIFY(!fifoOpened);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(fx.app->Frames().size(), size_t(1));
    QVERIFY(rec.messages.empty());
    // The second start opens such a file itself: its own check refuses it, with a message.
    AppFixture second;
    QVERIFY(!second.StartWithBytes({fifo.toStdString()}, name));
    QCOMPARE(second.exitCode, 1);
    QCOMPARE(rec.LastText(), "Failed to open document.\n" + fifo.toStdString());
    QVERIFY(!fifoOpened);
  }

  void aNameThatIsNoTextOpensFromTheCommandLineTheRecentFilesAndADrop() {
    kit::RecordingServices rec;
    AppFixture fx;
    const std::string path =
        params::AbsoluteFilePath(fx.dir.path().toStdString()) + "/bad\xFF\xFE.nm5";
    RemoveAtEnd cleanup{{path}};
    QVERIFY(SaveDocumentAt(path, 21));
    QVERIFY(fx.StartWithBytes({path}));
    QCOMPARE(fx.app->Frames().size(), size_t(1));
    QCOMPARE(fx.Frame()->GetActiveDocument()->GetPathName(), path);
    QCOMPARE(fx.Frame()->GetActiveDocument()->m_dTheta, 21.0);
    QVERIFY(rec.messages.empty());
    QCOMPARE(fx.app->RecentFiles().Files().at(0), path);

    // The recent-file list keeps the name across starts, and opens it.
    fx.Stop();
    QVERIFY(fx.Start());
    QCOMPARE(fx.app->RecentFiles().Files().at(0), path);
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_FILE_MRU_FILE1));
    QCOMPARE(fx.app->Frames().size(), size_t(2));
    QCOMPARE(fx.Frame(1)->GetActiveDocument()->GetPathName(), path);
    QVERIFY(rec.messages.empty());

    // A drop carries the name's bytes in its URL.
    delete fx.Frame(1);
    QUrl url = QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
    QVERIFY(url.isLocalFile());
    Drop(fx.Frame(), url);
    QCOMPARE(fx.app->Frames().size(), size_t(2));
    QCOMPARE(fx.Frame(1)->GetActiveDocument()->GetPathName(), path);
    QVERIFY(rec.messages.empty());
  }

  void printingRendersTheActiveTab() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = fx.Path("page.pdf");
    printer.setOutputFileName(pdf);
    QVERIFY(frame->PrintActiveView(printer));
    QVERIFY(QFileInfo(pdf).size() > 1000);
    if (!PrintersAvailable()) {
      QVERIFY(frame->RouteCommand(cmd::ID_FILE_PRINT));
      QCOMPARE(rec.LastText(), std::string(kNoPrinterMessage));
      QVERIFY(fx.app->OnCmdMsg(cmd::ID_FILE_PRINT_SETUP, nullptr));
      QCOMPARE(rec.messages.size(), size_t(2));
      // The print switch reports it and ends.
      fx.Stop();
      CNimbrelV50Doc doc;
      doc.OnNewDocument();
      const QString file = fx.Path("print.nm5");
      QVERIFY(doc.OnSaveDocument(file.toStdString()));
      QVERIFY(!fx.Start({"/p", file}));
      QCOMPARE(fx.exitCode, 1);
      QCOMPARE(rec.LastText(), std::string(kNoPrinterMessage));
      QVERIFY(CMainFrame::AllFrames().empty());
    }
  }

  void printPreviewOfTheDocumentOpensAtAUsableSize() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    QSize shown;
    QString title;
    WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
      shown = d->size();
      title = d->windowTitle();
      d->reject();
    });
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_FILE_PRINT_PREVIEW));
    QCOMPARE(title, QString("Print Preview"));
    const QRect area = fx.Frame()->screen()->availableGeometry();
    QVERIFY2(shown.width() >= area.width() * 3 / 4 && shown.height() >= area.height() * 3 / 4,
             qPrintable(QString("%1 x %2").arg(shown.width()).arg(shown.height())));
  }

  void aboutAndCustomizeAreModal() {
    AppFixture fx;
    QVERIFY(fx.Start());
    CMainFrame* frame = fx.Frame();
    QString title;
    WhenModal<QDialog>([&](QDialog* d) {
      title = d->windowTitle();
      d->accept();
    });
    QVERIFY(frame->RouteCommand(cmd::ID_APP_ABOUT));
    QCOMPARE(title, QString("About NimbrelV50"));
    QStringList pages;
    WhenModal<QDialog>([&](QDialog* d) {
      title = d->windowTitle();
      if (auto* tabs = d->findChild<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i) pages << tabs->tabText(i);
      d->reject();
    });
    QVERIFY(frame->RouteCommand(cmd::ID_CUSTOMIZE));
    QCOMPARE(title, QString("Customize"));
    QCOMPARE(pages, (QStringList{"Toolbars", "Commands"}));
  }

  void exitClosesEveryFrameWithTheSavePromptOfEach() {
    kit::RecordingServices rec;
    AppFixture fx;
    QVERIFY(fx.Start());
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_FILE_NEW));
    QVERIFY(fx.Frame()->RouteCommand(cmd::ID_FILE_NEW));
    QCOMPARE(fx.app->Frames().size(), size_t(3));
    // A view's initial update may mark a new document changed (the 3D Editor's does):
    // only the first and the last document count as changed here.
    fx.Frame(1)->GetActiveDocument()->SetModifiedFlag(false);
    fx.Frame(0)->GetActiveDocument()->SetModifiedFlag();
    fx.Frame(2)->GetActiveDocument()->SetModifiedFlag();
    // Cancel at the first prompt: the exit stops and every frame stays.
    rec.AnswerNext(kit::IDCANCEL);
    QVERIFY(fx.Frame(1)->RouteCommand(cmd::ID_APP_EXIT));
    Settle();
    QCOMPARE(fx.app->Frames().size(), size_t(3));
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(rec.LastText(), std::string("Save changes to Untitled?"));
    // No at both prompts: every frame goes, whichever frame gave the command.
    rec.AnswerNext(kit::IDNO);
    rec.AnswerNext(kit::IDNO);
    QVERIFY(fx.Frame(1)->RouteCommand(cmd::ID_APP_EXIT));
    Settle();
    QCOMPARE(fx.app->Frames().size(), size_t(0));
    QCOMPARE(rec.messages.size(), size_t(3));
  }
};

QTEST_MAIN(AppTest)
#include "app_test.moc"
