#include "core/spectrum_model.h"

#include <array>

namespace vorlamm {

namespace {

// The frequencies of the run's grid: point p (from 0) lies at p * D_nyu + nyu2.
struct GridFrequencies {
  double D_nyu;
  double nyu2;
  template <class Check>
  double at(std::int32_t p) const {
    return gridFrequency<Check>(p, D_nyu, nyu2);
  }
};

// Frequencies given one by one.
struct GivenFrequencies {
  std::span<const double> frequencies;
  template <class Check>
  double at(std::int32_t p) const {
    return frequencies[static_cast<std::size_t>(p)];
  }
};

// Computes the points first..end-1, each fast with the flags tested once; a point that raised an
// error flag is computed again, checked after every operation, so that the error reported
// is that of its first failing operation. Pivot warnings of a clean point are shown when
// it is done; in the checked replay they are shown as they arise. With `dispersion`, each
// point's dispersion is computed too, from the inverse of its value, within the same test.
template <class Frequencies>
void computePoints(SpectrumModel& model, const Frequencies& frequencies, std::int32_t first, std::int32_t end,
                   double* nyu, double* Spect, double* dispersion, Notifier& notifier) {
  // A point warns at most once per column.
  std::array<int, 64> queued{};
  std::size_t queuedCount = 0;
  auto queueWarning = [&](int k) {
    if (queuedCount < queued.size()) queued[queuedCount++] = k;
  };
  auto showWarning = [&](int k) { showNotice(notifier, pivotWarning(k)); };

  for (std::int32_t p = first; p < end; ++p) {
    queuedCount = 0;
    clearFloatErrors();
    pin(model);  // everything the point computes is read after the clearing
    double frequency = frequencies.template at<NoFloatChecks>(p);
    double value = model.valueAt<NoFloatChecks>(frequency, queueWarning);
    double imaginary = dispersion != nullptr ? model.dispersionOfLastValue<NoFloatChecks>() : 0;
    settle(frequency);
    settle(value);
    settle(imaginary);
    if (floatErrorRaised()) {
      clearFloatErrors();
      pin(model);
      frequency = frequencies.template at<CheckEachOperation>(p);
      value = model.valueAt<CheckEachOperation>(frequency, showWarning);
      if (dispersion != nullptr) imaginary = model.dispersionOfLastValue<CheckEachOperation>();
      queuedCount = 0;  // the replay came out clean and showed its own warnings
    }
    if (nyu != nullptr) nyu[p] = frequency;
    Spect[p] = value;
    if (dispersion != nullptr) dispersion[p] = imaginary;
    for (std::size_t i = 0; i < queuedCount; ++i) showWarning(queued[i]);
  }
}

}  // namespace

SpectrumModel::SpectrumModel(std::int32_t n, std::span<const double> Ome, std::span<const double> P,
                             std::span<const double> R)
    : n_(n), Ome_(Ome), P_(P), R_(R) {
  for (PointMatrices& point : points_) {
    point.MatA.setLength(n, n);
    point.InvMatA.setLength(n, n);
    point.Ipivot.resize(static_cast<std::size_t>(n));
    point.Temp.resize(static_cast<std::size_t>(n));
  }
}

void showNotice(Notifier& notifier, const std::string& text) {
  keepingFloatFlags([&] { notifier.notice(text); });
}

void computeSpectrumOnGrid(SpectrumModel& model, double D_nyu, double nyu2, std::int32_t points,
                           std::span<double> nyu, std::span<double> Spect, Notifier& notifier) {
  computeSpectrumOnGridPoints(model, D_nyu, nyu2, 0, points, nyu, Spect, notifier);
}

void computeSpectrumOnGridPoints(SpectrumModel& model, double D_nyu, double nyu2, std::int32_t first,
                                 std::int32_t end, std::span<double> nyu, std::span<double> Spect,
                                 Notifier& notifier) {
  computePoints(model, GridFrequencies{D_nyu, nyu2}, first, end, nyu.data(), Spect.data(), nullptr, notifier);
}

void computeSpectrumAt(SpectrumModel& model, std::span<const double> frequencies, std::span<double> values,
                       Notifier& notifier) {
  computePoints(model, GivenFrequencies{frequencies}, 0, static_cast<std::int32_t>(frequencies.size()),
                nullptr, values.data(), nullptr, notifier);
}

void computeSpectrumAndDispersionAt(SpectrumModel& model, std::span<const double> frequencies,
                                    std::span<double> values, std::span<double> dispersion,
                                    Notifier& notifier) {
  computePoints(model, GivenFrequencies{frequencies}, 0, static_cast<std::int32_t>(frequencies.size()),
                nullptr, values.data(), dispersion.data(), notifier);
}

}  // namespace vorlamm
