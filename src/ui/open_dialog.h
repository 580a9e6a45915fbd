#pragma once
// The file-open dialog's settings, kept between uses: the bare name chosen last is offered
// again at the next opening.

#include <QString>

class QWidget;

namespace vorlamm {

class TOpenDialog {
 public:
  // Filters as pairs "description|pattern", separated by "|".
  QString Filter;
  QString InitialDir;
  int FilterIndex = 1;  // the filter shown first, counted from 1
  QString Title;
  // The name offered when the dialog opens, and after a choice the chosen full path.
  QString FileName;

  // Shows the dialog modally; returns false when it is cancelled, leaving FileName alone.
  bool Execute(QWidget* parent);
};

}  // namespace vorlamm
