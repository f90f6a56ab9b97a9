#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "../../StalledFifo.h"
#include "ModalHelper.h"
#include "kit/ui/QtServices.h"

class QtServicesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kitui::InstallQtServices(); }
  void cleanupTestCase() { kit::SetServices(nullptr); }

  void nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("text") << "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"
                          << QStringList{"Text Files (*.txt)", "All Files (*)"};
    QTest::newRow("fields") << "Fields (*.txt)|*.txt|all (*.*)|*.*|"
                            << QStringList{"Fields (*.txt)", "all (*)"};
    QTest::newRow("nm4") << "NM4 Files (*.nm4)|*.nm4" << QStringList{"NM4 Files (*.nm4)"};
    QTest::newRow("several") << "Data|*.txt;*.dat||" << QStringList{"Data (*.txt *.dat)"};
    QTest::newRow("empty") << "" << QStringList{};
  }
  void nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(kitui::ToQtNameFilters(filter.toStdString()), expected);
  }

  void messageBoxShowsTextCaptionButtonsAndIcon() {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QAbstractButton* defaultButton = nullptr;
    QAbstractButton* noButton = nullptr;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      defaultButton = box->defaultButton();
      noButton = box->button(QMessageBox::No);
      box->button(QMessageBox::No)->click();
    });
    const int answer = kit::MessageBox("This action will clear the entire grid, continue?",
                                       "RESULTS GRID WARNING",
                                       kit::MB_YESNO | kit::MB_ICONQUESTION);
    QCOMPARE(answer, kit::IDNO);
    QCOMPARE(title, QString("RESULTS GRID WARNING"));
    QCOMPARE(text, QString("This action will clear the entire grid, continue?"));
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(defaultButton != nullptr);
    QVERIFY(defaultButton != noButton);
  }

  void aNarrowMessageBoxKeepsItsWholeCaption_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::newRow("units") << "Conversion <= 0." << "Units conversion Error";
    QTest::newRow("theta") << "-90<=Theta<=90, setting = 0." << "Theta angle Error";
    QTest::newRow("long caption") << "1" << "A caption far longer than the text of its box";
  }
  void aNarrowMessageBoxKeepsItsWholeCaption() {
    QFETCH(QString, text);
    QFETCH(QString, caption);
    int width = 0;
    int captionWidth = 0;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      width = box->width();
      QFont bold = box->font();
      bold.setBold(true);
      // The caption in the title bar's face, beside an icon and three buttons.
      captionWidth = QFontMetrics(bold).horizontalAdvance(caption) + 3 * 24 + 24;
      box->button(QMessageBox::Ok)->click();
    });
    kit::MessageBox(text.toStdString(), caption.toStdString(), kit::MB_OK);
    QVERIFY2(width >= captionWidth, qPrintable(QString("%1 < %2").arg(width).arg(captionWidth)));
  }

  void messageBoxEnterAndEscape() {
    // Enter takes the default button, Escape the Cancel button.
    WhenModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    QCOMPARE(kit::AfxMessageBox("proceed?", kit::MB_OKCANCEL | kit::MB_DEFBUTTON2), kit::IDCANCEL);
    WhenModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    QCOMPARE(kit::AfxMessageBox("proceed?", kit::MB_OKCANCEL), kit::IDOK);
    WhenModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(kit::AfxMessageBox("proceed?", kit::MB_OKCANCEL), kit::IDCANCEL);
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      caption = box->windowTitle();
      icon = box->icon();
      QTest::keyClick(box, Qt::Key_Escape);
    });
    QCOMPARE(kit::AfxMessageBox("File x could not be opened!", kit::MB_ICONSTOP), kit::IDOK);
    QCOMPARE(caption, QString("NimbrelV52"));
    QCOMPARE(icon, QMessageBox::Critical);
  }

  // A message shown while the start-up splash screen is the active window (a materials
  // notice at start) outlives the splash, which closes and deletes itself on its timer.
  void messageBoxOutlivesTheSplashScreenThatWasActive() {
    auto* splash = new QSplashScreen(QPixmap(200, 100));
    splash->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QSplashScreen> alive(splash);
    splash->show();
    splash->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(splash, 60000));
    QTimer::singleShot(0, splash, &QWidget::close);
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      // The box stays until the splash has gone.
      QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 60000);
      QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(kit::AfxMessageBox("read at start", kit::MB_OK), kit::IDOK);
    QVERIFY(alive.isNull());
  }

  void saveDialogAppliesFilterAndDefaultExtension() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList filters;
    QString title, suffix;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      title = dialog->windowTitle();
      suffix = dialog->defaultSuffix();
      mode = dialog->acceptMode();
      dialog->selectFile(dir.filePath("results"));
      static_cast<QDialog*>(dialog)->accept();  // public in QDialog
    });
    const std::optional<std::string> path = kit::GetSaveFileName(
        "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", ".txt", "", "Save Grid");
    QVERIFY(path.has_value());
    QCOMPARE(QString::fromStdString(*path), dir.filePath("results.txt"));
    QCOMPARE(filters, (QStringList{"Text Files (*.txt)", "All Files (*)"}));
    QCOMPARE(title, QString("Save Grid"));
    QCOMPARE(suffix, QString("txt"));
    QCOMPARE(mode, QFileDialog::AcceptSave);
  }

  void openDialogCancelGivesNothing() {
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
      fileMode = dialog->fileMode();
      dialog->reject();
    });
    QVERIFY(!kit::GetOpenFileName("NM4 Files (*.nm4)|*.nm4", ".nm4").has_value());
    QCOMPARE(fileMode, QFileDialog::ExistingFile);
  }

  // A name that is not UTF-8 is shown with replacement characters; what the dialog
  // gives back is the entry's own bytes, directories included.
  void fileNameFromQtFindsTheBytesOfANameThatIsNoText() {
    QTemporaryDir dir;
    const std::string base = QFile::encodeName(dir.path()).toStdString();
    const std::string sub = base + "/dir\xFF";
    const std::string file = sub + "/bad\xFF\xFE.nm5";
    QVERIFY(::mkdir(sub.c_str(), 0700) == 0);
    QVERIFY(QFile(dir.filePath("x")).open(QIODevice::WriteOnly));
    QVERIFY(::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0600)) == 0);
    const QString shown = QFile::decodeName(QByteArray::fromStdString(file));
    QVERIFY(!QFileInfo::exists(shown));
    QCOMPARE(kitui::FileNameFromQt(shown), file);
    // Names that are there as written, or not at all, stay as written.
    QCOMPARE(kitui::FileNameFromQt(dir.filePath("x")), base + "/x");
    QCOMPARE(kitui::FileNameFromQt(shown + "/new.nm5"), file + "/new.nm5");
    QCOMPARE(kitui::FileNameFromQt(dir.filePath("new\u00e9.nm5")), base + "/new\xC3\xA9.nm5");
    ::unlink(file.c_str());
    ::rmdir(sub.c_str());
  }

  // The open dialog does not list a name that is not UTF-8, but such a file's whole
  // path, typed or pasted as it is shown elsewhere (with replacement characters), opens
  // it whatever folder the dialog shows: the Open button takes it, and so does Enter
  // (Qt's own check would say it is not there).
  void openDialogOpensATypedNameThatIsNoText_data() {
    QTest::addColumn<QString>("start");  // "" the dialog's own start, "-" a folder gone
    QTest::addColumn<bool>("enter");
    QTest::newRow("own start, Open") << "" << false;
    QTest::newRow("root, Enter") << "/" << true;
    QTest::newRow("working folder, Open") << QDir::currentPath() << false;
    QTest::newRow("temporary folders, Enter") << QDir::tempPath() << true;
    QTest::newRow("home, Open") << QDir::homePath() << false;
    QTest::newRow("a folder gone, Enter") << "-" << true;
  }
  void openDialogOpensATypedNameThatIsNoText() {
    QFETCH(QString, start);
    QFETCH(bool, enter);
    QTemporaryDir dir;
    const std::string base = QFile::encodeName(dir.path()).toStdString();
    const std::string sub = base + "/dir\xFF";
    const std::string file = sub + "/bad\xFF\xFE.nm5";
    QVERIFY(::mkdir(sub.c_str(), 0700) == 0);
    QVERIFY(::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0600)) == 0);
    const QString shown = QFile::decodeName(QByteArray::fromStdString(file));
    if (start == "-") {
      QTemporaryDir gone;
      start = gone.path();
    }

    QTimer unstick;  // should the dialog refuse, nothing would close it
    unstick.setSingleShot(true);
    connect(&unstick, &QTimer::timeout, [] {
      for (int i = 0; i < 4; ++i)
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) open->reject();
    });
    unstick.start(30000);
    bool buttonEnabled = false;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
      if (!start.isEmpty()) dialog->setDirectory(start);
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
      QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
      if (!name || !open) return;
      name->setFocus();
      name->selectAll();
      name->insert(shown);  // as a paste does
      buttonEnabled = open->isEnabled();
      if (enter)
        QTest::keyClick(name, Qt::Key_Return);
      else
        open->click();
    });
    const std::optional<std::string> path =
        kit::GetOpenFileName("Nimbrel Files (*.nm5)|*.nm5||", ".nm5");
    ::unlink(file.c_str());
    ::rmdir(sub.c_str());
    QVERIFY(path.has_value());
    QCOMPARE(*path, file);
    QVERIFY(buttonEnabled);
  }

  // The dialog lists a folder from the names and kinds of its entries alone: it opens
  // none of its files (a FIFO nobody writes to would stop it, as /proc/kmsg does for
  // root, and the type of a file without a known extension would be looked for in its
  // contents), and the listing completes with the FIFO still unopened.
  void fileDialogListsAFolderWithoutOpeningItsFiles() {
    QTemporaryDir dir;
    const QStringList files = {"notes", "grating.nm5", "table.txt"};
    for (const QString& name : files) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("0.5 1.5 0\n");
    }
    StalledFifo fifo(QFile::encodeName(dir.filePath("pipe")).toStdString());
    QVERIFY(fifo.Created());
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN) >= 0);

    QStringList listed;
    QString textType;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
      auto* model = dialog->findChild<QFileSystemModel*>();
      QDeadlineTimer deadline(30000);  // a wait for the listing, generous on a busy machine
      dialog->setDirectory(dir.path());
      const QModelIndex folder = model ? model->index(dir.path()) : QModelIndex();
      while (model && !deadline.hasExpired()) {
        if (model->rowCount(folder) == files.size()) {
          listed.clear();
          for (int row = 0; row < model->rowCount(folder); ++row) {
            const QModelIndex entry = model->index(row, 0, folder);
            listed << entry.data().toString();
            if (entry.data().toString() == "table.txt")
              textType = model->index(row, 2, folder).data().toString();
          }
          break;
        }
        QTest::qWait(10);
      }
      dialog->reject();
    });
    QVERIFY(!kit::GetOpenFileName("All Files (*.*)|*.*||").has_value());

    std::set<QString> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && !(event->mask & IN_ISDIR)) opened.insert(QString(event->name));
        p += sizeof(inotify_event) + event->len;
      }
    }
    ::close(watch);
    listed.sort();
    // (The FIFO is not listed: the dialog shows files and folders.)
    QCOMPARE(listed, (QStringList{"grating.nm5", "notes", "table.txt"}));
    QVERIFY2(opened.empty(), qPrintable(QStringList(opened.begin(), opened.end()).join(", ")));
    QVERIFY(!fifo.Unblocked());
    // The type still shows, from the name.
    QCOMPARE(textType, QMimeDatabase().mimeTypeForName("text/plain").comment());
  }

  void waitCursorNests() {
    QVERIFY(QApplication::overrideCursor() == nullptr);
    {
      kit::WaitCursor a;
      kit::WaitCursor b;
      QVERIFY(QApplication::overrideCursor() != nullptr);
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QVERIFY(QApplication::overrideCursor() == nullptr);
    kit::Services().EndWaitCursor();  // unbalanced End is ignored
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void progressShowsLabelRangeAndValue() {
    kit::Services().BeginProgress("Reading", 4);
    QProgressDialog* progress = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<QProgressDialog*>(w)) progress = p;
    QVERIFY(progress != nullptr);
    QCOMPARE(progress->labelText(), QString("Reading"));
    QCOMPARE(progress->maximum(), 4);
    kit::Services().StepProgress(3);
    QCOMPARE(progress->value(), 3);
    const QPointer<QProgressDialog> watched(progress);
    kit::Services().EndProgress();
    QVERIFY(watched.isNull());      // gone with its work
    kit::Services().EndProgress();  // twice is harmless
  }

  // A progress never outlives its work: neither a message box shown while it is up nor
  // its end leaves a dialog that would show itself when its minimum duration passes.
  void noProgressShowsOverAMessageOrAfterItsEnd_data() {
    QTest::addColumn<bool>("message");
    QTest::newRow("message during the work") << true;
    QTest::newRow("ended before it showed") << false;
  }
  void noProgressShowsOverAMessageOrAfterItsEnd() {
    QFETCH(bool, message);
    auto visibleProgress = [] {
      int n = 0;
      for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<QProgressDialog*>(w) && w->isVisible();
      return n;
    };
    kit::Services().BeginProgress("Reading", 4);
    int seen = -1;
    if (message) {
      WhenModal<QMessageBox>([&](QMessageBox* box) {
        QTest::qWait(900);  // longer than the progress's minimum duration
        seen = visibleProgress();
        box->button(QMessageBox::Ok)->click();
      });
      kit::AfxMessageBox("The file cannot be read.", kit::MB_OK);
    } else {
      kit::Services().EndProgress();
      QTest::qWait(900);
      seen = visibleProgress();
    }
    QCOMPARE(seen, 0);
    kit::Services().EndProgress();
  }
};

QTEST_MAIN(QtServicesTest)
#include "qt_services_test.moc"
