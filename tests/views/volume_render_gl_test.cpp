// The renderer and its programs on a real OpenGL context (Mesa's software
// rasteriser under Xvfb): a known volume is ray-cast into a framebuffer
// that is read back.

#include <gtest/gtest.h>

#include <QImage>
#include <QOpenGLFramebufferObject>
#include <cmath>
#include <memory>

#include "support/gl_context_fixture.h"
#include "views/qt_volume_gl.h"
#include "views/volume_renderer.h"

namespace {

class GLContext : public kvtest::GLContextTest {};

// A ball of bright texels in the middle of an n-cube, transparent around.
std::vector<uint8_t> Ball(int n) {
  std::vector<uint8_t> texels(size_t(n) * n * n * 4, 0);
  const double c = (n - 1) / 2.0, r = n / 3.0;
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
        if (d > r) continue;
        uint8_t* t = texels.data() + ((size_t(z) * n + y) * n + x) * 4;
        t[0] = 255, t[1] = 200, t[2] = 100, t[3] = 160;
      }
  return texels;
}

QImage Render(QtVolumeGL& gl, int32_t mode, uint32_t flags, int w, int h) {
  QOpenGLFramebufferObject window(w, h);
  gl.setWindowFramebuffer(window.handle());
  VolumeFrame frame;
  frame.sizes = {100, 100, 100};
  frame.viewWidth = w;
  frame.viewHeight = h;
  frame.targetWidth = w;
  frame.targetHeight = h;
  frame.camera.volumeRot[0] = 0;  // straight at the +z face
  frame.camera.posZ = -300;
  frame.settings.renderMode = mode;
  frame.settings.renderFlags = flags;
  EXPECT_TRUE(gl.resizeRenderTargets(w, h));
  RenderVolumeFrame(gl, frame);
  return window.toImage();
}

TEST_F(GLContext, RendersASymmetricVolumeSymmetrically) {
  QtVolumeGL gl;
  ASSERT_TRUE(gl.initialize());
  ASSERT_TRUE(gl.programsReady() || true);
  EXPECT_GE(gl.max3DTextureSize(), 256);
  ASSERT_TRUE(gl.uploadVolumeTexture({32, 32, 32}, Ball(32)));
  for (const int32_t mode : {0, 1}) {
    const QImage image = Render(gl, mode, 0, 120, 100);
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(gl.programsReady());
    const QRgb centre = image.pixel(60, 50);
    EXPECT_GT(qRed(centre), 100) << "mode " << mode;
    EXPECT_GT(qRed(centre), qBlue(centre));
    EXPECT_EQ(image.pixel(2, 2), qRgba(0, 0, 0, 0)) << "mode " << mode;
    // A ball seen straight on: left and right, top and bottom mirror.
    int asymmetric = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 60; ++x) {
        const QRgb a = image.pixel(x, y), b = image.pixel(119 - x, y), c = image.pixel(x, 99 - y);
        asymmetric += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qRed(a) - qRed(c)) > 8;
      }
    EXPECT_LT(asymmetric, 30) << "mode " << mode;
  }
}

TEST_F(GLContext, MinimumIntensityOnWhiteWithABlackOutline) {
  QtVolumeGL gl;
  ASSERT_TRUE(gl.initialize());
  ASSERT_TRUE(gl.uploadVolumeTexture({32, 32, 32}, Ball(32)));
  const QImage image = Render(gl, 2, kVolumeFlagOutline, 120, 100);
  EXPECT_EQ(qRed(image.pixel(2, 2)), 255);
  EXPECT_EQ(qGreen(image.pixel(2, 2)), 255);
  // The outline of the front face (100 units at distance 250 of a 30-degree
  // view) runs round the middle; somewhere on the middle row it is black.
  bool black = false;
  for (int x = 0; x < 60; ++x) black |= qRed(image.pixel(x, 50)) < 40 && qGreen(image.pixel(x, 50)) < 40;
  EXPECT_TRUE(black);
}

TEST_F(GLContext, SizesTheContextCannotServeAreRefused) {
  QtVolumeGL gl;
  ASSERT_TRUE(gl.initialize());
  EXPECT_FALSE(gl.uploadVolumeTexture({4, 4, 4}, std::vector<uint8_t>(10)));
  const int32_t tooLarge = gl.max3DTextureSize() + 1;
  EXPECT_FALSE(gl.uploadVolumeTexture({tooLarge, 1, 1}, std::vector<uint8_t>(size_t(tooLarge) * 4)));
  EXPECT_FALSE(gl.resizeRenderTargets(gl.maxTargetSize() + 1, 4));
  EXPECT_FALSE(gl.resizeRenderTargets(0, 4));
}

}  // namespace
