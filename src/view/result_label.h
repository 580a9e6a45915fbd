#pragma once
// What a screen reader reads of the viewer's results. A label that carries a result keeps
// the fixed accessible name it is found by and gives its text as its accessible value;
// the rate slider gives the rate in s^-1 as its value, not its step on the scale; a choice
// box is named for what it chooses, its current item its value.

#include <QComboBox>
#include <QLabel>
#include <QString>

namespace vorlamm {

class ResultLabel : public QLabel {
  Q_OBJECT

 public:
  // A label named `accessibleName` for assistive technology, its text selectable and wrapped.
  ResultLabel(const QString& accessibleName, QWidget* parent = nullptr);

  // Shows `text` and tells assistive technology that the value changed. It hides
  // QLabel::setText, which is not virtual: the viewer sets results through this type.
  void setText(const QString& text);
};

// A choice box that a screen reader names by its fixed accessible name, where a plain
// QComboBox is named after its current item on some platforms, and reads its current item
// as its value; its list of items and its popup stay as they are.
class ChoiceBox : public QComboBox {
  Q_OBJECT

 public:
  // A box named `accessibleName` for assistive technology.
  ChoiceBox(const QString& accessibleName, QWidget* parent = nullptr);
};

// Makes the viewer's results and the rate slider readable as above; called by the
// constructors that need it, it installs its accessibility factory once.
void installAccessibleResults();

}  // namespace vorlamm
