#pragma once
// A framed group of radio buttons laid out in columns, with one item index: 0..n-1 for the
// selected item, or -1 when none is selected. It is one stop of the tab order: the
// selected item takes the focus (the first one when none is selected), and the arrow
// keys move the selection within the group.

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;

namespace vorlamm {

class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);

  // Returns the index of the selected item, or -1 when none is selected.
  int ItemIndex() const;

  // Selects item `index`, or no item for -1; selecting another item emits itemSelected.
  void setItemIndex(int index);

  // Returns the radio button of item `index`.
  QRadioButton* item(int index) const;

 signals:
  // Emitted whenever an item becomes selected, by the user or by setItemIndex; not when
  // the selected item is clicked again.
  void itemSelected(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void arrangeItems();
  void updateTabStop();

  QList<QRadioButton*> items_;
  int columns_;
};

}  // namespace vorlamm
