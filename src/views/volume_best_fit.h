#pragma once

// The distance at which the turned volume box fills the view: the box is
// turned by its rotation, projected with a camera that looks at it from
// twice its largest edge, and the corners that reach furthest up or down
// and furthest sideways decide how far back it must stand.

#include "views/volume_box.h"

// The new volumePosZ (the position's x and y become 0); the rotation is
// (angle in degrees, axis).
double VolumeBestFitDistance(const VolumeBoxSizes& sizes, const float volumeRot[4],
                             double viewWidth, double viewHeight);
