#pragma once

// A horizontal slider over a range of real numbers, as the LUT panel's
// level, gamma and zoom sliders need. It keeps the exact value it was given
// (the track only shows it), so reading the sliders back changes nothing the
// user did not move; a value outside the range is clamped to it. onMoved
// runs when the user moves it, never for setValue.

#include <QSlider>
#include <algorithm>
#include <functional>

class DoubleSlider : public QSlider {
 public:
  explicit DoubleSlider(QWidget* parent = nullptr);

  void setRange(double minimum, double maximum);
  void setMinValue(double minimum) { setRange(minimum, std::max(minimum, m_maximum)); }
  void setMaxValue(double maximum) { setRange(std::min(m_minimum, maximum), maximum); }
  double minValue() const { return m_minimum; }
  double maxValue() const { return m_maximum; }
  double doubleValue() const { return m_value; }
  void setDoubleValue(double value);
  int intValue() const;

  std::function<void(DoubleSlider&)> onMoved;

 private:
  void Place();
  void TrackMoved(int position);

  double m_minimum = 0.0;
  double m_maximum = 1.0;
  double m_value = 0.0;
  bool m_placing = false;
};
