#pragma once
// The sites of a spin system as a table: one row per site with its shift (ppm),
// population and T2 (s).

#include <vector>

#include "files/spin_system_values.h"
#include "view/number_table.h"

namespace vorlamm {

class SitesTable : public NumberTable {
  Q_OBJECT

 public:
  explicit SitesTable(QWidget* parent = nullptr);

  // Shows these sites, one row each.
  void setSites(const std::vector<SiteValues>& sites);
  // Returns the sites as the table holds them.
  std::vector<SiteValues> sites() const;
};

}  // namespace vorlamm
