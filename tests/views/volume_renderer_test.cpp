/*
 * Checks the volume renderer without OpenGL. A recording fake of VolumeGL turns every call into
 * one line of text, RenderVolumeFrame runs on frames made by Frame, and the logs are compared with
 * the expected order of passes. The remaining tests call the pure helpers directly: ray-cast
 * uniforms, render-target sizing, texel correction, projection and model-view matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "views/gl_matrices.h"
#include "views/volume_renderer.h"

namespace {

// Records what a frame asks of OpenGL, one line per call.
struct RecordingGL final : VolumeGL {
  // Setting ready to false stands for programs that are not usable; the renderer then only clears
  // the window.
  bool programsReady() const override { return ready; }
  void bindTarget(VolumeTarget target, int32_t w, int32_t h, const Vec4f& clear) override {
    // The names are indexed by the VolumeTarget value, so they follow its order. Only the clear
    // colour's x is logged: the white clear of minimum intensity shows as 1.
    const char* names[] = {"back", "final", "window"};
    calls.push_back(std::string("target ") + names[int(target)] + " " + std::to_string(w) + "x" +
                    std::to_string(h) + " clear " + std::to_string(int(clear.x)));
  }
  void setCulling(CullMode mode) override {
    calls.push_back("cull " + std::to_string(int(mode)));
  }
  void setBlending(BlendMode mode) override {
    // Indexed by the BlendMode value, in the order off, max, min, alpha.
    const char* names[] = {"off", "max", "min", "alpha"};
    calls.push_back(std::string("blend ") + names[int(mode)]);
  }
  void setRayCastUniforms(const DvrUniforms& u) override {
    // The last uniforms are kept so tests can read renderType and the other values.
    uniforms = u;
    calls.push_back("uniforms");
  }
  void drawBox(VolumeProgram program, Primitive primitive, const std::vector<BoxVertex>& v,
               const Matrix4f&) override {
    // The matrix is ignored. 36 vertices are the 12 triangles of a box's six faces; "polygon"
    // marks the near-plane cap.
    calls.push_back(std::string(program == VolumeProgram::BackFaces ? "backfaces " : "raycast ") +
                    (primitive == Primitive::Triangles ? "triangles " : "polygon ") +
                    std::to_string(v.size()));
  }
  void drawFinalTexture(int32_t w, int32_t h, float du, float dv) override {
    calls.push_back("quad " + std::to_string(w) + "x" + std::to_string(h));
    // Kept so a test can tell a correction of 0 from no quad at all, which leaves the initial -1.
    quadDu = du;
  }
  void drawLines(const std::vector<LineVertex>& lines, const Matrix4f&) override {
    calls.push_back("lines " + std::to_string(lines.size()));
  }

  bool ready = true;
  std::vector<std::string> calls;
  DvrUniforms uniforms{};
  float quadDu = -1;
};

VolumeFrame Frame(int32_t mode, uint32_t flags) {
  VolumeFrame f;
  // The target is computed as in the view: not interactive and uncapped, so it stays 700x500.
  f.sizes = {100, 15.625, 50};
  f.viewWidth = 700;
  f.viewHeight = 500;
  CalcRenderTargetSize(700, 500, false, 0, f.targetWidth, f.targetHeight);
  f.settings.renderMode = mode;
  f.settings.renderFlags = flags;
  return f;
}

TEST(VolumeRenderer, PassesOfAFrame) {
  RecordingGL gl;
  // Mode 1 with flags 3 runs three passes. Back faces go into the back target, the ray cast goes
  // into the final target, and then the window gets three line batches around the max-blended
  // quad. quadDu is 0 because the final target equals the view size.
  RenderVolumeFrame(gl, Frame(1, 3));
  const std::vector<std::string> expected = {
      "target back 700x500 clear 0", "blend off", "cull 1", "backfaces triangles 36",
      "target final 700x500 clear 0", "cull 2", "uniforms", "raycast triangles 36", "cull 0",
      "target window 700x500 clear 0", "lines 10", "blend max", "quad 700x500", "lines 14",
      "blend off", "lines 6"};
  EXPECT_EQ(gl.calls, expected);
  EXPECT_EQ(gl.quadDu, 0);
}

TEST(VolumeRenderer, ModesAndFlags) {
  struct Case {
    int32_t mode;
    uint32_t flags;
    const char* blend;
    int clear;
    int lineBatches;
  };
  // Mode 0 and mode 3 blend alpha, 1 blends max and 2 blends min; only mode 2 clears the final
  // target to 1. With these flags, 0 to 3 give 0 to 3 line batches.
  for (const Case& c : {Case{0, 0, "blend alpha", 0, 0}, Case{1, 1, "blend max", 0, 1},
                        Case{2, 2, "blend min", 1, 2}, Case{3, 3, "blend alpha", 0, 3}}) {
    RecordingGL gl;
    RenderVolumeFrame(gl, Frame(c.mode, c.flags));
    int lines = 0;
    bool blend = false;
    for (const std::string& call : gl.calls) {
      // rfind with position 0 is a prefix test.
      lines += call.rfind("lines", 0) == 0;
      blend |= call == c.blend;
    }
    EXPECT_EQ(lines, c.lineBatches) << c.mode;
    EXPECT_TRUE(blend) << c.mode;
    // Index 4 holds the final-target bind only because four calls precede it, as in
    // PassesOfAFrame.
    EXPECT_EQ(gl.calls[4], "target final 700x500 clear " + std::to_string(c.clear));
    EXPECT_EQ(gl.uniforms.renderType.x, float(c.mode));
  }
}

TEST(VolumeRenderer, NearPlanePolygonIsRayCastWhenTheEyeIsInside) {
  RecordingGL gl;
  VolumeFrame f = Frame(0, 0);
  // An eye at distance 1 lies inside a box 100 wide, so the near plane cuts the box and its
  // polygon is ray-cast as well.
  f.camera.posZ = -1;
  RenderVolumeFrame(gl, f);
  EXPECT_NE(std::find_if(gl.calls.begin(), gl.calls.end(),
                         [](const std::string& s) { return s.rfind("raycast polygon", 0) == 0; }),
            gl.calls.end());
}

TEST(VolumeRenderer, NothingButAClearWithoutProgramsOrBox) {
  RecordingGL gl;
  gl.ready = false;
  RenderVolumeFrame(gl, Frame(2, 3));
  // Only the blend reset and the window clear remain; the clear is 1 because mode 2 is in use. A
  // box with a zero side is not drawable, which gives the same two calls.
  EXPECT_EQ(gl.calls, (std::vector<std::string>{"blend off", "target window 700x500 clear 1"}));
  RecordingGL flat;
  VolumeFrame f = Frame(0, 3);
  f.sizes.y = 0;
  RenderVolumeFrame(flat, f);
  EXPECT_EQ(flat.calls.size(), 2u);
}

TEST(VolumeRenderer, UniformValues) {
  VolumeRenderSettings settings;
  settings.renderMode = 0;
  const VolumeBoxSizes sizes = {100, 20, 50};
  VolumeCamera camera;
  camera.volumeRot[0] = 0;  // eye at (0, 0, 200) in box coordinates
  const DvrUniforms u = ComputeDvrUniforms(sizes, 1.0, VolumeModelView(camera), settings);
  // The step is the box diagonal over 750: sqrt(12900) ≈ 113.58, giving about 0.1514.
  const double s = std::sqrt(100.0 * 100 + 20 * 20 + 50 * 50) / 750;
  EXPECT_FLOAT_EQ(u.stepSize, float(s));
  EXPECT_FLOAT_EQ(u.blendMul.z, float(s / 10));
  EXPECT_FLOAT_EQ(u.renderType.z, float(s / 10));
  // Each gradient delta is 0.75 over the box side along that texture axis: 0.75/100, 0.75/50 and
  // 0.75/20.
  EXPECT_FLOAT_EQ(u.gradDeltaX.x, 0.0075f);
  EXPECT_FLOAT_EQ(u.gradDeltaY.y, 0.015f);   // along the texture's t: the box's z
  EXPECT_FLOAT_EQ(u.gradDeltaZ.z, 0.0375f);  // along r: the box's y
  EXPECT_FLOAT_EQ(u.lightParam.x, 0.5f);
  EXPECT_FLOAT_EQ(u.lightParam.z, 1.3f);
  EXPECT_FLOAT_EQ(u.lightParam.w, 64);
  EXPECT_NEAR(u.lightPos.x, 0.5f, 1e-6);
  // The eye's 200 is divided by the box's 50 along the texture's t axis and moved by 0.5 into
  // texture space.
  EXPECT_NEAR(u.lightPos.y, 200.0f / 50 + 0.5f, 1e-4);
  EXPECT_NEAR(u.lightPos.z, 0.5f, 1e-6);
  EXPECT_EQ(u.nearFarInfo.y, 10000);
  EXPECT_EQ(u.arbitraryCropPlane.w, 1000);
  EXPECT_EQ(u.volTexTwMul[0], 1);

  settings.accumProjDensity = 2;
  settings.shadingType = 0;
  settings.lightIntensity = 0.5;
  const DvrUniforms v = ComputeDvrUniforms(sizes, 1.0, VolumeModelView(camera), settings);
  EXPECT_FLOAT_EQ(v.blendMul.z, float(s / 50));
  EXPECT_FLOAT_EQ(v.lightParam.y, 0.4f);
  EXPECT_EQ(v.lightPos.w, 32);
}

TEST(VolumeRenderer, RenderTargetsAndTexelCorrection) {
  int32_t w, h;
  // Interactive targets are half size, truncated. 501.7 gives 250, and the width floors at 2.
  CalcRenderTargetSize(3, 501.7, true, 0, w, h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 250);
  CalcRenderTargetSize(700, 500, false, 0, w, h);
  EXPECT_EQ(w, 700);
  // The cap of 4096 clamps the width, and a negative height becomes the minimum of 2.
  CalcRenderTargetSize(9000, -1, false, 4096, w, h);
  EXPECT_EQ(w, 4096);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(FullscreenTexelCorrection(700, 700), 0);
  EXPECT_EQ(FullscreenTexelCorrection(1, 2), 0);  // no division by zero
  // A half-size source shifts sampling by about half a destination pixel.
  EXPECT_NEAR(FullscreenTexelCorrection(700, 350), (349 * -0.5 / 699 + 0.5) / 350, 1e-9);
}

TEST(VolumeRenderer, Camera) {
  const Matrix4f p = VolumeProjection(200, 100);
  // 2.679… is 10·tan 15°: a 30-degree vertical view at near distance 10. The width term is divided
  // by the aspect ratio 200/100.
  EXPECT_NEAR(p[0], 10 / (2 * 2.6794919243112334), 1e-6);
  EXPECT_NEAR(p[5], 10 / 2.6794919243112334, 1e-5);
  VolumeCamera c;
  c.posX = 1, c.posY = 2, c.posZ = -300;
  c.volumeRot[0] = 0;
  // A rotation of 90° about z (index 3) in column-major order maps x onto y, so m[1] is 1; m[12]
  // and m[14] carry the translation.
  c.trackBallRot[0] = 90, c.trackBallRot[3] = 1;
  const Matrix4f m = VolumeModelView(c);
  EXPECT_EQ(m[12], 1);
  EXPECT_EQ(m[14], -300);
  EXPECT_NEAR(m[1], 1, 1e-6);  // x turned onto y
}

}  // namespace
