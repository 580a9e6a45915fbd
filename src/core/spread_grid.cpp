#include "core/spread_grid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "base/float_env.h"
#include "core/matrix_inverse.h"

namespace vorlamm {

namespace {

// What a computing thread found out about one point.
enum class PointState : std::uint8_t { NotComputed, Clean, Failed };

// Threads take the grid in blocks of this many points, in rising order.
constexpr std::int32_t kBlockPoints = 32;

// A point warns at most once per column; its warnings are the bits of one mask.
using WarningMask = std::uint64_t;
constexpr std::int32_t kMaxMaskedColumns = 64;

// The grid as the computing threads share it. Each point's slots are written by the one
// thread that computes it and read by the calling thread after every thread has joined.
struct SharedGrid {
  double D_nyu;
  double nyu2;
  std::int32_t points;
  bool twoPointsAtATime;
  double* nyu;
  double* Spect;
  PointState* state;
  WarningMask* warnings;
  std::atomic<std::int64_t> nextBlock{0};
  // The lowest failing point found so far: points beyond it are never shown.
  std::atomic<std::int32_t> firstFailure{std::numeric_limits<std::int32_t>::max()};

  void noteFailure(std::int32_t p) {
    std::int32_t known = firstFailure.load();
    while (p < known && !firstFailure.compare_exchange_weak(known, p)) {
    }
  }
  void record(std::int32_t p, double frequency, double value, WarningMask mask) {
    nyu[p] = frequency;
    Spect[p] = value;
    warnings[p] = mask;
    state[p] = PointState::Clean;
  }
};

// Computes point p alone, fast, with the flags tested once.
void computeAlone(SpectrumModel& model, SharedGrid& grid, std::int32_t p) {
  WarningMask mask = 0;
  clearFloatErrors();
  pin(model);  // everything the point computes is read after the clearing
  const double frequency = gridFrequency<NoFloatChecks>(p, grid.D_nyu, grid.nyu2);
  const double value =
      model.valueAt<NoFloatChecks>(frequency, [&mask](int k) { mask |= WarningMask{1} << k; });
  settle(frequency);
  settle(value);
  if (floatErrorRaised()) {
    grid.state[p] = PointState::Failed;
    grid.noteFailure(p);
    return;
  }
  grid.record(p, frequency, value, mask);
}

// Computes points p and p + 1 in one pass; when either raised a flag, computes each alone
// to learn which failed.
void computeTwo(SpectrumModel& model, SharedGrid& grid, std::int32_t p) {
  WarningMask masks[2] = {0, 0};
  clearFloatErrors();
  pin(model);
  const double frequencies[2] = {gridFrequency<NoFloatChecks>(p, grid.D_nyu, grid.nyu2),
                                 gridFrequency<NoFloatChecks>(p + 1, grid.D_nyu, grid.nyu2)};
  double values[2];
  model.valuesAtTwo(
      frequencies, values, [&masks](int k) { masks[0] |= WarningMask{1} << k; },
      [&masks](int k) { masks[1] |= WarningMask{1} << k; });
  settle(frequencies);
  settle(values);
  if (floatErrorRaised()) {
    computeAlone(model, grid, p);
    computeAlone(model, grid, p + 1);
    return;
  }
  grid.record(p, frequencies[0], values[0], masks[0]);
  grid.record(p + 1, frequencies[1], values[1], masks[1]);
}

// Takes blocks of points until the grid is done or every point left lies beyond a
// failure already found.
void computeBlocks(SpectrumModel& model, SharedGrid& grid) {
  for (;;) {
    const std::int64_t first = grid.nextBlock.fetch_add(1) * kBlockPoints;
    if (first >= grid.points || first > grid.firstFailure.load()) return;
    const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(first + kBlockPoints, grid.points));
    for (auto p = static_cast<std::int32_t>(first); p < end;) {
      if (p > grid.firstFailure.load()) return;
      if (grid.twoPointsAtATime && p + 1 < end) {
        computeTwo(model, grid, p);
        p += 2;
      } else {
        computeAlone(model, grid, p);
        p += 1;
      }
    }
  }
}

}  // namespace

int gridThreadsWorthUsing(std::int32_t n, std::int32_t points, int available) {
  // One point costs about n^3 complex multiply-subtracts plus a fixed part, some 4.6 ns
  // each on one thread (14 sites: 13 us a point); starting and joining a thread costs some
  // 60 us. A thread is worth it when its share of the grid holds about 230 us of work,
  // and when there is a block of points left for it.
  constexpr std::int64_t kWorkPerThread = 50'000;
  const std::int64_t count = std::max<std::int32_t>(points, 0);
  const std::int64_t perPoint = static_cast<std::int64_t>(n) * n * n + 64;
  const std::int64_t byWork = perPoint * count / kWorkPerThread;
  const std::int64_t byBlocks = (count + kBlockPoints - 1) / kBlockPoints;
  const std::int64_t worth = std::min(byWork, byBlocks);
  return static_cast<int>(std::clamp<std::int64_t>(worth, 1, std::max(available, 1)));
}

void computeSpectrumOnGridSpread(SpectrumModel& model, double D_nyu, double nyu2, std::int32_t points,
                                 std::span<double> nyu, std::span<double> Spect, Notifier& notifier,
                                 const GridPlan& plan) {
  if (points <= 0) return;
  if ((plan.threads <= 1 && !plan.twoPointsAtATime) || model.order() > kMaxMaskedColumns) {
    computeSpectrumOnGrid(model, D_nyu, nyu2, points, nyu, Spect, notifier);
    return;
  }

  const auto count = static_cast<std::size_t>(points);
  std::vector<PointState> state(count, PointState::NotComputed);
  std::vector<WarningMask> warnings(count, 0);
  SharedGrid grid{D_nyu,      nyu2,         points,       plan.twoPointsAtATime,
                  nyu.data(), Spect.data(), state.data(), warnings.data()};
  {
    std::vector<std::jthread> workers;
    const int extra = std::max(plan.threads, 1) - 1;
    workers.reserve(static_cast<std::size_t>(extra));
    for (int i = 0; i < extra; ++i) {
      try {
        workers.emplace_back([&grid, twin = model.twin()]() mutable {
          enterFloatMode();  // the control word and the flags belong to each thread
          computeBlocks(twin, grid);
        });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the others share the work
      }
    }
    computeBlocks(model, grid);
  }  // the workers join here

  // What the user sees, point by point, on this thread.
  for (std::int32_t p = 0; p < points; ++p) {
    const auto slot = static_cast<std::size_t>(p);
    if (state[slot] == PointState::Clean) {
      for (WarningMask mask = warnings[slot]; mask != 0; mask &= mask - 1) {
        showNotice(notifier, pivotWarning(std::countr_zero(mask)));
      }
      continue;
    }
    // A failing point (or, after a failure, one nobody computed): computed here as the
    // one-thread grid computes it, which replays it checked, shows its warnings as they
    // arise and throws its error.
    computeSpectrumOnGridPoints(model, D_nyu, nyu2, p, p + 1, nyu, Spect, notifier);
  }
}

}  // namespace vorlamm
