#pragma once
// A table of numbers typed into its cells: each editable cell has a rule, a text that
// breaks it is put back and reported, and an accepted one is shown as its shortest exact
// text. The numbers read as the spin-system file reads them, so what the table holds is
// what a saved file holds.

#include <QString>
#include <QTableWidget>
#include <optional>

#include "view/slot_guard.h"

namespace vorlamm {

// What a cell accepts: a finite number, at or above `lowest` when given.
struct NumberRule {
  QString name;                  // "population", for the message
  std::optional<double> lowest;  // the smallest allowed value
  bool lowestIncluded = true;    // whether `lowest` itself is allowed
};

class NumberTable : public QTableWidget {
  Q_OBJECT

 public:
  explicit NumberTable(QWidget* parent = nullptr);

  // Returns the number of a cell, 0 for one that holds none.
  double cellValue(int row, int column) const;

  // Returns the number a cell's text names under a rule, or nothing.
  static std::optional<double> parseCell(const QString& text, const NumberRule& rule);

 signals:
  // The user changed a number.
  void valuesEdited();
  // A typed text broke its cell's rule and was put back; `message` says why.
  void invalidEntry(const QString& message);

 protected:
  // Shows a number in a cell that takes numbers under `rule`, or in a read-only cell.
  void setCellValue(int row, int column, double value, const std::optional<NumberRule>& rule,
                    const QString& toolTip = QString());
  // Makes a read-only cell without a number.
  void setBlankCell(int row, int column, const QString& toolTip = QString());

 private:
  void takeEdit(QTableWidgetItem* item);

  SlotGuard guard_{this};
};

}  // namespace vorlamm
