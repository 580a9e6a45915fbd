#include "view/result_label.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "view/rate_control.h"

namespace vorlamm {

namespace {

// A result label's text as its value; its name stays the one it was given.
class ResultLabelAccessible final : public QAccessibleWidget {
 public:
  explicit ResultLabelAccessible(ResultLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return static_cast<const ResultLabel*>(widget())->text();
    return QAccessibleWidget::text(t);
  }
};

// The rate slider's value is the rate of its control in s^-1, which also covers a rate
// typed between two of its positions.
class RateSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit RateSliderAccessible(RateSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return RateControl::tr("%1 s⁻¹").arg(RateControl::rateText(rate()));
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return rate(); }
  void setCurrentValue(const QVariant& value) override {
    slider()->setValue(RateSlider::positionOf(value.toDouble()));
  }
  QVariant maximumValue() const override { return RateSlider::rateAt(slider()->maximum()); }
  QVariant minimumValue() const override { return RateSlider::rateAt(slider()->minimum()); }
  QVariant minimumStepSize() const override { return QVariant(); }

 private:
  RateSlider* slider() const { return static_cast<RateSlider*>(widget()); }
  double rate() const {
    const auto* control = qobject_cast<const RateControl*>(slider()->parentWidget());
    return control != nullptr ? control->rate() : RateSlider::rateAt(slider()->value());
  }
};

QAccessibleInterface* accessibleResult(const QString&, QObject* object) {
  if (auto* label = qobject_cast<ResultLabel*>(object)) return new ResultLabelAccessible(label);
  if (auto* slider = qobject_cast<RateSlider*>(object)) return new RateSliderAccessible(slider);
  return nullptr;
}

}  // namespace

void installAccessibleResults() {
  static const bool installed = [] {
    QAccessible::installFactory(accessibleResult);
    return true;
  }();
  (void)installed;
}

ResultLabel::ResultLabel(const QString& accessibleName, QWidget* parent) : QLabel(parent) {
  installAccessibleResults();
  setAccessibleName(accessibleName);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void ResultLabel::setText(const QString& text) {
  QLabel::setText(text);
  QAccessibleValueChangeEvent event(this, text);
  QAccessible::updateAccessibility(&event);
}

}  // namespace vorlamm
