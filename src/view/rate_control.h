#pragma once
// The exchange rate as a logarithmic slider from 0.01 to 1e7 s^-1 with a field beside it.
// The slider's positions lie 1/20 of a decade apart (the arrow keys and one wheel notch
// move one position, Page Up and Page Down a decade); the rate of a position is rounded to
// four significant digits, so that the field shows exactly the rate computed. A rate
// typed in the field is kept as typed and the slider moves to the nearest position.

#include <QLineEdit>
#include <QSlider>
#include <QString>
#include <QWidget>

#include "view/slot_guard.h"

namespace vorlamm {

class RateSlider : public QSlider {
  Q_OBJECT

 public:
  // The positions per decade and the decades of the slider, 0.01 to 1e7.
  static constexpr int kStepsPerDecade = 20;
  static constexpr int kLowestDecade = -2;
  static constexpr int kDecades = 9;

  explicit RateSlider(QWidget* parent = nullptr);

  // Returns the rate at a position: 10^(position/20 - 2), four significant digits.
  static double rateAt(int position);
  // Returns the position nearest to a rate on the logarithmic scale, clamped to the ends.
  static int positionOf(double rate);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  int wheelRemainder_ = 0;  // eighths of a degree not yet worth a step
};

class RateControl : public QWidget {
  Q_OBJECT

 public:
  explicit RateControl(QWidget* parent = nullptr);

  double rate() const { return rate_; }
  // Shows a rate (finite, not negative) without emitting rateChanged.
  void setRate(double rate);

  RateSlider* slider() const { return slider_; }
  QLineEdit* field() const { return field_; }

  // Returns the field's text for a rate: its shortest exact text.
  static QString rateText(double rate);

 signals:
  // The user moved the slider or typed a rate.
  void rateChanged(double rate);
  // The field's text is no rate; it was put back. `message` says why.
  void invalidEntry(const QString& message);

 private:
  void takeSliderPosition(int position);
  void takeFieldText();

  double rate_ = 100;
  RateSlider* slider_;
  QLineEdit* field_;
  SlotGuard guard_{this};
};

}  // namespace vorlamm
