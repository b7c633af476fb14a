/*
 * Maps a real value onto an integer track of 0 to 10000. Place writes the position to the track
 * with m_placing set, so TrackMoved ignores it. Moves made by the user recompute the value and run
 * onMoved.
 */
#include "app/widgets/double_slider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Positions of the track.
constexpr int kSteps = 10000;

}  // namespace

DoubleSlider::DoubleSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  QSlider::setRange(0, kSteps);
  connect(this, &QSlider::valueChanged, this, [this](int position) { TrackMoved(position); });
}

void DoubleSlider::setRange(double minimum, double maximum) {
  if (!std::isfinite(minimum) || !std::isfinite(maximum)) return;
  m_minimum = minimum;
  m_maximum = std::max(minimum, maximum);
  setDoubleValue(m_value);
}

void DoubleSlider::setDoubleValue(double value) {
  if (std::isnan(value)) value = m_minimum;
  m_value = std::clamp(value, m_minimum, m_maximum);
  Place();
}

int DoubleSlider::intValue() const {
  return int(std::clamp(std::trunc(m_value), double(INT32_MIN), double(INT32_MAX)));
}

void DoubleSlider::Place() {
  const double span = m_maximum - m_minimum;
  // Range 0 to 2 with value 0.5 gives 0.25 × 10000 = 2500. An empty span puts the track at 0.
  const int position = span > 0 ? int(std::lround((m_value - m_minimum) / span * kSteps)) : 0;
  m_placing = true;
  QSlider::setValue(position);
  m_placing = false;
}

void DoubleSlider::TrackMoved(int position) {
  if (m_placing) return;
  // The stored value comes from the track position, so it is only as fine as one step of the span.
  m_value = m_minimum + (m_maximum - m_minimum) * position / kSteps;
  if (onMoved) onMoved(*this);
}
