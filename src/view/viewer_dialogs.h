#pragma once
// The dialogs of the viewer and its workbench, replaceable so that tests run without
// clicking. A dialog left empty answers as a cancelled one would.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace vorlamm {

// What to do with unsaved edits of the spin system.
enum class UnsavedChoice { Save, Discard, Cancel };

// The unit a user gives two-column text that states none, or Cancel to leave the file out.
enum class UnitChoice { Ppm, Hz, Cancel };

struct ViewerDialogs {
  // Shows an error: which file, and why.
  std::function<void(QWidget* parent, const QString& text)> showError;
  // Asks for spectra to open, starting in the folder `start` (the working folder when
  // empty); empty when cancelled.
  std::function<QStringList(QWidget* parent, const QString& start)> chooseFilesToOpen;
  std::function<QString(QWidget* parent)> choosePictureFile;
  // Asks for a spin-system file to open, starting at `start`; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& start)> chooseSpinSystemToOpen;
  // Asks for the name to save a spin system under, starting at `start`; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& start)> chooseSpinSystemToSave;
  // Asks whether to save the edited spin system `name` before it is closed; without this
  // function the edits are discarded.
  std::function<UnsavedChoice(QWidget* parent, const QString& name)> askToSaveChanges;
  // Asks where to write a series fit's report, .json or .csv, starting at `start`; empty
  // when cancelled.
  std::function<QString(QWidget* parent, const QString& start)> chooseSeriesReportFile;
  // Asks where to write a picture of a series fit, .png or .svg, under the dialog title
  // `title`, starting at `start`; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& title, const QString& start)> chooseSeriesPictureFile;
  // Asks for a series list to open (lines "PATH [KELVIN]"), starting at the folder
  // `start`; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& start)> chooseSeriesListToOpen;
  // Asks where to save a series list, starting at `start`; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& start)> chooseSeriesListToSave;
  // Asks which unit two-column text that states none is in, after `problem` says why the
  // unit it would be read in cannot be right; without this function such a file is refused
  // with `problem`.
  std::function<UnitChoice(QWidget* parent, const QString& problem)> chooseTwoColumnUnit;
};

// Returns the dialogs of the desktop: a message box and file dialogs.
ViewerDialogs desktopDialogs();

}  // namespace vorlamm
