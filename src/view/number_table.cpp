/*
 * Shows numbers in table cells and lets the user change those that carry a rule. Each cell keeps
 * its number and rule as item data, so the text is only a rendering of the stored double. A typed
 * text arrives through itemChanged in takeEdit, which checks it against the cell's rule, stores
 * the new number or puts the old one back, and signals the outcome. The methods that fill cells
 * block the table's signals, so that filling is not taken for an edit.
 */
#include "view/number_table.h"

#include <QHeaderView>
#include <cmath>

#include "files/number_syntax.h"
#include "files/spin_system_writer.h"

namespace vorlamm {

namespace {

// Item data: the number, and the rule's parts (the table keeps no other copy).
constexpr int kValueRole = Qt::UserRole;
constexpr int kRuleNameRole = Qt::UserRole + 1;
constexpr int kLowestRole = Qt::UserRole + 2;
constexpr int kLowestIncludedRole = Qt::UserRole + 3;

QString requirement(const NumberRule& rule) {
  if (!rule.lowest) return NumberTable::tr("give a number");
  return (rule.lowestIncluded ? NumberTable::tr("give a number of at least %1")
                              : NumberTable::tr("give a number above %1"))
      .arg(QString::fromStdString(shortestRealText(*rule.lowest)));
}

// The rule name marks a cell as editable: without it there is no rule. A missing lowest value
// means the number has no lower limit.
std::optional<NumberRule> ruleOf(const QTableWidgetItem* item) {
  if (!item->data(kRuleNameRole).isValid()) return std::nullopt;
  NumberRule rule;
  rule.name = item->data(kRuleNameRole).toString();
  if (item->data(kLowestRole).isValid()) rule.lowest = item->data(kLowestRole).toDouble();
  rule.lowestIncluded = item->data(kLowestIncludedRole).toBool();
  return rule;
}

}  // namespace

NumberTable::NumberTable(QWidget* parent) : QTableWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  connect(this, &QTableWidget::itemChanged, this, &NumberTable::takeEdit);
}

// A missing or blank cell reads as 0, which a caller cannot tell from a stored 0.
double NumberTable::cellValue(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell != nullptr ? cell->data(kValueRole).toDouble() : 0;
}

// With a lowest value of 0, "0" passes only when the limit is included, while "0.5" passes either
// way. Infinities and NaN are refused even without a limit.
std::optional<double> NumberTable::parseCell(const QString& text, const NumberRule& rule) {
  const ParsedReal parsed = parseFileReal(text.trimmed().toStdString());
  if (parsed.status != RealStatus::Ok || !std::isfinite(parsed.value)) return std::nullopt;
  if (rule.lowest) {
    if (parsed.value < *rule.lowest || (!rule.lowestIncluded && parsed.value == *rule.lowest))
      return std::nullopt;
  }
  return parsed.value;
}

void NumberTable::setCellValue(int row, int column, double value, const std::optional<NumberRule>& rule,
                               const QString& toolTip) {
  const QSignalBlocker blocker(this);
  auto* cell = new QTableWidgetItem(QString::fromStdString(shortestRealText(value)));
  cell->setData(kValueRole, value);
  cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (rule) {
    cell->setData(kRuleNameRole, rule->name);
    if (rule->lowest) cell->setData(kLowestRole, *rule->lowest);
    cell->setData(kLowestIncludedRole, rule->lowestIncluded);
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
  } else {
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  }
  if (!toolTip.isEmpty()) cell->setToolTip(toolTip);
  // The table takes ownership and deletes the item it replaces, so pointers to the former cell
  // become invalid.
  setItem(row, column, cell);
}

void NumberTable::setBlankCell(int row, int column, const QString& toolTip) {
  const QSignalBlocker blocker(this);
  auto* cell = new QTableWidgetItem();
  cell->setFlags(Qt::NoItemFlags);
  cell->setBackground(palette().brush(QPalette::Disabled, QPalette::Window));
  if (!toolTip.isEmpty()) cell->setToolTip(toolTip);
  setItem(row, column, cell);
}

void NumberTable::takeEdit(QTableWidgetItem* cell) {
  const std::optional<NumberRule> rule = ruleOf(cell);
  if (!rule) return;
  const double old = cell->data(kValueRole).toDouble();
  const QString typed = cell->text();
  const std::optional<double> value = parseCell(typed, *rule);
  {
    // Both changes below would emit itemChanged and enter this method again. The block must end
    // before the signals further down, since they come from this same object and would be
    // swallowed.
    const QSignalBlocker blocker(this);
    if (value) cell->setData(kValueRole, *value);
    cell->setText(QString::fromStdString(shortestRealText(value.value_or(old))));
  }
  if (!value) {
    // The message quotes the text as typed, because the cell already shows the old number again.
    emit invalidEntry(tr("'%1' is no %2: %3").arg(typed, rule->name, requirement(*rule)));
  } else if (*value != old || std::signbit(*value) != std::signbit(old)) {
    // 0 and -0 compare equal, so the sign bit is what makes typing "-0" over 0 count as an edit.
    emit valuesEdited();
  }
}

}  // namespace vorlamm
