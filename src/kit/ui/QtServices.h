// The Qt implementation of the core's services (kit/services/Services.h): message
// boxes as QMessageBox, file dialogs as QFileDialog, progress as a QProgressDialog and
// the wait cursor as the application's override cursor.
#pragma once

#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QMessageBox>
#include <string>

#include "kit/services/Services.h"

namespace kitui {

// UTF-8 std::string <-> QString.
inline QString ToQt(const std::string& s) { return QString::fromStdString(s); }
inline std::string FromQt(const QString& s) { return s.toStdString(); }

// The system's bytes of a file name that Qt gives as text. A name that is not UTF-8
// reaches Qt with replacement characters; an absolute name that is not there as
// written is looked up component by component, each taken as the one entry of its
// directory that is shown the same (kept as written when there is none or more).
std::string FileNameFromQt(const QString& name);

// A filter in the framework's form ("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||")
// as Qt name filters ("Text Files (*.txt)", "All Files (*)"). The patterns come from
// the pattern fields; "*.*" (every file on the framework's platform) becomes "*".
QStringList ToQtNameFilters(const std::string& filter);

// The Qt button of an answer code and back (unknown buttons give 0).
QMessageBox::StandardButton ToQtButton(int answer);
int FromQtButton(int button);

// The width a window needs for its whole caption in the title bar.
inline constexpr int kTitleBarAllowance = 140;
int CaptionWidth(const QWidget& window);

class QtServices : public kit::IServices {
 public:
  QtServices();
  ~QtServices() override;

  int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
  std::optional<std::string> FileDialog(const kit::FileDialogRequest& request) override;
  void BeginProgress(const std::string& text, int maximum) override;
  void StepProgress(int value) override;
  void EndProgress() override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

 private:
  QPointer<QProgressDialog> m_progress;  // owned by its parent window, if any
  int m_waitDepth = 0;
  QString m_lastDirectory;
};

// Installs one process-wide QtServices (created on first use; call after the
// QApplication exists).
void InstallQtServices();

}  // namespace kitui
