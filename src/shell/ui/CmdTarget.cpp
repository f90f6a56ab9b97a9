/*
 * Maps command ids to a pair of handlers, one that runs the command and one that sets the state of
 * its menu item. A single entry point serves both uses, and its result tells the caller whether to
 * stop or to ask the next target. The handlers are kept per target. The command texts at the end
 * form one table for the whole process, guarded by a mutex and reached through two functions that
 * take the lock themselves.
 */
#include "shell/ui/CmdTarget.h"

#include <mutex>

#include "shell/ui/CommandIds.h"

// The return value drives the route: true ends it here, false lets the frame offer the id to the
// next target.
bool CCmdTarget::OnCmdMsg(int nID, CCmdUI* pCmdUI) {
  const auto it = m_commandMap.find(nID);
  if (it == m_commandMap.end()) return false;
  // Copied: a handler may change the map (a view that closes its frame).
  const Entry entry = it->second;
  if (!pCmdUI) {
    // An entry with only an update handler answers a state query but not a run, so the command
    // goes on to a later target while the item's state comes from here.
    if (!entry.command) return false;
    entry.command(nID);
    return true;
  }
  // Without an update handler *pCmdUI keeps its defaults (enabled, no check mark), and the true
  // below still ends the query.
  if (entry.update) entry.update(*pCmdUI);
  return true;
}

// True for either handler, so an id mapped with MapUpdate alone counts here although OnCmdMsg
// refuses to run it.
bool CCmdTarget::HandlesCommand(int nID) const {
  const auto it = m_commandMap.find(nID);
  return it != m_commandMap.end() && (it->second.command || it->second.update);
}

// The wrapper drops the id, so plain and range commands share one handler type. operator[] creates
// the entry when needed and leaves an update handler already mapped in place; a second call
// replaces the first handler.
void CCmdTarget::MapCommand(int nID, std::function<void()> handler) {
  m_commandMap[nID].command = [h = std::move(handler)](int) { h(); };
}

// Both ends belong to the range: 57616 to 57620 makes five entries, each with its own copy of the
// handler. Nothing is mapped when nFirst is above nLast.
void CCmdTarget::MapCommandRange(int nFirst, int nLast, std::function<void(int)> handler) {
  for (int id = nFirst; id <= nLast; ++id) m_commandMap[id].command = handler;
}

void CCmdTarget::MapUpdate(int nID, std::function<void(CCmdUI&)> handler) {
  m_commandMap[nID].update = std::move(handler);
}

void CCmdTarget::MapUpdateRange(int nFirst, int nLast, std::function<void(CCmdUI&)> handler) {
  for (int id = nFirst; id <= nLast; ++id) m_commandMap[id].update = handler;
}

// An id that is not mapped is ignored. A handler may unmap its own id while it runs, because
// OnCmdMsg works on a copy of the entry.
void CCmdTarget::UnmapCommand(int nID) { m_commandMap.erase(nID); }

namespace cmd {
namespace {

// Built at the first call. The reference is to the shared table, so callers must hold TextsMutex
// for as long as they use it. A tab in the menu text separates the label from its shortcut.
std::map<int, CommandText>& Texts() {
  static std::map<int, CommandText> texts = {
      {ID_FILE_NEW, {"&New\tCtrl+N", "Create a new document"}},
      {ID_FILE_OPEN, {"&Open...\tCtrl+O", "Open an existing document"}},
      {ID_FILE_CLOSE, {"&Close", "Close the active document"}},
      {ID_FILE_SAVE, {"&Save\tCtrl+S", "Save the active document"}},
      {ID_FILE_SAVE_AS, {"Save &As...", "Save the active document with a new name"}},
      {ID_FILE_PRINT_SETUP, {"P&rint Setup...", "Change the printer and printing options"}},
      {ID_FILE_PRINT, {"&Print...\tCtrl+P", "Print the active document"}},
      {ID_FILE_PRINT_DIRECT, {"Print", "Print the active document using current options"}},
      {ID_FILE_PRINT_PREVIEW, {"Print Pre&view", "Display full pages"}},
      {ID_APP_EXIT, {"E&xit", "Quit the application; prompts to save documents"}},
      {ID_EDIT_CUT, {"Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard"}},
      {ID_EDIT_COPY, {"&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard"}},
      {ID_EDIT_PASTE, {"&Paste\tCtrl+V", "Insert Clipboard contents"}},
      {ID_EDIT_MATERIALS, {"Materials", "Invoke material editor dialog"}},
      {ID_MATERIAL_EDITOR, {"Material Editor", "Invoke material editor dialog"}},
      {ID_APP_ABOUT, {"&About NimbrelV50...", "Display program information and version number"}},
      {ID_VIEW_TOOLBAR, {"&Toolbar", "Show or hide the toolbar"}},
      {ID_VIEW_STATUS_BAR, {"&Status Bar", "Show or hide the status bar"}},
      {ID_BAR_DRAWING, {"Drawing", "Show or hide the Drawing toolbar"}},
      {ID_BAR_ROTATE, {"Rotate", "Show or hide the Rotate toolbar"}},
      {ID_BAR_LAYOUT, {"Layout", "Show or hide the Layout toolbar"}},
      {ID_BAR_ALIGN, {"Align", "Show or hide the Align toolbar"}},
      {ID_BAR_NUDGE, {"Nudge", "Show or hide the Nudge toolbar"}},
      {ID_BAR_STRUCTURE, {"Structure", "Show or hide the Structure toolbar"}},
      {ID_BAR_ZOOM, {"Zoom", "Show or hide the Zoom toolbar"}},
      {ID_BAR_CANVAS, {"Canvas", "Show or hide the Canvas toolbar"}},
      {ID_CUSTOMIZE, {"&Customize...", "Customize the toolbars"}},
      {ID_TABS_TOP, {"On Top", "Show the tabs along the top"}},
      {ID_TABS_RIGHT, {"On Right", "Show the tabs along the right edge"}},
      {ID_TABS_BOTTOM, {"On Bottom", "Show the tabs along the bottom"}},
      {ID_TABS_LEFT, {"On Left", "Show the tabs along the left edge"}},
      {ID_NEXT_TAB, {"Next Tab", "Activate the next tab"}},
      {ID_PREV_TAB, {"Prev Tab", "Activate the previous tab"}},
      {ID_TAB_EMPHASIS, {"Tab Emphasis", "Emphasise the active tab"}},
      {ID_CALCULATOR, {"Calculator", "Start the desktop calculator"}},
      {ID_PROFILE_TOOL, {"Profile Tool", "Construct specific grating profiles"}},
      {ID_COLOR_MAP, {"Color Map", "Color Map Dialog"}},
      {ID_VOLUME_HOLOGRAM, {"Volume Hologram", "Volume hologram definition tool"}},
      {ID_BRAGG_REFLECTOR, {"Bragg Reflector", "Add Bragg reflector (Holographic)"}},
      {ID_TRACEPRO_SETUP_RUN, {"Set-up/RUN", "Set up and run a TracePro export"}},
      {ID_TOOLS_3D_GRID_VIEW, {"3D Grid View", "Show the grating in a 3-D view"}},
      {ID_METHOD_AE, {"Algebraic Eigenvalue - AE", "Algebraic eigenvalue solver method (RCW)"}},
      {ID_METHOD_RK, {"5th order Runge-Kutta - RK", "5th order Runge-Kutta solver method"}},
      {ID_METHOD_BS, {"Bulirsch Stoer - BS", "Bulirsch-Stoer solver method"}},
      {ID_CONTROL_PARAMETERS, {"Control Parameters", "Edit run algorithm control parameters"}},
      {ID_ALLOW_GAIN,
       {"Allow material GAIN", "Allow index of refraction with negative imaginary part"}},
      {ID_RUN_64BIT,
       {"64 Bit Floating Point", "Use native 64-bit floating point hardware in solver routines"}},
      {ID_RUN_128BIT,
       {"128 Bit Floating Point",
        "Use software emulation of 128 bit floating point in solver routines"}},
      {ID_RUN_256BIT,
       {"256 Bit Floating Point",
        "Use software emulation of 256 bit floating point in solver routines"}},
  };
  return texts;
}

std::mutex& TextsMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// Returns a copy, which stays valid after the lock is released even if RegisterCommandText
// replaces the entry.
CommandText GetCommandText(int nID) {
  std::lock_guard<std::mutex> lock(TextsMutex());
  const auto it = Texts().find(nID);
  if (it != Texts().end()) return it->second;
  // Recent-file ids have no table entry, since their menu text is the file's path; they share this
  // prompt. A text registered for such an id is found above and wins.
  if (nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_LAST) return {"", "Open this document"};
  return {};
}

// Replaces a text already there. A frame reads the text once, when it creates the action, so
// register before that.
void RegisterCommandText(int nID, const std::string& strMenu, const std::string& strPrompt) {
  std::lock_guard<std::mutex> lock(TextsMutex());
  Texts()[nID] = {strMenu, strPrompt};
}

}  // namespace cmd
