/*
 * Starts the program, opens documents in frames and keeps track of those frames until the end.
 * InitInstance works through the command line in a fixed order: desktop registration, materials
 * path, printing, hand-over to a running instance, then the first window. Files from the command
 * line, the open dialog, the recent list and a second start all go through OpenDocumentFile, which
 * reuses the frame of a document already open. The frames report their own creation, activation
 * and destruction, and m_frames, m_pMainWnd and m_pStartupFrame follow from those reports.
 * Settings and printer are created on first use and then shared.
 */
#include "shell/ui/NimbrelV50App.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/services/Services.h"
#include "kit/ui/QtServices.h"
#include "materials/MaterialsFile.h"
#include "shell/DocumentErrors.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/params/DesktopRegistration.h"
#include "shell/params/FileNames.h"
#include "shell/ui/CommandIds.h"
#include "shell/ui/InstanceChannel.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/Printing.h"
#include "shell/ui/ShellDialogs.h"

using kitui::FromQt;
using kitui::ToQt;

namespace {

// Not owning: the constructor sets it and the destructor clears it. If two objects overlap, the
// one built later is returned by Instance().
CNimbrelV50App* g_pApp = nullptr;

const char* const kRecentGroup = "Recent File List";
constexpr int kSplashMilliseconds = 750;
const char* const kDocFilter = "Nimbrel Files (*.nm5)|*.nm5|All Files (*.*)|*.*||";

// Start-up failures go to the terminal as well: the program ends right after.
void ReportStartFailure(const std::string& message) {
  std::fprintf(stderr, "nimbrel: %s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace

CNimbrelV50App::CNimbrelV50App(const Options& options) : m_options(options) {
  g_pApp = this;
  MapCommand(cmd::ID_FILE_NEW, [this] { OnFileNew(); });
  MapCommand(cmd::ID_FILE_OPEN, [this] { OnFileOpen(); });
  MapCommand(cmd::ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
  MapCommand(cmd::ID_APP_ABOUT, [this] { OnAppAbout(); });
  MapCommand(cmd::ID_APP_EXIT, [this] { OnAppExit(); });
  // The menu ids are consecutive, so the distance from the first one is the zero-based index into
  // the recent list.
  MapCommandRange(cmd::ID_FILE_MRU_FILE1, cmd::ID_FILE_MRU_LAST,
                  [this](int id) { OpenRecentFile(id - cmd::ID_FILE_MRU_FILE1); });
  MapUpdateRange(cmd::ID_FILE_MRU_FILE1, cmd::ID_FILE_MRU_LAST, [this](CCmdUI& ui) {
    // With three files in the list, offsets 0 to 2 are enabled and those from 3 upwards are
    // disabled.
    ui.Enable(size_t(ui.m_nID - cmd::ID_FILE_MRU_FILE1) < m_recentFiles.Files().size());
  });
  // Must follow the initialisation of m_options, because Settings() picks its storage from there.
  LoadStdProfileSettings();
}

CNimbrelV50App::~CNimbrelV50App() {
  SaveStdProfileSettings();
  m_pChannel.reset();
  // The check keeps the end of an older object from clearing the pointer of one built after it.
  if (g_pApp == this) g_pApp = nullptr;
}

CNimbrelV50App* CNimbrelV50App::Instance() { return g_pApp; }

QString CNimbrelV50App::DefaultInstanceName() {
  // The user's runtime directory (private to the user) holds the socket.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty()) return runtime + QStringLiteral("/NimbrelV52.socket");
  // Without a runtime directory the name has to tell users apart by itself: the login name is
  // added, or the numeric user id when USER is not set, as in NimbrelV52-1000.
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = QString::number(::getuid());
  return QStringLiteral("NimbrelV52-") + user;
}

// ---------------------------------------------------------------------------------
// Settings

QSettings& CNimbrelV50App::Settings() {
  // The storage is chosen once, on the first call, which comes from the constructor. Later calls
  // return the same object, so loading and saving work on the same settings.
  if (!m_pSettings) {
    if (m_options.strSettingsFile.isEmpty())
      m_pSettings = std::make_unique<QSettings>(QStringLiteral("NIMBREL V5.1"),
                                                QStringLiteral("NimbrelV52"));
    else
      m_pSettings = std::make_unique<QSettings>(m_options.strSettingsFile, QSettings::IniFormat);
  }
  return *m_pSettings;
}

void CNimbrelV50App::LoadStdProfileSettings() {
  QSettings& settings = Settings();
  settings.beginGroup(QLatin1String(kRecentGroup));
  std::vector<std::string> files;
  // The keys count from 1 (File1, File2 and so on), while the list itself counts from 0. A missing
  // key reads as an empty string and is passed on to Assign like the others.
  for (size_t i = 1; i <= m_recentFiles.GetSize(); ++i)
    files.push_back(params::RecentFileFromSettings(
        FromQt(settings.value(QStringLiteral("File%1").arg(i)).toString())));
  settings.endGroup();
  m_recentFiles.Assign(files);
}

void CNimbrelV50App::SaveStdProfileSettings() {
  QSettings& settings = Settings();
  // The whole group goes first, since writing alone would leave old keys behind: when the list
  // shrinks from five files to four, File5 would otherwise come back at the next start.
  settings.remove(QLatin1String(kRecentGroup));
  settings.beginGroup(QLatin1String(kRecentGroup));
  const std::vector<std::string>& files = m_recentFiles.Files();
  for (size_t i = 0; i < files.size(); ++i)
    settings.setValue(QStringLiteral("File%1").arg(i + 1),
                      ToQt(params::RecentFileToSettings(files[i])));
  settings.endGroup();
  // Writes the change out now instead of leaving it to a later point, so that it outlasts an
  // abrupt end of the program.
  settings.sync();
}

void CNimbrelV50App::AddToRecentFileList(const std::string& path) {
  // Stored as an absolute path, because a relative one would point elsewhere when the next start
  // has another current folder.
  m_recentFiles.Add(params::AbsoluteFilePath(path));
  SaveStdProfileSettings();
}

QPrinter& CNimbrelV50App::Printer() {
  // Kept for the life of the application, so what the user sets in Print Setup still holds when
  // Printer() is next asked for.
  if (!m_pPrinter) m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *m_pPrinter;
}

// ---------------------------------------------------------------------------------
// Start-up

bool CNimbrelV50App::InitInstance(const QStringList& arguments, int* pExitCode) {
  std::vector<std::string> args;
  for (const QString& a : arguments) args.push_back(QFile::encodeName(a).toStdString());
  return InitInstance(args, pExitCode);
}

// False does not mean failure: registration, printing and a successful hand-over return it too,
// because their work is then done. Only *pExitCode, which starts at 0, tells success from failure.
bool CNimbrelV50App::InitInstance(const std::vector<std::string>& arguments, int* pExitCode) {
  *pExitCode = 0;
  m_cmdInfo = params::ParseCommandLine(arguments);

  // The document type is registered at every start (the registration switches do
  // their own).
  if (m_cmdInfo.m_nShellCommand != params::CCommandLineInfo::AppRegister &&
      m_cmdInfo.m_nShellCommand != params::CCommandLineInfo::AppUnregister)
    RegisterAtStart();

  // Embedding and automation starts have nothing to serve here: end at once.
  if (m_cmdInfo.m_bRunEmbedded || m_cmdInfo.m_bRunAutomated) return false;

  if (m_cmdInfo.m_nShellCommand == params::CCommandLineInfo::AppRegister ||
      m_cmdInfo.m_nShellCommand == params::CCommandLineInfo::AppUnregister) {
    *pExitCode =
        Register(m_cmdInfo.m_nShellCommand == params::CCommandLineInfo::AppRegister) ? 0 : 1;
    return false;
  }

  // The materials file: the program's directory when writable, else the user's copy,
  // which starts from the file beside the program. The user's data folder is taken by
  // the same rules as the registration's (a relative $XDG_DATA_HOME is ignored, where
  // QStandardPaths would take it from the current folder), with the organisation's and
  // the program's names below it, as QStandardPaths::AppDataLocation has them.
  if (!m_options.strMaterialsPath.isEmpty()) {
    g_materialsFile.SetPath(FromQt(m_options.strMaterialsPath));
  } else {
    std::string userData = DataHome();
    // An empty data directory has to stay empty. Appending the names to it would make a path that
    // starts at the root of the file system.
    if (!userData.empty()) {
      for (const QString& part : {QCoreApplication::organizationName(), QCoreApplication::applicationName()}) {
        if (!part.isEmpty()) {
          userData += '/';
          userData += QFile::encodeName(part).toStdString();
        }
      }
    }
    const MaterialsLocation where =
        LocateMaterialsFile(FromQt(QCoreApplication::applicationDirPath()), userData);
    g_materialsFile.SetPath(where.strPath, where.strSeedPath);
  }

  // Handled before the hand-over and the splash, so a print start does its work in this process
  // even when another instance is running.
  if (m_cmdInfo.m_nShellCommand == params::CCommandLineInfo::FilePrint ||
      m_cmdInfo.m_nShellCommand == params::CCommandLineInfo::FilePrintTo)
    return PrintFromCommandLine(pExitCode);

  // A file named on the command line that is not there ends the start, before it is
  // handed to a running instance or a window is opened. So does what is no regular
  // file (a FIFO would block the open, a device would never end).
  if (m_cmdInfo.m_nShellCommand == params::CCommandLineInfo::FileOpen) {
    if (!params::IsReadableRegularFile(m_cmdInfo.m_strFileName)) {
      const std::string message = docmsg::WithFile(
          docmsg::kFailedToOpen, params::AbsoluteFilePath(m_cmdInfo.m_strFileName));
      ReportStartFailure(message);
      kit::AfxMessageBox(message, kit::MB_OK | kit::MB_ICONEXCLAMATION);
      *pExitCode = 1;
      return false;
    }
  }

  // A second start with a file name hands the file to the running instance.
  if (m_cmdInfo.m_nShellCommand == params::CCommandLineInfo::FileOpen &&
      !m_options.strInstanceName.isEmpty() &&
      CInstanceChannel::SendFile(m_options.strInstanceName,
                                 params::AbsoluteFilePath(m_cmdInfo.m_strFileName)))
    return false;

  // A start with a file name gets here only when hand-over is switched off or SendFile returned
  // false; it then goes on as an instance of its own.
  if (m_options.bShowSplash && m_cmdInfo.m_bShowSplash) ShowSplash();

  if (!ProcessShellCommand(pExitCode)) return false;

  // Listening begins only after the first frame has opened, so a start that failed above does not
  // listen for files it could not show.
  if (!m_options.strInstanceName.isEmpty()) {
    m_pChannel = std::make_unique<CInstanceChannel>(m_options.strInstanceName);
    // Connected before Listen, so that no file can arrive while nobody takes the signal.
    connect(m_pChannel.get(), &CInstanceChannel::fileReceived, this,
            &CNimbrelV50App::OnFileHandedOver);
    m_pChannel->Listen();
  }

  // The frame of the first document accepts dropped files.
  m_pStartupFrame = m_pMainWnd;
  if (m_pStartupFrame) m_pStartupFrame->SetAcceptFiles(true);
  return true;
}

bool CNimbrelV50App::ProcessShellCommand(int* pExitCode) {
  CMainFrame* frame = nullptr;
  kit::RunCommand([&] {
    if (m_cmdInfo.m_nShellCommand == params::CCommandLineInfo::FileOpen)
      frame = OpenDocumentFile(m_cmdInfo.m_strFileName);
    else  // a new document; the DDE start has no counterpart and starts as a plain one
      frame = OnFileNew();
  });
  if (!frame) {
    // OpenDocumentFile has already shown this text in a message box; here it is repeated on the
    // terminal.
    if (!m_strLastOpenError.empty()) ReportStartFailure(m_strLastOpenError);
    *pExitCode = 1;
    return false;
  }
  return true;
}

// Returns false on every path, since the program ends after printing. The exit code is set to 1
// first, so each early return reports failure, and only a finished print turns it into 0.
bool CNimbrelV50App::PrintFromCommandLine(int* pExitCode) {
  *pExitCode = 1;
  if (m_cmdInfo.m_strFileName.empty()) {
    kit::AfxMessageBox("No document was named for printing.", kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return false;
  }
  if (!PrintersAvailable()) {
    kit::AfxMessageBox(kNoPrinterMessage, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return false;
  }
  QPrinter& printer = Printer();
  if (m_cmdInfo.m_nShellCommand == params::CCommandLineInfo::FilePrintTo) {
    const QString name = ToQt(m_cmdInfo.m_strPrinterName);
    // Checked beforehand because setPrinterName makes no change for a printer it does not know,
    // and the job would then go to the one selected before.
    if (!QPrinterInfo::availablePrinterNames().contains(name)) {
      kit::AfxMessageBox("The printer \"" + m_cmdInfo.m_strPrinterName +
                             "\" is not available. The document was not printed.",
                         kit::MB_OK | kit::MB_ICONEXCLAMATION);
      return false;
    }
    printer.setPrinterName(name);
  }
  // Opened without being shown, but the file still enters the recent list, as with a normal open.
  CMainFrame* frame = OpenDocumentFile(m_cmdInfo.m_strFileName, false);
  if (!frame) return false;
  // Laid out and painted, but never on the screen.
  frame->setAttribute(Qt::WA_DontShowOnScreen);
  frame->show();
  bool ok = false;
  kit::RunCommand([&] { ok = frame->PrintActiveView(printer); });
  frame->close();
  // With WA_DeleteOnClose, close() only schedules the deletion, and no event loop follows a print
  // start to carry it out. Deleting the frame directly also drops the scheduled deletion.
  delete frame;
  *pExitCode = ok ? 0 : 1;
  return false;
}

void CNimbrelV50App::ShowSplash() { ShowSplashWindow(kSplashMilliseconds); }

std::string CNimbrelV50App::DataHome() const {
  if (!m_options.strDataHome.isEmpty()) return QFile::encodeName(m_options.strDataHome).toStdString();
  return params::DataHomeFromEnvironment(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

namespace {

// The program's file as the system names it, byte for byte (a folder's name need not
// be text, and the desktop entry must name the program or nothing).
std::string ProgramFilePath() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  struct stat st {};
  // readlink adds no terminating zero and cuts a long name without an error. A result that fills
  // all 4096 bytes may therefore be incomplete and is not used.
  if (n > 0 && std::size_t(n) < path.size()) {
    path.resize(std::size_t(n));
    // Linux adds " (deleted)" to the link's target once the running program's file has been
    // removed or replaced. Such a name fails here, and Qt's answer is taken instead.
    if (::stat(path.c_str(), &st) == 0) return path;
  }
  return FromQt(QCoreApplication::applicationFilePath());
}

}  // namespace

bool CNimbrelV50App::Register(bool bRegister) {
  const std::string home = DataHome();
  std::string error;
  const bool ok = bRegister ? params::RegisterDocumentType(home, ProgramFilePath(), &error)
                            : params::UnregisterDocumentType(home, &error);
  if (!ok) {
    kit::AfxMessageBox(error, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return false;
  }
  // Waits for the tools, because the program ends right after this command.
  RefreshDesktopDatabases(true);
  return true;
}

void CNimbrelV50App::RegisterAtStart() {
  bool written = false;
  // Quiet: a data directory that cannot be written leaves the type unregistered.
  params::RegisterDocumentType(DataHome(), ProgramFilePath(), nullptr, &written);
  // RegisterDocumentType reports whether it wrote a file, so a start that changed nothing launches
  // no tools.
  if (written) RefreshDesktopDatabases(false);
}

void CNimbrelV50App::RefreshDesktopDatabases(bool bWait) {
  if (!m_options.bRefreshDesktopDatabases) return;
  if (DataHome().empty()) return;
  const QString dir = QFile::decodeName(QByteArray::fromStdString(DataHome()));
  // Each tool gets its own folder below the data directory: for /home/u/.local/share these are
  // /home/u/.local/share/mime and /home/u/.local/share/applications.
  const std::pair<const char*, QString> tools[] = {
      {"update-mime-database", dir + QStringLiteral("/mime")},
      {"update-desktop-database", dir + QStringLiteral("/applications")}};
  for (const auto& [tool, arg] : tools) {
    const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    // A tool that is not installed, or a folder that does not exist, is passed over without a
    // message.
    if (exe.isEmpty() || !QDir(arg).exists()) continue;
    QProcess process;
    process.setProgram(exe);
    process.setArguments({arg});
    if (bWait) {
      process.start();
      // Up to 20 seconds for each tool. One that is still running then is killed when the QProcess
      // is destroyed at the end of this pass.
      process.waitForFinished(20000);
    } else {
      // A start does not wait for them, nor shows what they say.
      process.setStandardOutputFile(QProcess::nullDevice());
      process.setStandardErrorFile(QProcess::nullDevice());
      // A detached process does not depend on this QProcess, which is destroyed at once, nor on
      // how long the program runs.
      process.startDetached();
    }
  }
}

// ---------------------------------------------------------------------------------
// Documents and frames

CMainFrame* CNimbrelV50App::OnFileNew() {
  auto doc = std::make_unique<CNimbrelV50Doc>();
  doc->OnNewDocument();
  auto* frame = new CMainFrame(std::move(doc));
  // Nobody holds an owning pointer to the frame: Qt deletes it after it closes, and callers must
  // not keep the returned pointer beyond that.
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->show();
  frame->activateWindow();
  return frame;
}

void CNimbrelV50App::OnFileOpen() {
  const std::optional<std::string> path =
      kit::GetOpenFileName(kDocFilter, ".nm5", "Open",
                           kit::OFN_HIDEREADONLY | kit::OFN_FILEMUSTEXIST);
  if (path) OpenDocumentFile(*path);
}

CMainFrame* CNimbrelV50App::OpenDocumentFile(const QString& path, bool bMakeVisible) {
  return OpenDocumentFile(QFile::encodeName(path).toStdString(), bMakeVisible);
}

CMainFrame* CNimbrelV50App::OpenDocumentFile(const std::string& path, bool bMakeVisible) {
  // Made absolute before the search, since a relative name would miss a document that was opened
  // under its full one.
  const std::string absolute = params::AbsoluteFilePath(path);
  for (CMainFrame* frame : m_frames)
    if (frame->GetActiveDocument()->GetPathName() == absolute) {
      if (bMakeVisible) {
        frame->show();
        frame->raise();
        frame->activateWindow();
      }
      // An open document is neither read again nor moved up in the recent list.
      return frame;
    }
  auto doc = std::make_unique<CNimbrelV50Doc>();
  std::string error;
  CMainFrame* frame = nullptr;
  {
    // The inner block ends the wait cursor before the error message below appears.
    kit::WaitCursor wait;
    // The frame builds its views from the document: an allocation may fail there too.
    try {
      // The frame takes over the document only when reading succeeded. If reading or building the
      // frame throws, frame stays null and the failure is reported below.
      if (doc->OnOpenDocument(absolute, &error)) frame = new CMainFrame(std::move(doc));
    } catch (const std::bad_alloc&) {
      error = docmsg::kNotEnoughMemory;
    } catch (const std::length_error&) {
      error = docmsg::kNotEnoughMemory;
    }
  }
  if (!frame) {
    // Kept as well as shown, because ProcessShellCommand prints it when the first document fails.
    // A failure without a text of its own gets the general message.
    m_strLastOpenError =
        docmsg::WithFile(error.empty() ? docmsg::kFailedToOpen : error, absolute);
    kit::AfxMessageBox(m_strLastOpenError, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return nullptr;
  }
  frame->setAttribute(Qt::WA_DeleteOnClose);
  AddToRecentFileList(absolute);
  if (bMakeVisible) {
    frame->show();
    frame->activateWindow();
  }
  return frame;
}

void CNimbrelV50App::OpenRecentFile(int nIndex) {
  const std::vector<std::string>& files = m_recentFiles.Files();
  if (nIndex < 0 || size_t(nIndex) >= files.size()) return;
  // Passes a copy of the name, because a successful open changes the very list that files refers
  // to. A failed one adds nothing, so nIndex still denotes the same entry when it is removed.
  if (!OpenDocumentFile(std::string(files[size_t(nIndex)]))) {
    m_recentFiles.Remove(size_t(nIndex));
    SaveStdProfileSettings();
  }
}

bool CNimbrelV50App::CloseAllDocuments() {
  // Works on a copy, since closing frames changes m_frames through FrameDestroyed. The QPointers
  // turn null when a frame is deleted while another one is being closed, and such entries are
  // skipped.
  std::vector<QPointer<CMainFrame>> frames(m_frames.begin(), m_frames.end());
  for (const QPointer<CMainFrame>& frame : frames) {
    if (!frame || frame->close()) continue;
    // A frame that closes as soon as its run has ended does not stop the others.
    if (frame->property(CMainFrame::kClosePendingProperty).toBool()) continue;
    return false;
  }
  return true;
}

std::vector<CMainFrame*> CNimbrelV50App::Frames() const { return m_frames; }

void CNimbrelV50App::BringTabToFront(const CNimbrelV50Doc* pDoc, int nTab) {
  if (CMainFrame* frame = CMainFrame::FromDocument(pDoc)) frame->ActivateTab(nTab);
}

void CNimbrelV50App::FrameCreated(CMainFrame* pFrame) {
  m_frames.push_back(pFrame);
  // The new frame counts as the main window at once, without waiting for its activation;
  // InitInstance relies on this to find the start-up frame.
  m_pMainWnd = pFrame;
}

void CNimbrelV50App::FrameActivated(CMainFrame* pFrame) {
  // Only a listed frame may become the main window, so a late activation from one already reported
  // as destroyed cannot bring back its pointer.
  if (std::find(m_frames.begin(), m_frames.end(), pFrame) != m_frames.end()) m_pMainWnd = pFrame;
}

void CNimbrelV50App::FrameDestroyed(CMainFrame* pFrame) {
  // Removed before the replacement is chosen, so back() cannot return the dying frame. With A, B
  // and C open, losing main window C makes B the main window, and losing main window A makes C the
  // main window.
  m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), pFrame), m_frames.end());
  if (m_pMainWnd == pFrame) m_pMainWnd = m_frames.empty() ? nullptr : m_frames.back();
  if (m_pStartupFrame == pFrame) m_pStartupFrame = nullptr;
}

void CNimbrelV50App::OnFileHandedOver(const QByteArray& path) {
  kit::RunCommand([&] {
    if (CMainFrame* frame = OpenDocumentFile(path.toStdString())) {
      // OpenDocumentFile raises a frame only when the document was already open, so a new frame is
      // raised here.
      frame->raise();
      frame->activateWindow();
    }
  });
  emit fileHandedOver(path);
}

// ---------------------------------------------------------------------------------
// Commands

void CNimbrelV50App::OnAppAbout() {
  CAboutDlg dialog(m_pMainWnd);
  dialog.exec();
}

void CNimbrelV50App::OnFilePrintSetup() {
  if (!PrintersAvailable()) {
    kit::AfxMessageBox(kNoPrinterMessage, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return;
  }
  // The dialog edits the shared printer object directly, so there is nothing to copy back
  // afterwards.
  QPageSetupDialog dialog(&Printer(), m_pMainWnd);
  dialog.exec();
}

// Does not quit by itself: under Qt's default setting the event loop ends when the last window
// closes, so a cancelled save prompt keeps the program running.
void CNimbrelV50App::OnAppExit() { CloseAllDocuments(); }
