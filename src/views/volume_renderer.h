#pragma once

// The frame of the volume view, apart from OpenGL itself: the camera, the
// render-target size, the values handed to the ray-casting program, and
// the order of the passes (the far side of the box into the back-face
// texture, the near side and the near-plane polygon ray-cast into the final
// texture, then the window: hidden outline edges, the composited volume,
// the visible edges and the axes gizmo).

#include <cstdint>

#include "views/volume_box.h"
#include "views/volume_gl.h"

// Where the box is and how it is turned.
struct VolumeCamera {
  double posX = 0.0;
  double posY = 0.0;
  double posZ = -200.0;
  float volumeRot[4] = {45.0f, 1.0f, 0.0f, 0.0f};  // angle in degrees, axis
  float trackBallRot[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct VolumeRenderSettings {
  int32_t renderMode = 1;  // 0 AlphaBlend, 1 MaxIP, 2 MinIP (3 reaches the program)
  uint32_t renderFlags = 0;  // bit 0 axes gizmo, bit 1 box outline
  int32_t maxDVRSteps = 750;
  int32_t accumProjDensity = 1;
  int32_t shadingType = 2;
  double lightIntensity = 1.0;
};

inline constexpr uint32_t kVolumeFlagAxes = 1;
inline constexpr uint32_t kVolumeFlagOutline = 2;

// glFrustum with a vertical field of view of 30 degrees, near 10, far 20000.
Matrix4f VolumeProjection(double viewWidth, double viewHeight);
// Translation by the position, then the drag rotation (when its angle is
// not 0), then the volume rotation.
Matrix4f VolumeModelView(const VolumeCamera& camera);

// The integer parts of the view size, halved while interactive, each at
// least 2 and at most maxSize (maxSize 0: no upper cap).
void CalcRenderTargetSize(double viewWidth, double viewHeight, bool interactive, int32_t maxSize,
                          int32_t& width, int32_t& height);

DvrUniforms ComputeDvrUniforms(const VolumeBoxSizes& sizes, double twMul, const Matrix4f& modelView,
                               const VolumeRenderSettings& settings);
// White (transparent) for minimum intensity, else transparent black.
Vec4f VolumeClearColor(int32_t renderMode);
BlendMode VolumeBlendMode(int32_t renderMode);
// The texel-centre correction of a source drawn over a destination; 0 for
// equal sizes and for a destination of one pixel.
float FullscreenTexelCorrection(int32_t destination, int32_t source);

struct VolumeFrame {
  VolumeBoxSizes sizes;
  double twMul = 1.0;
  double viewWidth = 0.0;
  double viewHeight = 0.0;
  int32_t targetWidth = 2;
  int32_t targetHeight = 2;
  VolumeCamera camera;
  VolumeRenderSettings settings;
};

// Draws one frame. Without programs, or for a box that cannot be drawn,
// only the window is cleared.
void RenderVolumeFrame(VolumeGL& gl, const VolumeFrame& frame);
