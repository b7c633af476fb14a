#pragma once

// The few OpenGL operations the volume renderer needs, as one interface:
// the Qt view implements it over its OpenGL context, the tests record what
// a frame asks of it. Sizes handed in are those the renderer computed;
// implementations check them against what their GL serves.

#include <cstdint>
#include <vector>

#include "views/math_3d.h"
#include "views/volume_box.h"

// Where a pass draws: the back-face texture, the ray-cast texture (both of
// the render-target size) or the window.
enum class VolumeTarget { BackFaces, Final, Window };
enum class VolumeProgram { BackFaces, RayCast };
enum class CullMode { None, Back, Front };
// Off; GL_MAX or GL_MIN with (GL_ONE, GL_ONE); GL_FUNC_ADD with
// (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).
enum class BlendMode { Off, Max, Min, Alpha };
// Independent triangles, or one convex polygon drawn as a fan.
enum class Primitive { Triangles, Polygon };

// The values of the ray-casting program's uniforms.
struct DvrUniforms {
  Vec4f renderType;
  Vec4f blendMul;
  Vec4f volBoxSize;
  Vec4f gradDeltaX;
  Vec4f gradDeltaY;
  Vec4f gradDeltaZ;
  float stepSize;
  float texelCorrection[2];
  float volTexTwMul[2];
  Vec4f arbitraryCropPlane;
  Vec4f lightParam;
  Vec4f lightPos;
  Vec4f nearFarInfo;
};

class VolumeGL {
 public:
  virtual ~VolumeGL() = default;
  // Whether both programs were built; without them a frame only clears.
  virtual bool programsReady() const = 0;
  // Makes the target current, sets the viewport to width x height and
  // clears colour (to clear) and depth.
  virtual void bindTarget(VolumeTarget target, int32_t width, int32_t height, const Vec4f& clear) = 0;
  virtual void setCulling(CullMode mode) = 0;
  virtual void setBlending(BlendMode mode) = 0;
  virtual void setRayCastUniforms(const DvrUniforms& uniforms) = 0;
  // Vertices with position and texture coordinate, through the program
  // (the ray-cast program reads the volume and the back-face texture).
  virtual void drawBox(VolumeProgram program, Primitive primitive,
                       const std::vector<BoxVertex>& vertices, const Matrix4f& mvp) = 0;
  // The ray-cast texture (source size) over the whole destination, with
  // the texel-centre correction du, dv.
  virtual void drawFinalTexture(int32_t width, int32_t height, float du, float dv) = 0;
  // Pairs of line ends.
  virtual void drawLines(const std::vector<LineVertex>& lines, const Matrix4f& mvp) = 0;
};
