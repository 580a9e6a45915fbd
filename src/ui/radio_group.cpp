#include "ui/radio_group.h"

#include <QEvent>
#include <QFontMetrics>
#include <QRadioButton>

namespace vorlamm {

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), columns_(columns > 0 ? columns : 1) {
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    items_.append(button);
    connect(button, &QRadioButton::toggled, this, [this, i](bool checked) {
      updateTabStop();
      if (checked) emit itemSelected(i);
    });
  }
  arrangeItems();
  updateTabStop();
}

int TRadioGroup::ItemIndex() const {
  for (int i = 0; i < items_.size(); ++i) {
    if (items_[i]->isChecked()) return i;
  }
  return -1;
}

void TRadioGroup::setItemIndex(int index) {
  if (index >= 0 && index < items_.size()) {
    items_[index]->setChecked(true);
    return;
  }
  // The buttons refuse to uncheck the last checked one of their group while exclusive.
  for (QRadioButton* button : items_) {
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
  }
  updateTabStop();
}

QRadioButton* TRadioGroup::item(int index) const { return items_.value(index, nullptr); }

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  arrangeItems();
}

void TRadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::FontChange) arrangeItems();
}

// Places the items column by column: columns of equal width inside a margin of 5 pixels
// on each side, rows sharing the height below the caption's line.
void TRadioGroup::arrangeItems() {
  if (items_.isEmpty()) return;
  const int perColumn = static_cast<int>((items_.size() + columns_ - 1) / columns_);
  const int lineHeight = QFontMetrics(font()).height();
  const int buttonWidth = (width() - 10) / columns_;
  const int available = height() - lineHeight - 5;
  const int buttonHeight = available / perColumn;
  const int topMargin = lineHeight + 1 + (available % perColumn) / 2;
  for (int i = 0; i < items_.size(); ++i) {
    items_[i]->setGeometry((i / perColumn) * buttonWidth + 8, (i % perColumn) * buttonHeight + topMargin,
                           buttonWidth, buttonHeight);
  }
}

// Only one item is a tab stop: the selected one, or the first when none is selected.
void TRadioGroup::updateTabStop() {
  int stop = ItemIndex();
  if (stop < 0) stop = 0;
  for (int i = 0; i < items_.size(); ++i) {
    items_[i]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

}  // namespace vorlamm
