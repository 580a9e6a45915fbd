#pragma once
// The exchange coefficients of a spin system as the upper triangle of a site x site
// table: the cell in row a, column b (a < b) holds the coefficient of the pair (a, b).

#include <cstddef>
#include <vector>

#include "view/number_table.h"

namespace vorlamm {

class CoefficientsTable : public NumberTable {
  Q_OBJECT

 public:
  explicit CoefficientsTable(QWidget* parent = nullptr);

  // Shows the coefficients of `sites` sites, given in pair order (n(n-1)/2 of them).
  void setCoefficients(std::size_t sites, const std::vector<double>& coefficients);
  // Returns the coefficients in pair order.
  std::vector<double> coefficients() const;
};

}  // namespace vorlamm
