/*
 * Draws the program's picture and provides the splash window, the about box and the customize
 * dialog. The splash and the about box share the picture, which is painted in code at the size
 * asked for. The customize dialog works on the main frame's live toolbars and menus: its check
 * boxes show or hide toolbars directly, and its command list is read from their actions.
 */
#include "shell/ui/ShellDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSplashScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "shell/ui/MainFrame.h"

QPixmap MakeShellPicture(const QSize& size) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0.0, QColor(18, 30, 64));
  sky.setColorAt(1.0, QColor(6, 10, 24));
  p.fillRect(pixmap.rect(), sky);
  // A grating with a few diffracted orders fanning out of it.
  const int w = size.width();
  const int h = size.height();
  // Positions are fractions of the size, so the drawing scales with the pixmap: the grating lies
  // at three quarters of the height.
  const int baseY = h * 3 / 4;
  p.setPen(QPen(QColor(200, 200, 210), 1));
  for (int x = w / 8; x < w * 7 / 8; x += 6) p.drawLine(x, baseY, x + 3, baseY + 8);
  const QPointF hit(w / 2.0, baseY);
  p.setPen(QPen(QColor(255, 255, 255), 3));
  p.drawLine(QPointF(w * 0.18, h * 0.12), hit);
  const QColor colours[] = {QColor(220, 40, 40), QColor(240, 160, 30), QColor(240, 230, 40),
                            QColor(40, 200, 60), QColor(40, 120, 240), QColor(140, 60, 220)};
  for (int i = 0; i < 6; ++i) {
    p.setPen(QPen(colours[i], 2));
    // The end points move right by 0.09 of the width per order, from 0.60 for the first to 1.05
    // for the last, whose tip is cut off at the edge.
    const double t = 0.40 + 0.09 * i;
    p.drawLine(hit, QPointF(w * t + w * 0.2, h * 0.08));
  }
  p.setPen(Qt::white);
  QFont title = p.font();
  // At a height of 300 the title gets 33 points and the small text 11; the lower limits keep them
  // readable in small pictures.
  title.setPointSize(std::max(10, h / 9));
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(0, h / 12, w - w / 12, h / 5), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("NimbrelV52"));
  QFont small = p.font();
  small.setPointSize(std::max(8, h / 26));
  small.setBold(false);
  p.setFont(small);
  p.drawText(QRect(0, h / 12 + h / 5, w - w / 12, h / 8), Qt::AlignRight | Qt::AlignTop,
             QStringLiteral("Diffraction by periodic gratings\nVersion 5.2"));
  return pixmap;
}

void ShowSplashWindow(int nMilliseconds) {
  auto* splash = new QSplashScreen(MakeShellPicture(QSize(480, 300)));
  // The splash has no parent, so closing it is what frees it.
  splash->setAttribute(Qt::WA_DeleteOnClose);
  splash->show();
  // Paints at once, without waiting for the event loop, which may not be running yet during
  // start-up.
  splash->repaint();
  QTimer::singleShot(nMilliseconds, splash, &QWidget::close);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About NimbrelV50"));
  auto* layout = new QGridLayout(this);
  auto* picture = new QLabel(this);
  picture->setPixmap(MakeShellPicture(QSize(540, 300)));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, 1, Qt::AlignTop | Qt::AlignRight);
  // The picture spans both rows and the second row takes the spare height, which keeps the button
  // at the top right.
  layout->addWidget(picture, 0, 0, 2, 1);
  layout->setRowStretch(1, 1);
}

CCustomizeSheet::CCustomizeSheet(CMainFrame* frame) : QDialog(frame), m_pFrame(frame) {
  setWindowTitle(QStringLiteral("Customize"));
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  layout->addWidget(tabs);

  auto* toolbarsPage = new QWidget(tabs);
  auto* toolbarsLayout = new QVBoxLayout(toolbarsPage);
  for (const CMainFrame::BarInfo& bar : CMainFrame::kBars) {
    QToolBar* toolBar = frame->ToolBar(bar.nBarId);
    if (!toolBar) continue;
    auto* box = new QCheckBox(QString::fromLatin1(bar.pszTitle), toolbarsPage);
    // Tests isHidden rather than isVisible, so a toolbar counts as shown even while its window is
    // not on screen.
    box->setChecked(!toolBar->isHidden());
    // Connected after the box is set, so building the page does not switch any toolbar.
    connect(box, &QCheckBox::toggled, toolBar, &QToolBar::setVisible);
    toolbarsLayout->addWidget(box);
  }
  toolbarsLayout->addStretch(1);
  tabs->addTab(toolbarsPage, QStringLiteral("Toolbars"));

  auto* commandsPage = new QWidget(tabs);
  auto* commandsLayout = new QHBoxLayout(commandsPage);
  auto* categories = new QListWidget(commandsPage);
  for (const CMainFrame::BarInfo& bar : CMainFrame::kBars)
    categories->addItem(QString::fromLatin1(bar.pszTitle));
  categories->addItem(QStringLiteral("Menu"));
  m_pCommands = new QListWidget(commandsPage);
  commandsLayout->addWidget(categories);
  commandsLayout->addWidget(m_pCommands, 1);
  connect(categories, &QListWidget::currentRowChanged, this, &CCustomizeSheet::ShowCategory);
  // Selecting the first row fills the command list through ShowCategory, so the list and the
  // connection must exist before this.
  categories->setCurrentRow(0);
  tabs->addTab(commandsPage, QStringLiteral("Commands"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void CCustomizeSheet::ShowCategory(int nRow) {
  m_pCommands->clear();
  auto addActions = [&](const QList<QAction*>& actions) {
    for (QAction* a : actions) {
      if (a->isSeparator()) continue;
      // Entries that open a submenu are left out, and their contents are not listed.
      if (a->menu()) continue;
      QString text = a->text();
      text.remove(QLatin1Char('&'));
      m_pCommands->addItem(text);
    }
  };
  // The rows follow the order of kBars, with "Menu" added after them; a row outside the array
  // lists the actions of the menu bar's menus.
  if (nRow >= 0 && nRow < int(CMainFrame::kBars.size())) {
    if (QToolBar* bar = m_pFrame->ToolBar(CMainFrame::kBars[nRow].nBarId)) addActions(bar->actions());
    return;
  }
  for (QAction* menuAction : m_pFrame->menuBar()->actions())
    if (QMenu* menu = menuAction->menu()) addActions(menu->actions());
}
