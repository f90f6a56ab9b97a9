/*
 * Builds the main window around one document and connects its menus, bars, status panes and tabs
 * to the command route. A triggered action goes through RouteCommand to the active tab's view, the
 * document's commands, the frame and the application; UpdateCommandUI sends every action down the
 * same path to learn its state. The frame owns the document, and the views in the tabs refer to
 * it, so construction and destruction follow a fixed order. Saving, closing and printing first
 * commit the field being edited, so that they work on what the user sees.
 */
#include "shell/ui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/services/Services.h"
#include "kit/ui/GridPrinter.h"
#include "kit/ui/LockKeys.h"
#include "kit/ui/QtServices.h"
#include "materials/Materials.h"
#include "materials/MaterialsFile.h"
#include "materials/presenters/MaterialsWriter.h"
#include "shell/DocumentErrors.h"
#include "shell/NimbrelV50Doc.h"
#include "shell/params/FrameLogic.h"
#include "shell/ui/CommandIds.h"
#include "kit/ui/EditR.h"
#include "shell/ui/NimbrelV50App.h"
#include "shell/ui/ParameterTabView.h"
#include "shell/ui/Printing.h"
#include "shell/ui/ShellDialogs.h"
#include "shell/ui/TabRegistry.h"
#include "shell/ui/TabView.h"

using kitui::FromQt;
using kitui::ToQt;

// Indexed by tab number, in step with the TAB_ constants. A caption given in the tab registry
// takes precedence over the label here.
const std::array<const char*, CMainFrame::TAB_COUNT> CMainFrame::kTabLabels = {
    "Parameters", "Graphical Editor", "NM4 Editor", "Listing/RUN", "GA",
    "Run",        "Results",          "3D Editor",  "3D Run",      "Angles Calc"};

// The first entry must stay the main bar: CreateMenus lists it directly under View and puts the
// entries from index 1 on in the Toolbars submenu. The flag is the visibility before a saved
// layout is restored.
const std::array<CMainFrame::BarInfo, 9> CMainFrame::kBars = {{
    {cmd::ID_VIEW_TOOLBAR, "Main", true},
    {cmd::ID_BAR_DRAWING, "Drawing", true},
    {cmd::ID_BAR_ROTATE, "Rotate", false},
    {cmd::ID_BAR_LAYOUT, "Layout", false},
    {cmd::ID_BAR_ALIGN, "Align", false},
    {cmd::ID_BAR_NUDGE, "Nudge", false},
    {cmd::ID_BAR_STRUCTURE, "Structure", false},
    {cmd::ID_BAR_ZOOM, "Zoom", false},
    {cmd::ID_BAR_CANVAS, "Canvas", false},
}};

namespace {

const char* const kPlaceholderProperty = "nimbrelPlaceholder";
const char* const kBarStateKey = "NMCustom50/BarState";
// Stored with the layout. Qt refuses to restore a state saved under another number, so changing it
// makes saved layouts fall back to the defaults of kBars.
constexpr int kBarStateVersion = 50;
const char* const kAppTitle = "NimbrelV52";
const char* const kDocFilter = "Nimbrel Files (*.nm5)|*.nm5|All Files (*.*)|*.*||";

// The list does not own the frames: each enters itself in its constructor and leaves in its
// destructor, or through Unbuild when construction fails.
std::vector<CMainFrame*>& FrameList() {
  static std::vector<CMainFrame*> frames;
  return frames;
}

// The page has no parent yet; the tab widget takes ownership when CreateTabs adds it.
QWidget* MakePlaceholder(const QString& label) {
  auto* page = new QWidget;
  page->setProperty(kPlaceholderProperty, true);
  auto* layout = new QVBoxLayout(page);
  auto* text = new QLabel(QStringLiteral("%1\n\n(not available yet)").arg(label), page);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  return page;
}

// The menu text without its shortcut, and the shortcut.
void SplitMenuText(const std::string& text, QString& label, QKeySequence& shortcut) {
  // "&Save\tCtrl+S" gives the label "&Save" and the shortcut Ctrl+S. A text without a tab is all
  // label, and its shortcut is empty.
  const QString t = ToQt(text);
  const qsizetype tab = t.indexOf(QLatin1Char('\t'));
  label = tab < 0 ? t : t.left(tab);
  shortcut = tab < 0 ? QKeySequence() : QKeySequence(t.mid(tab + 1));
}

// New, Open and Save fall back to an icon of the widget style. The others have no fallback, so
// their icon is null when the desktop theme lacks it.
QIcon CommandIcon(int nID) {
  QStyle* style = QApplication::style();
  switch (nID) {
    case cmd::ID_FILE_NEW:
      return QIcon::fromTheme("document-new", style->standardIcon(QStyle::SP_FileIcon));
    case cmd::ID_FILE_OPEN:
      return QIcon::fromTheme("document-open", style->standardIcon(QStyle::SP_DialogOpenButton));
    case cmd::ID_FILE_SAVE:
      return QIcon::fromTheme("document-save", style->standardIcon(QStyle::SP_DialogSaveButton));
    case cmd::ID_EDIT_CUT: return QIcon::fromTheme("edit-cut");
    case cmd::ID_EDIT_COPY: return QIcon::fromTheme("edit-copy");
    case cmd::ID_EDIT_PASTE: return QIcon::fromTheme("edit-paste");
    case cmd::ID_FILE_PRINT: return QIcon::fromTheme("document-print");
    default: return {};
  }
}

}  // namespace

// The document's own commands: Save, Save As and Close.
class CMainFrame::CDocCommands : public CCmdTarget {
 public:
  // A target of its own lets the route ask these commands after the view and before the frame, so
  // a view can take over Save by mapping the same id. The bare frame pointer is good because the
  // frame owns this object.
  explicit CDocCommands(CMainFrame* frame) {
    MapCommand(cmd::ID_FILE_SAVE, [frame] { frame->OnFileSave(); });
    MapCommand(cmd::ID_FILE_SAVE_AS, [frame] { frame->OnFileSaveAs(); });
    MapCommand(cmd::ID_FILE_CLOSE, [frame] { frame->OnFileClose(); });
  }
};

// The empty caption makes CreateTabs use kTabLabels. The registry is read while a frame is built,
// so frames already open keep their page; SetTabView changes those.
void CMainFrame::RegisterTabView(int nIndex, TabViewFactory factory) {
  CTabRegistry::Register({nIndex, std::string(), std::move(factory)});
}

// Extensions run after the tabs exist and before the views' initial update. A view they put in
// with SetTabView therefore gets that update exactly once, from the constructor's loop.
void CMainFrame::RegisterFrameExtension(FrameExtension extension) {
  CTabRegistry::AddFrameExtension(std::move(extension));
}

// Compares addresses, so a null document has to be turned away first; the result is null when no
// frame shows pDoc.
CMainFrame* CMainFrame::FromDocument(const CNimbrelV50Doc* pDoc) {
  if (!pDoc) return nullptr;
  for (CMainFrame* f : FrameList())
    if (f->GetActiveDocument() == pDoc) return f;
  return nullptr;
}

// Returns a copy, so closing frames while walking it does not disturb the loop. Its pointers do go
// stale as frames are deleted.
std::vector<CMainFrame*> CMainFrame::AllFrames() { return FrameList(); }

CMainFrame::CMainFrame(std::unique_ptr<CNimbrelV50Doc> pDoc, QWidget* parent)
    : QMainWindow(parent), m_pDocument(std::move(pDoc)), m_nTabStyle(params::kTabsInitialStyle) {
  // A new frame clears the database's gain flag.
  g_materials.m_bAllowGain = 0;
  // A frame needs a document from here on: without one passed in, it starts with a new empty one.
  if (!m_pDocument) {
    m_pDocument = std::make_unique<CNimbrelV50Doc>();
    m_pDocument->OnNewDocument();
  }
  FrameList().push_back(this);
  // Should building the frame fail half-way (an allocation, say), the views go before
  // the document and the frame leaves the list again, as when a built frame goes.
  struct Unbuild {
    CMainFrame* frame;
    ~Unbuild() {
      // m_bCreated is set at the end of the constructor, so after a normal build this guard does
      // nothing. It is needed because C++ does not run ~CMainFrame when the constructor throws,
      // and the base class would delete the tabs only after m_pDocument is gone.
      if (frame->m_bCreated) return;
      frame->m_bDestroying = true;
      delete frame->m_wndTab;
      frame->m_wndTab = nullptr;
      auto& frames = FrameList();
      frames.erase(std::remove(frames.begin(), frames.end(), frame), frames.end());
    }
  } unbuild{this};
  m_pDocCommands = std::make_unique<CDocCommands>(this);

  // The order matters: the menus and bars create the actions, and restoring the layout finds bars
  // by object name, so LoadBarState must come after CreateBars.
  CreateMenus();
  CreateBars();
  CreateStatusBar();
  MapFrameCommands();
  LoadBarState();
  ReadMaterials();

  // The clock and the lock panes: set now and every 3000 ms; the lock panes also at
  // every lock key, wherever the application has the keyboard.
  OnTimer();
  // On the application object the filter sees key events for all its windows, dialogs included. Qt
  // drops the filter when the frame is destroyed.
  qApp->installEventFilter(this);
  m_pClockTimer = new QTimer(this);
  m_pClockTimer->setInterval(3000);
  connect(m_pClockTimer, &QTimer::timeout, this, &CMainFrame::OnTimer);
  m_pClockTimer->start();

  CreateTabs();
  // The returned number is what the destructor needs to remove the observer again. The flag test
  // keeps events from reaching views that are being deleted.
  m_nDocObserver = m_pDocument->AddObserver([this](DocumentEvent event) {
    if (m_bDestroying) return;
    if (event == DocumentEvent::WorkingSettingsReset) {
      SetMethodPane("AE");
    } else if (event == DocumentEvent::UpdateAllViews) {
      // Placeholder pages are plain widgets, so the cast gives null and they are passed over.
      for (int i = 0; i < m_wndTab->count(); ++i)
        if (auto* view = dynamic_cast<CTabView*>(m_wndTab->widget(i))) view->OnUpdate();
    }
  });

  for (const FrameExtension& extension : CTabRegistry::FrameExtensions()) extension(*this);

  // Comes after the extensions so that views they put in place are included.
  for (int i = 0; i < m_wndTab->count(); ++i)
    if (auto* view = dynamic_cast<CTabView*>(m_wndTab->widget(i))) view->OnInitialUpdate();
  m_nActiveTab = m_wndTab->currentIndex();
  // Connected this late so that choosing the first tab and swapping pages while building do not
  // activate views that have had no initial update. The first activation is therefore made by hand
  // below.
  connect(m_wndTab, &QTabWidget::currentChanged, this, &CMainFrame::OnCurrentTabChanged);
  // The first tab is the active view from the start.
  if (auto* view = dynamic_cast<CTabView*>(TabView(m_nActiveTab))) view->OnActivateView(true);

  // Toolbar buttons have no moment of opening at which to ask for their state, so it is polled
  // every 300 ms while the window is visible. Menus also ask just before they show.
  m_pUpdateTimer = new QTimer(this);
  m_pUpdateTimer->setInterval(300);
  connect(m_pUpdateTimer, &QTimer::timeout, this, [this] {
    if (isVisible()) UpdateCommandUI();
  });
  m_pUpdateTimer->start();

  setAcceptDrops(true);  // dropped files are refused unless SetAcceptFiles(true)
  UpdateFrameTitle();
  resize(1200, 850);
  UpdateCommandUI();
  // Disarms Unbuild. From here on SetTabView gives a new view its initial update itself.
  m_bCreated = true;
  if (CNimbrelV50App* app = CNimbrelV50App::Instance()) app->FrameCreated(this);
}

// The tabs are deleted by hand because members, the document among them, are destroyed before the
// QMainWindow base deletes its child widgets. The observer goes first, so no document event
// reaches a view on its way out.
CMainFrame::~CMainFrame() {
  m_bDestroying = true;
  if (m_pDocument) m_pDocument->RemoveObserver(m_nDocObserver);
  // The views go first: they refer to the document.
  delete m_wndTab;
  // With a null tab widget TabView gives null and ActiveTab gives -1, so late calls find no page
  // instead of a deleted one.
  m_wndTab = nullptr;
  WriteMaterials();
  auto& frames = FrameList();
  frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
  if (CNimbrelV50App* app = CNimbrelV50App::Instance()) app->FrameDestroyed(this);
}

// ---------------------------------------------------------------------------------
// Menus, bars, status bar, tabs

QAction* CMainFrame::Action(int nID) {
  // One action per id is shared by the menus and the bars, so a single update of its enabled or
  // checked state shows in every place.
  auto it = m_actions.find(nID);
  if (it != m_actions.end()) return it->second;
  const cmd::CommandText text = cmd::GetCommandText(nID);
  QString label;
  QKeySequence shortcut;
  SplitMenuText(text.strMenu, label, shortcut);
  // An id without a registered text shows its number as the label, which keeps the item visible.
  auto* action = new QAction(label.isEmpty() ? QString::number(nID) : label, this);
  action->setShortcut(shortcut);
  action->setStatusTip(ToQt(text.strPrompt));
  action->setIcon(CommandIcon(nID));
  action->setIconVisibleInMenu(false);
  action->setData(nID);
  connect(action, &QAction::triggered, this, [this, nID] { OnActionTriggered(nID); });
  addAction(action);  // shortcuts work while menus and bars are hidden
  m_actions[nID] = action;
  return action;
}

QAction* CMainFrame::AddMenuItem(QMenu* menu, int nID) {
  QAction* action = Action(nID);
  menu->addAction(action);
  return action;
}

// Menus are found by title, so a later caller that asks for "Tools" gets the existing one. The "&"
// makes the first letter the access key.
QMenu* CMainFrame::Menu(const QString& title) {
  auto it = m_menus.find(title);
  if (it != m_menus.end()) return it->second;
  auto* menu = new QMenu(QStringLiteral("&") + title, this);
  connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
  // Help stays last: while it does not exist, a null position appends, which gives File, Edit,
  // View, Tools, Help. A menu added later goes in front of Help.
  QAction* before = nullptr;
  if (auto help = m_menus.find(QStringLiteral("Help")); help != m_menus.end())
    before = help->second->menuAction();
  menuBar()->insertMenu(before, menu);
  m_menus[title] = menu;
  return menu;
}

// Imports appear in the order they are added, just before the separator that ends their section. A
// second call with the same id changes nothing.
void CMainFrame::AddFileImport(int nID) {
  QAction* action = Action(nID);
  if (!m_pFileMenu->actions().contains(action)) m_pFileMenu->insertAction(m_pImportsEnd, action);
}

void CMainFrame::CreateMenus() {
  QMenu* file = Menu(QStringLiteral("File"));
  m_pFileMenu = file;
  for (int id : {cmd::ID_FILE_NEW, cmd::ID_FILE_OPEN, cmd::ID_FILE_CLOSE, cmd::ID_FILE_SAVE,
                 cmd::ID_FILE_SAVE_AS})
    AddMenuItem(file, id);
  file->addSeparator();
  for (int id : {cmd::ID_FILE_PRINT, cmd::ID_FILE_PRINT_PREVIEW, cmd::ID_FILE_PRINT_SETUP})
    AddMenuItem(file, id);
  file->addSeparator();
  // The two separators are insertion marks: imports go before the first, recent files between the
  // two. While a section is empty, QMenu folds neighbouring separators into one.
  m_pImportsEnd = file->addSeparator();
  m_pRecentSeparator = file->addSeparator();
  AddMenuItem(file, cmd::ID_APP_EXIT);
  // Menu() has already connected UpdateCommandUI, and Qt calls slots in the order of connection.
  // The entries made here therefore start enabled, as new actions do, and are first asked for
  // their state at the next update.
  connect(file, &QMenu::aboutToShow, this, &CMainFrame::FillRecentFileMenu);

  QMenu* edit = Menu(QStringLiteral("Edit"));
  for (int id : {cmd::ID_EDIT_CUT, cmd::ID_EDIT_COPY, cmd::ID_EDIT_PASTE}) AddMenuItem(edit, id);
  edit->addSeparator();
  AddMenuItem(edit, cmd::ID_EDIT_MATERIALS);

  QMenu* view = Menu(QStringLiteral("View"));
  AddMenuItem(view, cmd::ID_VIEW_TOOLBAR);
  QMenu* bars = view->addMenu(QStringLiteral("Toolbars"));
  // Starts at 1 because the main bar is already listed above as Toolbar.
  for (size_t i = 1; i < kBars.size(); ++i) AddMenuItem(bars, kBars[i].nBarId);
  AddMenuItem(view, cmd::ID_VIEW_STATUS_BAR);
  view->addSeparator();
  QMenu* tabs = view->addMenu(QStringLiteral("Tabs"));
  connect(tabs, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
  for (int id : {cmd::ID_TABS_TOP, cmd::ID_TABS_RIGHT, cmd::ID_TABS_BOTTOM, cmd::ID_TABS_LEFT})
    AddMenuItem(tabs, id);
  tabs->addSeparator();
  for (int id : {cmd::ID_NEXT_TAB, cmd::ID_PREV_TAB, cmd::ID_TAB_EMPHASIS}) AddMenuItem(tabs, id);

  QMenu* tools = Menu(QStringLiteral("Tools"));
  AddMenuItem(tools, cmd::ID_CUSTOMIZE);
  QMenu* tracePro = tools->addMenu(QStringLiteral("TracePro"));
  AddMenuItem(tracePro, cmd::ID_TRACEPRO_SETUP_RUN);
  AddMenuItem(tools, cmd::ID_CALCULATOR);
  AddMenuItem(tools, cmd::ID_TOOLS_3D_GRID_VIEW);
  tools->addSeparator();
  for (int id : {cmd::ID_METHOD_AE, cmd::ID_METHOD_RK, cmd::ID_METHOD_BS,
                 cmd::ID_CONTROL_PARAMETERS})
    AddMenuItem(tools, id);
  tools->addSeparator();
  AddMenuItem(tools, cmd::ID_ALLOW_GAIN);
  tools->addSeparator();
  for (int id : {cmd::ID_RUN_64BIT, cmd::ID_RUN_128BIT, cmd::ID_RUN_256BIT}) AddMenuItem(tools, id);

  QMenu* help = Menu(QStringLiteral("Help"));
  AddMenuItem(help, cmd::ID_APP_ABOUT);
}

void CMainFrame::FillRecentFileMenu() {
  // The old entries leave m_actions before they are deleted; otherwise UpdateCommandUI would walk
  // over dangling pointers.
  for (QAction* a : m_recentActions) {
    m_actions.erase(a->data().toInt());
    delete a;
  }
  m_recentActions.clear();
  CNimbrelV50App* app = CNimbrelV50App::Instance();
  if (!app) return;
  const params::CRecentFileList& recent = app->RecentFiles();
  for (size_t i = 0; i < recent.Files().size(); ++i) {
    // The id carries the position in the list: entry 0 becomes 57616 and entry 4 becomes 57620.
    const int id = cmd::ID_FILE_MRU_FILE1 + static_cast<int>(i);
    // Not made through Action(), which keeps one lasting action with a fixed text per id; these
    // texts change with the list.
    auto* action = new QAction(ToQt(recent.MenuText(i)), this);
    action->setData(id);
    action->setStatusTip(ToQt(cmd::GetCommandText(id).strPrompt));
    connect(action, &QAction::triggered, this, [this, id] { OnActionTriggered(id); });
    // Inserting each one before the same separator keeps the list's order, newest at the top.
    m_pFileMenu->insertAction(m_pRecentSeparator, action);
    m_recentActions.push_back(action);
    m_actions[id] = action;
  }
}

void CMainFrame::CreateBars() {
  for (const BarInfo& bar : kBars) {
    // The drawing tools start a row of their own: beside the main bar the last of them
    // would go into the bar's overflow menu in a window of common width.
    if (bar.nBarId == cmd::ID_BAR_DRAWING) addToolBarBreak(Qt::TopToolBarArea);
    auto* toolBar = new QToolBar(QString::fromLatin1(bar.pszTitle), this);
    // Qt saves and restores the layout by object name ("Bar59392" for the main bar). The name must
    // be unique and stay the same between versions, or the bar loses its saved place.
    toolBar->setObjectName(QStringLiteral("Bar%1").arg(bar.nBarId));
    toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->setVisible(bar.bVisible);
    m_toolBars[bar.nBarId] = toolBar;
  }
  // The main bar is the one filled here; the other bars start empty and are reached through
  // ToolBar().
  QToolBar* main = m_toolBars[cmd::ID_VIEW_TOOLBAR];
  for (int id : {cmd::ID_FILE_NEW, cmd::ID_FILE_OPEN, cmd::ID_FILE_SAVE}) main->addAction(Action(id));
  main->addSeparator();
  for (int id : {cmd::ID_EDIT_CUT, cmd::ID_EDIT_COPY, cmd::ID_EDIT_PASTE})
    main->addAction(Action(id));
  main->addSeparator();
  main->addAction(Action(cmd::ID_FILE_PRINT));
  main->addSeparator();
  for (int id : {cmd::ID_PROFILE_TOOL, cmd::ID_COLOR_MAP, cmd::ID_MATERIAL_EDITOR,
                 cmd::ID_VOLUME_HOLOGRAM, cmd::ID_BRAGG_REFLECTOR})
    main->addAction(Action(id));
}

// Uses find, not operator[], so that an unknown id gives null and adds no entry.
QToolBar* CMainFrame::ToolBar(int nBarId) const {
  auto it = m_toolBars.find(nBarId);
  return it == m_toolBars.end() ? nullptr : it->second;
}

void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar59393"));
  // The minimum width comes from a sample text plus 8 pixels, so a pane keeps its width when its
  // text is empty or short.
  auto makePane = [&](const QString& sizeText, const QString& text) {
    auto* label = new QLabel(text, bar);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(sizeText) + 8);
    bar->addPermanentWidget(label);
    return label;
  };
  m_panes[PANE_MESSAGE] = new QLabel(QString::fromLatin1(kIdleMessage), bar);
  // The stretch of 1 gives this pane the width the others leave. A temporary message, such as the
  // status tip of a menu item, covers it but not the permanent panes.
  bar->addWidget(m_panes[PANE_MESSAGE], 1);
  m_panes[PANE_CLOCK] = makePane(QStringLiteral(" 99:99 AM "), QString());
  m_panes[PANE_CAP] = makePane(QStringLiteral("CAP"), QString());
  m_panes[PANE_NUM] = makePane(QStringLiteral("NUM"), QString());
  m_panes[PANE_METHOD] = makePane(QStringLiteral("AE"), ToQt(m_strMethodPane));
}

// Null for a number outside 0 to PANE_COUNT - 1.
QLabel* CMainFrame::StatusPane(int nPane) const {
  return (nPane >= 0 && nPane < PANE_COUNT) ? m_panes[nPane] : nullptr;
}

void CMainFrame::SetMessageText(const std::string& strText) {
  if (QLabel* pane = m_panes[PANE_MESSAGE]) pane->setText(ToQt(strText));
}

void CMainFrame::SetMethodPane(const std::string& strMethod) {
  m_strMethodPane = strMethod;
  if (QLabel* pane = m_panes[PANE_METHOD]) {
    pane->setText(ToQt(strMethod));
    // Paints at once, so the new method shows even when the caller goes on working without
    // returning to the event loop.
    pane->repaint();
  }
}

void CMainFrame::OnTimer() {
  // Kept as a member because UpdateCommandUI writes the clock pane from it as well.
  m_strClock = params::ClockTextNow();
  if (QLabel* pane = m_panes[PANE_CLOCK]) pane->setText(ToQt(m_strClock));
  UpdateLockPanes();
}

// Asks for the current lock states instead of toggling the panes, so a key press that was missed
// is put right at the next call.
void CMainFrame::UpdateLockPanes() {
  const kitui::LockKeyStates states = kitui::QueryLockKeyStates();
  if (QLabel* pane = m_panes[PANE_CAP])
    pane->setText(QString::fromLatin1(kitui::LockPaneText(states.bCapsLock, "CAP")));
  if (QLabel* pane = m_panes[PANE_NUM])
    pane->setText(QString::fromLatin1(kitui::LockPaneText(states.bNumLock, "NUM")));
}

// Watches without consuming: every event goes on to the base class. Reacting to press and release
// covers systems that change the lock at either moment.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && !m_bDestroying) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock) UpdateLockPanes();
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::CreateTabs() {
  m_wndTab = new QTabWidget(this);
  m_wndTab->setObjectName(QStringLiteral("TabWindow"));
  // All ten tabs stay in view on every side of the window: labels that do not fit
  // are shortened rather than scrolled out of sight.
  m_wndTab->setUsesScrollButtons(false);
  m_wndTab->setElideMode(Qt::ElideRight);
  for (int i = 0; i < TAB_COUNT; ++i) {
    // A registered factory comes first, even for the Parameters tab, which otherwise has a
    // built-in view.
    const TabRegistration* registration = CTabRegistry::Find(i);
    const QString label = registration && !registration->strCaption.empty()
                              ? QString::fromStdString(registration->strCaption)
                              : QString::fromLatin1(kTabLabels[i]);
    QWidget* page = nullptr;
    if (registration)
      page = registration->factory(*m_pDocument);
    else if (i == TAB_PARAMETERS)
      page = new CParameterTabView(this, m_pDocument.get());
    // Covers both a tab nobody registered and a factory that returned null, so there are TAB_COUNT
    // pages and an index means the same tab in every frame.
    if (!page) page = MakePlaceholder(label);
    // Attached before the initial update, so the view knows its frame and document by then.
    if (auto* view = dynamic_cast<CTabView*>(page)) view->AttachToFrame(this, m_pDocument.get(), this);
    m_wndTab->addTab(page, label);
  }
  setCentralWidget(m_wndTab);
  m_wndTab->setCurrentIndex(TAB_PARAMETERS);
  ApplyTabStyle();
}

// On true the tab widget owns view and the old page is deleted, so the caller must drop pointers
// to it. On false nothing has changed and view still belongs to the caller.
bool CMainFrame::SetTabView(int nIndex, QWidget* view) {
  if (!view || !m_wndTab || nIndex < 0 || nIndex >= m_wndTab->count()) return false;
  QWidget* old = m_wndTab->widget(nIndex);
  if (old == view) return true;
  if (auto* tabView = dynamic_cast<CTabView*>(view))
    tabView->AttachToFrame(this, m_pDocument.get(), this);
  const bool active = m_wndTab->currentIndex() == nIndex;
  const QString label = m_wndTab->tabText(nIndex);
  // Insert first, then remove the old page, so that the tab count and the other
  // tabs' indices never change on the way.
  const QSignalBlocker block(m_wndTab);
  // For index 4 the new page goes in at 4 and the old one moves to 5, where the next line takes it
  // out; the tabs behind it are back at their old indices. The blocked signals keep
  // OnCurrentTabChanged from seeing the steps between.
  m_wndTab->insertTab(nIndex, view, label);
  m_wndTab->removeTab(nIndex + 1);
  // Inserting at or before the current tab makes Qt's current index follow the old page, so the
  // selection has to be put back on the new one.
  if (active) m_wndTab->setCurrentIndex(nIndex);
  m_nActiveTab = m_wndTab->currentIndex();
  // removeTab takes the page out of the tab widget but does not delete it.
  delete old;
  // A view put in place after the frame was built gets its initial update here.
  if (m_bCreated)
    if (auto* tabView = dynamic_cast<CTabView*>(view)) tabView->OnInitialUpdate();
  return true;
}

// Null for an index out of range as well, which callers rely on: a dynamic_cast of null is null,
// so they need no test of their own.
QWidget* CMainFrame::TabView(int nIndex) const { return m_wndTab ? m_wndTab->widget(nIndex) : nullptr; }

// Starts with the tab bar, so that the user can still change tabs, followed by the widget each
// view names; views that name none are left out.
std::vector<QWidget*> CMainFrame::RunBrowseWidgets() const {
  std::vector<QWidget*> widgets;
  if (!m_wndTab) return widgets;
  widgets.push_back(m_wndTab->tabBar());
  for (int i = 0; i < m_wndTab->count(); ++i)
    if (auto* view = dynamic_cast<CTabView*>(m_wndTab->widget(i)))
      if (QWidget* w = view->RunBrowseWidget()) widgets.push_back(w);
  return widgets;
}

bool CMainFrame::IsPlaceholder(int nIndex) const {
  const QWidget* page = TabView(nIndex);
  // A page without the property gives an invalid variant, which reads as false.
  return page && page->property(kPlaceholderProperty).toBool();
}

int CMainFrame::ActiveTab() const { return m_wndTab ? m_wndTab->currentIndex() : -1; }

// An index out of range is ignored. The views are told through the currentChanged signal, in
// OnCurrentTabChanged.
void CMainFrame::ActivateTab(int nIndex) {
  if (m_wndTab && nIndex >= 0 && nIndex < m_wndTab->count()) m_wndTab->setCurrentIndex(nIndex);
}

void CMainFrame::OnCurrentTabChanged(int nIndex) {
  if (m_bDestroying) return;
  // Qt reports the new index alone, so the old view is found through m_nActiveTab, and it is
  // deactivated before the new one is activated.
  if (auto* old = dynamic_cast<CTabView*>(TabView(m_nActiveTab)))
    if (m_nActiveTab != nIndex) old->OnActivateView(false);
  m_nActiveTab = nIndex;
  if (auto* view = dynamic_cast<CTabView*>(TabView(nIndex))) view->OnActivateView(true);
  UpdateCommandUI();
}

void CMainFrame::ApplyTabStyle() {
  if (!m_wndTab) return;
  // The position is a part of the style word; a value that is none of the three cases puts the
  // tabs on top.
  switch (m_nTabStyle & params::kTabsPositionMask) {
    case params::kTabsBottom: m_wndTab->setTabPosition(QTabWidget::South); break;
    case params::kTabsLeft: m_wndTab->setTabPosition(QTabWidget::West); break;
    case params::kTabsRight: m_wndTab->setTabPosition(QTabWidget::East); break;
    default: m_wndTab->setTabPosition(QTabWidget::North); break;
  }
  // The emphasis: the active tab's label in bold.
  m_wndTab->tabBar()->setStyleSheet((m_nTabStyle & params::kTabsNoEmphasis)
                                        ? QString()
                                        : QStringLiteral("QTabBar::tab:selected { font-weight: bold; }"));
  // Along the left and right edges the labels take a slightly smaller face, so that
  // all ten fit a window of usual height whole (a lower window shortens them).
  const bool side = m_wndTab->tabPosition() == QTabWidget::West ||
                    m_wndTab->tabPosition() == QTabWidget::East;
  // Starts from the tab widget's font, not the tab bar's own, so repeated calls do not shrink the
  // text further: 10 points give 8.5 each time.
  QFont font = m_wndTab->font();
  if (side) font.setPointSizeF(font.pointSizeF() * 0.85);
  m_wndTab->tabBar()->setFont(font);
}

void CMainFrame::OnTabPosition(int nPositionBit) {
  // The style is built anew from the position and the emphasis flag, so changing sides keeps the
  // emphasis.
  m_nTabStyle = params::TabPositionStyle(nPositionBit, m_bTabEmphasis != 0);
  ApplyTabStyle();
}

void CMainFrame::OnNextTab() {
  // A negative answer means there is no tab to go to, and the current one stays.
  const int next = params::NextTab(ActiveTab(), m_wndTab->count());
  if (next >= 0) ActivateTab(next);
}

void CMainFrame::OnPrevTab() {
  const int prev = params::PrevTab(ActiveTab(), m_wndTab->count());
  if (prev >= 0) ActivateTab(prev);
}

void CMainFrame::OnTabEmphasis() {
  // The flag and the style bit have opposite senses: the style holds kTabsNoEmphasis, which is set
  // when the flag is off.
  m_bTabEmphasis = !m_bTabEmphasis;
  m_nTabStyle = params::TabEmphasisStyle(m_nTabStyle, m_bTabEmphasis != 0);
  ApplyTabStyle();
}

// ---------------------------------------------------------------------------------
// Commands

void CMainFrame::MapFrameCommands() {
  MapCommand(cmd::ID_CUSTOMIZE, [this] { OnCustomize(); });
  const std::pair<int, int> positions[] = {{cmd::ID_TABS_TOP, params::kTabsTop},
                                           {cmd::ID_TABS_RIGHT, params::kTabsRight},
                                           {cmd::ID_TABS_BOTTOM, params::kTabsBottom},
                                           {cmd::ID_TABS_LEFT, params::kTabsLeft}};
  for (const auto& [id, bit] : positions) {
    // The init capture is needed because a lambda cannot portably capture a structured binding by
    // name before C++20.
    MapCommand(id, [this, bit = bit] { OnTabPosition(bit); });
    MapUpdate(id, [this, bit = bit](CCmdUI& ui) {
      ui.SetRadio((m_nTabStyle & params::kTabsPositionMask) == bit);
    });
  }
  MapCommand(cmd::ID_NEXT_TAB, [this] { OnNextTab(); });
  MapCommand(cmd::ID_PREV_TAB, [this] { OnPrevTab(); });
  MapCommand(cmd::ID_TAB_EMPHASIS, [this] { OnTabEmphasis(); });
  MapUpdate(cmd::ID_TAB_EMPHASIS, [this](CCmdUI& ui) { ui.SetCheck(m_bTabEmphasis ? 1 : 0); });
  MapCommand(cmd::ID_CALCULATOR, [this] { OnCalculator(); });

  for (const BarInfo& bar : kBars) {
    const int id = bar.nBarId;
    MapCommand(id, [this, id] {
      if (QToolBar* b = ToolBar(id)) b->setVisible(!b->isVisible());
    });
    MapUpdate(id, [this, id](CCmdUI& ui) {
      // isHidden() tells whether the bar itself was hidden. isVisible() would also be false while
      // the frame is not yet shown, and the check marks set in the constructor would be wrong.
      QToolBar* b = ToolBar(id);
      ui.SetCheck(b && !b->isHidden() ? 1 : 0);
    });
  }
  MapCommand(cmd::ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(statusBar()->isHidden()); });
  MapUpdate(cmd::ID_VIEW_STATUS_BAR,
            [this](CCmdUI& ui) { ui.SetCheck(statusBar()->isHidden() ? 0 : 1); });

  // The two print commands differ in the argument alone: true shows the print dialog, false prints
  // with the current settings.
  MapCommand(cmd::ID_FILE_PRINT, [this] { OnFilePrint(true); });
  MapCommand(cmd::ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(false); });
  MapCommand(cmd::ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
}

bool CMainFrame::RouteCommand(int nID) {
  bool handled = false;
  kit::RunCommand([&] {
    // A cast across from QWidget to CCmdTarget: a page that is no command target, such as a
    // placeholder, gives null and the route moves on.
    if (auto* view = dynamic_cast<CCmdTarget*>(TabView(ActiveTab())))
      if (view->OnCmdMsg(nID, nullptr)) {
        handled = true;
        return;
      }
    if (m_pDocCommands->OnCmdMsg(nID, nullptr)) {
      handled = true;
      return;
    }
    if (OnCmdMsg(nID, nullptr)) {
      handled = true;
      return;
    }
    // Last in the route; without an application object the id stays unhandled and the result is
    // false.
    if (CNimbrelV50App* app = CNimbrelV50App::Instance())
      handled = app->OnCmdMsg(nID, nullptr);
  });
  return handled;
}

// Must ask in the same order as RouteCommand, or an item could show the state of one target and
// run the command of another.
bool CMainFrame::RouteUpdate(int nID, CCmdUI& ui) {
  if (auto* view = dynamic_cast<CCmdTarget*>(TabView(ActiveTab())))
    if (view->OnCmdMsg(nID, &ui)) return true;
  if (m_pDocCommands->OnCmdMsg(nID, &ui)) return true;
  if (OnCmdMsg(nID, &ui)) return true;
  if (CNimbrelV50App* app = CNimbrelV50App::Instance()) return app->OnCmdMsg(nID, &ui);
  return false;
}

void CMainFrame::UpdateCommandUI() {
  if (m_bDestroying) return;
  for (const auto& [id, action] : m_actions) {
    // Starts out enabled, so an update handler need only act to grey an item. An id that no target
    // maps is greyed through handled.
    CCmdUI ui(id);
    bool handled = false;
    kit::RunCommand([&] { handled = RouteUpdate(id, ui); });
    action->setEnabled(handled && ui.m_bEnabled);
    // Once checkable, an action stays so. setChecked does not emit triggered, so setting the mark
    // here does not run the command.
    if (ui.m_bCheckable) {
      action->setCheckable(true);
      action->setChecked(ui.m_nCheck != 0);
    }
    if (ui.m_bTextSet) action->setText(ToQt(ui.m_strText));
  }
  if (m_panes[PANE_CLOCK]) m_panes[PANE_CLOCK]->setText(ToQt(m_strClock));
}

void CMainFrame::OnActionTriggered(int nID) {
  // The command may delete the frame, by closing it for instance. QPointer turns null then, and
  // the update is skipped.
  QPointer<CMainFrame> self(this);
  RouteCommand(nID);
  if (self) UpdateCommandUI();
}

// ---------------------------------------------------------------------------------
// Document

void CMainFrame::UpdateFrameTitle() {
  std::string title = m_pDocument->GetTitle();
  if (title.empty()) title = "Untitled";
  setWindowTitle(ToQt(title) + QStringLiteral(" - ") + QString::fromLatin1(kAppTitle));
}

// A field checks its text when it loses the focus, which a shortcut or menu command need not
// cause. Saving, closing and printing therefore call this first.
void CMainFrame::CommitPendingEdit() {
  QWidget* focus = QApplication::focusWidget();
  // A field in a dialog or in another frame is left alone.
  if (!focus || focus->window() != this) return;
  if (auto* edit = qobject_cast<CEditR*>(focus)) {
    edit->clearFocus();  // runs the field's check
    // The check may have put the focus somewhere else (a rejected text).
    if (!QApplication::focusWidget() && edit->isVisible()) edit->setFocus(Qt::OtherFocusReason);
  }
}

bool CMainFrame::DoSave(const std::string& strPath) {
  CommitPendingEdit();
  std::string path = strPath;
  // An empty path means ask for one. A document that was never saved has no path name, so Save
  // behaves like Save As for it.
  if (path.empty()) {
    std::string initial = m_pDocument->GetPathName();
    if (initial.empty()) initial = "Untitled.nm5";
    const std::optional<std::string> chosen =
        kit::GetSaveFileName(kDocFilter, ".nm5", initial, "Save As");
    // A cancelled dialog counts as not saved; through SaveModified this also keeps the window
    // open.
    if (!chosen) return false;
    path = *chosen;
  }
  std::string error;
  bool ok = false;
  {
    // The inner block ends the wait cursor before a message box can appear.
    kit::WaitCursor wait;
    ok = m_pDocument->OnSaveDocument(path, &error);
  }
  if (!ok) {
    kit::AfxMessageBox(docmsg::WithFile(error.empty() ? docmsg::kFailedToSave : error, path),
                       kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return false;
  }
  // Reached after a successful save, so a path that could not be written does not enter the recent
  // files.
  if (CNimbrelV50App* app = CNimbrelV50App::Instance()) app->AddToRecentFileList(path);
  UpdateFrameTitle();
  return true;
}

bool CMainFrame::OnFileSave() { return DoSave(m_pDocument->GetPathName()); }

bool CMainFrame::OnFileSaveAs() { return DoSave(std::string()); }

void CMainFrame::OnFileClose() { close(); }

bool CMainFrame::SaveModified() {
  CommitPendingEdit();
  // Asked after the pending edit is committed, since that may be what modifies the document.
  if (!m_pDocument->IsModified()) return true;
  std::string name = m_pDocument->GetPathName();
  if (name.empty()) name = "Untitled";
  switch (kit::AfxMessageBox("Save changes to " + name + "?",
                             kit::MB_YESNOCANCEL | kit::MB_ICONEXCLAMATION)) {
    // A save that fails or is cancelled gives false, so the window stays open and the changes are
    // kept.
    case kit::IDYES: return OnFileSave();
    case kit::IDNO: return true;
    default: return false;
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Comes before the question, so the layout is stored even when the user then cancels the close.
  SaveBarState();
  // Starts as false, so the window closes only when SaveModified ran through and agreed.
  bool ok = false;
  kit::RunCommand([&] { ok = SaveModified(); });
  if (!ok) {
    event->ignore();
    return;
  }
  event->accept();
  QMainWindow::closeEvent(event);
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Qt sends this event on losing activation too, so isActiveWindow() picks out the gain. The lock
  // keys may have changed while another program had the keyboard.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_bDestroying) {
    UpdateLockPanes();
    if (CNimbrelV50App* app = CNimbrelV50App::Instance()) app->FrameActivated(this);
  }
}

// ---------------------------------------------------------------------------------
// Materials file

void CMainFrame::ReadMaterials() {
  // The file is read once per process; what a damaged file lost is told once, when
  // the window is up.
  if (g_materialsFile.LoadOnce(g_materials) && g_materialsFile.GetLastRead().IsDamaged())
    QTimer::singleShot(0, qApp, [] { TellMaterialsReadDamage(g_materialsFile); });
}

// The "::" in the body picks the free function; without it the member would call itself without
// end.
void CMainFrame::WriteMaterials() {
  // On failure: the message, and one more try in a directory the user picks.
  ::WriteMaterials();
}

// ---------------------------------------------------------------------------------
// Bar layout

void CMainFrame::LoadBarState() {
  CNimbrelV50App* app = CNimbrelV50App::Instance();
  if (!app) return;
  const QByteArray state = app->Settings().value(QLatin1String(kBarStateKey)).toByteArray();
  // Nothing is stored at a first start, and the arrangement made by CreateBars stays.
  if (!state.isEmpty()) restoreState(state, kBarStateVersion);
}

void CMainFrame::SaveBarState() {
  CNimbrelV50App* app = CNimbrelV50App::Instance();
  if (!app) return;
  app->Settings().setValue(QLatin1String(kBarStateKey), saveState(kBarStateVersion));
  // Writes the settings out now instead of at some later time.
  app->Settings().sync();
}

void CMainFrame::OnCustomize() {
  CCustomizeSheet sheet(this);
  sheet.exec();
}

// ---------------------------------------------------------------------------------
// Calculator

void CMainFrame::OnCalculator() {
  // The lambda decides what counts as found: an executable regular file, so a directory of the
  // same name is passed over.
  const std::string path = params::FindCalculator(
      qEnvironmentVariable("PATH").toStdString(),
      [](const std::string& p) {
        const QFileInfo info(ToQt(p));
        return info.isFile() && info.isExecutable();
      });
  if (path.empty()) {
    kit::AfxMessageBox(
        "No calculator was found on the search path (gnome-calculator, kcalc, galculator, "
        "xcalc).",
        kit::MB_OK | kit::MB_ICONINFORMATION);
    return;
  }
  // Started detached, so the calculator goes on running after the application ends.
  if (!QProcess::startDetached(ToQt(path), {}))
    kit::AfxMessageBox("The calculator " + path + " could not be started.",
                       kit::MB_OK | kit::MB_ICONEXCLAMATION);
}

// ---------------------------------------------------------------------------------
// Dropped files

void CMainFrame::SetAcceptFiles(bool bAccept) { m_bAcceptFiles = bAccept; }

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Returning without accepting refuses the drag, and Qt then delivers no drop. One local file
  // among the URLs is enough to accept it.
  if (!m_bAcceptFiles || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
  if (!m_bAcceptFiles || !event->mimeData()->hasUrls()) return;
  // The name's bytes from the URL's own escapes: toLocalFile() would turn a name that
  // is not UTF-8 into another name.
  std::vector<std::string> paths;
  // The fully encoded path is plain ASCII, so toLatin1 loses nothing. Decoding then gives back the
  // exact bytes: "%E9" becomes the single byte 0xE9. URLs that are not local files are skipped.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile())
      paths.push_back(
          QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
  event->acceptProposedAction();
  // Opened after the drop has finished, so that message boxes do not run inside it.
  QTimer::singleShot(0, this, [this, paths] { OnDropFiles(paths); });
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths) {
  // Asked again because this runs from a timer after the drop, and the setting may have changed
  // since.
  if (!m_bAcceptFiles) return;
  CNimbrelV50App* app = CNimbrelV50App::Instance();
  if (!app) return;
  activateWindow();
  // Each file is run as a command of its own, in the order of the drop.
  for (const std::string& path : paths)
    kit::RunCommand([&] { app->OpenDocumentFile(path); });
}

// ---------------------------------------------------------------------------------
// Printing

bool CMainFrame::PrintActiveView(QPrinter& printer) {
  QWidget* page = TabView(ActiveTab());
  if (!page) return false;
  if (!PrintWidget(page, printer)) {
    kit::AfxMessageBox("The document could not be printed.", kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

bool CMainFrame::OnFilePrint(bool bDialog) {
  CommitPendingEdit();
  CNimbrelV50App* app = CNimbrelV50App::Instance();
  QPrinter fallback;
  // The application's printer is shared, so choices made in the dialog hold for later prints, also
  // those without a dialog. The local one serves when there is no application object.
  QPrinter& printer = app ? app->Printer() : fallback;
  if (!PrintersAvailable()) {
    kit::AfxMessageBox(kNoPrinterMessage, kit::MB_OK | kit::MB_ICONEXCLAMATION);
    return false;
  }
  if (bDialog) {
    QPrintDialog dialog(&printer, this);
    // Cancelling is no error: false is returned without a message.
    if (dialog.exec() != QDialog::Accepted) return false;
  }
  return PrintActiveView(printer);
}

void CMainFrame::OnFilePrintPreview() {
  CommitPendingEdit();
  CNimbrelV50App* app = CNimbrelV50App::Instance();
  QPrinter fallback;
  QPrinter& printer = app ? app->Printer() : fallback;
  // The tab is looked up at each call of the lambda, so the preview draws the one active at that
  // moment. It calls PrintWidget directly and so shows no message of its own on failure.
  kitui::RunPrintPreview(printer, this, [this](QPrinter* p) { PrintWidget(TabView(ActiveTab()), *p); });
}
