// Helpers of the shell's widget tests: an application object with its settings,
// materials file and registration directory in a temporary directory, and typing into
// fields.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "materials/MaterialsFile.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/ui/MainFrame.h"
#include "shell/ui/NimbrelV50App.h"

class AppFixture {
 public:
  AppFixture() {
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  ~AppFixture() { Stop(); }

  // Builds the application and carries out the command line; false when it ended.
  bool Start(const QStringList& args = {}, const QString& instanceName = QString()) {
    MakeApp(instanceName);
    return app->InitInstance(args, &exitCode);
  }

  void MakeApp(const QString& instanceName) {
    CNimbrelV50App::Options options;
    options.bShowSplash = false;
    options.strSettingsFile = dir.filePath(QStringLiteral("settings.ini"));
    options.strMaterialsPath = dir.filePath(QStringLiteral("Nimbrel.ini"));
    options.strDataHome = dataHome.isEmpty() ? dir.filePath(QStringLiteral("share")) : dataHome;
    options.strInstanceName = instanceName;
    options.bRefreshDesktopDatabases = false;
    app = std::make_unique<CNimbrelV50App>(options);
    exitCode = -1;
  }

  // The same with arguments as the system's bytes, the way main() passes them.
  bool StartWithBytes(const std::vector<std::string>& args,
                      const QString& instanceName = QString()) {
    MakeApp(instanceName);
    return app->InitInstance(args, &exitCode);
  }

  // Deletes every frame without save prompts, then the application.
  void Stop() {
    for (CMainFrame* frame : CMainFrame::AllFrames()) {
      frame->GetActiveDocument()->SetModifiedFlag(false);
      delete frame;
    }
    app.reset();
  }

  CMainFrame* Frame(int i = 0) const {
    const auto frames = app->Frames();
    return i < int(frames.size()) ? frames[size_t(i)] : nullptr;
  }

  QString Path(const QString& name) const { return dir.filePath(name); }

  QTemporaryDir dir;
  // The registration's data directory; empty: "share" in dir.
  QString dataHome;
  std::unique_ptr<CNimbrelV50App> app;
  int exitCode = -1;
};

// What tells a file written again from one left alone: its inode and modification
// time ("" when it is not there).
inline QString FileIdentity(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) return QString();
  return QStringLiteral("%1 %2.%3").arg(st.st_ino).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
}

// Lets posted events (deleteLater, queued calls) run.
inline void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// Types text into a field (replacing its text) and presses Enter.
inline void TypeAndEnter(QLineEdit* edit, const QString& text) {
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}
