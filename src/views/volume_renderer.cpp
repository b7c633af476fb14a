/*
 * Turns a VolumeFrame into calls on VolumeGL: the camera gives a perspective projection and a
 * modelview, volume_box gives the geometry, and the settings give the ray-cast uniforms, clear
 * colour and blend mode. RenderVolumeFrame issues the passes in a fixed order, because the
 * ray-cast pass reads the back-face texture and the window pass composites the ray-cast texture.
 */
#include "views/volume_renderer.h"

#include <algorithm>
#include <cmath>

#include "views/gl_matrices.h"

namespace {

// 10 tan 15 degrees: half the height of the near plane at distance 10.
constexpr double kNearHalfHeight = 2.6794919243112334;
constexpr double kNear = 10.0;
constexpr double kFar = 20000.0;

double Aspect(double width, double height) {
  return height > 0.0 && width > 0.0 ? width / height : 1.0;
}

}  // namespace

Matrix4f VolumeProjection(double viewWidth, double viewHeight) {
  const double a = Aspect(viewWidth, viewHeight);
  const double r = kNearHalfHeight;
  // For an 800 x 600 view the aspect is 1.333, so the near plane spans ±3.57 by ±2.68 at distance
  // 10.
  return Matrix4fFrustum(-a * r, a * r, -r, r, kNear, kFar);
}

Matrix4f VolumeModelView(const VolumeCamera& camera) {
  Matrix4f m;
  Matrix4fIdentity(m);
  // Translating first and rotating after turns the box about its own centre, then places it.
  Matrix4fTranslate(m, static_cast<float>(camera.posX), static_cast<float>(camera.posY),
                    static_cast<float>(camera.posZ));
  if (camera.trackBallRot[0] != 0.0f) Matrix4fRotateAngleAxis(m, camera.trackBallRot);
  Matrix4fRotateAngleAxis(m, camera.volumeRot);
  return m;
}

void CalcRenderTargetSize(double viewWidth, double viewHeight, bool interactive, int32_t maxSize,
                          int32_t& width, int32_t& height) {
  const auto fit = [&](double v) {
    // Non-finite and non-positive sizes count as 0 and anything above 1e9 as 1e9, so the cast to
    // 64 bits stays in range.
    int64_t n = std::isfinite(v) && v > 0.0 ? static_cast<int64_t>(std::min(v, 1e9)) : 0;
    if (interactive) n /= 2;
    n = std::max<int64_t>(n, 2);
    // A width of 1001 while interactive gives 500, then 256 with maxSize 256; a maxSize of 1 still
    // allows 2.
    if (maxSize > 0) n = std::min<int64_t>(n, std::max(maxSize, 2));
    return static_cast<int32_t>(n);
  };
  width = fit(viewWidth);
  height = fit(viewHeight);
}

DvrUniforms ComputeDvrUniforms(const VolumeBoxSizes& sizes, double twMul, const Matrix4f& modelView,
                               const VolumeRenderSettings& settings) {
  const double x = sizes.x, y = sizes.y, z = sizes.z, t = twMul;
  // The ray step is the box diagonal over the step count (at least 1). Sizes 100, 50, 25 give
  // sqrt(13125) = 114.6, and 750 steps give 0.153.
  const double s = std::sqrt(x * x + y * y + z * z) / std::max(settings.maxDVRSteps, 1);
  const double m = std::max({x, y, z});
  const double intensity = settings.lightIntensity;
  // accumProjDensity 0 gives 0.5 s, 2 gives s / 50, and any other value gives s / 10.
  const double b = settings.accumProjDensity == 0   ? 0.5 * s
                   : settings.accumProjDensity == 2 ? s / 50.0
                                                    : s / 10.0;
  const auto f = [](double v) { return static_cast<float>(v); };

  DvrUniforms u{};
  const int32_t mode = settings.renderMode;
  const float type = mode == 1 ? 1.0f : mode == 2 ? 2.0f : mode == 3 ? 3.0f : 0.0f;
  u.renderType = {type, 2.0f, f(b), 1.0f};
  u.blendMul = {1.3f, 2.0f, f(b), 1.0f};
  u.volBoxSize = {f(x), f(y), f(z), 1.0f};
  // Offsets grow as an edge shrinks against the longest: m = 100 and z = 25 give 0.03. Y and Z
  // follow the texture's t and r axes (box z and y), with r scaled by twMul.
  u.gradDeltaX = {f(0.0075 / (x / m)), 0.0f, 0.0f, 1.0f};
  u.gradDeltaY = {0.0f, f(0.0075 / (z / m)), 0.0f, 1.0f};
  u.gradDeltaZ = {0.0f, 0.0f, f(t * 0.0075 / (y / m)), 1.0f};
  u.stepSize = f(s);
  u.texelCorrection[0] = u.texelCorrection[1] = 0.0f;
  u.volTexTwMul[0] = f(1.0 / t);
  u.volTexTwMul[1] = 1.0f;
  u.arbitraryCropPlane = {1.0f, 0.0f, 0.0f, 1000.0f};
  // Shading types 0 and 2 have their own light parameters, and every other value shares the
  // default ones. The last component, 32 or 64, also becomes lightPos.w and nearFarInfo.w.
  switch (settings.shadingType) {
    case 0:
      u.lightParam = {0.4f, f(0.8 * intensity), 0.0f, 32.0f};
      break;
    case 2:
      u.lightParam = {0.5f, f(0.5 * intensity), f(1.3 * intensity), 64.0f};
      break;
    default:
      u.lightParam = {0.6f, f(0.5 * intensity), f(0.3 * intensity), 32.0f};
      break;
  }
  // The eye in box coordinates, then in texture coordinates.
  Matrix4f inverse = modelView;
  Matrix4fInvertRigid(inverse);
  Vec4f e = {0.0f, 0.0f, 0.0f, 1.0f};
  Matrix4fTransform(e, inverse);
  const float w = u.lightParam.w;
  const float r = f((e.y / y + 0.5) * t);
  // The eye's x and z map to s and t as in VolumeBoxTexCoord; its r is (e.y / y + 0.5) x twMul.
  u.lightPos = {f(e.x / x + 0.5), f(e.z / z + 0.5), r, w};
  u.nearFarInfo = {10.0f, 10000.0f, r, w};
  return u;
}

Vec4f VolumeClearColor(int32_t renderMode) {
  return renderMode == 2 ? Vec4f{1, 1, 1, 0} : Vec4f{0, 0, 0, 0};
}

BlendMode VolumeBlendMode(int32_t renderMode) {
  return renderMode == 1 ? BlendMode::Max : renderMode == 2 ? BlendMode::Min : BlendMode::Alpha;
}

float FullscreenTexelCorrection(int32_t destination, int32_t source) {
  if (destination <= 1 || source <= 0) return 0.0f;
  // An 800-pixel window over a 400-texel target gives (399 x -0.5 / 799 + 0.5) / 400 = 0.000626,
  // while equal sizes give (-0.5 + 0.5) / S = 0.
  return static_cast<float>(((source - 1) * -0.5 / (destination - 1) + 0.5) / source);
}

void RenderVolumeFrame(VolumeGL& gl, const VolumeFrame& frame) {
  const VolumeRenderSettings& settings = frame.settings;
  const int32_t mode = settings.renderMode;
  const auto viewWidth = static_cast<int32_t>(std::clamp(frame.viewWidth, 0.0, 1e9));
  const auto viewHeight = static_cast<int32_t>(std::clamp(frame.viewHeight, 0.0, 1e9));
  if (!gl.programsReady() || !VolumeBoxIsDrawable(frame.sizes)) {
    gl.setBlending(BlendMode::Off);
    gl.bindTarget(VolumeTarget::Window, viewWidth, viewHeight, VolumeClearColor(mode));
    return;
  }
  const VolumeBox box = ComputeVolumeBox(frame.sizes, frame.twMul);
  const Matrix4f projection = VolumeProjection(frame.viewWidth, frame.viewHeight);
  const Matrix4f modelView = VolumeModelView(frame.camera);
  const Matrix4f mvp = Matrix4fMultiply(projection, modelView);
  std::vector<int> frontEdges, backEdges;
  ClassifyBoxEdges(modelView, box, frontEdges, backEdges);
  const std::vector<BoxVertex> faces = VolumeBoxFaceTriangles(box);

  // Pass 1: where each ray leaves the box.
  gl.bindTarget(VolumeTarget::BackFaces, frame.targetWidth, frame.targetHeight, {0, 0, 0, 0});
  gl.setBlending(BlendMode::Off);
  // Faces are wound clockwise as seen from outside. This pass culls back faces and pass 2 culls
  // front faces, so the two passes draw opposite faces.
  gl.setCulling(CullMode::Back);
  gl.drawBox(VolumeProgram::BackFaces, Primitive::Triangles, faces, mvp);

  // Pass 2: the rays from the near side (and from the near plane, when the
  // eye is inside the box) to their exits.
  gl.bindTarget(VolumeTarget::Final, frame.targetWidth, frame.targetHeight, VolumeClearColor(mode));
  gl.setCulling(CullMode::Front);
  gl.setRayCastUniforms(ComputeDvrUniforms(frame.sizes, frame.twMul, modelView, settings));
  gl.drawBox(VolumeProgram::RayCast, Primitive::Triangles, faces, mvp);
  // The polygon's winding is not set by the face table, so culling is off; with fewer than three
  // vertices it has no area.
  gl.setCulling(CullMode::None);
  const std::vector<BoxVertex> polygon = NearPlanePolygon(modelView, frame.sizes, frame.twMul);
  if (polygon.size() >= 3) gl.drawBox(VolumeProgram::RayCast, Primitive::Polygon, polygon, mvp);

  // The window.
  const bool outline = (settings.renderFlags & kVolumeFlagOutline) != 0;
  gl.bindTarget(VolumeTarget::Window, viewWidth, viewHeight, VolumeClearColor(mode));
  // Hidden edges are drawn with blending still off, and the volume is blended over them; visible
  // edges are drawn after it, on top.
  if (outline) gl.drawLines(OutlineLines(box, backEdges, mode), mvp);
  gl.setBlending(VolumeBlendMode(mode));
  gl.drawFinalTexture(viewWidth, viewHeight,
                      FullscreenTexelCorrection(viewWidth, frame.targetWidth),
                      FullscreenTexelCorrection(viewHeight, frame.targetHeight));
  if (outline) gl.drawLines(OutlineLines(box, frontEdges, mode), mvp);
  gl.setBlending(BlendMode::Off);
  if ((settings.renderFlags & kVolumeFlagAxes) != 0) {
    const AxesGizmo gizmo = MakeAxesGizmo(frame.viewWidth, frame.viewHeight,
                                          frame.camera.trackBallRot, frame.camera.volumeRot);
    gl.drawLines(gizmo.lines, Matrix4fMultiply(gizmo.projection, gizmo.modelView));
  }
}
