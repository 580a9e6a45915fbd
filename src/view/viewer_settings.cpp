#include "view/viewer_settings.h"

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
    if (!settings.contains(key.now)) settings.setValue(key.now, settings.value(old));
    settings.remove(old);
  }
}

}  // namespace vorlamm::viewer_settings
