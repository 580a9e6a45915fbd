/*
 * Keeps one exchange rate in step between a logarithmic slider and a text field. The number in
 * rate_ is the master: a moved slider replaces it with the rate of its position, a typed text with
 * the exact number typed. setRate() updates both views silently, and the two handlers emit
 * rateChanged themselves.
 */
#include "view/rate_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWheelEvent>
#include <cmath>
#include <optional>

#include "files/number_syntax.h"
#include "files/number_text.h"
#include "files/spin_system_writer.h"
#include "view/result_label.h"

namespace vorlamm {

namespace {

// One notch of a common wheel, in eighths of a degree.
constexpr int kNotch = 120;

// Returns the rate a text names as a run reads its rate field, or nothing.
std::optional<double> rateOfText(const QString& text) {
  const std::optional<long double> parsed = parseFieldReal(text.trimmed().toStdString(), ".");
  if (!parsed) return std::nullopt;
  const double rate = static_cast<double>(*parsed);
  // Turns down negative rates and those too large for a double: 1e400 may fit a long double but
  // becomes infinite here.
  if (!std::isfinite(rate) || rate < 0) return std::nullopt;
  return rate;
}

}  // namespace

RateSlider::RateSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  installAccessibleResults();
  // Positions run from 0 to 180, 20 for each of 9 decades.
  setRange(0, kStepsPerDecade * kDecades);
  setSingleStep(1);
  setPageStep(kStepsPerDecade);
  setTracking(true);
  setTickPosition(QSlider::TicksBelow);
  setTickInterval(kStepsPerDecade);
}

double RateSlider::rateAt(int position) {
  // Position 90 gives 10^(90/20 - 2) = 10^2.5 = 316.228, which becomes 316.2.
  const double exact = std::pow(10.0, static_cast<double>(position) / kStepsPerDecade + kLowestDecade);
  // Through the text the field shows, so that the rate is the one a run of that text uses.
  return rateOfText(QString::fromStdString(significantText(exact, 4))).value_or(exact);
}

int RateSlider::positionOf(double rate) {
  // Catches 0, negative rates and NaN before the logarithm. The ends are also checked before the
  // cast, since an infinite value has no int.
  if (!(rate > 0)) return 0;
  const double position = std::round((std::log10(rate) - kLowestDecade) * kStepsPerDecade);
  if (position < 0) return 0;
  if (position > kStepsPerDecade * kDecades) return kStepsPerDecade * kDecades;
  return static_cast<int>(position);
}

void RateSlider::wheelEvent(QWheelEvent* event) {
  // One notch is one step of 1/20 decade, whatever the desktop's lines per notch.
  wheelRemainder_ += event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  // Touchpads send parts of a notch: three events of 50 add up to 150, giving one step and leaving
  // 30. The division rounds towards zero, so the remainder keeps its direction.
  const int steps = wheelRemainder_ / kNotch;
  wheelRemainder_ -= steps * kNotch;
  if (steps != 0) setValue(value() + (invertedControls() ? -steps : steps));
  event->accept();
}

RateControl::RateControl(QWidget* parent)
    : QWidget(parent), slider_(new RateSlider(this)), field_(new QLineEdit(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(slider_, 1);
  layout->addWidget(field_);
  auto* unit = new QLabel(tr("s⁻¹"), this);
  layout->addWidget(unit);

  slider_->setAccessibleName(tr("Rate"));
  slider_->setToolTip(
      tr("The 1->2 exchange rate, 0.01 to 1e7 s⁻¹ on a logarithmic scale: the arrow keys and the wheel move "
         "1/20 of a decade, Page Up and Page Down a decade"));
  field_->setAccessibleName(tr("Rate value"));
  field_->setToolTip(tr("The 1->2 exchange rate in s⁻¹; every coefficient is multiplied by it"));
  field_->setMaximumWidth(110);
  unit->setAccessibleName(tr("per second"));

  setRate(rate_);
  connect(slider_, &QSlider::valueChanged, this, &RateControl::takeSliderPosition);
  connect(field_, &QLineEdit::editingFinished, this, &RateControl::takeFieldText);
}

QString RateControl::rateText(double rate) { return QString::fromStdString(shortestRealText(rate)); }

void RateControl::setRate(double rate) {
  if (!std::isfinite(rate) || rate < 0) return;
  rate_ = rate;
  // Unblocked, the slider would answer through takeSliderPosition(): a rate of 300 lies nearest to
  // position 90 and would be replaced by 316.2.
  const QSignalBlocker blocker(slider_);
  slider_->setValue(RateSlider::positionOf(rate));
  field_->setText(rateText(rate));
}

void RateControl::takeSliderPosition(int position) {
  rate_ = RateSlider::rateAt(position);
  field_->setText(rateText(rate_));
  emit rateChanged(rate_);
}

void RateControl::takeFieldText() {
  const std::optional<double> rate = rateOfText(field_->text());
  if (!rate) {
    // Saved before the field is overwritten, because the message quotes it.
    const QString typed = field_->text();
    field_->setText(rateText(rate_));
    emit invalidEntry(tr("'%1' is no rate: give a number of at least 0 in s⁻¹").arg(typed));
    return;
  }
  // Leaving the field also ends an edit. The same number, perhaps typed as 1e2 for 100, is only
  // respelled, without a signal.
  if (*rate == rate_) {
    field_->setText(rateText(rate_));
    return;
  }
  setRate(*rate);
  emit rateChanged(rate_);
}

}  // namespace vorlamm
