#pragma once
// What a screen reader reads of the viewer's results. A label that carries a result keeps
// the fixed accessible name it is found by and gives its text as its accessible value;
// the rate slider gives the rate in s^-1 as its value, not its step on the scale.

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

// Makes the viewer's results and the rate slider readable as above; called by the
// constructors that need it, it installs its accessibility factory once.
void installAccessibleResults();

}  // namespace vorlamm
