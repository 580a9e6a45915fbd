/*
 * Runs the kernel templates at this thread's order N with every operation checked.
 */
#include "core/matrix_inverse.h"

namespace vorlamm {

thread_local std::int32_t N = 0;

std::string pivotWarning(int k) { return "警告！  " + std::to_string(k) + "番のピボットの値が変です"; }

// Ipivot must already hold N entries; nothing here resizes it.
void LUdecompose(Matrix& A, Matrix& LU, IndexVector& Ipivot, Notifier& notifier) {
  clearFloatErrors();
  luDecomposeWith<CheckEachOperation>(N, A, LU, Ipivot, [&](int k) { notifier.notice(pivotWarning(k)); });
}

void MatInv(Matrix& A, Matrix& Ainv, Notifier& notifier) {
  const std::int32_t n = N;
  IndexVector Ipivot(static_cast<std::size_t>(n > 0 ? n : 0));
  // A sticky flag left by earlier work would fail the first check.
  clearFloatErrors();
  matInvWith<CheckEachOperation>(n, A, Ainv, Ipivot, [&](int k) { notifier.notice(pivotWarning(k)); });
}

}  // namespace vorlamm
