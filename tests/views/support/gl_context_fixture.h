#pragma once

// A test with a current OpenGL context of the volume view's format on an
// offscreen surface (Mesa's software rasteriser under Xvfb).

#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include "views/gl_surface_format.h"

namespace kvtest {

class GLContextTest : public testing::Test {
 protected:
  void SetUp() override {
    m_surface.setFormat(VolumeSurfaceFormat());
    m_surface.create();
    m_context.setFormat(VolumeSurfaceFormat());
    ASSERT_TRUE(m_context.create());
    ASSERT_TRUE(m_context.makeCurrent(&m_surface));
  }
  void TearDown() override { m_context.doneCurrent(); }

  QOffscreenSurface m_surface;
  QOpenGLContext m_context;
};

}  // namespace kvtest
