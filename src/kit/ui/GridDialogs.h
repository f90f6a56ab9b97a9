// The grid kit's dialogs: find and replace, the display, print and header/footer
// properties, the cell format ("Cells"), the style sheet ("Styles") and "User
// Actions", and the user's stored property defaults.
//
// Each properties dialog works on a copy: the caller reads the result on OK and
// applies it (kit/grid keeps the rules; see the grid commands).
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "kit/grid/GridFind.h"
#include "kit/grid/GridModel.h"
#include "kit/grid/GridViewState.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace kitui {

// The user's defaults for the properties of new grids (application settings,
// group "GridDefaults"); nothing when none were stored.
void StoreGridDefaults(const kit::GridProperties& properties);
std::optional<kit::GridProperties> LoadGridDefaults();

// Find, or find and replace, in the grid of the view state that target() returns
// (the active view's).
// Not modal: it stays open while the user works in the grid.
class GridFindDialog : public QDialog {
  Q_OBJECT
 public:
  GridFindDialog(std::function<kit::GridViewState*()> target, bool replace, QWidget* parent = nullptr);
  void SetReplaceMode(bool replace);
  bool ReplaceMode() const { return m_replace; }
  kit::FindOptions Options() const;
  void SetOptions(const kit::FindOptions& options);

  // The buttons; false (and a beep) when nothing more was found.
  bool FindNext();
  bool ReplaceNext();
  int ReplaceEverything();

 private:
  std::function<kit::GridViewState*()> m_target;
  bool m_replace = false;
  QLineEdit* m_find = nullptr;
  QLineEdit* m_replacement = nullptr;
  QCheckBox* m_matchCase = nullptr;
  QCheckBox* m_wholeCell = nullptr;
  QCheckBox* m_backwards = nullptr;
  QCheckBox* m_byColumns = nullptr;
  QPushButton* m_replaceButton = nullptr;
  QPushButton* m_replaceAllButton = nullptr;
  QWidget* m_replaceRow = nullptr;
};

// The display properties, the print properties ("Page Setup") or the header and
// footer, on a copy of the grid's properties, with "Save as default".
class GridPropertiesDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Page { Display, Print, HeaderFooter };
  GridPropertiesDialog(const kit::GridProperties& properties, Page page, QWidget* parent = nullptr);
  kit::GridProperties Properties() const;
  bool SaveAsDefault() const;

 private:
  kit::GridProperties m_props;
  Page m_page;
  std::map<std::string, QCheckBox*> m_checks;
  std::map<std::string, QSpinBox*> m_spins;
  std::map<std::string, QLineEdit*> m_texts;
  QPushButton* m_color = nullptr;
  std::uint32_t m_lineColor = 0;
  QCheckBox* m_default = nullptr;
};

// The cell format of a style ("Cells", and the styles of the style sheet).
class GridCellStyleDialog : public QDialog {
  Q_OBJECT
 public:
  GridCellStyleDialog(const kit::CellStyle& style, QWidget* parent = nullptr,
                      const QString& title = QStringLiteral("Cells"));
  // The attributes the user changed, and only those.
  kit::CellStyle Changes() const;

  QComboBox* ControlBox() const { return m_control; }
  QComboBox* HorzAlignBox() const { return m_hAlign; }
  QCheckBox* BoldBox() const { return m_bold; }

 private:
  kit::CellStyle Current() const;
  kit::CellStyle m_initial;
  QComboBox* m_control = nullptr;
  QCheckBox* m_readOnly = nullptr;
  QComboBox* m_hAlign = nullptr;
  QComboBox* m_vAlign = nullptr;
  QLineEdit* m_face = nullptr;
  QSpinBox* m_size = nullptr;
  QCheckBox* m_bold = nullptr;
  QCheckBox* m_italic = nullptr;
  QCheckBox* m_underline = nullptr;
  QCheckBox* m_wrap = nullptr;
  QLineEdit* m_caption = nullptr;
  QSpinBox* m_progressMin = nullptr;
  QSpinBox* m_progressMax = nullptr;
  QPushButton* m_textColor = nullptr;
  QPushButton* m_interior = nullptr;
  std::uint32_t m_text = 0, m_back = 0;
};

// The style sheet: the grid's named styles, to add, edit and remove.
class GridStylesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit GridStylesDialog(std::map<std::string, kit::CellStyle> styles, QWidget* parent = nullptr);
  const std::map<std::string, kit::CellStyle>& StyleMap() const { return m_styles; }

 private:
  void Fill();
  std::map<std::string, kit::CellStyle> m_styles;
  QListWidget* m_list = nullptr;
};

// "User Actions": the check boxes of the parameter settings, by control id (169-185).
class GridUserActionsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit GridUserActionsDialog(const kit::GridParams& params, QWidget* parent = nullptr);
  std::map<int, bool> Boxes() const;
  QCheckBox* Box(int id) const;

 private:
  std::map<int, QCheckBox*> m_boxes;
};

}  // namespace kitui
