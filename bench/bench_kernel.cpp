// MatInv on a 14 x 14 system: the kernel as the run uses it (extended intermediates, flags
// tested once), the kernel checked after every operation, and the same algorithm in
// plain double as the baseline; then the interleaved kernels, several columns of one
// inverse or two inverses at a time. Items are inverses, so items/s compare directly.

#include <benchmark/benchmark.h>

#include <random>

#include "core/interleaved_inverse.h"
#include "core/matrix_inverse.h"
#include "recording_notifier.h"

using namespace vorlamm;

namespace {

// Times several ways of inverting one fixed-seed 14 x 14 complex matrix. Each benchmark builds its
// source matrix once, then in every iteration refills its working matrix from it and inverts, so
// the cost of the copy is part of each time. The plain-double routine is written out here on fixed
// arrays, while the other benchmarks call the library's kernels on its own matrix type.
constexpr int kOrder = 14;

// A diagonally weighted system like the run's: exchange rates off the diagonal, a
// frequency offset on it.
Matrix makeSystem(unsigned seed = 42) {
  // The fixed seed makes every call with the same seed return the same matrix, so the benchmarks
  // invert identical data. Only the 182 off-diagonal elements draw from the generator.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> rate(0, 500);
  Matrix A;
  A.setLength(kOrder, kOrder);
  for (int r = 0; r < kOrder; ++r) {
    for (int c = 0; c < kOrder; ++c)
      A[r][c] = TCmplx{r == c ? -2000.0 : rate(random), r == c ? 300.0 * (r - 7) : 0.0};
  }
  return A;
}

// Writes element by element, so `to` must already be kOrder x kOrder.
void copyInto(const Matrix& from, Matrix& to) {
  for (int r = 0; r < kOrder; ++r) {
    for (int c = 0; c < kOrder; ++c) to[r][c] = from[r][c];
  }
}

// The same algorithm with every intermediate rounded to double.
struct PlainComplex {
  double re, im;
};
// Multiplies by the conjugate of b and divides by its squared magnitude: (1 + 2i) / i has d = 1
// and gives 2 - i. A zero b is not tested for and yields non-finite values.
inline PlainComplex plainDiv(PlainComplex a, PlainComplex b) {
  const double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline void plainMulSub(PlainComplex& x, PlainComplex p, PlainComplex q) {
  x.re -= p.re * q.re - p.im * q.im;
  x.im -= p.re * q.im + p.im * q.re;
}
inline double plainAbs(PlainComplex a) { return std::sqrt(a.re * a.re + a.im * a.im); }

// LU factorisation with partial pivoting, then two triangular solves per column of the inverse.
// Rows never move: piv[i] names the row of `a` that stands i-th. `a` is overwritten by its
// factors, so the caller must refill it before another call.
void plainMatInv(PlainComplex (&a)[kOrder][kOrder], PlainComplex (&inv)[kOrder][kOrder], int (&piv)[kOrder]) {
  for (int k = 0; k < kOrder; ++k) piv[k] = k;
  for (int k = 0; k < kOrder; ++k) {
    int best = k;
    for (int j = k + 1; j < kOrder; ++j) {
      // The strict comparison keeps the earlier row on a tie.
      if (plainAbs(a[piv[j]][k]) > plainAbs(a[piv[best]][k])) best = j;
    }
    std::swap(piv[k], piv[best]);
    const PlainComplex pivot = a[piv[k]][k];
    for (int i = k + 1; i < kOrder; ++i) {
      const PlainComplex t = plainDiv(a[piv[i]][k], pivot);
      // The multiplier takes the place of the element it eliminates; the forward substitution
      // reads it from there.
      a[piv[i]][k] = t;
      for (int j = k + 1; j < kOrder; ++j) plainMulSub(a[piv[i]][j], t, a[piv[k]][j]);
    }
  }
  for (int k = 0; k < kOrder; ++k) {
    for (int i = 0; i < kOrder; ++i) {
      // The right-hand side is column k of the identity in pivoted order: if piv[0] is 3, column 3
      // has its 1 at i = 0.
      PlainComplex t{piv[i] == k ? 1.0 : 0.0, 0.0};
      for (int j = 0; j < i; ++j) plainMulSub(t, a[piv[i]][j], inv[j][k]);
      inv[i][k] = t;
    }
    // Runs upwards because row i needs the finished values of the rows below it; inv[i][k] still
    // holds the forward result until then.
    for (int i = kOrder - 1; i >= 0; --i) {
      PlainComplex t = inv[i][k];
      for (int j = i + 1; j < kOrder; ++j) plainMulSub(t, a[piv[i]][j], inv[j][k]);
      inv[i][k] = plainDiv(t, a[piv[i]][i]);
    }
  }
}

void BM_MatInvPlainDouble(benchmark::State& state) {
  const Matrix source = makeSystem();
  PlainComplex a[kOrder][kOrder], inv[kOrder][kOrder];
  int piv[kOrder];
  for (auto _ : state) {
    for (int r = 0; r < kOrder; ++r) {
      for (int c = 0; c < kOrder; ++c) a[r][c] = {source[r][c].re, source[r][c].im};
    }
    plainMatInv(a, inv, piv);
    benchmark::DoNotOptimize(inv);
  }
}
BENCHMARK(BM_MatInvPlainDouble);

void BM_MatInvExtended(benchmark::State& state) {
  N = kOrder;
  const Matrix source = makeSystem();
  Matrix A, Ainv;
  A.setLength(kOrder, kOrder);
  Ainv.setLength(kOrder, kOrder);
  IndexVector Ipivot(kOrder);
  for (auto _ : state) {
    copyInto(source, A);
    // Clearing first makes the flag test below speak for this inverse alone.
    clearFloatErrors();
    matInvWith<NoFloatChecks>(kOrder, A, Ainv, Ipivot, [](int) {});
    benchmark::DoNotOptimize(floatErrorRaised());
    benchmark::DoNotOptimize(Ainv[0][0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatInvExtended);

template <std::size_t Columns>
void BM_MatInvColumnsAtATime(benchmark::State& state) {
  const Matrix source = makeSystem();
  Matrix A, Ainv;
  A.setLength(kOrder, kOrder);
  Ainv.setLength(kOrder, kOrder);
  IndexVector Ipivot(kOrder);
  for (auto _ : state) {
    copyInto(source, A);
    clearFloatErrors();
    matInvColumnsFast<Columns>(kOrder, A, Ainv, Ipivot, [](int) {});
    benchmark::DoNotOptimize(floatErrorRaised());
    benchmark::DoNotOptimize(Ainv[0][0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatInvColumnsAtATime<2>);
BENCHMARK(BM_MatInvColumnsAtATime<3>);
BENCHMARK(BM_MatInvColumnsAtATime<4>);

template <std::size_t Columns>
void BM_MatInvTwoMatricesAtATime(benchmark::State& state) {
  const Matrix source0 = makeSystem(42), source1 = makeSystem(43);
  Matrix A0, A1, Ainv0, Ainv1;
  for (Matrix* m : {&A0, &A1, &Ainv0, &Ainv1}) m->setLength(kOrder, kOrder);
  IndexVector Ipivot0(kOrder), Ipivot1(kOrder);
  for (auto _ : state) {
    copyInto(source0, A0);
    copyInto(source1, A1);
    // One clearing and one test of the flags serve both inverses.
    clearFloatErrors();
    matInvPairFast<Columns>(
        kOrder, A0, A1, Ainv0, Ainv1, Ipivot0, Ipivot1, [](int) {}, [](int) {});
    benchmark::DoNotOptimize(floatErrorRaised());
    benchmark::DoNotOptimize(Ainv0[0][0]);
    benchmark::DoNotOptimize(Ainv1[0][0]);
  }
  // Each iteration yields two inverses, so 1000 iterations count as 2000 items.
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_MatInvTwoMatricesAtATime<1>);
BENCHMARK(BM_MatInvTwoMatricesAtATime<2>);

void BM_MatInvCheckedEachOperation(benchmark::State& state) {
  // MatInv is passed no order, unlike the kernels above, so N is set before the first call.
  N = kOrder;
  const Matrix source = makeSystem();
  Matrix A, Ainv;
  A.setLength(kOrder, kOrder);
  Ainv.setLength(kOrder, kOrder);
  SilentNotifier notifier;
  for (auto _ : state) {
    copyInto(source, A);
    MatInv(A, Ainv, notifier);
    benchmark::DoNotOptimize(Ainv[0][0]);
  }
}
BENCHMARK(BM_MatInvCheckedEachOperation);

}  // namespace
