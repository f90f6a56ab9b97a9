// Command identifiers of the grid commands (the grid tabs and the Results tab), in
// the framework's ID_ scheme, beside the shell's own (shell/ui/CommandIds.h).
#pragma once

namespace cmd {

// Edit
inline constexpr int ID_EDIT_FIND = 57636;
inline constexpr int ID_EDIT_REPEAT = 57640;
inline constexpr int ID_EDIT_REPLACE = 57641;
inline constexpr int ID_EDIT_REMOVE_COLUMNS = 32782;
inline constexpr int ID_EDIT_REMOVE_ROWS = 32814;
inline constexpr int ID_EDIT_INSERT_ROW = 32807;
inline constexpr int ID_EDIT_INSERT_COLUMN = 32808;
// Grid
inline constexpr int ID_GRID_FIND = 32809;
inline constexpr int ID_GRID_REPLACE = 32810;
inline constexpr int ID_GRID_REPLACE_AGAIN = 32803;
inline constexpr int ID_GRID_SAVE = 32789;
inline constexpr int ID_GRID_LOAD = 32788;
inline constexpr int ID_GRID_ZOOM_IN = 32785;
inline constexpr int ID_GRID_ZOOM_OUT = 32784;
inline constexpr int ID_GRID_UNZOOM = 32793;
inline constexpr int ID_GRID_PROPERTIES = 44535;  // "Grid Properties" (print properties, copied back)
inline constexpr int ID_GRID_CLEAR_ALL = 1114;
inline constexpr int ID_GRID_CLEAR_SELECTION = 1192;
inline constexpr int ID_FILE_HEADER_FOOTER = 32778;
// The grid listings (Listing/RUN and GA)
inline constexpr int ID_GRID_POPULATE = 32834;
inline constexpr int ID_GRID_THICKNESS_FORMULA = 32843;
inline constexpr int ID_GRID_MAKE_CURRENT = 32857;
// View
inline constexpr int ID_VIEW_ZOOM_IN = 32804;
inline constexpr int ID_VIEW_ZOOM_OUT = 32805;
inline constexpr int ID_VIEW_ZOOM_100 = 32806;
inline constexpr int ID_VIEW_READ_ONLY = 32786;
inline constexpr int ID_VIEW_PROPERTIES = 32818;
inline constexpr int ID_VIEW_USER_ACTIONS = 32797;
// Format
inline constexpr int ID_FORMAT_CELLS = 32816;
inline constexpr int ID_FORMAT_FREEZE_COLUMNS = 32800;
inline constexpr int ID_FORMAT_UNFREEZE_COLUMNS = 32801;
inline constexpr int ID_FORMAT_FREEZE_ROWS = 32802;
inline constexpr int ID_FORMAT_UNFREEZE_ROWS = 32811;
inline constexpr int ID_FORMAT_RESIZE_ROWS = 32828;
inline constexpr int ID_FORMAT_RESIZE_COLUMNS = 32829;
inline constexpr int ID_FORMAT_COVER_CELLS = 32812;
inline constexpr int ID_FORMAT_REMOVE_COVERING = 32794;
inline constexpr int ID_FORMAT_STYLES = 32813;
inline constexpr int ID_FORMAT_ALIGN_LEFT = 32799;
inline constexpr int ID_FORMAT_ALIGN_CENTER = 32790;
inline constexpr int ID_FORMAT_ALIGN_RIGHT = 32791;
inline constexpr int ID_FORMAT_BOLD = 32795;
inline constexpr int ID_FORMAT_ITALIC = 32796;
inline constexpr int ID_FORMAT_UNDERLINE = 32798;
// Formulas
inline constexpr int ID_FORMULAS_CONSTRAINT_CHECK = 32832;
inline constexpr int ID_FORMULAS_RECALCULATE = 32838;
inline constexpr int ID_FORMULAS_NAMED_RANGES = 32840;
inline constexpr int ID_FORMULAS_EXPRESSION = 32844;
// Results tab
inline constexpr int IDC_CHART = 1106;

// Registers the menu texts and prompts of these commands (cmd::RegisterCommandText);
// idempotent.
void RegisterGridCommandTexts();

}  // namespace cmd
