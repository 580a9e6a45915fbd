/*
 * Builds the viewer's main window and passes data between the files, the chart, the docks and the
 * residual strip. Paths from the Open dialog, a drop or the series panel all go through addFiles,
 * which may ask for a unit and then hands them to files_. When files_ signals a change, redraw
 * gives the spectra to the chart, tells the model panel and clears the residuals. Questions and
 * errors go through the replaceable dialogs_. The constructor restores the layout that closeEvent
 * saved, so both must use the same keys.
 */
#include "view/viewer_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "core/spin_system.h"
#include "fit/measured_range.h"
#include "plot/picture_export.h"
#include "spectra/spectrum_source.h"
#include "view/error_text.h"
#include "view/spectrum_export.h"
#include "view/viewer_settings.h"

namespace vorlamm {

namespace {

// Gives an empty list for missing data, and skips URLs that do not name a local file, such as a
// link dragged from a browser.
QStringList localFiles(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

// Fills every function of ViewerDialogs. Qt's static file dialogs return an empty string or list
// when cancelled, which is just what the callers take as a cancelled dialog, so no translation is
// needed.
ViewerDialogs desktopDialogs() {
  ViewerDialogs dialogs;
  dialogs.showError = [](QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QStringLiteral("vorlamm-view"), text);
  };
  dialogs.chooseFilesToOpen = [](QWidget* parent, const QString& start) {
    // The pattern 1r has no wildcard because Bruker's processed spectrum is a file of exactly that
    // name, without an ending.
    return QFileDialog::getOpenFileNames(
        parent, ViewerWindow::tr("Open spectra"), start,
        ViewerWindow::tr("Spectra (*.dat *.spc *.txt *.csv *.jdx *.dx *.jcamp 1r);;All files (*)"));
  };
  dialogs.choosePictureFile = [](QWidget* parent) {
    // Offers pictures and data in one dialog. Only the path comes back, so exportShownPicture goes
    // by the ending of the name and not by the filter picked.
    return QFileDialog::getSaveFileName(parent, ViewerWindow::tr("Export"), QStringLiteral("spectrum.png"),
                                        ViewerWindow::tr("PNG picture (*.png);;SVG picture (*.svg);;"
                                                         "JCAMP-DX spectrum (*.jdx);;CSV points (*.csv)"));
  };
  dialogs.chooseSpinSystemToOpen = [](QWidget* parent, const QString& start) {
    return QFileDialog::getOpenFileName(parent, ViewerWindow::tr("Open spin system"), start,
                                        ViewerWindow::tr("Spin systems (*.dat *.txt *.toml);;All files (*)"));
  };
  dialogs.chooseSpinSystemToSave = [](QWidget* parent, const QString& start) {
    return QFileDialog::getSaveFileName(
        parent, ViewerWindow::tr("Save spin system"), start,
        ViewerWindow::tr("Spin systems (*.dat);;Coupled spin systems (*.toml);;All files (*)"));
  };
  dialogs.askToSaveChanges = [](QWidget* parent, const QString& name) {
    const QMessageBox::StandardButton answer = QMessageBox::question(
        parent, QStringLiteral("vorlamm-view"),
        ViewerWindow::tr("The spin system %1 has changes that are not saved. Save them?").arg(name),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // Any answer but Save and Discard counts as Cancel, including Escape, so dismissing the box
    // never throws edits away.
    return answer == QMessageBox::Save      ? UnsavedChoice::Save
           : answer == QMessageBox::Discard ? UnsavedChoice::Discard
                                            : UnsavedChoice::Cancel;
  };
  dialogs.chooseSeriesReportFile = [](QWidget* parent, const QString& start) {
    return QFileDialog::getSaveFileName(parent, ViewerWindow::tr("Export series report"), start,
                                        ViewerWindow::tr("JSON report (*.json);;CSV table (*.csv)"));
  };
  dialogs.chooseSeriesPictureFile = [](QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getSaveFileName(parent, title, start,
                                        ViewerWindow::tr("PNG picture (*.png);;SVG picture (*.svg)"));
  };
  dialogs.chooseSeriesListToOpen = [](QWidget* parent, const QString& start) {
    return QFileDialog::getOpenFileName(parent, ViewerWindow::tr("Open series list"), start,
                                        ViewerWindow::tr("Series lists (*.list *.txt);;All files (*)"));
  };
  dialogs.chooseSeriesListToSave = [](QWidget* parent, const QString& start) {
    return QFileDialog::getSaveFileName(parent, ViewerWindow::tr("Save series list"), start,
                                        ViewerWindow::tr("Series lists (*.list);;All files (*)"));
  };
  dialogs.chooseTwoColumnUnit = [](QWidget* parent, const QString& problem) {
    // Built by hand because the answers are buttons labelled with units, which the static question
    // function does not offer.
    QMessageBox box(QMessageBox::Question, QStringLiteral("vorlamm-view"), problem, QMessageBox::NoButton, parent);
    box.setInformativeText(ViewerWindow::tr(
        "Which unit are the frequencies of two-column spectra in, where the file states none?"));
    QPushButton* ppm = box.addButton(ViewerWindow::tr("ppm"), QMessageBox::AcceptRole);
    QPushButton* hz = box.addButton(ViewerWindow::tr("Hz"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(ppm);
    box.exec();
    // For buttons added with a text of their own, the result of exec does not identify the choice,
    // so the clicked button is compared instead. The box owns the buttons, and the pointers hold
    // as long as it lives.
    return box.clickedButton() == ppm  ? UnitChoice::Ppm
           : box.clickedButton() == hz ? UnitChoice::Hz
                                       : UnitChoice::Cancel;
  };
  return dialogs;
}

// The panels are handed other members: panel_ takes files_ and chart_, and series_ takes panel_ as
// well. Those must be constructed first, and C++ goes by the order of declaration in the class,
// not by the order of this list. The panels get the member dialogs_ because the parameter has
// already been moved from.
ViewerWindow::ViewerWindow(const PlotSettings& settings, bool measuredInPpm, QSize pictureSize,
                           ViewerDialogs dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(std::move(dialogs)),
      pictureSize_(pictureSize),
      chart_(new SpectrumChart(settings)),
      view_(new SpectrumView(chart_, this)),
      files_(new SpectrumFiles(measuredInPpm, settings.mhz, this)),
      readout_(new QLabel(this)),
      panel_(new ModelPanel(files_, chart_, dialogs_, this)),
      series_(new SeriesPanel(files_, chart_, panel_, dialogs_, this)),
      strip_(new ResidualStrip(this)),
      list_(new SpectraList(files_, this)),
      stackAction_(new QAction(tr("S&tack spectra"), this)) {
  setWindowTitle(QStringLiteral("vorlamm-view"));
  // The chart over a fit's residual strip, which shows only once a fit has residuals.
  auto* centre = new QSplitter(Qt::Vertical, this);
  centre->setObjectName(QStringLiteral("chartAndResiduals"));
  centre->setChildrenCollapsible(false);
  centre->addWidget(view_);
  centre->addWidget(strip_);
  centre->setStretchFactor(0, 4);
  centre->setStretchFactor(1, 1);
  setCentralWidget(centre);
  // With no horizontal axis value(0) is null, and an axis of another type casts to null; the strip
  // then follows nothing.
  if (auto* axis = qobject_cast<QValueAxis*>(chart_->axes(Qt::Horizontal).value(0)))
    strip_->follow(chart_, axis);
  const auto showResiduals = [this, centre](const QString& spectrum, const std::vector<double>& x,
                                           const std::vector<double>& residuals) {
    // Asked before showResiduals, which may show the strip and so change the answer. A splitter
    // 500 pixels high is then divided into 400 for the chart and 100 for the strip.
    const bool appearing = strip_->isHidden();
    strip_->showResiduals(spectrum, x, residuals);
    // A strip that appears takes a fifth of the height; later the user's split stays.
    if (appearing) centre->setSizes({centre->height() * 4 / 5, centre->height() / 5});
  };
  connect(panel_->rateFit(), &PanelRateFit::residualsReady, this, showResiduals);
  connect(series_, &SeriesPanel::residualsReady, this, showResiduals);
  // Spectra named by the series panel take the same way as dropped ones, with the same unit check
  // and error message.
  connect(series_, &SeriesPanel::spectraListed, this, &ViewerWindow::addFiles);
  setAcceptDrops(true);
  view_->setAccessibleName(tr("Spectrum chart"));
  statusBar()->setAccessibleName(tr("Status bar"));
  readout_->setAccessibleName(tr("Cursor position"));
  statusBar()->addPermanentWidget(readout_);
  resize(1000, 650);

  QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
  fileMenu->addAction(tr("&Open..."), QKeySequence::Open, this,
                      [this] { addFiles(dialogs_.chooseFilesToOpen(this, spectraFolder())); });
  auto* inPpm = new QAction(tr("Two-column spectra in &ppm"), this);
  inPpm->setCheckable(true);
  // Set before the connections below, so that the starting state is not sent back to files_ as a
  // change.
  inPpm->setChecked(files_->measuredInPpm());
  inPpm->setToolTip(
      tr("Read the first column of two-column spectra that state no unit as ppm (otherwise Hz); a line "
         "'# ppm' or '# Hz' in a file decides for that file"));
  inPpm->setStatusTip(inPpm->toolTip());
  // These two connections keep the menu and files_ in step both ways, also when unitFits sets the
  // unit. The circle ends by itself, since a QAction emits toggled only when its checked state
  // really changes.
  connect(inPpm, &QAction::toggled, files_, &SpectrumFiles::setMeasuredInPpm);
  connect(files_, &SpectrumFiles::unitChanged, inPpm, &QAction::setChecked);
  fileMenu->addAction(inPpm);
  fileMenu->addSeparator();
  fileMenu->addActions({series_->openListAction(), series_->saveListAction()});
  fileMenu->addSeparator();
  fileMenu->addActions(
      {panel_->newAction(), panel_->openAction(), panel_->saveAction(), panel_->saveAsAction()});
  fileMenu->addSeparator();
  fileMenu->addAction(tr("&Export..."), QKeySequence(QStringLiteral("Ctrl+E")), this,
                      &ViewerWindow::exportShownPicture);
  fileMenu->addActions(
      {series_->exportReportAction(), series_->exportFitsAction(), series_->exportEyringAction()});
  fileMenu->addSeparator();
  fileMenu->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
  QMenu* editMenu = menuBar()->addMenu(tr("&Edit"));
  editMenu->addActions({panel_->undoAction(), panel_->redoAction()});
  QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
  // The dock supplies this action and keeps its check mark right even when the dock is closed by
  // its own button, so nothing has to be connected here.
  QAction* panelAction = panel_->toggleViewAction();
  panelAction->setText(tr("&Model panel"));
  panelAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
  panelAction->setToolTip(tr("Show or hide the model panel, which draws a model spectrum over the spectra"));
  viewMenu->addAction(panelAction);
  QAction* seriesAction = series_->toggleViewAction();
  seriesAction->setText(tr("&Series"));
  seriesAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
  seriesAction->setToolTip(
      tr("Show or hide the series panel, which fits the spectra shown as a temperature series"));
  viewMenu->addAction(seriesAction);
  QAction* listAction = list_->toggleViewAction();
  listAction->setText(tr("Spectra &list"));
  listAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
  listAction->setToolTip(tr("Show or hide the list of the spectra opened: show, hide or close each, and its "
                            "temperature"));
  viewMenu->addAction(listAction);
  viewMenu->addSeparator();
  stackAction_->setCheckable(true);
  // The chart was built from the same settings and already knows this state, so it is set before
  // the connection is made.
  stackAction_->setChecked(settings.stack);
  stackAction_->setToolTip(tr("Offset the spectra one above the other, the first on top, or lay them over "
                              "each other"));
  stackAction_->setStatusTip(stackAction_->toolTip());
  connect(stackAction_, &QAction::toggled, this, [this](bool stack) { chart_->setStacked(stack); });
  viewMenu->addAction(stackAction_);
  QMenu* fitMenu = menuBar()->addMenu(tr("F&it"));
  fitMenu->addActions({panel_->rateFit()->fitAction(), panel_->rateFit()->cancelAction()});
  // Escape cancels whichever fit runs. One key held by two enabled actions would trigger
  // neither, so while the rate fit runs its action holds the key, and the series fit's
  // takes it back once the rate fit has ended.
  addAction(series_->cancelAction());
  // Relies on the rate fit's cancel action being enabled only while that fit runs: true empties
  // the series action's shortcut, false gives it Escape again.
  connect(panel_->rateFit()->cancelAction(), &QAction::enabledChanged, this, [this](bool rateFitRuns) {
    series_->cancelAction()->setShortcut(rateFitRuns ? QKeySequence() : QKeySequence(QKeySequence::Cancel));
  });

  // The panel stays closed until it is asked for, or was open when the viewer last closed.
  addDockWidget(Qt::RightDockWidgetArea, panel_);
  // The places, widths and hidden docks set here are those of a first start; restoreState below
  // replaces them when a layout was kept.
  resizeDocks({panel_}, {440}, Qt::Horizontal);
  panel_->hide();
  addDockWidget(Qt::BottomDockWidgetArea, series_);
  series_->hide();
  addDockWidget(Qt::LeftDockWidgetArea, list_);
  resizeDocks({list_}, {220}, Qt::Horizontal);
  list_->hide();
  // A QSettings without arguments uses the application's organisation and name, which must be set
  // before the window is constructed.
  const QSettings kept;
  restoreGeometry(kept.value(viewer_settings::kWindowGeometry).toByteArray());
  // Docks are matched by their object names, so all three have to be added before this call. On a
  // first start the value is an empty array, which restores nothing and leaves the layout above.
  restoreState(kept.value(viewer_settings::kWindowState).toByteArray());
  // A dock floated by itself is a window of its own: shown again, it comes in front of the
  // main window rather than behind it.
  for (QDockWidget* dock : {static_cast<QDockWidget*>(panel_), static_cast<QDockWidget*>(series_), static_cast<QDockWidget*>(list_)}) {
    // Connected after restoreState, so that restoring alone does not raise a dock; showEvent does
    // that once the window shows.
    connect(dock, &QDockWidget::visibilityChanged, this, [this, dock](bool visible) {
      if (visible && dock->isFloating()) bringOnScreen(dock);
    });
  }

  connect(files_, &SpectrumFiles::changed, this, &ViewerWindow::redraw);
  // Files are followed in the background, so a failed reload is told in the status bar and not in
  // a box that interrupts the user. The next redraw clears it.
  connect(files_, &SpectrumFiles::reloadFailed, this,
          [this](const QString& message) { statusBar()->showMessage(message); });
  connect(view_, &SpectrumView::cursorMoved, readout_, &QLabel::setText);
  // In a stack the model lies on the spectrum it is laid over.
  connect(panel_, &ModelPanel::modelCurveShown, this, [this] {
    const QString over = panel_->drawnCurve().overSpectrum;
    const std::vector<Spectrum>& drawn = chart_->spectra();
    // The match is by name, and the first of several spectra with one name wins. If the third one
    // drawn matches, the chart gets index 2; without a match its setting stays as it is.
    const auto found = std::find_if(drawn.begin(), drawn.end(),
                                    [&](const Spectrum& s) { return QString::fromStdString(s.name) == over; });
    if (found != drawn.end()) chart_->setModelSpectrum(static_cast<std::size_t>(found - drawn.begin()));
  });
  // Spectra that give no spectrometer frequency are read in Hz too at the spin system's,
  // while the model panel is in use.
  view_->setFallbackMhz([this]() -> std::optional<double> {
    // Evaluated at each call, so a frequency edited in the panel counts without setting the
    // function again. NaN needs the isfinite test, because it would slip past the comparison with
    // 0.
    if (panel_->isClosed() || !std::isfinite(panel_->spinSystem().mhz) || panel_->spinSystem().mhz <= 0)
      return std::nullopt;
    return panel_->spinSystem().mhz;
  });
}

// Tells addFiles whether to go on with a file, asking the user when its unit is in doubt. True
// does not mean that the file is sound: a file that cannot be read also gets true, so that adding
// it reports the error once. On false, refusal holds a text only when there is no dialog to ask
// with; it stays empty when the user cancels.
bool ViewerWindow::unitFits(const QString& path, QString& refusal) {
  // Asked only while the model panel is in use: its spin system says where the lines are.
  if (panel_->isClosed()) return true;
  bool unitOpen = false;
  Spectrum spectrum;
  try {
    spectrum = files_->read(path, unitOpen);
  } catch (const std::exception&) {
    return true;  // adding it names the fault
  }
  // A file that states its unit is not questioned, even if its lines lie far from those of the
  // model.
  if (!unitOpen) return true;
  QString problem;
  try {
    // Returns quietly when the unit is plausible for the model. Only a FitInputError is taken as
    // doubt about the unit and leads to the question; other exceptions let the file in.
    checkFrequencyUnit(spectrum, panel_->modelSystem(), path.toStdString());
    return true;
  } catch (const FitInputError& error) {
    problem = errorMessage(error);
  } catch (const std::exception&) {
    return true;  // a spin system that cannot be computed is the model panel's to report
  }
  if (!dialogs_.chooseTwoColumnUnit) {
    refusal = problem;
    return false;
  }
  switch (dialogs_.chooseTwoColumnUnit(this, problem)) {
    case UnitChoice::Ppm:
      // The unit belongs to files_ as a whole, not to this path. Later files of the same batch are
      // therefore read in it too, and the menu's check mark follows through unitChanged.
      files_->setMeasuredInPpm(true);
      return true;
    case UnitChoice::Hz:
      files_->setMeasuredInPpm(false);
      return true;
    case UnitChoice::Cancel:
      // The user chose to leave the file out, so refusal stays empty and no error follows.
      break;
  }
  return false;
}

void ViewerWindow::addFiles(const QStringList& paths) {
  // Problems are collected so that one bad file does not stop the rest: if the second of three
  // fails, the first and third are still added and one message comes at the end.
  QStringList problems;
  for (const QString& path : paths) {
    QString refusal;
    if (!unitFits(path, refusal)) {
      // An empty refusal means a cancelled question, which is passed over in silence.
      if (!refusal.isEmpty()) problems << refusal;
      continue;
    }
    const QString error = files_->add(path);
    if (!error.isEmpty()) problems << error;
  }
  showProblems(problems);
}

QString ViewerWindow::spectraFolder() const {
  // The spectra of a study usually lie beside its spin system.
  const QString spinSystem = panel_->spinSystemPath();
  // Without a spin-system file the result is empty, and the dialog then starts in the working
  // folder.
  return spinSystem.isEmpty() ? QString() : QFileInfo(spinSystem).absolutePath();
}

void ViewerWindow::redraw() {
  statusBar()->clearMessage();
  // The files place their spectra on one axis; the chart draws them as they are.
  QStringList problems = files_->axisProblems();
  // Each colour comes from the entry in shown() and not from a counter here. The list is passed
  // beside spectra(), so both have to run in the same order.
  std::vector<std::size_t> colours;
  for (const ShownSpectrum& shown : files_->shown()) colours.push_back(shown.colour);
  for (const std::string& problem : chart_->setSpectra(files_->spectra(), colours))
    problems << QString::fromStdString(problem);
  QStringList names;
  for (const QString& path : files_->paths()) names << QFileInfo(path).fileName();
  setWindowTitle(tr("vorlamm-view - %1").arg(names.join(QStringLiteral(", "))));
  // Comes after setSpectra, because the handler of modelCurveShown looks for the model's spectrum
  // among those the chart holds; told earlier, it would search the old ones.
  panel_->spectraChanged();
  // Residuals belong to the data they were fitted to.
  strip_->clear();
  // Left to the end because the desktop's message box blocks until it is closed; by then the
  // chart, title and strip are up to date behind it.
  showProblems(problems);
}

void ViewerWindow::showProblems(const QStringList& problems) {
  // An empty list shows nothing, so callers need not test for problems themselves.
  if (!problems.isEmpty()) dialogs_.showError(this, problems.join(QStringLiteral("\n")));
}

void ViewerWindow::exportShownPicture() {
  const QString path = dialogs_.choosePictureFile(this);
  if (path.isEmpty()) return;
  try {
    // The ending decides: .jdx and .csv write the spectra as data, and any other name goes to the
    // picture writer. Only the picture is given the visible range, so zooming does not cut
    // exported data, and its size is pictureSize_ and not that of the window.
    if (spectrumExportFormatOf(path.toStdString())) {
      exportSpectra(chart_->spectra(), path.toStdString(), chart_->settings().mhz);
    } else {
      exportPicture(chart_->spectra(), chart_->settings(), chart_->visibleRange(), path, pictureSize_);
    }
  } catch (const std::runtime_error& error) {  // PictureError, or the writers' IoError and Error
    dialogs_.showError(this, fileErrorReason(path, error));
  }
}

void ViewerWindow::bringOnScreen(QDockWidget* dock) {
  // A floating dock kept from another screen, or from a larger one, is moved to where it
  // can be seen whole on the screen of the main window, or as much of it as fits.
  QScreen* screen = this->screen();
  if (screen != nullptr) {
    const QRect available = screen->availableGeometry();
    QRect frame = dock->frameGeometry();
    // A dock that can already be seen whole keeps its size and place and is only raised.
    if (!available.contains(frame)) {
      // The frame adds a title bar and borders that resize does not count. With a dock of 490x1160
      // in a frame of 500x1200 the margins are 10x40; on an available area of 1920x1040 the dock
      // shrinks to 490x1000 and its frame to 500x1040.
      const QSize margins = frame.size() - dock->size();
      dock->resize(dock->size().boundedTo(available.size() - margins));
      frame.setSize(dock->size() + margins);
      // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919, a frame 500
      // wide may start at 1420 at most, so one at 1800 moves there. The size is bounded first
      // because std::clamp needs a lower limit that is not above the upper one.
      frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() + 1 - frame.width()));
      frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() + 1 - frame.height()));
      // For a window of its own, move places the corner of the frame, so the frame's corner is
      // passed and not the dock's.
      dock->move(frame.topLeft());
    }
  }
  dock->raise();
  dock->activateWindow();
}

void ViewerWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Floating docks restored with the window come in front of it once it shows.
  for (QDockWidget* dock : {static_cast<QDockWidget*>(panel_), static_cast<QDockWidget*>(series_), static_cast<QDockWidget*>(list_)}) {
    // Docks that were closed stay closed. The call is queued so that it runs after this event has
    // been handled, when the main window is up and can be covered.
    if (dock->isFloating() && !dock->isHidden())
      QMetaObject::invokeMethod(this, [this, dock] { bringOnScreen(dock); }, Qt::QueuedConnection);
  }
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
  // Asked before anything is stored: when the panel answers false, the window stays open and the
  // kept settings stay as they were.
  if (!panel_->maybeSaveChanges()) {
    event->ignore();
    return;
  }
  QSettings settings;
  // Taken while the docks are still in place, before the base class handles the closing.
  settings.setValue(viewer_settings::kWindowGeometry, saveGeometry());
  settings.setValue(viewer_settings::kWindowState, saveState());
  panel_->saveSettings(settings);
  series_->saveSettings(settings);
  QMainWindow::closeEvent(event);
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Files and Bruker folders; a drop of other folders alone is refused at once.
  for (const QString& path : localFiles(event->mimeData())) {
    // One usable path is enough to accept the drag. Without acceptance here Qt sends no dropEvent.
    if (isSpectrumPath(path.toStdString())) {
      event->acceptProposedAction();
      return;
    }
  }
}

void ViewerWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = localFiles(event->mimeData());
  if (paths.isEmpty()) return;
  // Accepted before addFiles, which may wait on a question to the user. All local paths are passed
  // on, also those that dragEnterEvent would not have accepted alone, so that addFiles can name
  // what is wrong with them.
  event->acceptProposedAction();
  addFiles(paths);
}

}  // namespace vorlamm
