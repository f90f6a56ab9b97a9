// The shell's small windows: the splash picture, the About box and the toolbar
// customisation sheet.
#pragma once

#include <QDialog>
#include <QPixmap>

class CMainFrame;
class QListWidget;

// The picture of the splash window and of the About box.
QPixmap MakeShellPicture(const QSize& size);

// Shows the splash window for nMilliseconds; it closes itself, nobody waits for it.
void ShowSplashWindow(int nMilliseconds);

// "About NimbrelV50": the picture and an OK button in the upper right corner.
class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

// "Customize": a "Toolbars" page that shows or hides each of the frame's bars, and a
// "Commands" page listing the buttons of each bar by category, and the menu commands.
class CCustomizeSheet : public QDialog {
  Q_OBJECT
 public:
  explicit CCustomizeSheet(CMainFrame* frame);

 private:
  void ShowCategory(int nRow);
  CMainFrame* m_pFrame;
  QListWidget* m_pCommands = nullptr;
};
