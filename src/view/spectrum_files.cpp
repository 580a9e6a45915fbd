/*
 * Holds the open spectra, reads them again when their data changes on disk, and derives the ones
 * to draw on a shared frequency axis. A disk event starts a timer, whose end runs reloadChanged;
 * when reload reports new contents, placeAndAnnounce rebuilds the axis and the shown list and
 * emits changed. Entries keep each spectrum in its file's unit, so every placement starts from the
 * values as read. Typed temperatures live in a separate list keyed by path, independent of which
 * files are open.
 */
#include "view/spectrum_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

#include "files/regular_file.h"
#include "spectra/spectrum_reader.h"
#include "spectra/spectrum_source.h"

namespace vorlamm {

namespace {

// Short enough that a redraw follows a rewrite well within a second.
constexpr int kSettleMilliseconds = 150;

// The most typed temperatures kept: many studies, while the settings stay small.
constexpr std::size_t kMostTypedTemperatures = 1000;

// Turns a failed read into nothing, so that reload can compare an unreadable file with the earlier
// contents like any other state.
std::optional<std::string> readBytes(const QString& path) {
  try {
    return readDataFile(path.toStdString());
  } catch (const DataFileError&) {
    return std::nullopt;
  }
}

}  // namespace

SpectrumFiles::SpectrumFiles(bool measuredInPpm, std::optional<double> fallbackMhz, QObject* parent)
    : QObject(parent), measuredInPpm_(measuredInPpm), fallbackMhz_(fallbackMhz) {
  axis_ = chooseFrequencyAxis({}, fallbackMhz_);
  // Each event restarts the timer: events at 0, 100 and 200 ms lead to one reading at 350 ms.
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  connect(&settle_, &QTimer::timeout, this, &SpectrumFiles::reloadChanged);
  // A file replaced by a rename drops out of the watcher; its folder's event brings it back.
  connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_, qOverload<>(&QTimer::start));
  QSettings settings;
  typed_ = viewer_settings::readTypedTemperatures(settings);
}

// The entry is kept even when reading fails, so that a later rewrite can still bring its spectrum
// in. With colours 0, 1 and 3 in use, the new file gets 2.
QString SpectrumFiles::add(const QString& path) {
  Entry entry;
  entry.path = QFileInfo(path).absoluteFilePath();
  // The lowest colour no open file has.
  while (std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.colour == entry.colour; }))
    ++entry.colour;
  QString error;
  try {
    reload(entry);
  } catch (const SpectrumReadError& e) {
    error = QString::fromStdString(e.what());
  }
  // Comes after reload, which sets the dataFile that is watched here.
  follow(entry);
  entries_.push_back(std::move(entry));
  if (entries_.back().spectrum) placeAndAnnounce();
  return error;
}

void SpectrumFiles::placeAndAnnounce() {
  std::vector<Spectrum> read;
  for (const Entry& entry : entries_) {
    // Hidden spectra have no say in the axis: hiding the only one that cannot be placed in ppm can
    // move the others from Hz to ppm.
    if (entry.spectrum && !entry.hidden) read.push_back(*entry.spectrum);
  }
  axis_ = chooseFrequencyAxis(read, fallbackMhz_);
  shown_.clear();
  axisProblems_.clear();
  for (const Entry& entry : entries_) {
    if (!entry.spectrum || entry.hidden) continue;
    std::optional<std::vector<double>> x = frequenciesIn(*entry.spectrum, axis_.unit, fallbackMhz_);
    if (!x) {
      axisProblems_
          << tr("%1: its frequencies are in ppm and the spectrometer frequency is unknown (give --mhz)")
                 .arg(QString::fromStdString(entry.spectrum->name));
      continue;
    }
    // A copy is converted, not the entry's own spectrum; its unit must change together with its x
    // values.
    ShownSpectrum spectrum{entry.path, *entry.spectrum, entry.colour};
    spectrum.spectrum.x = std::move(*x);
    spectrum.spectrum.unit = axis_.unit;
    shown_.push_back(std::move(spectrum));
  }
  emit changed();
}

std::vector<Spectrum> SpectrumFiles::spectra() const {
  std::vector<Spectrum> spectra;
  for (const ShownSpectrum& shown : shown_) spectra.push_back(shown.spectrum);
  return spectra;
}

QStringList SpectrumFiles::paths() const {
  QStringList list;
  for (const Entry& entry : entries_) list << entry.path;
  return list;
}

bool SpectrumFiles::isHidden(const QString& path) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path && e.hidden; });
}

void SpectrumFiles::setHidden(const QString& path, bool hidden) {
  bool changedAny = false;
  for (Entry& entry : entries_) {
    // Entries already in the wanted state are passed over, so a repeated call causes no redraw.
    if (entry.path != path || entry.hidden == hidden) continue;
    entry.hidden = hidden;
    changedAny = true;
  }
  if (changedAny) placeAndAnnounce();
}

void SpectrumFiles::remove(const QString& path) {
  const auto removed = std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
  if (removed == 0) return;
  // Files no other entry reads stop being followed; the folders stay, harmless.
  for (const QString& file : watcher_.files()) {
    // Compared by data file, not by path: a folder and the 1r inside it can be two entries that
    // share one watched file. The loop runs over a copy of the watcher's list, so removing is
    // allowed.
    if (std::none_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.dataFile == file; }))
      watcher_.removePath(file);
  }
  placeAndAnnounce();
}

std::size_t SpectrumFiles::colourOf(const QString& path) const {
  for (const Entry& entry : entries_) {
    if (entry.path == path) return entry.colour;
  }
  return 0;
}

void SpectrumFiles::setMeasuredInPpm(bool measuredInPpm) {
  if (measuredInPpm == measuredInPpm_) return;
  measuredInPpm_ = measuredInPpm;
  for (Entry& entry : entries_) {
    // The bytes are the same but are now to be read in another unit; clearing this gets past
    // reload's comparison. The spectrum is dropped too, so that a failed reading leaves none in
    // the former unit.
    entry.attempted = false;
    entry.spectrum.reset();
    try {
      reload(entry);
    } catch (const SpectrumReadError& e) {
      emit reloadFailed(QString::fromStdString(e.what()));
    }
  }
  // Sent while shown() still gives the former placement; changed follows once that is rebuilt.
  emit unitChanged(measuredInPpm_);
  placeAndAnnounce();
}

// The pointer leads into the entry list: adding or removing a file can invalidate it, and a new
// reading replaces what it points to.
const Spectrum* SpectrumFiles::asRead(const QString& path) const {
  for (const Entry& entry : entries_) {
    if (entry.path == path) return entry.spectrum ? &*entry.spectrum : nullptr;
  }
  return nullptr;
}

Spectrum SpectrumFiles::read(const QString& path, bool& unitOpen) const {
  Spectrum spectrum = openSpectrum(path.toStdString(), measuredInPpm_);
  // Only a file that states no unit of its own comes out in the other unit when asked to.
  unitOpen = !QFileInfo(path).isDir() && openSpectrum(path.toStdString(), !measuredInPpm_).unit != spectrum.unit;
  return spectrum;
}

std::optional<double> SpectrumFiles::typedTemperature(const QString& path) const {
  // Cleaned so that "/a/b/../c" and "/a/c" find the same temperature.
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const auto typed = std::find_if(typed_.rbegin(), typed_.rend(),
                                  [&](const viewer_settings::TypedTemperature& t) { return t.path == absolute; });
  if (typed == typed_.rend()) return std::nullopt;
  return typed->kelvin;
}

void SpectrumFiles::setTypedTemperature(const QString& path, std::optional<double> kelvin) {
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const std::optional<double> before = typedTemperature(absolute);
  // Erasing and appending moves the path to the end, which keeps the least recently typed in
  // front, where the limit cuts: of 1001 entries the first one goes.
  std::erase_if(typed_, [&](const viewer_settings::TypedTemperature& t) { return t.path == absolute; });
  if (kelvin) typed_.push_back({absolute, *kelvin});
  if (typed_.size() > kMostTypedTemperatures)
    typed_.erase(typed_.begin(), typed_.end() - static_cast<std::ptrdiff_t>(kMostTypedTemperatures));
  QSettings settings;
  viewer_settings::writeTypedTemperatures(settings, typed_);
  // Typing the same value again renews its place in the saved order but emits nothing.
  if (kelvin != before) emit temperaturesChanged();
}

std::optional<double> SpectrumFiles::temperatureOf(const ShownSpectrum& shown) const {
  const std::optional<double> typed = typedTemperature(shown.path);
  return typed ? typed : shown.spectrum.temperature;
}

bool SpectrumFiles::reload(Entry& entry) {
  // A folder that is no spectrum yet keeps its own path; openSpectrum names the fault.
  try {
    entry.dataFile = QFileInfo(QString::fromStdString(locateSpectrum(entry.path.toStdString()).dataFile))
                         .absoluteFilePath();
  } catch (const DataFileError&) {
    entry.dataFile = entry.path;
  }
  std::optional<std::string> text = readBytes(entry.dataFile);
  // Without the attempted flag, a file missing from the start would equal the entry's initial
  // empty text, and its error would go unreported.
  if (entry.attempted && text == entry.text) return false;
  entry.attempted = true;
  // Stored before openSpectrum can throw, so the same faulty bytes are reported once and not at
  // every event. The spectrum is assigned only on success, which keeps the last good one.
  entry.text = text;
  if (!text) {
    // Open it to get the reader's message for a missing or unreadable spectrum.
    openSpectrum(entry.path.toStdString(), measuredInPpm_);
    return false;
  }
  entry.spectrum = openSpectrum(entry.path.toStdString(), measuredInPpm_);
  return true;
}

void SpectrumFiles::follow(const Entry& entry) {
  const QFileInfo info(entry.dataFile);
  // With no data file located yet, the folder itself is watched, so that a file arriving in it is
  // noticed.
  if (info.isDir()) {
    if (!watcher_.directories().contains(entry.dataFile)) watcher_.addPath(entry.dataFile);
    return;
  }
  if (!watcher_.directories().contains(info.absolutePath())) watcher_.addPath(info.absolutePath());
  if (info.exists() && !watcher_.files().contains(entry.dataFile)) watcher_.addPath(entry.dataFile);
}

void SpectrumFiles::reloadChanged() {
  bool anyChanged = false;
  for (Entry& entry : entries_) {
    // Watched before it is read, so that a write during the reading raises another event.
    follow(entry);
    try {
      // reload stands on the left of the "or": the other way round, entries after the first
      // changed one would not be read.
      anyChanged = reload(entry) || anyChanged;
    } catch (const SpectrumReadError& e) {
      emit reloadFailed(QString::fromStdString(e.what()));
    }
  }
  if (anyChanged) placeAndAnnounce();
}

}  // namespace vorlamm
