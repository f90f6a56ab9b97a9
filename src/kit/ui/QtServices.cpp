#include "kit/ui/QtServices.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>
#include <dirent.h>
#include <sys/stat.h>

namespace kitui {

std::string FileNameFromQt(const QString& name) {
  const QByteArray encoded = QFile::encodeName(name);
  struct stat st {};
  if (!name.startsWith(QLatin1Char('/')) || ::lstat(encoded.constData(), &st) == 0)
    return encoded.toStdString();
  // Component by component: one that is not there as written may be the entry whose
  // name, not being UTF-8, was shown with replacement characters. It is taken when
  // exactly one entry of its directory is shown that way.
  std::string path;
  for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    std::string next = path + '/' + QFile::encodeName(part).toStdString();
    if (::lstat(next.c_str(), &st) != 0) {
      std::string match;
      int count = 0;
      if (DIR* dir = ::opendir(path.empty() ? "/" : path.c_str())) {
        while (const dirent* entry = ::readdir(dir))
          if (QFile::decodeName(entry->d_name) == part) {
            match = entry->d_name;
            ++count;
          }
        ::closedir(dir);
      }
      if (count == 1) next = path + '/' + match;
    }
    path = std::move(next);
  }
  return path.empty() ? std::string("/") : path;
}

QStringList ToQtNameFilters(const std::string& filter) {
  QStringList result;
  for (const kit::FileFilter& entry : kit::ParseFileFilter(filter)) {
    QString description = ToQt(entry.description).trimmed();
    // The description usually repeats the patterns in parentheses; Qt reads the
    // patterns from there, so they are rebuilt from the pattern field.
    if (description.endsWith(QLatin1Char(')'))) {
      const qsizetype open = description.lastIndexOf(QLatin1Char('('));
      if (open >= 0) description = description.left(open).trimmed();
    }
    QStringList patterns;
    for (const std::string& p : entry.patterns) {
      const QString pattern = ToQt(p);
      patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    if (description.isEmpty()) description = patterns.join(QLatin1Char(' '));
    result << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
  }
  return result;
}

QMessageBox::StandardButton ToQtButton(int answer) {
  switch (answer) {
    case kit::IDOK: return QMessageBox::Ok;
    case kit::IDCANCEL: return QMessageBox::Cancel;
    case kit::IDABORT: return QMessageBox::Abort;
    case kit::IDRETRY: return QMessageBox::Retry;
    case kit::IDIGNORE: return QMessageBox::Ignore;
    case kit::IDYES: return QMessageBox::Yes;
    case kit::IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

int FromQtButton(int button) {
  switch (button) {
    case QMessageBox::Ok: return kit::IDOK;
    case QMessageBox::Cancel: return kit::IDCANCEL;
    case QMessageBox::Abort: return kit::IDABORT;
    case QMessageBox::Retry: return kit::IDRETRY;
    case QMessageBox::Ignore: return kit::IDIGNORE;
    case QMessageBox::Yes: return kit::IDYES;
    case QMessageBox::No: return kit::IDNO;
    default: return 0;
  }
}

namespace {

// The window a dialog is shown over. Never the start-up splash screen, which closes and
// deletes itself (and every child it has) on its own timer, a dialog in the middle of its
// exec among them: a notice shown at start would go with it.
QWidget* DialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  QWidget* active = QApplication::activeWindow();
  if (active && active->windowType() == Qt::SplashScreen) return nullptr;
  return active;
}

// Icons and types of the entries a file dialog lists, from their kind and name alone.
// Qt's own provider asks the MIME database for a file's type by its contents, on the
// user-interface thread as the entries come in: a file that blocks its reader
// (/proc/kmsg as root) would stop the program for good, and one that never ends
// (/proc/self/pagemap) would be read on and on.
class CNameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return icon(Drive);
    return icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    // What is no regular file the base class tells from the kind alone.
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime =
        m_mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }

 private:
  QMimeDatabase m_mimeTypes;
};

// Qt's own check of an existing file looks for the name as shown, which for a name
// that is not UTF-8 is not the file's: such a file is taken when its entry is found.
// Qt's list does not show such a name, but its path can be typed or pasted whole (as a
// terminal or another program shows it, with replacement characters) while the dialog
// shows any folder: Qt would grey the Open button for it, so the button is kept
// enabled while the name typed is such a file.
// The dialog is always Qt's own (a native one would take neither this check nor the
// icon provider), and it never reads the files it lists.
class CFileDialog : public QFileDialog {
 public:
  CFileDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    static QAbstractFileIconProvider* const names = new CNameOnlyIconProvider;  // for good
    setIconProvider(names);
  }

 protected:
  void accept() override {
    const QStringList files = selectedFiles();
    if (fileMode() == QFileDialog::ExistingFile && files.size() == 1 &&
        IsFileOnlyByItsBytes(files.front())) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }

  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    if (m_pOpen) return;
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    m_pOpen = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!name || !m_pOpen) return;
    // After Qt's own update of the button (connected first), and whenever Qt greys it.
    connect(name, &QLineEdit::textChanged, this, [this] { KeepOpenEnabled(); });
    m_pOpen->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_pOpen && event->type() == QEvent::EnabledChange) KeepOpenEnabled();
    return QFileDialog::eventFilter(watched, event);
  }

 private:
  // Whether path names a file (no folder) that Qt cannot see as written, being there
  // only under the bytes of a name that is not UTF-8.
  static bool IsFileOnlyByItsBytes(const QString& path) {
    if (QFileInfo::exists(path)) return false;
    struct stat st {};
    return ::stat(FileNameFromQt(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  void KeepOpenEnabled() {
    if (!m_pOpen || m_pOpen->isEnabled() || fileMode() != QFileDialog::ExistingFile) return;
    const QStringList files = selectedFiles();
    if (files.size() == 1 && IsFileOnlyByItsBytes(files.front())) m_pOpen->setEnabled(true);
  }

  QPointer<QPushButton> m_pOpen;
};

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & kit::MB_ICONMASK) {
    case kit::MB_ICONSTOP: return QMessageBox::Critical;
    case kit::MB_ICONQUESTION: return QMessageBox::Question;
    case kit::MB_ICONWARNING: return QMessageBox::Warning;
    case kit::MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int CaptionWidth(const QWidget& window) {
  // Title bars use a bold face in most themes; the rest is the icon and three buttons.
  QFont bold = window.font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + kTitleBarAllowance;
}

QtServices::QtServices() = default;

QtServices::~QtServices() { delete m_progress; }

int QtServices::MessageBox(const std::string& text, const std::string& caption,
                           unsigned type) {
  // No progress stays up over a message: the work it stood for has stopped to ask or to
  // report.
  EndProgress();
  QMessageBox box(DialogParent());
  box.setWindowTitle(ToQt(caption.empty() ? std::string(kit::kAppTitle) : caption));
  box.setText(ToQt(text));
  box.setIcon(IconOf(type));
  box.setTextFormat(Qt::PlainText);
  const std::vector<int> answers = kit::ButtonsOf(type);
  for (int answer : answers) box.addButton(ToQtButton(answer));
  box.setDefaultButton(ToQtButton(kit::DefaultAnswer(type)));
  // The box is only as wide as its text; the window's title bar would cut a longer
  // caption. A spacer as wide as the caption plus the title bar's buttons keeps it.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(CaptionWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  // Escape (and the close box) answer as the framework's boxes do: Cancel where
  // there is one, OK for a notice.
  for (int answer : answers) {
    if (answer == kit::IDCANCEL || answers.size() == 1) box.setEscapeButton(ToQtButton(answer));
  }
  // No exception may cross the nested event loop; a message box has nothing to throw.
  const int clicked = box.exec();
  const int answer = FromQtButton(clicked);
  return answer ? answer : kit::SafeAnswer(type);
}

std::optional<std::string> QtServices::FileDialog(const kit::FileDialogRequest& request) {
  CFileDialog dialog(DialogParent(), ToQt(request.title));
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  if (request.open) {
    dialog.setFileMode((request.flags & kit::OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                  : QFileDialog::AnyFile);
  } else {
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!(request.flags & kit::OFN_OVERWRITEPROMPT))
      dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  }
  const QStringList filters = ToQtNameFilters(request.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  QString suffix = ToQt(request.defaultExt);
  while (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
  if (!m_lastDirectory.isEmpty()) dialog.setDirectory(m_lastDirectory);
  if (!request.fileName.empty()) {
    const QFileInfo info(ToQt(request.fileName));
    if (info.path() != QLatin1String(".")) dialog.setDirectory(info.path());
    dialog.selectFile(info.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  m_lastDirectory = QFileInfo(chosen.front()).path();
  return FileNameFromQt(chosen.front());
}

void QtServices::BeginProgress(const std::string& text, int maximum) {
  if (!m_progress) {
    m_progress = new QProgressDialog(DialogParent());
    m_progress->setWindowTitle(ToQt(kit::kAppTitle));
    m_progress->setCancelButton(nullptr);
    m_progress->setMinimumDuration(500);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
  }
  m_progress->setLabelText(ToQt(text));
  m_progress->setRange(0, maximum > 0 ? maximum : 0);
  m_progress->setValue(0);
}

void QtServices::StepProgress(int value) {
  if (m_progress) m_progress->setValue(value);
}

void QtServices::EndProgress() {
  // The dialog goes with its work: a hidden one would still show itself when its
  // minimum duration passed.
  delete m_progress.data();
}

void QtServices::BeginWaitCursor() {
  ++m_waitDepth;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtServices::EndWaitCursor() {
  if (m_waitDepth == 0) return;
  --m_waitDepth;
  QApplication::restoreOverrideCursor();
}

void InstallQtServices() {
  static QtServices* services = new QtServices;  // lives until the process ends
  kit::SetServices(services);
}

}  // namespace kitui
