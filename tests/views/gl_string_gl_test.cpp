#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include "views/gl_matrices.h"
#include "views/gl_string.h"
#include "views/gl_surface_format.h"

namespace {

TEST(GLString, TextureOfALabel) {
  QOffscreenSurface surface;
  surface.setFormat(VolumeSurfaceFormat());
  surface.create();
  QOpenGLContext context;
  context.setFormat(VolumeSurfaceFormat());
  ASSERT_TRUE(context.create());
  ASSERT_TRUE(context.makeCurrent(&surface));
  {
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    GLString label("Volume 42", font);
    // Transparent box and border: the text's size plus 8 x 4 of margins.
    const QSizeF text = QFontMetricsF(font).size(0, "Volume 42");
    EXPECT_EQ(label.frameSize(), QSizeF(text.width() + 8, text.height() + 4));
    label.genTexture();
    ASSERT_NE(label.texName(), 0u);
    EXPECT_EQ(label.texSize().height(), std::ceil(text.height() + 4));
    // Only the colour changes: the same texture, refilled.
    const uint32_t name = label.texName();
    label.setTextColor(Qt::red);
    label.genTexture();
    EXPECT_EQ(label.texName(), name);
    // A fixed frame smaller than the text clips it.
    label.useStaticFrame(QSizeF(20, 10));
    label.genTexture();
    EXPECT_EQ(label.texSize(), QSizeF(20, 10));
    label.useDynamicFrame();
    EXPECT_EQ(label.frameSize(), QSizeF(text.width() + 8, text.height() + 4));

    // A texture deleted and made again at the same size gets new storage:
    // refilling a name that has none is an error of the GL.
    label.genTexture();
    label.deleteTexture();
    EXPECT_EQ(label.texName(), 0u);
    while (context.functions()->glGetError() != GL_NO_ERROR) {
    }
    label.genTexture();
    ASSERT_NE(label.texName(), 0u);
    EXPECT_EQ(context.functions()->glGetError(), GLenum(GL_NO_ERROR));
    GLint width = 0;
    context.functions()->glBindTexture(GL_TEXTURE_2D, label.texName());
    context.extraFunctions()->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    context.functions()->glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, int(label.texSize().width()));

    // Drawn over a framebuffer: the label's pixels are there.
    QOpenGLFramebufferObject target(100, 40);
    target.bind();
    context.functions()->glViewport(0, 0, 100, 40);
    context.functions()->glClearColor(0, 0, 0, 1);
    context.functions()->glClear(GL_COLOR_BUFFER_BIT);
    label.setBoxColor(Qt::blue);
    label.drawAtPoint(QPointF(0, 0), Matrix4fOrtho(0, 100, 0, 40, -1, 1));
    target.release();
    const QImage image = target.toImage();
    int box = 0, letters = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        box += qBlue(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) < 50;
        letters += qRed(image.pixel(x, y)) > 200;
      }
    EXPECT_GT(box, 300);
    EXPECT_GT(letters, 10);
  }
  context.doneCurrent();

  // Without a current context nothing is made.
  GLString orphan("x", QFont());
  orphan.genTexture();
  EXPECT_EQ(orphan.texName(), 0u);
}

}  // namespace
