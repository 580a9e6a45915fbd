/*
 * Runs the dock panel that shows and edits a spin system and a rate and keeps the matching model
 * curve on the spectrum chart. Edits are pushed on undo_ as commands; the push runs redo() at
 * once, and it is redo() that writes values_, coupled_, path_ or committedRate_. From there
 * requestCurve() builds a job and a DrawPlan, and drawResult() draws a result only while its
 * serial is still the plan's. coupled_ is null for uncoupled sites; otherwise it is the system
 * itself, and values_ holds a flat copy derived from it. The widgets are built first, then the
 * settings are restored into them, then the first curve is requested.
 */
#include "view/model_panel.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include "coupled/coupled_file.h"
#include "coupled/coupled_file_name.h"
#include "files/number_syntax.h"
#include "files/spin_system_editing.h"
#include "files/spin_system_writer.h"
#include "fit/coupled_model.h"
#include "fit/measured_range.h"
#include "fit/model_curve.h"
#include "files/spin_system_reader.h"
#include "view/error_text.h"
#include "view/viewer_settings.h"

namespace vorlamm {

namespace {

using namespace viewer_settings;

// In s⁻¹; used when the settings hold no rate, or one that is negative, not finite or not a
// number.
constexpr double kFirstRate = 100;

// Text made here is also stored in range_ and parsed again by rangeEnd(), so it has to stay in a
// form that parseFieldReal() accepts.
QString numberText(double value) { return QString::fromStdString(shortestRealText(value)); }

// Returns the value of a range end as a run reads its range fields, or nothing.
std::optional<long double> rangeEnd(const QString& text) {
  // Parsed as long double, but tested for finiteness as a double: where long double is the wider
  // type it can hold 1e400, which a double cannot, and such an end is refused.
  const std::optional<long double> value = parseFieldReal(text.trimmed().toStdString(), ".");
  if (!value || !std::isfinite(static_cast<double>(*value))) return std::nullopt;
  return value;
}

// Returns why a range cannot be drawn, or an empty text when it can.
QString rangeProblem(const OwnRange& range) {
  // The checks run in the order of the fields and the first problem found is the one told.
  // requestCurve() dereferences both parsed ends without a test, so text that is put into range_
  // must be readable by rangeEnd().
  const std::optional<long double> from = rangeEnd(range.from), to = rangeEnd(range.to);
  if (!from) return ModelPanel::tr("'%1' is no ppm value for the start of the range").arg(range.from);
  if (!to) return ModelPanel::tr("'%1' is no ppm value for the end of the range").arg(range.to);
  // Only equal ends are refused. A range may run downwards, as ppm axes usually do: from 10 to 0
  // passes just as 0 to 10 does.
  if (*from == *to) return ModelPanel::tr("the range must not start where it ends");
  // takeRange() hands over -1 for a count it could not read, and a stored setting that is no
  // number arrives as 0; both end here.
  if (range.points < 2 || range.points > max_points) {
    return ModelPanel::tr("the range takes 2 to %1 points").arg(max_points);
  }
  return QString();
}

}  // namespace

// One change of the spin system, undone by showing the system (and file) before it.
namespace {

// Returns the values the panel keeps for a coupled system: its spectrometer frequency and
// its spins as sites, each with its species' population and T2, and no exchange.
SpinSystemValues spinsAsSites(const CoupledSystem& system) {
  // The flat copy lets code that only needs shifts and the spectrometer frequency, such as the
  // range chosen on opening and the ppm conversion in requestCurve(), work the same for both kinds
  // of system. The couplings are lost in it, so it must not be used to compute or save a coupled
  // system.
  SpinSystemValues values;
  values.mhz = system.mhz;
  for (const CoupledSpecies& species : system.species) {
    // Sites follow the order of the species and, within one, of its spins. A species of population
    // 0.7 with two spins and one of 0.3 with one spin give three sites, with populations 0.7, 0.7
    // and 0.3: the species' value is repeated, not divided.
    for (const CoupledSpin& spin : species.spins)
      values.sites.push_back({spin.ppm, species.population, species.t2});
  }
  // One zero for each pair of sites keeps the coefficient count in step with the site count.
  values.coefficients.assign(pairCount(values.sites.size()), 0.0);
  return values;
}

// Returns the coupled system in the file at `path`, which must name one.
std::shared_ptr<const CoupledSystem> readCoupled(const QString& path) {
  // The object is const because the panel, its saved state and the undo steps share it.
  // isModified() compares these pointers, so an edit must put a new object in place rather than
  // change this one.
  return std::make_shared<const CoupledSystem>(readCoupledSystem(path.toStdString()));
}

// Returns whether two coupled systems (or none) are the same: the same object, or systems
// whose files would read the same.
bool sameCoupled(const std::shared_ptr<const CoupledSystem>& a,
                 const std::shared_ptr<const CoupledSystem>& b) {
  // Covers two null pointers as well, so that the next line is reached only when at least one
  // system exists.
  if (a == b) return true;
  // Exactly one is null here: a coupled system never equals uncoupled sites, even if the flat
  // values agree.
  if (!a || !b) return false;
  return coupledSystemText(*a) == coupledSystemText(*b);
}

// Returns the text of the count line of the spin-system file at `path` after the count: a
// title the file's writer gave it, which a save keeps.
QString countLineTitle(const QString& path) {
  // Opens the file a second time, apart from the reading of its values. The count has to be read
  // first, because the title is what remains of that line after it.
  SpinSystemReader fin(path.toStdString());
  fin.readInteger();
  return QString::fromStdString(fin.readLineRest());
}

}  // namespace

// Holds the whole state on both sides of a change: values, coupled system, path and title. The
// constructor takes the earlier side from the panel, so a command must be created before the
// panel's members are altered. QUndoStack::push() then calls redo(), which makes the change;
// callers do not set values_ themselves. The class keeps the default id of -1, so its steps never
// merge.
class SpinSystemEdit : public QUndoCommand {
 public:
  // `afterCoupled` is the coupled system after the edit, null for uncoupled sites;
  // `afterTitle` is the count line's title after the edit; none keeps the one shown.
  SpinSystemEdit(ModelPanel* panel, SpinSystemValues after, std::shared_ptr<const CoupledSystem> afterCoupled,
                 QString afterPath, bool alreadyShown, const QString& text,
                 std::optional<QString> afterTitle = std::nullopt)
      : QUndoCommand(text),
        panel_(panel),
        before_(panel->values_),
        after_(std::move(after)),
        beforeCoupled_(panel->coupled_),
        afterCoupled_(std::move(afterCoupled)),
        beforePath_(panel->path_),
        afterPath_(std::move(afterPath)),
        beforeTitle_(panel->title_),
        afterTitle_(afterTitle.value_or(panel->title_)),
        alreadyShown_(alreadyShown) {}

  void undo() override {
    // The title is restored along with the path, since a later save writes title_ into the file's
    // count line.
    panel_->title_ = beforeTitle_;
    apply(before_, beforeCoupled_, beforePath_, true);
  }
  void redo() override {
    // An edit typed into a table is shown already: rebuilding the table now would pull
    // the cell from under the editor that is still committing it.
    panel_->title_ = afterTitle_;
    // An undo always rebuilds the tables, but the first redo of a typed edit does not.
    apply(after_, afterCoupled_, afterPath_, !alreadyShown_);
    // Holds for the first redo only. After an undo the tables show the earlier values, so the next
    // redo has to fill them again.
    alreadyShown_ = false;
  }

 private:
  // Common path of undo and redo. With `show` the widgets are refilled, which also requests a
  // curve; without it the tables already hold the values and only values_ and the curve follow.
  void apply(const SpinSystemValues& values, const std::shared_ptr<const CoupledSystem>& coupled,
             const QString& path, bool show) {
    // Must be worked out before the members are overwritten below, or both sides would be the
    // same. A step that changes only the path, such as opening a copy of the same system, then
    // emits no spinSystemChanged and does not mark the fitted rate as stale.
    const bool changed = values != panel_->values_ || !sameCoupled(coupled, panel_->coupled_);
    panel_->path_ = path;
    // A different coupled object forces a full refresh whatever the caller said, because the short
    // branch leaves coupled_ and the visible editor as they are.
    if (show || coupled != panel_->coupled_) {
      panel_->showSpinSystem(values, coupled);
    } else {
      panel_->values_ = values;
      panel_->requestCurve();
    }
    // Comes after values_, coupled_ and path_ are in place, as the mark for unsaved changes is
    // found by comparing these with the saved ones.
    panel_->updateTitle();
    if (changed) emit panel_->spinSystemChanged();
  }

  ModelPanel* panel_;
  SpinSystemValues before_, after_;
  std::shared_ptr<const CoupledSystem> beforeCoupled_, afterCoupled_;
  QString beforePath_, afterPath_;
  QString beforeTitle_, afterTitle_;
  bool alreadyShown_;
};

// One change of the rate, undone by showing the rate before it. The steps of one drag of
// the slider merge into one change; the spin system's file is not touched by any.
class RateEdit : public QUndoCommand {
 public:
  // The earlier rate is passed in rather than read from the control: when a slider move arrives
  // here the control already shows the new rate.
  RateEdit(ModelPanel* panel, double before, double after, bool alreadyShown, bool continuesDrag,
           const QString& text)
      : QUndoCommand(text),
        panel_(panel),
        before_(before),
        after_(after),
        alreadyShown_(alreadyShown),
        continuesDrag_(continuesDrag) {}

  // showRate() moves the control, sets committedRate_ and requests a curve, so undoing needs
  // nothing more.
  void undo() override { panel_->showRate(before_); }
  void redo() override {
    // For a change made in the control itself only the committed rate is brought up to date; the
    // handler of rateChanged requests the curve afterwards. A later redo takes the other branch,
    // since the control then shows the earlier rate.
    if (alreadyShown_) {
      panel_->committedRate_ = after_;
    } else {
      panel_->showRate(after_);
    }
    alreadyShown_ = false;
  }
  // QUndoStack offers a new command to mergeWith() only when both ids are equal and not -1. That
  // makes the cast in mergeWith() valid, so no other command class on this stack may return this
  // id.
  int id() const override { return kId; }
  // The stack has already run the new step's redo() when it asks, so only the end value is taken
  // over. With 100 → 150 kept and 150 → 200 offered, the kept step becomes 100 → 200 and one undo
  // returns to 100.
  bool mergeWith(const QUndoCommand* other) override {
    const auto* next = static_cast<const RateEdit*>(other);
    // The first step of a drag and a typed rate do not set the flag, so each starts an undo step
    // of its own.
    if (!next->continuesDrag_) return false;
    after_ = next->after_;
    // A drag from 100 to 150 and back to 100 changes nothing in the end; marked obsolete, the step
    // is taken off the stack by QUndoStack.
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
  // Needs the widgets of buildContents(), since it sets the rate control. It fills values_,
  // coupled_, path_ and title_ directly, without the undo stack, so restoring the last file cannot
  // be undone.
  restoreSettings();
  // Taken from the control after restoring, so that the first change of the rate has the right
  // value to go back to.
  committedRate_ = rate();
  showSpinSystem(values_, coupled_);
  // What was restored, or the default system, counts as saved: the panel starts without the mark
  // for unsaved changes.
  markSaved();
}

// Creates the widgets first and connects their signals towards the end. The contents are returned
// without values; restoreSettings() and showSpinSystem() fill them in. Both the editor for
// uncoupled sites and the tables for a coupled system are created, and showSpinSystem() chooses
// which one is visible.
QWidget* ModelPanel::buildContents() {
  auto* contents = new QWidget(this);
  auto* layout = new QVBoxLayout(contents);

  auto* fileRow = new QHBoxLayout;
  for (QAction* action : {newAction_, openAction_, saveAction_, saveAsAction_}) {
    auto* button = new QToolButton(contents);
    button->setDefaultAction(action);
    // A screen reader should not read out the mnemonic mark or the dots: "Open &spin system..."
    // becomes "Open spin system".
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

  // Uncoupled sites are edited here; a coupled system is shown in the tables below instead.
  sitesEditor_ = new QWidget(contents);
  auto* editor = new QVBoxLayout(sitesEditor_);
  editor->setContentsMargins(0, 0, 0, 0);
  editor->addWidget(new QLabel(tr("Sites"), sitesEditor_));
  sites_ = new SitesTable(sitesEditor_);
  editor->addWidget(sites_, 3);
  auto* siteRow = new QHBoxLayout;
  addSite_ = new QPushButton(tr("Add site"), sitesEditor_);
  addSite_->setAccessibleName(tr("Add site"));
  addSite_->setToolTip(tr("Add a site 0.5 ppm above the last one (at most %1 sites)").arg(kMostEditedSites));
  removeSite_ = new QPushButton(tr("Remove site"), sitesEditor_);
  removeSite_->setAccessibleName(tr("Remove site"));
  removeSite_->setToolTip(tr("Remove the selected site, or the last one, with its exchange pairs"));
  siteRow->addWidget(addSite_);
  siteRow->addWidget(removeSite_);
  siteRow->addStretch(1);
  editor->addLayout(siteRow);

  editor->addWidget(new QLabel(tr("Exchange coefficients (row a, column b: pair a, b)"), sitesEditor_));
  coefficients_ = new CoefficientsTable(sitesEditor_);
  editor->addWidget(coefficients_, 3);
  layout->addWidget(sitesEditor_, 6);

  coupledView_ = new QWidget(contents);
  auto* coupled = new QVBoxLayout(coupledView_);
  coupled->setContentsMargins(0, 0, 0, 0);
  coupledTitle_ = new QLabel(coupledView_);
  coupledTitle_->setAccessibleName(tr("Coupled system"));
  coupledTitle_->setWordWrap(true);
  coupled->addWidget(coupledTitle_);
  const auto readOnlyTable = [this](const QString& name, const QStringList& headers, const QString& tip) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), coupledView_);
    table->setAccessibleName(name);
    table->setToolTip(tip);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    // Hiding the vertical header leaves its default section size usable, which the height limit
    // below relies on.
    table->verticalHeader()->setVisible(false);
    // As tall as its rows, up to about ten, so that the rate and the status stay near.
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setMaximumHeight(10 * table->verticalHeader()->defaultSectionSize() +
                            table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth());
    return table;
  };
  coupled->addWidget(new QLabel(tr("Spins"), coupledView_));
  coupledSpins_ = readOnlyTable(tr("Coupled spins"),
                                {tr("Species"), tr("Spin"), tr("δ / ppm"), tr("T2 / s"), tr("Population")},
                                tr("Each spin of each species, with its species' T2 and relative population"));
  coupled->addWidget(coupledSpins_);
  coupled->addWidget(new QLabel(tr("Couplings"), coupledView_));
  coupledCouplings_ =
      readOnlyTable(tr("Couplings"), {tr("Species"), tr("Spin a"), tr("Spin b"), tr("J / Hz"), tr("Coupling")},
                    tr("The scalar couplings: strong keeps the whole J, weak only J Iz Iz"));
  coupled->addWidget(coupledCouplings_);
  coupled->addWidget(new QLabel(tr("Exchange (each coefficient times the rate)"), coupledView_));
  coupledExchanges_ = readOnlyTable(tr("Exchanges"), {tr("Process"), tr("Spins become"), tr("Coefficient")},
                                    tr("The exchange processes: within a species a permutation of its spins, "
                                       "between species a map of the spins of one onto the other's"));
  coupled->addWidget(coupledExchanges_);
  coupledView_->hide();
  layout->addWidget(coupledView_);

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

  progressRow_ = new QWidget(contents);
  auto* progressLayout = new QHBoxLayout(progressRow_);
  progressLayout->setContentsMargins(0, 0, 0, 0);
  progress_ = new QProgressBar(progressRow_);
  progress_->setAccessibleName(tr("Model progress"));
  progress_->setRange(0, 100);
  progress_->setToolTip(tr("How far the computation of the coupled system's curve has got"));
  cancelCurve_ = new QPushButton(tr("Cancel"), progressRow_);
  cancelCurve_->setAccessibleName(tr("Cancel model curve"));
  cancelCurve_->setToolTip(
      tr("Stop computing the model curve; a change of the rate or the range starts it again"));
  progressLayout->addWidget(progress_, 1);
  progressLayout->addWidget(cancelCurve_);
  progressRow_->hide();
  layout->addWidget(progressRow_);
  progressDelay_ = new QTimer(this);
  progressDelay_->setSingleShot(true);
  // In milliseconds. A curve that is done sooner never brings up the bar, because hideProgress()
  // stops the timer when the result comes.
  progressDelay_->setInterval(250);
  connect(progressDelay_, &QTimer::timeout, this, [this] {
    // With nothing outstanding there is no progress to show, and the text would overwrite the
    // status of the result.
    if (worker_->upToDate()) return;
    progress_->setValue(lastPercent_);
    progressRow_->show();
    showStatus(tr("Computing the model curve… %1 %").arg(lastPercent_));
  });
  connect(cancelCurve_, &QPushButton::clicked, this, &ModelPanel::cancelCurve);
  connect(worker_, &ModelCurveWorker::progressed, this, &ModelPanel::showProgress);

  // The fit gets functions instead of copies, so it reads the system and the rate as they are when
  // it asks.
  rateFit_ = new PanelRateFit(
      files_, chart_, dialogs_, [this] { return modelSystem(); }, [this] { return rate(); }, contents);
  layout->addWidget(rateFit_);
  // A fitted rate is a change like any other and can be undone. It is passed as not yet shown, so
  // the command itself moves the rate control and requests the curve.
  connect(rateFit_, &PanelRateFit::rateFitted, this, [this](double rate) {
    const QString spectrum = rateFit_->lastOutcome() ? QString::fromStdString(rateFit_->lastOutcome()->request.spectrumName)
                                                     : QString();
    changeRate(rate, false, tr("Fit rate to %1").arg(spectrum));
  });
  // The curve is laid over the spectrum chosen for the fit.
  connect(rateFit_, &PanelRateFit::spectrumChosen, this, &ModelPanel::requestCurve);
  // Reached through the signal from SpinSystemEdit, thus also on undo and redo. A change of the
  // rate alone does not emit it.
  connect(this, &ModelPanel::spinSystemChanged, rateFit_,
          [this] { rateFit_->markStale(tr("the spin system changed")); });

  connect(sites_, &NumberTable::valuesEdited, this, &ModelPanel::takeTables);
  connect(coefficients_, &NumberTable::valuesEdited, this, &ModelPanel::takeTables);
  connect(sites_, &NumberTable::invalidEntry, this, &ModelPanel::showStatus);
  connect(coefficients_, &NumberTable::invalidEntry, this, &ModelPanel::showStatus);
  connect(mhzField_, &QLineEdit::editingFinished, this, &ModelPanel::takeFrequency);
  connect(addSite_, &QPushButton::clicked, this, &ModelPanel::addSite);
  connect(removeSite_, &QPushButton::clicked, this, &ModelPanel::removeSite);
  // The control shows the new rate already, so the command only records it. In a drag over 110,
  // 120 and 130, the value 110 makes a new step with dragSteps_ at 0, and 120 and 130 are flagged
  // as its continuation and merge into it.
  connect(rateControl_, &RateControl::rateChanged, this, [this](double rate) {
    // The steps of one drag after its first merge into that first one.
    const bool continuesDrag = rateControl_->slider()->isSliderDown() && dragSteps_ > 0;
    // Counts only steps that were really pushed. A first signal that repeats the committed rate
    // leaves the count at 0, so the next one still starts its own undo step instead of joining the
    // one from before the drag.
    if (changeRate(rate, true, tr("Change rate"), continuesDrag) && rateControl_->slider()->isSliderDown())
      ++dragSteps_;
    // Needed here because the command's first redo() does not request a curve for a rate that is
    // shown already.
    requestCurve();
  });
  // Each press begins a new drag, and with it a new undo step.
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
  // The conversion flag catches a missing or unreadable entry; the other tests catch values that
  // setRate() would turn down as well.
  rateControl_->setRate(ok && std::isfinite(rate) && rate >= 0 ? rate : kFirstRate);
  OwnRange range;
  range.from = settings.value(kRangeFrom, range.from).toString();
  range.to = settings.value(kRangeTo, range.to).toString();
  range.points = settings.value(kRangePoints, range.points).toInt();
  // The stored range is taken as a whole or not at all. If one part is bad, range_ keeps the
  // values it was built with.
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
  // A failure is told in the status and the default system stays. No dialog appears, unlike in
  // openSpinSystem(), as the user has not asked for anything yet.
  try {
    if (isCoupledSystemPath(last.toStdString())) {
      // Read before values_ and path_ are touched: if reading throws, the default system is still
      // complete.
      coupled_ = readCoupled(last);
      values_ = spinsAsSites(*coupled_);
      path_ = last;
      title_.clear();
      return;
    }
    SpinSystemValues values = readSpinSystemValues(last.toStdString());
    if (values.sites.empty()) return;
    // The result is not used. The call is made so that values it rejects by throwing are reported
    // here as a problem of the file, before they replace the default; modelSystem() makes the same
    // call for every curve of uncoupled sites.
    normalisedSpinSystem(values);
    values_ = std::move(values);
    path_ = last;
    title_ = countLineTitle(last);
  } catch (const DataFileError& error) {
    showStatus(tr("The last spin system cannot be opened: %1").arg(errorReason(error)));
  } catch (const std::exception& error) {
    showStatus(tr("The last spin system, %1, cannot be opened: %2").arg(last, spinSystemFileReason(error)));
  }
}

// Stores the accepted range, not the text in the fields, so an entry still being typed is not
// kept. An empty path_ makes the next start begin with the default system.
void ModelPanel::saveSettings(QSettings& settings) const {
  settings.setValue(kRate, rate());
  settings.setValue(kRangeFrom, range_.from);
  settings.setValue(kRangeTo, range_.to);
  settings.setValue(kRangePoints, range_.points);
  settings.setValue(kSpinSystemFile, path_);
}

// Makes the given system the current one and refills every widget that depends on it. It leaves
// path_, the title and the undo stack to its callers, and ends by requesting a curve, which needs
// values_, coupled_ and range_ to be in place.
void ModelPanel::showSpinSystem(const SpinSystemValues& system, std::shared_ptr<const CoupledSystem> coupled) {
  values_ = system;
  coupled_ = std::move(coupled);
  mhzField_->setText(numberText(system.mhz));
  // A coupled system is not edited here: its frequency is shown read-only, its spins in
  // tables of their own in place of the sites' editor.
  mhzField_->setReadOnly(coupled_ != nullptr);
  if (coupled_) {
    showCoupledSystem(*coupled_);
  } else {
    sites_->setSites(system.sites);
    coefficients_->setCoefficients(system.sites.size(), system.coefficients);
    // addSite() and removeSite() test the same limits; the buttons only make them visible.
    addSite_->setEnabled(system.sites.size() < kMostEditedSites);
    removeSite_->setEnabled(system.sites.size() > 1);
  }
  sitesEditor_->setVisible(coupled_ == nullptr);
  coupledView_->setVisible(coupled_ != nullptr);
  // A coupled system's curve may take long: the curve of the system shown before does not
  // stand for it meanwhile.
  if (coupled_ && chart_) {
    // drawn_ is cleared together with the curve on the chart, so that it does not describe a curve
    // that is gone.
    drawn_ = DrawnModelCurve{};
    if (chart_->modelSeries() != nullptr) chart_->setModelCurve(std::nullopt);
  }
  // Opening a file or starting a new system sets range_ before pushing its command; this is where
  // the fields pick up the new range.
  fromField_->setText(range_.from);
  toField_->setText(range_.to);
  pointsField_->setText(QString::number(range_.points));
  requestCurve();
}

void ModelPanel::showCoupledSystem(const CoupledSystem& system) {
  coupledTitle_->setText(
      (system.title.empty() ? tr("Coupled spin system") : QString::fromStdString(system.title)) +
      tr(" (read-only: %1 species; the rate multiplies each exchange coefficient)").arg(system.species.size()));
  // The new row count removes rows left from a longer system. setItem() hands the item to the
  // table, which deletes the one it replaces.
  const auto fill = [](QTableWidget* table, const std::vector<QStringList>& rows) {
    table->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (int c = 0; c < rows[r].size(); ++c)
        table->setItem(static_cast<int>(r), c, new QTableWidgetItem(rows[r][c]));
    }
    table->resizeColumnsToContents();
  };
  std::vector<QStringList> spins, couplings, exchanges;
  for (const CoupledSpecies& species : system.species) {
    const QString name = QString::fromStdString(species.name);
    for (const CoupledSpin& spin : species.spins) {
      spins.push_back({name, QString::fromStdString(spin.name), numberText(spin.ppm), numberText(species.t2),
                       numberText(species.population)});
    }
    // Both indices of a coupling count the spins of its own species, not those of the whole
    // system.
    for (const CoupledCoupling& coupling : species.couplings) {
      couplings.push_back({name, QString::fromStdString(species.spins[coupling.a].name),
                           QString::fromStdString(species.spins[coupling.b].name), numberText(coupling.j),
                           coupling.weak ? tr("weak") : tr("strong")});
    }
  }
  for (const CoupledExchange& exchange : system.exchanges) {
    const CoupledSpecies& from = system.species[exchange.from];
    const CoupledSpecies& to = system.species[exchange.to];
    QStringList map;
    // Position i is a spin of the first species and map[i] the index of the spin it becomes in the
    // second. For spins A and B, a map of 1, 0 reads "A → B, B → A".
    for (std::size_t i = 0; i < exchange.map.size(); ++i) {
      map << QStringLiteral("%1 → %2").arg(QString::fromStdString(from.spins[i].name),
                                            QString::fromStdString(to.spins[exchange.map[i]].name));
    }
    const QString process = exchange.mutual() ? tr("within %1").arg(QString::fromStdString(from.name))
                                              : tr("%1 → %2").arg(QString::fromStdString(from.name),
                                                                  QString::fromStdString(to.name));
    exchanges.push_back({process, map.join(QStringLiteral(", ")), numberText(exchange.coefficient)});
  }
  fill(coupledSpins_, spins);
  fill(coupledCouplings_, couplings);
  fill(coupledExchanges_, exchanges);
}

// Common end of edits made in the widgets. Edits equal to values_ are dropped, so leaving a field
// or cell unchanged makes no undo step. The path stays, so the file's name remains, with the mark
// for unsaved changes.
void ModelPanel::takeEdit(const SpinSystemValues& edited, const QString& what) {
  if (coupled_ || edited == values_) return;
  undo_->push(new SpinSystemEdit(this, edited, nullptr, path_, true, what));
}

void ModelPanel::takeTables() {
  // Starts from values_ to keep the frequency, then takes both tables together, so that sites and
  // coefficients enter one undo step whichever table was edited.
  SpinSystemValues edited = values_;
  edited.sites = sites_->sites();
  edited.coefficients = coefficients_->coefficients();
  takeEdit(edited, tr("Edit spin system"));
}

void ModelPanel::takeFrequency() {
  // The field is read-only for a coupled system, yet editingFinished can still come from it when
  // it loses the focus or Return is pressed.
  if (coupled_) return;
  const NumberRule rule{tr("spectrometer frequency"), 0.0, false};
  const std::optional<double> mhz = NumberTable::parseCell(mhzField_->text(), rule);
  if (!mhz) {
    showStatus(tr("'%1' is no spectrometer frequency: give a number above 0 in MHz").arg(mhzField_->text()));
    // Puts back the last accepted frequency, so that the field does not go on showing a value the
    // curve was not computed with.
    mhzField_->setText(numberText(values_.mhz));
    return;
  }
  // Rewrites the entry in the panel's own number form, also when the value is the same and no edit
  // follows.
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
  // -1 lies outside the accepted counts, so unreadable text gives the same message as a count out
  // of range.
  range.points = points ? *points : -1;
  // editingFinished also comes when a field merely loses the focus; without this the curve would
  // be computed again each time. The ends are compared as text, so 10 and 10.0 count as different.
  if (range.from == range_.from && range.to == range_.to && range.points == range_.points) return;
  const QString problem = rangeProblem(range);
  if (!problem.isEmpty()) {
    showStatus(problem);
    // All three fields go back, including the ones that were valid: the range is accepted only as
    // a whole.
    fromField_->setText(range_.from);
    toField_->setText(range_.to);
    pointsField_->setText(QString::number(range_.points));
    return;
  }
  setOwnRange(range);
}

// Returns false and leaves range_, the fields and the curve alone if the range cannot be drawn.
// takeRange() has checked already and needs no look at the result. The range is not part of the
// undo history.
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
  if (coupled_ || values_.sites.size() >= kMostEditedSites) return;
  // Passed as not yet shown: unlike a typed edit, the new row is in neither table until the
  // command's redo() rebuilds them.
  undo_->push(new SpinSystemEdit(this, withSiteAdded(values_, nextSite(values_)), nullptr, path_, false,
                                 tr("Add site")));
}

void ModelPanel::removeSite() {
  if (coupled_ || values_.sites.size() <= 1) return;
  const int row = sites_->currentRow();
  // currentRow() is -1 when no cell is current, and then the last site goes: with three sites and
  // no current row the index is 2. The cast to an unsigned type is made only after the sign test.
  const std::size_t index = row >= 0 && static_cast<std::size_t>(row) < values_.sites.size()
                                ? static_cast<std::size_t>(row)
                                : values_.sites.size() - 1;
  undo_->push(
      new SpinSystemEdit(this, withSiteRemoved(values_, index), nullptr, path_, false, tr("Remove site")));
}

// Does not ask about unsaved changes, since the step can be undone and the earlier system comes
// back with its path and title.
void ModelPanel::newSpinSystem() {
  const SpinSystemValues fresh = defaultSpinSystem();
  const auto [high, low] = rangeAroundShifts(fresh);
  // Set before the push, because the push runs redo() at once and showSpinSystem() then copies
  // range_ into the fields and requests the curve.
  range_.from = numberText(high);
  range_.to = numberText(low);
  // The empty title is given explicitly, as leaving it out would keep the title of the system
  // shown. With the empty path, the next save asks for a name.
  undo_->push(new SpinSystemEdit(this, fresh, nullptr, QString(), false, tr("New spin system"), QString()));
}

void ModelPanel::setSpinSystem(const SpinSystemValues& system) {
  // Wrong sizes are an error of the calling code, not of user input, hence an exception instead of
  // a status text. Both tables take their shape from these counts.
  if (system.sites.empty() || system.sites.size() > kMostEditedSites ||
      system.coefficients.size() != pairCount(system.sites.size())) {
    throw InternalError("a spin system of the panel needs 1 to 14 sites and a coefficient per pair");
  }
  // The test for a coupled system comes first: its flat copy may equal the given sites, and
  // replacing it is a change all the same.
  if (!coupled_ && system == values_) return;
  // Sites set in place of a coupled system are no longer that system's file.
  const std::optional<QString> title = coupled_ ? std::optional<QString>(QString()) : std::nullopt;
  undo_->push(new SpinSystemEdit(this, system, nullptr, coupled_ ? QString() : path_, false,
                                 tr("Change spin system"), title));
}

// Reads everything into local variables first, so a file that cannot be read leaves the panel, the
// undo stack and the settings as they were. Returns whether the file is now the one shown.
bool ModelPanel::openSpinSystem(const QString& given) {
  // Kept absolute, so that the file comes back at the next start wherever it starts.
  const QString path = QFileInfo(given).absoluteFilePath();
  SpinSystemValues values;
  std::shared_ptr<const CoupledSystem> coupled;
  QString title;
  QString problem;
  try {
    if (isCoupledSystemPath(path.toStdString())) {
      coupled = readCoupled(path);
      values = spinsAsSites(*coupled);
    } else {
      values = readSpinSystemValues(path.toStdString());
      if (values.sites.empty()) {
        problem = tr("it has no sites");
      } else {
        // Called for its exceptions only: values it rejects are reported as a problem of this file
        // instead of appearing later as a missing curve.
        normalisedSpinSystem(values);
        title = countLineTitle(path);
      }
    }
  } catch (const DataFileError& error) {
    // The reader names the file and the line itself.
    if (dialogs_.showError) dialogs_.showError(this, errorReason(error));
    return false;
  } catch (const std::exception& error) {
    problem = spinSystemFileReason(error);
  }
  if (!problem.isEmpty()) {
    if (dialogs_.showError) dialogs_.showError(this, tr("%1: %2").arg(given, problem));
    return false;
  }
  // Opening the file shown, as it is, changes nothing to undo.
  if (values != values_ || !sameCoupled(coupled, coupled_) || path != path_ || title != title_) {
    const auto [high, low] = rangeAroundShifts(values);
    range_.from = numberText(high);
    range_.to = numberText(low);
    undo_->push(new SpinSystemEdit(this, values, std::move(coupled), path, false,
                                   tr("Open %1").arg(QFileInfo(path).fileName()), title));
  }
  // Follows the push, whose redo() has put the file's values and path into the members that are
  // recorded here. It also runs when nothing was pushed.
  markSaved();
  QSettings().setValue(kSpinSystemFile, path);
  show();
  raise();
  return true;
}

// Returns whether the caller may go on and lose the current state. Without unsaved changes, or
// without a dialog to ask with, that is true.
bool ModelPanel::maybeSaveChanges() {
  if (!isModified() || !dialogs_.askToSaveChanges) return true;
  const QString name = path_.isEmpty() ? tr("new spin system") : QFileInfo(path_).fileName();
  switch (dialogs_.askToSaveChanges(this, name)) {
    case UnsavedChoice::Save:
      // A save that fails, or whose file dialog is cancelled, returns false and so holds the
      // caller back as Cancel does.
      return save();
    case UnsavedChoice::Discard:
      return true;
    case UnsavedChoice::Cancel:
      return false;
  }
  return false;
}

// Writes the system in the format that belongs to its kind. path_, the saved state and the stored
// last file change only after the write has succeeded, so after a failure the panel still counts
// as modified and keeps its old path.
bool ModelPanel::saveSpinSystem(const QString& given) {
  const QString path = QFileInfo(given).absoluteFilePath();
  // The name says which format a file holds, as it does when it is opened.
  const bool toml = isCoupledSystemPath(path.toStdString());
  if (coupled_ && !toml) {
    if (dialogs_.showError) {
      dialogs_.showError(this, tr("%1: a coupled spin system is saved as TOML, under a name ending in .toml")
                                   .arg(given));
    }
    return false;
  }
  if (!coupled_ && toml) {
    if (dialogs_.showError) {
      dialogs_.showError(this, tr("%1: a name ending in .toml is read as a coupled spin system; save these "
                                  "uncoupled sites under another name, such as spin.dat")
                                   .arg(given));
    }
    return false;
  }
  try {
    if (coupled_) {
      writeCoupledSystemFile(path.toStdString(), *coupled_);
    } else {
      writeSpinSystemFile(path.toStdString(), values_, title_.toStdString());
    }
  } catch (const std::exception& error) {
    if (dialogs_.showError) dialogs_.showError(this, errorReason(error));
    return false;
  }
  path_ = path;
  markSaved();
  QSettings().setValue(kSpinSystemFile, path);
  return true;
}

bool ModelPanel::save() {
  if (path_.isEmpty()) return saveAs();
  // A coupled system is not edited here: its own file holds it already, with its comments,
  // which writing it again would drop.
  if (coupled_ && !isModified()) return true;
  return saveSpinSystem(path_);
}

bool ModelPanel::saveAs() {
  const QString name = coupled_ ? QStringLiteral("/spin.toml") : QStringLiteral("/spin.dat");
  const QString start = path_.isEmpty() ? startFolder() + name : path_;
  const QString path =
      dialogs_.chooseSpinSystemToSave ? dialogs_.chooseSpinSystemToSave(this, start) : QString();
  return !path.isEmpty() && saveSpinSystem(path);
}

QString ModelPanel::startFolder() const {
  // A panel without a file falls back on the last one opened or saved. The result is empty if
  // there is none.
  const QString last = path_.isEmpty() ? QSettings().value(kSpinSystemFile).toString() : path_;
  return last.isEmpty() ? QString() : QFileInfo(last).absolutePath();
}

void ModelPanel::setRate(double rate) {
  // NaN, infinities and negative rates are ignored without a message; zero is allowed.
  if (!std::isfinite(rate) || rate < 0) return;
  changeRate(rate, false, tr("Change rate"));
}

// Returns whether an undo step was pushed. The committed rate, not the control, is compared and
// becomes the step's earlier value, because the control may already have moved.
bool ModelPanel::changeRate(double rate, bool alreadyShown, const QString& what, bool continuesDrag) {
  // A continued drag is pushed even when it repeats the committed rate, leaving the decision to
  // mergeWith(). Otherwise an equal rate makes no step, but a caller that has not shown it still
  // gets the control set and the curve requested.
  if (rate == committedRate_ && !continuesDrag) {
    if (!alreadyShown) showRate(rate);
    return false;
  }
  undo_->push(new RateEdit(this, committedRate_, rate, alreadyShown, continuesDrag, what));
  return true;
}

void ModelPanel::showRate(double rate) {
  // Set before the control is touched, so that if setRate() reports the change back, changeRate()
  // finds nothing new and makes no further undo step.
  committedRate_ = rate;
  rateControl_->setRate(rate);
  requestCurve();
}

bool ModelPanel::isModified() const {
  // The coupled systems are compared as pointers: undo and redo put the same shared object back,
  // so returning to the saved step clears the mark. The path counts too, so undoing the opening of
  // a file shows as a change.
  return values_ != savedValues_ || coupled_ != savedCoupled_ || path_ != savedPath_;
}

SpinSystemFile ModelPanel::modelSystem() const {
  return coupled_ ? coupledSpinSystem(*coupled_) : normalisedSpinSystem(values_);
}

// Call it only after the members hold the state that was opened or written; calling it earlier
// would record the state before.
void ModelPanel::markSaved() {
  savedValues_ = values_;
  savedCoupled_ = coupled_;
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

// isHidden() alone is also true for a panel that has not been shown yet. Qt sets the attribute
// once a widget is shown or hidden explicitly, so a panel still waiting for its first show is not
// taken as closed and its first curve is computed.
bool ModelPanel::isClosed() const { return isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide); }

void ModelPanel::setVisible(bool visible) {
  QDockWidget::setVisible(visible);
  // Comes after the base call, so that isClosed() sees the new state: hiding stops the
  // computation, showing starts one with the present values.
  requestCurve();
}

// Turns the current system, rate and range into one job for the worker, and keeps in plan_ what
// drawResult() will need to draw it. Calling it again is cheap for the caller: the newest request
// replaces the one before. Everything that changes an input of the curve has to end here.
void ModelPanel::requestCurve() {
  if (!chart_ || worker_ == nullptr) return;
  if (isClosed()) {
    // A closed panel computes nothing: a long computation under way stops.
    worker_->cancel();
    hideProgress();
    // The computation that was stopped may still deliver its end later; with the plan reset, the
    // serial it answers is no longer waited for.
    plan_ = DrawPlan{};
    drawn_ = DrawnModelCurve{};
    if (chart_->modelSeries() != nullptr) chart_->setModelCurve(std::nullopt);
    return;
  }
  ModelCurveJob job;
  DrawPlan plan;
  plan.rate = job.rate = rate();
  try {
    job.system = modelSystem();
    if (files_ && !files_->shown().empty()) {
      // On the points of the spectrum chosen for the fit (else the first), on the axis the
      // spectra are shown on; ppm become Hz with the axis' spectrometer frequency, or the
      // spin system's when it has none.
      const std::vector<ShownSpectrum>& shown = files_->shown();
      const QString chosen = rateFit_ != nullptr ? rateFit_->chosenPath() : QString();
      auto under = std::find_if(shown.begin(), shown.end(), [&](const ShownSpectrum& s) { return s.path == chosen; });
      // The chosen spectrum may have been closed or none chosen; the list is not empty here, so
      // the first one exists.
      if (under == shown.end()) under = shown.begin();
      const Spectrum& overlaid = under->spectrum;
      // A spectrum whose frequencies lie over the lines only in the other unit is not
      // scaled under the model: the status says which file, both ranges and the remedy.
      if (const Spectrum* read = files_->asRead(under->path))
        checkFrequencyUnit(*read, job.system, read->name);
      const FrequencyAxis& axis = files_->axis();
      plan.unit = axis.unit;
      // Filled in for either unit, which is why the conversion below may dereference it.
      plan.mhz = axis.mhz ? axis.mhz : std::optional<double>(values_.mhz);
      plan.x = overlaid.x;
      plan.overSpectrum = QString::fromStdString(overlaid.name);
      job.measured = overlaid.y;
      job.hz = overlaid.x;
      if (axis.unit == FrequencyUnit::Ppm) {
        // 1 ppm is as many Hz as the spectrometer frequency has MHz: 2.5 ppm at 400 MHz is 1000
        // Hz. Only the job's copy is converted; plan.x stays in the unit of the axis for drawing.
        for (double& x : job.hz) x *= *plan.mhz;
      }
    } else {
      job.hz = runGridFrequencies(*rangeEnd(range_.from), *rangeEnd(range_.to), range_.points, values_.mhz);
      plan.unit = FrequencyUnit::Ppm;
      plan.mhz = values_.mhz;
      plan.x.reserve(job.hz.size());
      // The way back from Hz to ppm for the chart: 1000 Hz at 400 MHz is drawn at 2.5. It must
      // divide by the same frequency the grid was made with.
      for (double hz : job.hz) plan.x.push_back(hz / values_.mhz);
    }
  } catch (const std::exception& error) {
    // The request before belongs to inputs that no longer hold, so it is stopped. The status is
    // set after this, because cancel() can deliver a request that never started at once, and
    // drawResult() would then write its own text.
    worker_->cancel();
    hideProgress();
    plan_ = DrawPlan{};
    drawn_ = DrawnModelCurve{};
    chart_->setModelCurve(std::nullopt);
    showStatus(tr("No model curve: %1").arg(modelErrorReason(error)));
    emit modelCurveShown();
    return;
  }
  // Copied before the job is moved into the worker in request(); the same holds for the coupled
  // flag below.
  plan.hz = job.hz;
  const bool coupled = job.system.coupled != nullptr;
  // The serial ties the plan to this request: progress and results with another serial are
  // ignored.
  plan.serial = worker_->request(std::move(job));
  plan_ = std::move(plan);
  lastPercent_ = 0;
  // Only a coupled system's curve takes long enough to show its progress; a new request
  // shown already goes on with the bar.
  if (coupled && progressRow_->isHidden()) progressDelay_->start();
}

void ModelPanel::cancelCurve() {
  if (worker_->upToDate()) return;
  // The status and the chart are not touched here: the worker answers with a cancelled result, and
  // drawResult() does the rest.
  worker_->cancel();
}

void ModelPanel::showProgress(std::uint64_t serial, double fraction) {
  // Progress of an overtaken request, or one already answered, must not overwrite the newer
  // status.
  if (serial != plan_.serial || worker_->upToDate()) return;
  // Rounded down, so 100 appears only when the work is done: 0.427 shows as 42. The value is kept
  // even while the bar is hidden, for the delay to start from.
  lastPercent_ = static_cast<int>(std::floor(fraction * 100));
  if (progressRow_->isHidden()) return;  // shown by the delay, if the computation lasts
  progress_->setValue(lastPercent_);
  showStatus(tr("Computing the model curve… %1 %").arg(lastPercent_));
}

void ModelPanel::hideProgress() {
  // Without stopping the delay, a curve just finished could still be followed by the bar.
  progressDelay_->stop();
  progressRow_->hide();
  progress_->reset();
}

void ModelPanel::drawResult(const ModelCurveResult& result) {
  // Done before the tests below, so that the bar goes away even if the result itself is not drawn.
  if (result.serial == worker_->latestSerial()) hideProgress();
  if (!chart_ || isClosed() || result.serial != plan_.serial) return;
  // A cancelled result has no values and an empty failure text, so it must be told apart before
  // the tests for a failure and for success.
  if (result.cancelled) {
    // The curve drawn before was another rate's or system's: none stays.
    drawn_ = DrawnModelCurve{};
    chart_->setModelCurve(std::nullopt);
    showStatus(tr("Model curve cancelled at %1 %; change the rate or the range to compute it again")
                   .arg(lastPercent_));
    // Reset only after the status above has used it.
    lastPercent_ = 0;
    emit modelCurveShown();
    return;
  }
  lastPercent_ = 0;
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
    // Only the drawn copy is scaled: with a scale of 2 and a baseline of -0.5, a model value of 3
    // is drawn at 5.5. drawn_ keeps the unscaled values together with the overlay, so either form
    // can be had from it.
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
