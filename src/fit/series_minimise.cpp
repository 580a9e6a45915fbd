#include "fit/series_minimise.h"

#include <cmath>

namespace vorlamm {

namespace {

// The parameter blocks of a problem, in the order the cost functions take them.
std::vector<double*> blocksOf(SeriesParameters& p, std::size_t spectrum, const SeriesLayout& layout) {
  std::vector<double*> blocks{p.activation.data()};
  if (layout.driftSize() > 0) blocks.push_back(p.drift.data());
  if (layout.extrasSize() > 0) blocks.push_back(p.extras[spectrum].data());
  return blocks;
}

}  // namespace

Minimisation minimiseSeries(SeriesFitContext& context, const SpinSystemFile& system,
                            const std::vector<SeriesSpectrum>& spectra,
                            const std::vector<std::vector<double>>& values,
                            const std::vector<double>& noiseLevels, SeriesParameters& p, int maxIterations,
                            ShapeFreedom shape) {
  const SeriesLayout& layout = context.model().layout();
  const double reach = driftReach(system, spectra, context.model().shiftsAt());
  std::vector<int> held;
  if (shape == ShapeFreedom::Held) {
    if (layout.widthIndex() >= 0) held.push_back(layout.widthIndex());
    if (layout.phaseIndex() >= 0) held.push_back(layout.phaseIndex());
  }
  ceres::Problem problem;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    auto* cost = new SpectrumCost(context, spectra[i], values[i], {noiseLevels[i], std::nullopt, reach, std::fabs(system.Larmour), held});
    // No bound on the width for Ceres, whose bounded steps take a line search with twice
    // the derivatives: a width below the floor fails to evaluate, and Ceres steps shorter.
    problem.AddResidualBlock(cost, nullptr, blocksOf(p, i, layout));
    if (held.empty()) continue;
    if (static_cast<int>(held.size()) == layout.extrasSize()) {
      problem.SetParameterBlockConstant(p.extras[i].data());
    } else {
      problem.SetManifold(p.extras[i].data(), new ceres::SubsetManifold(layout.extrasSize(), held));
    }
  }

  // The derivatives are differences of a double-precision model: tolerances a little
  // looser than the exact rate fit's.
  ceres::Solver::Options options = solverOptions({1e-10, 1e-12, 1e-9}, maxIterations);
  // Each spectrum's extras appear in its own residuals only: the Schur complement
  // eliminates them block by block, leaving a system of the shared blocks.
  options.linear_solver_type = layout.extrasSize() > 0 ? ceres::DENSE_SCHUR : ceres::DENSE_QR;
  // Ceres evaluates the blocks in turn; the trials within a block use the workers.
  const Minimisation outcome = minimiseProblem(options, problem, context.progress());
  context.raiseFault();
  return outcome;
}

SpectrumAtOptimum evaluateAt(SeriesFitContext& context, const SeriesSpectrum& spectrum,
                             const SeriesParameters& p, std::size_t index) {
  SpectrumAtOptimum at;
  const std::size_t m = spectrum.values.size();
  at.model.resize(m);
  const SeriesLayout& layout = context.model().layout();
  context.model().compute(context.lineshape(0), p.activation.data(),
                          layout.driftSize() > 0 ? p.drift.data() : nullptr,
                          layout.extrasSize() > 0 ? p.extras[index].data() : nullptr, spectrum.temperature,
                          spectrum.frequencies, at.model, context.dispersion(0, m));
  at.linear = fitScaleAndBaseline(at.model, spectrum.values);
  at.residuals.resize(m);
  at.sumOfSquares = residualsOf(at.model, spectrum.values, at.linear, at.residuals);
  at.fitted.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    at.fitted[i] =
        static_cast<double>(static_cast<long double>(at.linear.scale) * at.model[i] + at.linear.baseline);
  }
  return at;
}

}  // namespace vorlamm
