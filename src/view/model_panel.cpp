#include "view/model_panel.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QUndoCommand>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "base/errors.h"
#include "core/calc_run.h"
#include "core/spin_system.h"
#include "files/number_syntax.h"
#include "files/spin_system_editing.h"
#include "files/spin_system_writer.h"
#include "fit/measured_range.h"
#include "fit/model_curve.h"
#include "files/spin_system_reader.h"
#include "view/error_text.h"
#include "view/viewer_settings.h"

namespace vorlamm {

namespace {

using namespace viewer_settings;

constexpr double kFirstRate = 100;

QString numberText(double value) { return QString::fromStdString(shortestRealText(value)); }

// Returns the value of a range end as a run reads its range fields, or nothing.
std::optional<long double> rangeEnd(const QString& text) {
  const std::optional<long double> value = parseFieldReal(text.trimmed().toStdString(), ".");
  if (!value || !std::isfinite(static_cast<double>(*value))) return std::nullopt;
  return value;
}

// Returns why a range cannot be drawn, or an empty text when it can.
QString rangeProblem(const OwnRange& range) {
  const std::optional<long double> from = rangeEnd(range.from), to = rangeEnd(range.to);
  if (!from) return ModelPanel::tr("'%1' is no ppm value for the start of the range").arg(range.from);
  if (!to) return ModelPanel::tr("'%1' is no ppm value for the end of the range").arg(range.to);
  if (*from == *to) return ModelPanel::tr("the range must not start where it ends");
  if (range.points < 2 || range.points > max_points) {
    return ModelPanel::tr("the range takes 2 to %1 points").arg(max_points);
  }
  return QString();
}

}  // namespace

// One change of the spin system, undone by showing the system (and file) before it.
namespace {

// Returns the text of the count line of the spin-system file at `path` after the count: a
// title the file's writer gave it, which a save keeps.
QString countLineTitle(const QString& path) {
  SpinSystemReader fin(path.toStdString());
  fin.readInteger();
  return QString::fromStdString(fin.readLineRest());
}

}  // namespace

class SpinSystemEdit : public QUndoCommand {
 public:
  // `afterTitle` is the count line's title after the edit; none keeps the one shown.
  SpinSystemEdit(ModelPanel* panel, SpinSystemValues after, QString afterPath, bool alreadyShown,
                 const QString& text, std::optional<QString> afterTitle = std::nullopt)
      : QUndoCommand(text),
        panel_(panel),
        before_(panel->values_),
        after_(std::move(after)),
        beforePath_(panel->path_),
        afterPath_(std::move(afterPath)),
        beforeTitle_(panel->title_),
        afterTitle_(afterTitle.value_or(panel->title_)),
        alreadyShown_(alreadyShown) {}

  void undo() override {
    panel_->title_ = beforeTitle_;
    apply(before_, beforePath_, true);
  }
  void redo() override {
    // An edit typed into a table is shown already: rebuilding the table now would pull
    // the cell from under the editor that is still committing it.
    panel_->title_ = afterTitle_;
    apply(after_, afterPath_, !alreadyShown_);
    alreadyShown_ = false;
  }

 private:
  void apply(const SpinSystemValues& values, const QString& path, bool show) {
    const bool changed = values != panel_->values_;
    panel_->path_ = path;
    if (show) {
      panel_->showSpinSystem(values);
    } else {
      panel_->values_ = values;
      panel_->requestCurve();
    }
    panel_->updateTitle();
    if (changed) emit panel_->spinSystemChanged();
  }

  ModelPanel* panel_;
  SpinSystemValues before_, after_;
  QString beforePath_, afterPath_;
  QString beforeTitle_, afterTitle_;
  bool alreadyShown_;
};

// One change of the rate, undone by showing the rate before it. The steps of one drag of
// the slider merge into one change; the spin system's file is not touched by any.
class RateEdit : public QUndoCommand {
 public:
  RateEdit(ModelPanel* panel, double before, double after, bool alreadyShown, bool continuesDrag,
           const QString& text)
      : QUndoCommand(text),
        panel_(panel),
        before_(before),
        after_(after),
        alreadyShown_(alreadyShown),
        continuesDrag_(continuesDrag) {}

  void undo() override { panel_->showRate(before_); }
  void redo() override {
    if (alreadyShown_) {
      panel_->committedRate_ = after_;
    } else {
      panel_->showRate(after_);
    }
    alreadyShown_ = false;
  }
  int id() const override { return kId; }
  bool mergeWith(const QUndoCommand* other) override {
    const auto* next = static_cast<const RateEdit*>(other);
    if (!next->continuesDrag_) return false;
    after_ = next->after_;
    setObsolete(after_ == before_);
    return true;
  }

 private:
  static constexpr int kId = 1;
  ModelPanel* panel_;
  double before_, after_;
  bool alreadyShown_;
  bool continuesDrag_;
};

ModelPanel::ModelPanel(SpectrumFiles* files, SpectrumChart* chart, ViewerDialogs dialogs, QWidget* parent)
    : QDockWidget(tr("Model"), parent),
      files_(files),
      chart_(chart),
      dialogs_(std::move(dialogs)),
      values_(defaultSpinSystem()),
      undo_(new QUndoStack(this)),
      worker_(new ModelCurveWorker(this)),
      newAction_(new QAction(tr("&New spin system"), this)),
      openAction_(new QAction(tr("Open &spin system..."), this)),
      saveAction_(new QAction(tr("&Save spin system"), this)),
      saveAsAction_(new QAction(tr("Save spin system &as..."), this)),
      undoAction_(undo_->createUndoAction(this, tr("&Undo"))),
      redoAction_(undo_->createRedoAction(this, tr("&Redo"))) {
  setObjectName(QStringLiteral("modelPanel"));
  setAccessibleName(tr("Model panel"));

  const auto describe = [](QAction* action, QKeySequence keys, const QString& tip) {
    action->setShortcut(keys);
    action->setToolTip(tip);
    action->setStatusTip(tip);
  };
  describe(newAction_, QKeySequence::New, tr("Start a new spin system of two sites"));
  describe(openAction_, QKeySequence(QStringLiteral("Ctrl+Shift+O")),
           tr("Open a spin-system file into the model panel"));
  describe(saveAction_, QKeySequence::Save,
           tr("Save the spin system in the file format the main window and vorlamm-calc read"));
  describe(saveAsAction_, QKeySequence(QStringLiteral("Ctrl+Shift+S")),
           tr("Save the spin system under another name"));
  describe(undoAction_, QKeySequence::Undo, tr("Undo the last change of the spin system or the rate"));
  describe(redoAction_, QKeySequence::Redo, tr("Redo the change of the spin system or the rate last undone"));
  connect(newAction_, &QAction::triggered, this, &ModelPanel::newSpinSystem);
  connect(openAction_, &QAction::triggered, this, [this] {
    const QString path =
        dialogs_.chooseSpinSystemToOpen ? dialogs_.chooseSpinSystemToOpen(this, startFolder()) : QString();
    if (!path.isEmpty()) openSpinSystem(path);
  });
  connect(saveAction_, &QAction::triggered, this, &ModelPanel::save);
  connect(saveAsAction_, &QAction::triggered, this, &ModelPanel::saveAs);
  connect(worker_, &ModelCurveWorker::finished, this, &ModelPanel::drawResult);

  // The panel scrolls rather than make the window taller than a low screen.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("modelPanelScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // focus goes to the controls, which it scrolls into view
  scroll->setWidget(buildContents());
  setWidget(scroll);
  restoreSettings();
  committedRate_ = rate();
  showSpinSystem(values_);
  markSaved();
}

QWidget* ModelPanel::buildContents() {
  auto* contents = new QWidget(this);
  auto* layout = new QVBoxLayout(contents);

  auto* fileRow = new QHBoxLayout;
  for (QAction* action : {newAction_, openAction_, saveAction_, saveAsAction_}) {
    auto* button = new QToolButton(contents);
    button->setDefaultAction(action);
    button->setAccessibleName(action->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    fileRow->addWidget(button);
  }
  fileRow->addStretch(1);
  layout->addLayout(fileRow);

  fileLabel_ = new QLabel(contents);
  fileLabel_->setAccessibleName(tr("Spin-system file"));
  fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(fileLabel_);

  auto* form = new QFormLayout;
  mhzField_ = new QLineEdit(contents);
  mhzField_->setAccessibleName(tr("Spectrometer frequency"));
  mhzField_->setToolTip(tr("The spectrometer frequency in MHz: a shift of 1 ppm is this many Hz"));
  form->addRow(tr("Spectrometer / MHz"), mhzField_);
  layout->addLayout(form);

  layout->addWidget(new QLabel(tr("Sites"), contents));
  sites_ = new SitesTable(contents);
  layout->addWidget(sites_, 3);
  auto* siteRow = new QHBoxLayout;
  addSite_ = new QPushButton(tr("Add site"), contents);
  addSite_->setAccessibleName(tr("Add site"));
  addSite_->setToolTip(tr("Add a site 0.5 ppm above the last one (at most %1 sites)").arg(kMostEditedSites));
  removeSite_ = new QPushButton(tr("Remove site"), contents);
  removeSite_->setAccessibleName(tr("Remove site"));
  removeSite_->setToolTip(tr("Remove the selected site, or the last one, with its exchange pairs"));
  siteRow->addWidget(addSite_);
  siteRow->addWidget(removeSite_);
  siteRow->addStretch(1);
  layout->addLayout(siteRow);

  layout->addWidget(new QLabel(tr("Exchange coefficients (row a, column b: pair a, b)"), contents));
  coefficients_ = new CoefficientsTable(contents);
  layout->addWidget(coefficients_, 3);

  layout->addWidget(new QLabel(tr("Rate"), contents));
  rateControl_ = new RateControl(contents);
  layout->addWidget(rateControl_);

  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(new QLabel(tr("Without spectra: from"), contents));
  fromField_ = new QLineEdit(contents);
  toField_ = new QLineEdit(contents);
  pointsField_ = new QLineEdit(contents);
  fromField_->setAccessibleName(tr("Range from"));
  fromField_->setToolTip(tr("Where the model is drawn when no spectrum is shown: the start in ppm"));
  toField_->setAccessibleName(tr("Range to"));
  toField_->setToolTip(tr("Where the model is drawn when no spectrum is shown: the end in ppm"));
  pointsField_->setAccessibleName(tr("Range points"));
  pointsField_->setToolTip(
      tr("The number of points drawn when no spectrum is shown, 2 to %1").arg(max_points));
  rangeRow->addWidget(fromField_);
  rangeRow->addWidget(new QLabel(tr("to"), contents));
  rangeRow->addWidget(toField_);
  rangeRow->addWidget(new QLabel(tr("ppm,"), contents));
  rangeRow->addWidget(pointsField_);
  rangeRow->addWidget(new QLabel(tr("points"), contents));
  layout->addLayout(rangeRow);

  status_ = new ResultLabel(tr("Model status"), contents);
  status_->setToolTip(tr("What the model curve shows, or why none is drawn"));
  layout->addWidget(status_);

  rateFit_ = new PanelRateFit(
      files_, chart_, dialogs_, [this] { return values_; }, [this] { return rate(); }, contents);
  layout->addWidget(rateFit_);
  connect(rateFit_, &PanelRateFit::rateFitted, this, [this](double rate) {
    const QString spectrum = rateFit_->lastOutcome() ? QString::fromStdString(rateFit_->lastOutcome()->request.spectrumName)
                                                     : QString();
    changeRate(rate, false, tr("Fit rate to %1").arg(spectrum));
  });
  // The curve is laid over the spectrum chosen for the fit.
  connect(rateFit_, &PanelRateFit::spectrumChosen, this, &ModelPanel::requestCurve);
  connect(this, &ModelPanel::spinSystemChanged, rateFit_,
          [this] { rateFit_->markStale(tr("the spin system changed")); });

  connect(sites_, &NumberTable::valuesEdited, this, &ModelPanel::takeTables);
  connect(coefficients_, &NumberTable::valuesEdited, this, &ModelPanel::takeTables);
  connect(sites_, &NumberTable::invalidEntry, this, &ModelPanel::showStatus);
  connect(coefficients_, &NumberTable::invalidEntry, this, &ModelPanel::showStatus);
  connect(mhzField_, &QLineEdit::editingFinished, this, &ModelPanel::takeFrequency);
  connect(addSite_, &QPushButton::clicked, this, &ModelPanel::addSite);
  connect(removeSite_, &QPushButton::clicked, this, &ModelPanel::removeSite);
  connect(rateControl_, &RateControl::rateChanged, this, [this](double rate) {
    // The steps of one drag after its first merge into that first one.
    const bool continuesDrag = rateControl_->slider()->isSliderDown() && dragSteps_ > 0;
    if (changeRate(rate, true, tr("Change rate"), continuesDrag) && rateControl_->slider()->isSliderDown())
      ++dragSteps_;
    requestCurve();
  });
  connect(rateControl_->slider(), &QSlider::sliderPressed, this, [this] { dragSteps_ = 0; });
  connect(rateControl_, &RateControl::invalidEntry, this, &ModelPanel::showStatus);
  for (QLineEdit* field : {fromField_, toField_, pointsField_}) {
    connect(field, &QLineEdit::editingFinished, this, &ModelPanel::takeRange);
  }
  return contents;
}

void ModelPanel::restoreSettings() {
  QSettings settings;
  bool ok = false;
  const double rate = settings.value(kRate).toDouble(&ok);
  rateControl_->setRate(ok && std::isfinite(rate) && rate >= 0 ? rate : kFirstRate);
  OwnRange range;
  range.from = settings.value(kRangeFrom, range.from).toString();
  range.to = settings.value(kRangeTo, range.to).toString();
  range.points = settings.value(kRangePoints, range.points).toInt();
  if (rangeProblem(range).isEmpty()) range_ = range;

  // The last file comes back quietly: if it is gone, the panel says so and starts anew.
  const QString last = settings.value(kSpinSystemFile).toString();
  if (last.isEmpty()) return;
  // An earlier viewer kept the path as given, relative to a working folder not recorded:
  // read from here it could name another file or none, so it is dropped, and said.
  if (QFileInfo(last).isRelative()) {
    settings.remove(kSpinSystemFile);
    showStatus(tr("The last spin system was kept as %1, relative to a folder no longer known; open it "
                  "again to have it come back")
                   .arg(last));
    return;
  }
  try {
    SpinSystemValues values = readSpinSystemValues(last.toStdString());
    if (values.sites.empty()) return;
    normalisedSpinSystem(values);
    values_ = std::move(values);
    path_ = last;
    title_ = countLineTitle(last);
  } catch (const std::exception& error) {
    showStatus(tr("The last spin system, %1, cannot be opened: %2").arg(last, spinSystemFileReason(error)));
  }
}

void ModelPanel::saveSettings(QSettings& settings) const {
  settings.setValue(kRate, rate());
  settings.setValue(kRangeFrom, range_.from);
  settings.setValue(kRangeTo, range_.to);
  settings.setValue(kRangePoints, range_.points);
  settings.setValue(kSpinSystemFile, path_);
}

void ModelPanel::showSpinSystem(const SpinSystemValues& system) {
  values_ = system;
  mhzField_->setText(numberText(system.mhz));
  sites_->setSites(system.sites);
  coefficients_->setCoefficients(system.sites.size(), system.coefficients);
  addSite_->setEnabled(system.sites.size() < kMostEditedSites);
  removeSite_->setEnabled(system.sites.size() > 1);
  fromField_->setText(range_.from);
  toField_->setText(range_.to);
  pointsField_->setText(QString::number(range_.points));
  requestCurve();
}

void ModelPanel::takeEdit(const SpinSystemValues& edited, const QString& what) {
  if (edited == values_) return;
  undo_->push(new SpinSystemEdit(this, edited, path_, true, what));
}

void ModelPanel::takeTables() {
  SpinSystemValues edited = values_;
  edited.sites = sites_->sites();
  edited.coefficients = coefficients_->coefficients();
  takeEdit(edited, tr("Edit spin system"));
}

void ModelPanel::takeFrequency() {
  const NumberRule rule{tr("spectrometer frequency"), 0.0, false};
  const std::optional<double> mhz = NumberTable::parseCell(mhzField_->text(), rule);
  if (!mhz) {
    showStatus(tr("'%1' is no spectrometer frequency: give a number above 0 in MHz").arg(mhzField_->text()));
    mhzField_->setText(numberText(values_.mhz));
    return;
  }
  mhzField_->setText(numberText(*mhz));
  SpinSystemValues edited = values_;
  edited.mhz = *mhz;
  takeEdit(edited, tr("Change spectrometer frequency"));
}

void ModelPanel::takeRange() {
  OwnRange range = range_;
  range.from = fromField_->text().trimmed();
  range.to = toField_->text().trimmed();
  const std::optional<std::int32_t> points = parseInteger32(pointsField_->text().toStdString());
  range.points = points ? *points : -1;
  if (range.from == range_.from && range.to == range_.to && range.points == range_.points) return;
  const QString problem = rangeProblem(range);
  if (!problem.isEmpty()) {
    showStatus(problem);
    fromField_->setText(range_.from);
    toField_->setText(range_.to);
    pointsField_->setText(QString::number(range_.points));
    return;
  }
  setOwnRange(range);
}

bool ModelPanel::setOwnRange(const OwnRange& range) {
  if (!rangeProblem(range).isEmpty()) return false;
  range_ = range;
  fromField_->setText(range_.from);
  toField_->setText(range_.to);
  pointsField_->setText(QString::number(range_.points));
  requestCurve();
  return true;
}

void ModelPanel::addSite() {
  if (values_.sites.size() >= kMostEditedSites) return;
  undo_->push(
      new SpinSystemEdit(this, withSiteAdded(values_, nextSite(values_)), path_, false, tr("Add site")));
}

void ModelPanel::removeSite() {
  if (values_.sites.size() <= 1) return;
  const int row = sites_->currentRow();
  const std::size_t index = row >= 0 && static_cast<std::size_t>(row) < values_.sites.size()
                                ? static_cast<std::size_t>(row)
                                : values_.sites.size() - 1;
  undo_->push(new SpinSystemEdit(this, withSiteRemoved(values_, index), path_, false, tr("Remove site")));
}

void ModelPanel::newSpinSystem() {
  const SpinSystemValues fresh = defaultSpinSystem();
  const auto [high, low] = rangeAroundShifts(fresh);
  range_.from = numberText(high);
  range_.to = numberText(low);
  undo_->push(new SpinSystemEdit(this, fresh, QString(), false, tr("New spin system"), QString()));
}

void ModelPanel::setSpinSystem(const SpinSystemValues& system) {
  if (system.sites.empty() || system.sites.size() > kMostEditedSites ||
      system.coefficients.size() != pairCount(system.sites.size())) {
    throw InternalError("a spin system of the panel needs 1 to 14 sites and a coefficient per pair");
  }
  if (system == values_) return;
  undo_->push(new SpinSystemEdit(this, system, path_, false, tr("Change spin system")));
}

bool ModelPanel::openSpinSystem(const QString& given) {
  // Kept absolute, so that the file comes back at the next start wherever it starts.
  const QString path = QFileInfo(given).absoluteFilePath();
  SpinSystemValues values;
  QString title;
  QString problem;
  try {
    values = readSpinSystemValues(path.toStdString());
    if (values.sites.empty()) {
      problem = tr("it has no sites");
    } else {
      normalisedSpinSystem(values);
      title = countLineTitle(path);
    }
  } catch (const std::exception& error) {
    problem = spinSystemFileReason(error);
  }
  if (!problem.isEmpty()) {
    if (dialogs_.showError) dialogs_.showError(this, tr("%1: %2").arg(given, problem));
    return false;
  }
  // Opening the file shown, as it is, changes nothing to undo.
  if (values != values_ || path != path_ || title != title_) {
    const auto [high, low] = rangeAroundShifts(values);
    range_.from = numberText(high);
    range_.to = numberText(low);
    undo_->push(
        new SpinSystemEdit(this, values, path, false, tr("Open %1").arg(QFileInfo(path).fileName()), title));
  }
  markSaved();
  QSettings().setValue(kSpinSystemFile, path);
  show();
  raise();
  return true;
}

bool ModelPanel::maybeSaveChanges() {
  if (!isModified() || !dialogs_.askToSaveChanges) return true;
  const QString name = path_.isEmpty() ? tr("new spin system") : QFileInfo(path_).fileName();
  switch (dialogs_.askToSaveChanges(this, name)) {
    case UnsavedChoice::Save:
      return save();
    case UnsavedChoice::Discard:
      return true;
    case UnsavedChoice::Cancel:
      return false;
  }
  return false;
}

bool ModelPanel::saveSpinSystem(const QString& given) {
  const QString path = QFileInfo(given).absoluteFilePath();
  try {
    writeSpinSystemFile(path.toStdString(), values_, title_.toStdString());
  } catch (const std::exception& error) {
    if (dialogs_.showError) dialogs_.showError(this, errorReason(error));
    return false;
  }
  path_ = path;
  markSaved();
  QSettings().setValue(kSpinSystemFile, path);
  return true;
}

bool ModelPanel::save() { return path_.isEmpty() ? saveAs() : saveSpinSystem(path_); }

bool ModelPanel::saveAs() {
  const QString start = path_.isEmpty() ? startFolder() + QStringLiteral("/spin.dat") : path_;
  const QString path =
      dialogs_.chooseSpinSystemToSave ? dialogs_.chooseSpinSystemToSave(this, start) : QString();
  return !path.isEmpty() && saveSpinSystem(path);
}

QString ModelPanel::startFolder() const {
  const QString last = path_.isEmpty() ? QSettings().value(kSpinSystemFile).toString() : path_;
  return last.isEmpty() ? QString() : QFileInfo(last).absolutePath();
}

void ModelPanel::setRate(double rate) {
  if (!std::isfinite(rate) || rate < 0) return;
  changeRate(rate, false, tr("Change rate"));
}

bool ModelPanel::changeRate(double rate, bool alreadyShown, const QString& what, bool continuesDrag) {
  if (rate == committedRate_ && !continuesDrag) {
    if (!alreadyShown) showRate(rate);
    return false;
  }
  undo_->push(new RateEdit(this, committedRate_, rate, alreadyShown, continuesDrag, what));
  return true;
}

void ModelPanel::showRate(double rate) {
  committedRate_ = rate;
  rateControl_->setRate(rate);
  requestCurve();
}

bool ModelPanel::isModified() const { return values_ != savedValues_ || path_ != savedPath_; }

void ModelPanel::markSaved() {
  savedValues_ = values_;
  savedPath_ = path_;
  updateTitle();
}

void ModelPanel::updateTitle() {
  const QString name = path_.isEmpty() ? tr("new spin system") : QFileInfo(path_).fileName();
  const QString mark = isModified() ? QStringLiteral(" *") : QString();
  setWindowTitle(tr("Model: %1").arg(name) + mark);
  fileLabel_->setText((path_.isEmpty() ? name : path_) + mark);
  fileLabel_->setToolTip(isModified() ? tr("The spin system's file; * : changed since it was opened or saved")
                                      : tr("The file the spin system was opened from or saved to"));
}

bool ModelPanel::isClosed() const { return isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide); }

void ModelPanel::setVisible(bool visible) {
  QDockWidget::setVisible(visible);
  requestCurve();
}

void ModelPanel::requestCurve() {
  if (!chart_ || worker_ == nullptr) return;
  if (isClosed()) {
    plan_ = DrawPlan{};
    drawn_ = DrawnModelCurve{};
    if (chart_->modelSeries() != nullptr) chart_->setModelCurve(std::nullopt);
    return;
  }
  ModelCurveJob job;
  DrawPlan plan;
  plan.rate = job.rate = rate();
  try {
    job.system = normalisedSpinSystem(values_);
    if (files_ && !files_->shown().empty()) {
      // On the points of the spectrum chosen for the fit (else the first), on the axis the
      // spectra are shown on; ppm become Hz with the axis' spectrometer frequency, or the
      // spin system's when it has none.
      const std::vector<ShownSpectrum>& shown = files_->shown();
      const QString chosen = rateFit_ != nullptr ? rateFit_->chosenPath() : QString();
      auto under = std::find_if(shown.begin(), shown.end(), [&](const ShownSpectrum& s) { return s.path == chosen; });
      if (under == shown.end()) under = shown.begin();
      const Spectrum& overlaid = under->spectrum;
      // A spectrum whose frequencies lie over the lines only in the other unit is not
      // scaled under the model: the status says which file, both ranges and the remedy.
      if (const Spectrum* read = files_->asRead(under->path))
        checkFrequencyUnit(*read, job.system, read->name);
      const FrequencyAxis& axis = files_->axis();
      plan.unit = axis.unit;
      plan.mhz = axis.mhz ? axis.mhz : std::optional<double>(values_.mhz);
      plan.x = overlaid.x;
      plan.overSpectrum = QString::fromStdString(overlaid.name);
      job.measured = overlaid.y;
      job.hz = overlaid.x;
      if (axis.unit == FrequencyUnit::Ppm) {
        for (double& x : job.hz) x *= *plan.mhz;
      }
    } else {
      job.hz = runGridFrequencies(*rangeEnd(range_.from), *rangeEnd(range_.to), range_.points, values_.mhz);
      plan.unit = FrequencyUnit::Ppm;
      plan.mhz = values_.mhz;
      plan.x.reserve(job.hz.size());
      for (double hz : job.hz) plan.x.push_back(hz / values_.mhz);
    }
  } catch (const std::exception& error) {
    plan_ = DrawPlan{};
    drawn_ = DrawnModelCurve{};
    chart_->setModelCurve(std::nullopt);
    showStatus(tr("No model curve: %1").arg(modelErrorReason(error)));
    emit modelCurveShown();
    return;
  }
  plan.hz = job.hz;
  plan.serial = worker_->request(std::move(job));
  plan_ = std::move(plan);
}

void ModelPanel::drawResult(const ModelCurveResult& result) {
  if (!chart_ || isClosed() || result.serial != plan_.serial) return;
  if (!result.failure.isEmpty()) {
    drawn_ = DrawnModelCurve{};
    chart_->setModelCurve(std::nullopt);
    showStatus(tr("No model curve: %1").arg(result.failure));
    emit modelCurveShown();
    return;
  }
  Spectrum curve;
  curve.name = tr("model, k = %1 s⁻¹").arg(numberText(plan_.rate)).toStdString();
  curve.unit = plan_.unit;
  curve.mhz = plan_.mhz;
  curve.x = plan_.x;
  curve.y = result.values;
  const bool over = !plan_.overSpectrum.isEmpty();
  if (over) {
    for (double& y : curve.y) y = result.overlay.scale * y + result.overlay.baseline;
  }
  chart_->setModelCurve(std::move(curve));

  drawn_.rate = plan_.rate;
  drawn_.hz = plan_.hz;
  drawn_.values = result.values;
  drawn_.overlay = result.overlay;
  drawn_.overSpectrum = plan_.overSpectrum;
  if (over) {
    showStatus(tr("k = %1 s⁻¹, laid over %2 (× %3 %4 %5)")
                   .arg(numberText(plan_.rate), plan_.overSpectrum,
                        QString::number(result.overlay.scale, 'g', 4),
                        result.overlay.baseline < 0 ? QStringLiteral("−") : QStringLiteral("+"),
                        QString::number(std::fabs(result.overlay.baseline), 'g', 4)));
  } else {
    showStatus(tr("k = %1 s⁻¹, %2 points from %3 to %4 ppm")
                   .arg(numberText(plan_.rate), QString::number(plan_.hz.size()), range_.from, range_.to));
  }
  emit modelCurveShown();
}

void ModelPanel::showStatus(const QString& text) { status_->setText(text); }

}  // namespace vorlamm
