#pragma once

// The OpenGL the volume view asks for: a 3.3 core profile context (GLSL
// 330) with a 16-bit depth buffer and double buffering, which Mesa's
// software rasteriser serves as well as any GPU driver.

#include <QSurfaceFormat>

QSurfaceFormat VolumeSurfaceFormat();
