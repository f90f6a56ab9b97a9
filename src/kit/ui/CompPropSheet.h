// The component property sheet of the canvas: a modal dialog of pages on the selected
// shapes of a model. Its standard page ("Line") sets the outline width of the
// selection; callers add custom pages (ICanvasPropertyPage). When the sheet opens
// every page reads the selection; Apply and OK let every page write its changes, each
// page one undoable step. A read-only sheet shows the pages but changes nothing.
//
// The same sheet edits the drawing's default properties, which new shapes start from
// ("Default Properties..."): the pages read and write a copy of the defaults, and Apply
// stores it in the model as one undoable step.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "kit/canvas/CanvasModel.h"

class QPushButton;
class QSpinBox;
class QTabWidget;

namespace kitui {

class ICanvasPropertyPage {
 public:
  virtual ~ICanvasPropertyPage() = default;
  virtual QWidget* PageWidget() = 0;
  virtual QString PageCaption() const = 0;
  // Reads the selection; then initialises the page's controls.
  virtual void ReadSelection(const kit::CanvasModel& model, const std::vector<std::uint32_t>& selection) = 0;
  // Writes the page's changes into the model; true when it changed something.
  virtual bool ApplyToSelection(kit::CanvasModel& model, const std::vector<std::uint32_t>& selection) = 0;
  // A sheet on the default properties: reads them, then initialises the controls.
  virtual void ReadDefaults(const kit::CanvasPropertySet&) {}
  // Writes the page's changes into the defaults; true when it changed them.
  virtual bool ApplyToDefaults(kit::CanvasPropertySet&) { return false; }
  // OK on such a sheet, after the defaults were stored.
  virtual void OnDefaultsOK(const kit::CanvasPropertySet&) {}
};

class CCompPropSheet : public QDialog {
  Q_OBJECT
 public:
  CCompPropSheet(kit::CanvasModel& model, std::vector<std::uint32_t> selection,
                 const QString& title, bool bReadOnly, QWidget* parent = nullptr);
  // The sheet on the model's default properties, titled "Default Properties".
  CCompPropSheet(kit::CanvasModel& model, QWidget* parent = nullptr);
  ~CCompPropSheet() override;

  // Takes ownership of page (a QWidget that implements ICanvasPropertyPage).
  void AddPage(ICanvasPropertyPage* page);
  // Reads the selection into every page; run before the sheet is shown.
  void ReadSelection();
  // Apply: every page writes its changes.
  void OnApply();
  void OnOK();

  bool EditsDefaults() const { return m_bDefaults; }
  QTabWidget* Tabs() const { return m_tabs; }
  QPushButton* ApplyButton() const { return m_btnApply; }
  QSpinBox* LineWidthField() const { return m_editLineWidth; }

 private:
  kit::CanvasModel& m_model;
  std::vector<std::uint32_t> m_selection;
  bool m_bReadOnly;
  bool m_bDefaults = false;
  std::vector<ICanvasPropertyPage*> m_pages;
  QTabWidget* m_tabs = nullptr;
  QSpinBox* m_editLineWidth = nullptr;
  int m_nShownLineWidth = 1;
  QPushButton* m_btnApply = nullptr;
};

}  // namespace kitui
