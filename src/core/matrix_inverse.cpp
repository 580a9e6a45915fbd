#include "core/matrix_inverse.h"

namespace vorlamm {

thread_local std::int32_t N = 0;

std::string pivotWarning(int k) { return "警告！  " + std::to_string(k) + "番のピボットの値が変です"; }

void LUdecompose(Matrix& A, Matrix& LU, IndexVector& Ipivot, Notifier& notifier) {
  clearFloatErrors();
  luDecomposeWith<CheckEachOperation>(A, LU, Ipivot, [&](int k) { notifier.notice(pivotWarning(k)); });
}

void MatInv(Matrix& A, Matrix& Ainv, Notifier& notifier) {
  IndexVector Ipivot(static_cast<std::size_t>(N > 0 ? N : 0));
  clearFloatErrors();
  matInvWith<CheckEachOperation>(A, Ainv, Ipivot, [&](int k) { notifier.notice(pivotWarning(k)); });
}

}  // namespace vorlamm
