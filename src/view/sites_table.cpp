/*
 * Shows spin sites as rows of numbers and reads the rows back. setSites writes each cell with the
 * rule of its column, and sites() gathers the cells in the order of the same column numbers, which
 * therefore tie headers, rules and reading together.
 */
#include "view/sites_table.h"

namespace vorlamm {

namespace {

// kColumns stays last so that it equals the number of columns; the order must match the header
// labels.
enum Column { kShift, kPopulation, kT2, kColumns };

}  // namespace

SitesTable::SitesTable(QWidget* parent) : NumberTable(parent) {
  setColumnCount(kColumns);
  setHorizontalHeaderLabels({tr("Shift / ppm"), tr("Population"), tr("T2 / s")});
  setAccessibleName(tr("Sites"));
  setToolTip(
      tr("One row per site: its chemical shift in ppm, its relative population (the populations "
         "are divided by their sum) and its transverse relaxation time T2 in seconds"));
}

void SitesTable::setSites(const std::vector<SiteValues>& sites) {
  setRowCount(static_cast<int>(sites.size()));
  // The flag after the lower bound tells whether the bound itself is allowed: a population of 0
  // is, a T2 of 0 is not. A shift has no bound and may be negative.
  const NumberRule shift{tr("shift"), std::nullopt, true};
  const NumberRule population{tr("population"), 0.0, true};
  const NumberRule T2{tr("T2"), 0.0, false};
  for (int row = 0; row < rowCount(); ++row) {
    const SiteValues& site = sites[static_cast<std::size_t>(row)];
    const QString name = tr("site %1").arg(row + 1);
    setCellValue(row, kShift, site.shift, shift, tr("Chemical shift of %1 in ppm").arg(name));
    setCellValue(row, kPopulation, site.population, population,
                 tr("Relative population of %1, 0 or more").arg(name));
    setCellValue(row, kT2, site.T2, T2, tr("Transverse relaxation time T2 of %1 in s, above 0").arg(name));
    setVerticalHeaderItem(row, new QTableWidgetItem(QString::number(row + 1)));
  }
}

std::vector<SiteValues> SitesTable::sites() const {
  std::vector<SiteValues> sites(static_cast<std::size_t>(rowCount()));
  for (int row = 0; row < rowCount(); ++row) {
    sites[static_cast<std::size_t>(row)] = {cellValue(row, kShift), cellValue(row, kPopulation),
                                            cellValue(row, kT2)};
  }
  return sites;
}

}  // namespace vorlamm
