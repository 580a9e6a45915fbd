#pragma once
// The spectra the viewer shows, each opened by its content (spectra/spectrum_source.h: a
// Bruker folder or 1r, JCAMP-DX, XY data, spc, measured text) and followed on disk: when
// its data file (the 1r, or the file itself) is rewritten in place or replaced by a
// rename, the spectrum is read again.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "spectra/spectrum.h"

namespace vorlamm {

class SpectrumFiles : public QObject {
  Q_OBJECT

 public:
  explicit SpectrumFiles(bool measuredInPpm, QObject* parent = nullptr);

  // Adds a file or Bruker folder, reads it and follows it, also when it cannot be read
  // yet. Returns the read error's message, or an empty text.
  QString add(const QString& path);

  // Returns the spectra of the files that could be read, in the order they were added.
  std::vector<Spectrum> spectra() const;

  QStringList paths() const;

  // Returns the paths of the spectra that could be read, in the order of spectra().
  QStringList shownPaths() const;

 signals:
  // The spectra changed: a file was added or read again with other contents.
  void changed();
  // A followed file changed but could not be read; its last good spectrum stays.
  void reloadFailed(const QString& message);

 private:
  struct Entry {
    QString path;                     // absolute, as added: a file or a Bruker folder
    QString dataFile;                 // absolute, the file whose rewrite changes the spectrum
    bool attempted = false;           // whether the file was ever read
    std::optional<std::string> text;  // the data file's bytes last read, nothing when it could not be
    std::optional<Spectrum> spectrum;
  };

  // Reads an entry again; returns whether its spectrum changed. Throws SpectrumReadError.
  bool reload(Entry& entry);
  void follow(const Entry& entry);
  void reloadChanged();

  bool measuredInPpm_;
  std::vector<Entry> entries_;
  QFileSystemWatcher watcher_;
  // Gathers the burst of events of one rewrite into one read after the writing stops.
  QTimer settle_;
};

}  // namespace vorlamm
