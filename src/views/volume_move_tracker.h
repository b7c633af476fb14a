#pragma once

// The recent mouse positions of a drag with their times, so that releasing
// the button can tell how fast the mouse was moving: a ring of the last 64.

#include <cstdint>

struct CVolumeMoveTracker {
  struct Point {
    double x = 0.0;
    double y = 0.0;
  };

  // Records a position at a time in seconds.
  void Add(double x, double y, double time);
  // The position dt seconds before now; false when the history does not
  // reach back that far, or only to an entry more than 5 dt older still.
  // Between two entries the position is interpolated and truncated to
  // whole points.
  bool PositionAt(double dt, double now, Point& out) const;

  uint32_t m_nLastFilled = 0;
  uint32_t m_nFilledCount = 0;
  Point m_ptMouse[64];
  double m_dwTime[64] = {};
};
