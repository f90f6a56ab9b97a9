// CNimbrelV50App: the application object.
//
// It carries out the command line, opens one frame (CMainFrame) per document, keeps
// the recent-file list and the settings (QSettings, organisation "NIMBREL V5.1",
// application "NimbrelV52"), registers the document type with the desktop at every
// start (shell/params/DesktopRegistration.h), knows which frame is the application's
// main window (the frame activated last), accepts files handed over by a second start,
// and handles the application's commands: New, Open, the recent files, Print Setup,
// About and Exit.
//
// Exactly one exists while the user interface runs (main() builds it on the stack;
// tests build their own). Instance() returns it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "shell/params/CommandLineInfo.h"
#include "shell/params/RecentFileList.h"
#include "shell/ui/CmdTarget.h"

class CInstanceChannel;
class CMainFrame;
class CNimbrelV50Doc;
class QPrinter;
class QSettings;

class CNimbrelV50App : public QObject, public CCmdTarget {
  Q_OBJECT
 public:
  struct Options {
    bool bShowSplash = true;
    // Settings file (INI format); empty: the user's settings of "NIMBREL V5.1" /
    // "NimbrelV52".
    QString strSettingsFile;
    // The materials file; empty: "Nimbrel.ini" in the program's directory when it is
    // writable, otherwise in the user's data directory.
    QString strMaterialsPath;
    // Name of the local socket through which a second start hands over its file;
    // empty: no hand-over.
    QString strInstanceName;
    // The data directory of the desktop registration and of the user's copy of the
    // materials file (below "NIMBREL V5.1/NimbrelV52"); empty: the user's
    // ($XDG_DATA_HOME when absolute, else ~/.local/share; none without a HOME).
    QString strDataHome;
    // Run update-mime-database and update-desktop-database after /Register and
    // /Unregister, and after a start whose registration wrote a file.
    bool bRefreshDesktopDatabases = true;
  };

  explicit CNimbrelV50App(const Options& options);
  ~CNimbrelV50App() override;
  CNimbrelV50App(const CNimbrelV50App&) = delete;
  CNimbrelV50App& operator=(const CNimbrelV50App&) = delete;

  static CNimbrelV50App* Instance();
  // The local socket name of the hand-over for the current user.
  static QString DefaultInstanceName();

  // Carries out the start-up and the command line (arguments without the program
  // name, as the system's bytes). True: run the event loop. False: end at once with
  // *pExitCode.
  bool InitInstance(const std::vector<std::string>& arguments, int* pExitCode);
  // The same with arguments given as text (each turned into the system's bytes).
  bool InitInstance(const QStringList& arguments, int* pExitCode);
  const params::CCommandLineInfo& CommandLine() const { return m_cmdInfo; }

  // ---- documents ----
  // A new document in a frame of its own.
  CMainFrame* OnFileNew();
  // The open dialog, then OpenDocumentFile.
  void OnFileOpen();
  // Opens a document in a new frame; a document that is already open has its frame
  // brought to the front instead. Null (after a message) when the file cannot be read.
  // The name is the system's bytes, which need not be UTF-8.
  CMainFrame* OpenDocumentFile(const std::string& path, bool bMakeVisible = true);
  // The same for a name given as text.
  CMainFrame* OpenDocumentFile(const QString& path, bool bMakeVisible = true);
  // Closes every frame in turn (each with its save prompt); false when one stayed
  // open (its prompt was cancelled), and the frames after it stay open too. File >
  // Exit does this.
  bool CloseAllDocuments();

  // ---- frames ----
  std::vector<CMainFrame*> Frames() const;
  // The application's main window: the frame activated last (after its destruction,
  // the frame added last among the others). Null when there is no frame.
  CMainFrame* GetMainWnd() const { return m_pMainWnd; }
  // The frame created at start-up, the only one that accepts dropped files; null once
  // it is closed.
  CMainFrame* StartupFrame() const { return m_pStartupFrame; }
  // Brings tab nTab of the frame of pDoc to the front (what a finished run does).
  static void BringTabToFront(const CNimbrelV50Doc* pDoc, int nTab);

  // ---- recent files ----
  void AddToRecentFileList(const std::string& path);
  const params::CRecentFileList& RecentFiles() const { return m_recentFiles; }
  void OpenRecentFile(int nIndex);

  // ---- settings and printing ----
  QSettings& Settings();
  void SaveStdProfileSettings();
  QPrinter& Printer();

  // ---- commands ----
  void OnAppAbout();
  void OnFilePrintSetup();
  void OnAppExit();

  // ---- registration ----
  // The data directory's name as the system's bytes; empty when there is none.
  std::string DataHome() const;

  // Called by the frames.
  void FrameCreated(CMainFrame* pFrame);
  void FrameActivated(CMainFrame* pFrame);
  void FrameDestroyed(CMainFrame* pFrame);

 signals:
  // A second start handed over a file (its name's bytes) and it was opened, brought
  // to the front or reported.
  void fileHandedOver(const QByteArray& path);

 private:
  void LoadStdProfileSettings();
  bool ProcessShellCommand(int* pExitCode);
  bool PrintFromCommandLine(int* pExitCode);
  bool Register(bool bRegister);
  void RegisterAtStart();
  // update-mime-database and update-desktop-database on the data directory (when the
  // options ask for them); a start does not wait for them.
  void RefreshDesktopDatabases(bool bWait);
  void ShowSplash();
  void OnFileHandedOver(const QByteArray& path);

  Options m_options;
  params::CCommandLineInfo m_cmdInfo;
  params::CRecentFileList m_recentFiles{5};
  std::unique_ptr<QSettings> m_pSettings;
  std::unique_ptr<QPrinter> m_pPrinter;
  std::unique_ptr<CInstanceChannel> m_pChannel;
  std::vector<CMainFrame*> m_frames;  // in the order of creation
  CMainFrame* m_pMainWnd = nullptr;
  CMainFrame* m_pStartupFrame = nullptr;
  std::string m_strLastOpenError;  // the message of the last document that did not open
};
