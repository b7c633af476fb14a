#pragma once

// The virtual trackball of the volume view: a drag on the sphere inscribed
// in the view turns the volume about the axis perpendicular to the drag.
// Rotations are held as (angle in degrees, axis x, y, z). One drag happens
// at a time, so the sphere and the drag's start are one process-wide state.

// Starts a drag at (x, y) on the sphere inscribed in the rectangle.
void TrackballStart(int x, int y, int originX, int originY, int width, int height);
// The rotation from the drag's start to (x, y); rot is left as it is when
// the mouse has not moved from the start or the drag gives no axis.
void TrackballRoll(int x, int y, float rot[4]);
// A = d applied after A (both as angle and axis); a result without turn is
// (0, 1, 0, 0).
void TrackballAddRotation(const float d[4], float a[4]);
