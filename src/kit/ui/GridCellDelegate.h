// GridCellDelegate: draws and edits the cell controls of a grid view.
//
// Edit and static cells draw as text; a push button draws as a button with the
// style's caption (the cell's text when there is none); a check box draws its box,
// checked when the cell reads "1", with the caption beside it; a progress bar shows
// the cell's value within the style's range, labelled by the caption taken as a
// printf format of that value ("%ld %%").
//
// A click on a push button, or on a check box (which first toggles the cell between
// "1" and "0" unless the cell is locked), and the space key on either, are reported
// by buttonClicked. Each view has a delegate of its own.
#pragma once

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <vector>

namespace kitui {

// The caption of a progress bar: fmt with its first numeric conversion (d, i, u,
// f, e, g, with flags, width, precision and length letters) replaced by value and
// "%%" by "%". Anything else in fmt is shown as it stands, so that a format typed
// by the user can never read arguments that are not there.
QString FormatProgressCaption(const QString& fmt, double value);

class GridCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit GridCellDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

  // Commits and closes the open editor, if any; false when the grid refused the value.
  bool CommitOpenEditor();
  bool HasOpenEditor() const;
  // The button drawn pressed (the view sets it while the mouse is down on it).
  void SetPressed(const QModelIndex& index) { m_pressed = index; }

 signals:
  void buttonClicked(const QModelIndex& index);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  void Click(QAbstractItemModel* model, const QModelIndex& index);

  QPersistentModelIndex m_pressed;
  mutable std::vector<QPointer<QWidget>> m_editors;
  mutable bool m_lastCommitOk = true;
};

}  // namespace kitui
