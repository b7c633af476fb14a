/*
 * Records mouse samples in a 64-slot ring, filling slots in order and then overwriting the oldest;
 * PositionAt walks back from the newest.
 */
#include "views/volume_move_tracker.h"

#include <cmath>

namespace {

constexpr uint32_t kSlots = 64;

}  // namespace

void CVolumeMoveTracker::Add(double x, double y, double time) {
  if (m_nFilledCount < kSlots) {
    m_nLastFilled = m_nFilledCount++;
  } else {
    m_nLastFilled = (m_nLastFilled + 1) % kSlots;
  }
  m_ptMouse[m_nLastFilled] = {x, y};
  m_dwTime[m_nLastFilled] = time;
}

bool CVolumeMoveTracker::PositionAt(double dt, double now, Point& out) const {
  if (m_nFilledCount == 0) return false;
  const double t = now - dt;
  // From the newest entry back to the oldest.
  for (uint32_t k = 0; k < m_nFilledCount; ++k) {
    const uint32_t slot = (m_nLastFilled + kSlots - k) % kSlots;
    if (!(m_dwTime[slot] < t)) continue;
    if (m_dwTime[slot] < t - 5.0 * dt) return false;
    // The newest sample already precedes t, so there is nothing newer to interpolate toward.
    if (k == 0) {
      out = m_ptMouse[slot];
      return true;
    }
    const uint32_t next = (slot + 1) % kSlots;
    const double span = m_dwTime[next] - m_dwTime[slot];
    // For example, x = 10 at 1.00 and x = 20 at 1.10, with now 1.15 and dt 0.1, give t = 1.05, f =
    // 0.5 and x = 15.
    const double f = span > 0.0 ? (t - m_dwTime[slot]) / span : 0.0;
    out.x = std::trunc(m_ptMouse[slot].x + f * (m_ptMouse[next].x - m_ptMouse[slot].x));
    out.y = std::trunc(m_ptMouse[slot].y + f * (m_ptMouse[next].y - m_ptMouse[slot].y));
    return true;
  }
  return false;
}
