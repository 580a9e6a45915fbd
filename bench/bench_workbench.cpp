// The model panel's latency from a rate change to the repaint: a 14-site system (the
// example's ring) drawn on 8192 points of its own range, the rate stepped by the slider's
// 1/20 decade, each step waited for until the worker's curve is on the chart and the chart
// is painted. Beside it the model curve alone, without widgets. Items per second are
// updates per second; the goal for a dragged slider is at least 30 on one core.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPen>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>

#include "core/spin_system.h"
#include "fit/model_curve.h"
#include "view/rate_control.h"
#include "view/viewer_window.h"

using namespace vorlamm;

namespace {

constexpr int kPoints = 8192;

SpinSystemFile fourteenSites() { return readSpinSystemFile(VORLAMM_EXAMPLES "/fourteen_sites.dat"); }

void modelCurveAlone(benchmark::State& state) {
  const SpinSystemFile system = fourteenSites();
  const std::vector<double> hz = runGridFrequencies(9.0L, 0.0L, kPoints, system.Larmour);
  int position = 80;
  for (auto _ : state) {
    benchmark::DoNotOptimize(computeModelCurve(system, RateSlider::rateAt(position), hz).data());
    position = position == 120 ? 80 : position + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(modelCurveAlone)->Unit(benchmark::kMillisecond);

void rateChangeToRepaint(benchmark::State& state) {
  ViewerWindow window({}, false, QSize(800, 600), ViewerDialogs{});
  window.resize(1400, 800);
  window.show();
  ModelPanel* panel = window.modelPanel();
  if (!window.openSpinSystem(QStringLiteral(VORLAMM_EXAMPLES "/fourteen_sites.dat")) ||
      !panel->setOwnRange({QStringLiteral("9"), QStringLiteral("0"), kPoints})) {
    state.SkipWithError("the example cannot be opened");
    return;
  }
  const auto waitForCurve = [&] {
    while (!panel->modelUpToDate()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    window.chartView()->viewport()->repaint();
  };
  waitForCurve();
  int position = 80;
  for (auto _ : state) {
    panel->setRate(RateSlider::rateAt(position));
    waitForCurve();
    position = position == 120 ? 80 : position + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(rateChangeToRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The interface thread's share of an update: a computed curve of 8192 points handed to the
// chart and painted, which bounds the updates per second whatever the model costs.
void drawCurveAndRepaint(benchmark::State& state) {
  ViewerWindow window({}, false, QSize(800, 600), ViewerDialogs{});
  window.resize(1400, 800);
  window.show();
  const SpinSystemFile system = fourteenSites();
  const std::vector<double> hz = runGridFrequencies(9.0L, 0.0L, kPoints, system.Larmour);
  Spectrum curves[2];
  for (int i = 0; i < 2; ++i) {
    curves[i].name = "model";
    curves[i].mhz = system.Larmour;
    for (double f : hz) curves[i].x.push_back(f / system.Larmour);
    curves[i].y = computeModelCurve(system, i == 0 ? 100 : 112.2, hz);
  }
  int which = 0;
  for (auto _ : state) {
    window.chart()->setModelCurve(curves[which]);
    window.chartView()->viewport()->repaint();
    which = 1 - which;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(drawCurveAndRepaint)->Unit(benchmark::kMillisecond);

// The baseline of the above: the same curves handed whole to a plain line series of the
// same pen in a chart view of the same size, as a chart that draws every point would.
void drawWholeCurveAndRepaint(benchmark::State& state) {
  const SpinSystemFile system = fourteenSites();
  const std::vector<double> hz = runGridFrequencies(9.0L, 0.0L, kPoints, system.Larmour);
  QList<QPointF> curves[2];
  for (int i = 0; i < 2; ++i) {
    const std::vector<double> y = computeModelCurve(system, i == 0 ? 100 : 112.2, hz);
    for (std::size_t p = 0; p < hz.size(); ++p) curves[i].append(QPointF(hz[p] / system.Larmour, y[p]));
  }
  auto* chart = new QChart;
  auto* series = new QLineSeries;
  QPen pen(Qt::black);
  pen.setWidthF(1.5);
  series->setPen(pen);
  chart->addSeries(series);
  chart->createDefaultAxes();
  series->replace(curves[0]);
  chart->axes(Qt::Horizontal).first()->setRange(0, 9);
  double top = 0;
  for (const QPointF& p : curves[0]) top = std::max(top, p.y());
  chart->axes(Qt::Vertical).first()->setRange(-1, 1 + top);
  QChartView view(chart);
  view.resize(1100, 760);
  view.show();
  int which = 0;
  for (auto _ : state) {
    series->replace(curves[which]);
    view.viewport()->repaint();
    which = 1 - which;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(drawWholeCurveAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Widgets need an application; the offscreen platform paints without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("VorlammBench"));
  QTemporaryDir settings;
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
