/*
 * Maps a flat list of pair coefficients onto the cells above the diagonal of a square table, and
 * back. Both directions take the position in the list from pairIndex, so a list that is shown and
 * read back unedited keeps its order. The table's size is the only record of the number of sites.
 */
#include "view/coefficients_table.h"

#include "files/spin_system_values.h"

namespace vorlamm {

CoefficientsTable::CoefficientsTable(QWidget* parent) : NumberTable(parent) {
  setAccessibleName(tr("Exchange coefficients"));
  setToolTip(QStringLiteral(
      "Row a, column b: the coefficient of the pair of sites (a, b). The rate from site a to "
      "site b is the coefficient times the rate; the reverse rate follows from the populations"));
}

void CoefficientsTable::setCoefficients(std::size_t sites, const std::vector<double>& coefficients) {
  const int n = static_cast<int>(sites);
  setRowCount(n);
  setColumnCount(n);
  QStringList labels;
  for (int j = 1; j <= n; ++j) labels << QString::number(j);
  setHorizontalHeaderLabels(labels);
  setVerticalHeaderLabels(labels);
  const NumberRule rule{tr("coefficient"), 0.0, true};
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      if (b <= a) {
        // Row 3, column 1 (a = 2, b = 0) points the user to the pair (1, 3), the mirrored cell
        // that holds the number.
        setBlankCell(
            a, b,
            a == b ? QString() : tr("The pair (%1, %2) is given above the diagonal").arg(b + 1).arg(a + 1));
        continue;
      }
      const double value =
          coefficients[pairIndex(sites, static_cast<std::size_t>(a), static_cast<std::size_t>(b))];
      setCellValue(a, b, value, rule,
                   tr("Coefficient of the pair (%1, %2), 0 or more: the rate from site %1 to site %2 "
                      "is this times the rate")
                       .arg(a + 1)
                       .arg(b + 1));
    }
  }
}

std::vector<double> CoefficientsTable::coefficients() const {
  const auto n = static_cast<std::size_t>(rowCount());
  // One entry for each cell above the diagonal: 4 sites give 6.
  std::vector<double> coefficients(pairCount(n));
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      coefficients[pairIndex(n, a, b)] = cellValue(static_cast<int>(a), static_cast<int>(b));
    }
  }
  return coefficients;
}

}  // namespace vorlamm
