#pragma once
// The spectra the viewer shows, each opened by its content (spectra/spectrum_source.h: a
// Bruker folder or 1r, JCAMP-DX, XY data, spc, measured text) and followed on disk: when
// its data file (the 1r, or the file itself) is rewritten in place or replaced by a
// rename, the spectrum is read again. This is the one list of the spectra shown: the
// chart draws it, and the panels list, fit and lay the model over its spectra, each with
// its path, on the frequency axis they share, and at the one temperature each stands at:
// the one typed for it (or given by a series list), else the one its data records. Typed
// temperatures are kept by the file's absolute path in the viewer's settings, so that
// they come back whenever the file is opened again.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "spectra/frequency_axis.h"
#include "spectra/spectrum.h"
#include "view/viewer_settings.h"

namespace vorlamm {

// A spectrum shown, with the file it was read from.
struct ShownSpectrum {
  QString path;            // absolute, as added: a file or a Bruker folder
  Spectrum spectrum;       // its frequencies on the axis the spectra are shown on
  std::size_t colour = 0;  // the number of the colour it is drawn in (SpectrumChart::colourOf)
};

class SpectrumFiles : public QObject {
  Q_OBJECT

 public:
  // Reads two-column text in ppm when `measuredInPpm`; `fallbackMhz` is the spectrometer
  // frequency of the files that give none. Takes the typed temperatures from the
  // viewer's settings.
  SpectrumFiles(bool measuredInPpm, std::optional<double> fallbackMhz, QObject* parent = nullptr);

  // Adds a file or Bruker folder, reads it and follows it, also when it cannot be read
  // yet. Returns the read error's message, or an empty text.
  QString add(const QString& path);

  // Returns the spectra shown: those of the files that could be read and placed on the
  // axis and are not hidden, in the order the files were added.
  const std::vector<ShownSpectrum>& shown() const { return shown_; }
  // Returns the spectra shown alone, in the same order.
  std::vector<Spectrum> spectra() const;
  // Returns the axis the spectra are shown on: ppm when every spectrum can be placed in
  // ppm, Hz otherwise.
  const FrequencyAxis& axis() const { return axis_; }
  // Returns why spectra that were read are not shown: each cannot be placed on the axis.
  const QStringList& axisProblems() const { return axisProblems_; }

  // Returns the paths of every file added, shown or not, in the order they were added.
  QStringList paths() const;

  // Returns whether the file added from `path` is hidden: read and followed, but not shown.
  bool isHidden(const QString& path) const;
  // Hides the file added from `path` or shows it again.
  void setHidden(const QString& path, bool hidden);
  // Leaves the file added from `path` out: no longer shown, listed nor followed.
  void remove(const QString& path);
  // Returns the number of the colour the file added from `path` is drawn in; each file
  // keeps its own while it is open, and no two open files share one among the first twenty.
  std::size_t colourOf(const QString& path) const;

  // Returns whether two-column text that states no unit is read in ppm (otherwise Hz).
  bool measuredInPpm() const { return measuredInPpm_; }
  // Reads two-column text that states no unit in ppm or in Hz from now on, reading every
  // file again when that changes.
  void setMeasuredInPpm(bool measuredInPpm);
  // Returns the spectrum of an added file as it was read, in its file's unit; null when it
  // could not be read.
  const Spectrum* asRead(const QString& path) const;
  // Reads the spectrum at `path` as add() would, without adding it, and tells in
  // `unitOpen` whether its file leaves its unit to the reader (two-column text stating
  // none). Throws SpectrumReadError.
  Spectrum read(const QString& path, bool& unitOpen) const;

  // Returns the temperature typed for the file at `path` in kelvin; nothing when none is.
  std::optional<double> typedTemperature(const QString& path) const;
  // Gives the file at `path` the temperature `kelvin` (positive), which wins over the one
  // its data records, or takes a typed one back (nothing), and keeps that in the viewer's
  // settings; the file need not be shown. Beyond a thousand files the least recently
  // typed are forgotten.
  void setTypedTemperature(const QString& path, std::optional<double> kelvin);
  // Returns the temperature a spectrum shown stands at in kelvin: the one typed for it,
  // else the one its data records; nothing when neither.
  std::optional<double> temperatureOf(const ShownSpectrum& shown) const;

 signals:
  // The spectra changed: a file was added or read again with other contents.
  void changed();
  // A followed file changed but could not be read; its last good spectrum stays.
  void reloadFailed(const QString& message);
  // Two-column text that states no unit is now read in ppm (`measuredInPpm`) or Hz.
  void unitChanged(bool measuredInPpm);
  // A temperature was typed for a file, or a typed one taken back.
  void temperaturesChanged();

 private:
  struct Entry {
    QString path;                     // absolute, as added: a file or a Bruker folder
    QString dataFile;                 // absolute, the file whose rewrite changes the spectrum
    bool attempted = false;           // whether the file was ever read
    std::optional<std::string> text;  // the data file's bytes last read, nothing when it could not be
    std::optional<Spectrum> spectrum;
    bool hidden = false;
    std::size_t colour = 0;
  };

  // Reads an entry again; returns whether its spectrum changed. Throws SpectrumReadError.
  bool reload(Entry& entry);
  void follow(const Entry& entry);
  void reloadChanged();
  // Places the spectra read on their common axis, as shown() gives them, and tells so.
  void placeAndAnnounce();

  bool measuredInPpm_;
  std::optional<double> fallbackMhz_;
  std::vector<Entry> entries_;
  std::vector<ShownSpectrum> shown_;
  FrequencyAxis axis_;
  QStringList axisProblems_;
  // The least recently typed first.
  std::vector<viewer_settings::TypedTemperature> typed_;
  QFileSystemWatcher watcher_;
  // Gathers the burst of events of one rewrite into one read after the writing stops.
  QTimer settle_;
};

}  // namespace vorlamm
