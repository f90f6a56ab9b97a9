#include "shell/ui/MainFrame.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

const std::array<const char*, CMainFrame::TAB_COUNT> CMainFrame::kTabLabels = {
    "Parameters", "Graphical Editor", "NM4 Editor", "Listing/RUN", "GA",
    "Run",        "Results",          "3D Editor",  "3D Run",      "Angles Calc"};

namespace {

const char* const kPlaceholderProperty = "nimbrelPlaceholder";

QWidget* MakePlaceholder(const QString& label) {
  auto* page = new QWidget;
  page->setProperty(kPlaceholderProperty, true);
  auto* layout = new QVBoxLayout(page);
  auto* text = new QLabel(QStringLiteral("%1\n\n(not available yet)").arg(label), page);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  return page;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Nimbrel"));
  m_wndTab = new QTabWidget(this);
  m_wndTab->setTabPosition(QTabWidget::North);
  m_wndTab->setDocumentMode(false);
  for (const char* label : kTabLabels) {
    const QString text = QString::fromLatin1(label);
    m_wndTab->addTab(MakePlaceholder(text), text);
  }
  setCentralWidget(m_wndTab);
  m_wndTab->setCurrentIndex(TAB_PARAMETERS);
  resize(1200, 850);
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::SetTabView(int index, QWidget* view) {
  if (!view || index < 0 || index >= m_wndTab->count()) return false;
  QWidget* old = m_wndTab->widget(index);
  if (old == view) return true;
  const bool active = m_wndTab->currentIndex() == index;
  const QString label = m_wndTab->tabText(index);
  // Insert first, then remove the old page, so that the tab count and the other
  // tabs' indices never change on the way.
  m_wndTab->insertTab(index, view, label);
  m_wndTab->removeTab(index + 1);
  if (active) m_wndTab->setCurrentIndex(index);
  delete old;
  return true;
}

QWidget* CMainFrame::TabView(int index) const { return m_wndTab->widget(index); }

bool CMainFrame::IsPlaceholder(int index) const {
  const QWidget* page = m_wndTab->widget(index);
  return page && page->property(kPlaceholderProperty).toBool();
}

int CMainFrame::ActiveTab() const { return m_wndTab->currentIndex(); }

void CMainFrame::ActivateTab(int index) {
  if (index >= 0 && index < m_wndTab->count()) m_wndTab->setCurrentIndex(index);
}
