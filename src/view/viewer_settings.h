#pragma once
// The keys of the viewer's own settings (QSettings, organisation "Vorlamm", application
// "vorlamm-view"), fixed here so that relabelling a control never loses what a user set,
// and the one-time move of keys an earlier viewer wrote under other names.

#include <QSettings>
#include <QString>
#include <vector>

namespace vorlamm::viewer_settings {

// The window's geometry and the docks' places.
inline const QString kWindowGeometry = QStringLiteral("window/geometry");
inline const QString kWindowState = QStringLiteral("window/state");

// The model panel: the rate, the range drawn without spectra and the last spin-system file.
inline const QString kRate = QStringLiteral("workbench/rate");
inline const QString kRangeFrom = QStringLiteral("workbench/rangeFrom");
inline const QString kRangeTo = QStringLiteral("workbench/rangeTo");
inline const QString kRangePoints = QStringLiteral("workbench/rangePoints");
inline const QString kSpinSystemFile = QStringLiteral("workbench/spinSystemFile");

// The extras the model panel's rate fit also fits.
inline const QString kRateFitFreeShift = QStringLiteral("workbench/rateFit/freeShift");
inline const QString kRateFitFreeWidth = QStringLiteral("workbench/rateFit/freeWidth");
inline const QString kRateFitFreePhase = QStringLiteral("workbench/rateFit/freePhase");

// The series panel: its free extras, Monte-Carlo count, window, the temperature of the
// shifts and the folder of its exports.
inline const QString kSeriesFreeShift = QStringLiteral("series/freeShift");
inline const QString kSeriesFreeWidth = QStringLiteral("series/freeWidth");
inline const QString kSeriesFreePhase = QStringLiteral("series/freePhase");
inline const QString kSeriesFreeDrift = QStringLiteral("series/freeDrift");
inline const QString kSeriesMonteCarlo = QStringLiteral("series/monteCarlo");
inline const QString kSeriesWindowFrom = QStringLiteral("series/windowFrom");
inline const QString kSeriesWindowTo = QStringLiteral("series/windowTo");
// Where the spin system's shifts were read, K, as typed; empty: the series' lowest temperature.
inline const QString kSeriesShiftsAt = QStringLiteral("series/shiftsAt");
inline const QString kSeriesExportFolder = QStringLiteral("series/exportFolder");
// The folder of the series list last opened or saved.
inline const QString kSeriesListFolder = QStringLiteral("series/listFolder");
// The temperatures typed for spectra or given by a series list, each with the spectrum's
// absolute path: an array of entries "path" and "kelvin", the least recently given first.
inline const QString kTypedTemperatures = QStringLiteral("spectra/typedTemperatures");

// A temperature typed for a spectrum, or given for it by a series list.
struct TypedTemperature {
  QString path;  // the spectrum's absolute path
  double kelvin = 0;
};

// Returns the typed temperatures kept, the least recently given first; entries without a
// path or with a kelvin that is no positive finite number are left out.
std::vector<TypedTemperature> readTypedTemperatures(QSettings& settings);
// Keeps `temperatures` in that order, replacing those kept before.
void writeTypedTemperatures(QSettings& settings, const std::vector<TypedTemperature>& temperatures);

// Moves the values an earlier viewer kept under other keys to their keys of now, once: a
// value already under its new key wins, and the old key is removed either way.
void upgradeSettings(QSettings& settings);

}  // namespace vorlamm::viewer_settings
