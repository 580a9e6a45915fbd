/*
 * Carries values from old setting keys to new ones, and keeps the typed temperatures as a
 * QSettings array in the order of the vector. Reading drops unusable entries, whereas writing
 * stores what it is given.
 */
#include "view/viewer_settings.h"

#include <cmath>

namespace vorlamm::viewer_settings {

void upgradeSettings(QSettings& settings) {
  // The rate fit's extras were kept under a key made of the check box's label.
  const struct {
    const char* old;
    const QString& now;
  } moved[] = {
      {"workbench/fitFreeShift", kRateFitFreeShift},
      {"workbench/fitFreeWidth", kRateFitFreeWidth},
      {"workbench/fitFreePhase", kRateFitFreePhase},
  };
  for (const auto& key : moved) {
    const QString old = QString::fromLatin1(key.old);
    if (!settings.contains(old)) continue;
    // The value is copied before the old key goes. A second run finds no old key and changes
    // nothing.
    if (!settings.contains(key.now)) settings.setValue(key.now, settings.value(old));
    settings.remove(old);
  }
}

namespace {

const QString kPathKey = QStringLiteral("path");
const QString kKelvinKey = QStringLiteral("kelvin");

}  // namespace

std::vector<TypedTemperature> readTypedTemperatures(QSettings& settings) {
  std::vector<TypedTemperature> temperatures;
  const int size = settings.beginReadArray(kTypedTemperatures);
  for (int i = 0; i < size; ++i) {
    settings.setArrayIndex(i);
    bool isNumber = false;
    const TypedTemperature entry{settings.value(kPathKey).toString(), settings.value(kKelvinKey).toDouble(&isNumber)};
    // Text that is no number clears isNumber; 0, negative, infinite and NaN temperatures fail the
    // other tests.
    if (!entry.path.isEmpty() && isNumber && std::isfinite(entry.kelvin) && entry.kelvin > 0)
      temperatures.push_back(entry);
  }
  settings.endArray();
  return temperatures;
}

void writeTypedTemperatures(QSettings& settings, const std::vector<TypedTemperature>& temperatures) {
  // Clears the whole array first; otherwise, going from five entries to three, the last two would
  // stay stored.
  settings.remove(kTypedTemperatures);
  settings.beginWriteArray(kTypedTemperatures, static_cast<int>(temperatures.size()));
  for (int i = 0; i < static_cast<int>(temperatures.size()); ++i) {
    settings.setArrayIndex(i);
    settings.setValue(kPathKey, temperatures[static_cast<std::size_t>(i)].path);
    settings.setValue(kKelvinKey, temperatures[static_cast<std::size_t>(i)].kelvin);
  }
  settings.endArray();
}

}  // namespace vorlamm::viewer_settings
