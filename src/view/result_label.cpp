/*
 * Lets assistive technology read the viewer's results through Qt's accessibility interfaces. A
 * factory function wraps a result label, a rate slider or a choice box in an interface that
 * fetches the value from the widget when it is asked for, so nothing is stored twice. The
 * constructors of the label and the choice box install that factory, and both widgets send a
 * value-change event when their text changes, which tells a reader to ask again.
 */
#include "view/result_label.h"

#include <QAccessible>
#include <QAbstractItemView>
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

  // The cast to the value interface has to be made while the type is still known: it is the second
  // base class, so its address can differ from that of the object, and a void pointer could not be
  // corrected afterwards.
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
  // Asks the parent control first, because the slider alone knows only its own positions. A slider
  // whose parent is no RateControl falls back to the rate at its position.
  double rate() const {
    const auto* control = qobject_cast<const RateControl*>(slider()->parentWidget());
    return control != nullptr ? control->rate() : RateSlider::rateAt(slider()->value());
  }
};

// A choice box's given name as its name and its current item as its value, its one child
// the list it drops down, and the press that drops it down as an action.
class ChoiceBoxAccessible final : public QAccessibleWidget {
 public:
  explicit ChoiceBoxAccessible(ChoiceBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return box()->currentText();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return 1; }
  // Index 0 is the list view and any other index gives null, which has to agree with childCount
  // and indexOfChild.
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == box()->view() ? 0 : -1;
  }
  QStringList actionNames() const override {
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == showMenuAction() || name == pressAction()) {
      box()->showPopup();
    } else {
      QAccessibleWidget::doAction(name);
    }
  }

 private:
  ChoiceBox* box() const { return static_cast<ChoiceBox*>(widget()); }
};

// Recognises the object by its type and ignores the class name passed in. Null means the object is
// none of the three, and Qt then goes on to its other factories.
QAccessibleInterface* accessibleResult(const QString&, QObject* object) {
  if (auto* label = qobject_cast<ResultLabel*>(object)) return new ResultLabelAccessible(label);
  if (auto* slider = qobject_cast<RateSlider*>(object)) return new RateSliderAccessible(slider);
  if (auto* box = qobject_cast<ChoiceBox*>(object)) return new ChoiceBoxAccessible(box);
  return nullptr;
}

}  // namespace

void installAccessibleResults() {
  // The initialiser of a local static runs once, so however many labels and boxes are built, the
  // factory is installed a single time.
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

ChoiceBox::ChoiceBox(const QString& accessibleName, QWidget* parent) : QComboBox(parent) {
  installAccessibleResults();
  setAccessibleName(accessibleName);
  // The value read out follows the item chosen.
  connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    QAccessibleValueChangeEvent event(this, text);
    QAccessible::updateAccessibility(&event);
  });
}

void ResultLabel::setText(const QString& text) {
  QLabel::setText(text);
  // Sent after the base class has taken the text, so that a reader that asks in response gets the
  // new value.
  QAccessibleValueChangeEvent event(this, text);
  QAccessible::updateAccessibility(&event);
}

}  // namespace vorlamm
