#pragma once
// The window of vorlamm-view: the chart with a fit's residual strip under it, the menus,
// dropped files, a status bar with the cursor's position, and the workbench's model panel
// and series panel as docks, and the list of the spectra opened.

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QSize>
#include <QStringList>
#include <functional>

#include "plot/spectrum_chart.h"
#include "view/model_panel.h"
#include "view/residual_strip.h"
#include "view/series_panel.h"
#include "view/spectra_list.h"
#include "view/spectrum_files.h"
#include "view/spectrum_view.h"
#include "view/viewer_dialogs.h"

namespace vorlamm {

class ViewerWindow : public QMainWindow {
  Q_OBJECT

 public:
  ViewerWindow(const PlotSettings& settings, bool measuredInPpm, QSize pictureSize, ViewerDialogs dialogs,
               QWidget* parent = nullptr);

  // Adds files; those that cannot be read are named in one message, the others show.
  // While the model panel is open, two-column text that states no unit and whose
  // frequencies lie over the spin system's lines only in the other unit is not laid under
  // the model as it is: the user is asked for the unit, or it is refused, named in that
  // message with both ranges.
  void addFiles(const QStringList& paths);
  // Asks for a file and writes the chart as it is shown: a PNG or SVG picture of the shown
  // range, or the spectra shown as JCAMP-DX or CSV (spectrum_export.h).
  void exportShownPicture();

  SpectrumChart* chart() const { return chart_; }
  SpectrumView* chartView() const { return view_; }
  SpectrumFiles* files() const { return files_; }
  ModelPanel* modelPanel() const { return panel_; }
  SeriesPanel* seriesPanel() const { return series_; }
  ResidualStrip* residualStrip() const { return strip_; }
  SpectraList* spectraList() const { return list_; }
  // The View menu's Stack spectra: offsets the spectra shown one above the other.
  QAction* stackAction() const { return stackAction_; }

  // Opens a spin-system file into the model panel and shows the panel; an unreadable file
  // gets its message. Returns whether it opened.
  bool openSpinSystem(const QString& path) { return panel_->openSpinSystem(path); }
  // Returns the folder the open dialog starts in: the spin system's when it was opened
  // from or saved to a file, else none (the working folder).
  QString spectraFolder() const;
  // Sets the model panel's rate in s^-1.
  void setRate(double rate) { panel_->setRate(rate); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Offers to save unsaved edits of the spin system (a cancel keeps the window open), then
  // keeps the window's layout and the panel's settings for the next start.
  void closeEvent(QCloseEvent* event) override;
  // Brings floating docks restored with the window on screen and in front of it.
  void showEvent(QShowEvent* event) override;

 private:
  void redraw();
  // Moves a floating dock onto the window's screen when it lies off it, and in front.
  void bringOnScreen(QDockWidget* dock);
  // Returns whether the file at `path` may be added in the unit it would be read in (or in
  // the one the user chose instead); a refused file's message goes to `refusal`.
  bool unitFits(const QString& path, QString& refusal);
  void showProblems(const QStringList& problems);

  ViewerDialogs dialogs_;
  QSize pictureSize_;
  SpectrumChart* chart_;
  SpectrumView* view_;
  SpectrumFiles* files_;
  QLabel* readout_;
  ModelPanel* panel_;
  SeriesPanel* series_;
  ResidualStrip* strip_;
  SpectraList* list_;
  QAction* stackAction_;
};

}  // namespace vorlamm
