// Command identifiers of the menus, toolbars and views, in the framework's ID_ scheme,
// with the texts the menus show and the prompts the status bar shows for them.
#pragma once

#include <string>

namespace cmd {

// File
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PAGE_SETUP = 57605;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_DIRECT = 57608;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_FILE_MRU_FILE1 = 57616;  // ... ID_FILE_MRU_FILE1 + 4
inline constexpr int ID_FILE_MRU_LAST = 57620;
// Edit
inline constexpr int ID_EDIT_CLEAR = 57632;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int ID_EDIT_MATERIALS = 32830;
inline constexpr int ID_MATERIAL_EDITOR = 32831;
// Application
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
// Bars: a bar's id is also the command that shows or hides it.
inline constexpr int ID_VIEW_TOOLBAR = 59392;  // the "Main" bar
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
inline constexpr int ID_BAR_DRAWING = 59396;
inline constexpr int ID_BAR_ROTATE = 59397;
inline constexpr int ID_BAR_LAYOUT = 59398;
inline constexpr int ID_BAR_ALIGN = 59399;
inline constexpr int ID_BAR_NUDGE = 59400;
inline constexpr int ID_BAR_STRUCTURE = 59401;
inline constexpr int ID_BAR_ZOOM = 59402;
inline constexpr int ID_BAR_CANVAS = 59403;
// Frame
inline constexpr int ID_CUSTOMIZE = 200;
inline constexpr int ID_TABS_TOP = 32771;
inline constexpr int ID_TABS_RIGHT = 32772;
inline constexpr int ID_TABS_BOTTOM = 32773;
inline constexpr int ID_TABS_LEFT = 32774;
inline constexpr int ID_NEXT_TAB = 32775;
inline constexpr int ID_PREV_TAB = 32776;
inline constexpr int ID_TAB_EMPHASIS = 32777;
inline constexpr int ID_CALCULATOR = 32845;
// Tools
inline constexpr int ID_PROFILE_TOOL = 32780;
inline constexpr int ID_COLOR_MAP = 32781;
inline constexpr int ID_VOLUME_HOLOGRAM = 32836;
inline constexpr int ID_TRACEPRO_SETUP_RUN = 32837;
inline constexpr int ID_TOOLS_3D_GRID_VIEW = 32848;
inline constexpr int ID_METHOD_AE = 32849;
inline constexpr int ID_METHOD_RK = 32850;
inline constexpr int ID_METHOD_BS = 32851;
inline constexpr int ID_ALLOW_GAIN = 32852;
inline constexpr int ID_CONTROL_PARAMETERS = 32853;
inline constexpr int ID_RUN_64BIT = 32854;
inline constexpr int ID_RUN_128BIT = 32855;
inline constexpr int ID_RUN_256BIT = 32856;
inline constexpr int ID_BRAGG_REFLECTOR = 32859;

// The menu text ("&Save") and the status-bar prompt of a command; empty strings for
// an unknown id. Later modules add their own with RegisterCommandText.
struct CommandText {
  std::string strMenu;
  std::string strPrompt;
};
CommandText GetCommandText(int nID);
void RegisterCommandText(int nID, const std::string& strMenu, const std::string& strPrompt);

}  // namespace cmd
