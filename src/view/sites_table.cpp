#include "view/sites_table.h"

namespace vorlamm {

namespace {

enum Column { kShift, kPopulation, kT2, kColumns };

}  // namespace

SitesTable::SitesTable(QWidget* parent) : NumberTable(parent) {
  setColumnCount(kColumns);
  setHorizontalHeaderLabels(
      {QStringLiteral("Shift / ppm"), QStringLiteral("Population"), QStringLiteral("T2 / s")});
  setAccessibleName(QStringLiteral("Sites"));
  setToolTip(
      QStringLiteral("One row per site: its chemical shift in ppm, its relative population (the populations "
                     "are divided by their sum) and its transverse relaxation time T2 in seconds"));
}

void SitesTable::setSites(const std::vector<SiteValues>& sites) {
  setRowCount(static_cast<int>(sites.size()));
  const NumberRule shift{QStringLiteral("shift"), std::nullopt, true};
  const NumberRule population{QStringLiteral("population"), 0.0, true};
  const NumberRule T2{QStringLiteral("T2"), 0.0, false};
  for (int row = 0; row < rowCount(); ++row) {
    const SiteValues& site = sites[static_cast<std::size_t>(row)];
    const QString name = QStringLiteral("site %1").arg(row + 1);
    setCellValue(row, kShift, site.shift, shift, QStringLiteral("Chemical shift of %1 in ppm").arg(name));
    setCellValue(row, kPopulation, site.population, population,
                 QStringLiteral("Relative population of %1, 0 or more").arg(name));
    setCellValue(row, kT2, site.T2, T2,
                 QStringLiteral("Transverse relaxation time T2 of %1 in s, above 0").arg(name));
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
