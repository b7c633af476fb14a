/*
 * Paints a text label with Qt into an image and keeps it as an OpenGL texture, which it draws as a
 * textured quad through a shader. Every setter only stores its value and raises the update flag;
 * the draw methods call genTexture when the flag is set, so a change costs a repaint only at the
 * next draw. The dynamic frame size is cached and zeroed by changes of text or margins. GL objects
 * are made in whichever context is current at the first upload and draw, and deleteTexture
 * releases them only in that same context.
 */
#include "views/gl_string.h"

#include <QFontMetricsF>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPainter>
#include <QtGlobal>

#include "views/gl_matrices.h"
#include "views/shader.h"

namespace {

// The functions of the context current on this thread, or null when there is none; every GL call
// here goes through it.
QOpenGLExtraFunctions* Functions() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context != nullptr ? context->extraFunctions() : nullptr;
}

}  // namespace

GLString::GLString(const QString& text, const QFont& font)
    : GLString(text, font, QColor::fromRgbF(1, 1, 1, 1), QColor::fromRgbF(1, 1, 1, 0),
               QColor::fromRgbF(1, 1, 1, 0)) {}

GLString::GLString(const QString& text, const QFont& font, const QColor& textColor,
                   const QColor& boxColor, const QColor& borderColor)
    : m_text(text), m_font(font), m_textColor(textColor), m_boxColor(boxColor),
      m_borderColor(borderColor) {}

GLString::~GLString() {
  deleteTexture();
}

void GLString::setTextColor(const QColor& color) {
  m_textColor = color;
  Changed();
}

void GLString::setBoxColor(const QColor& color) {
  m_boxColor = color;
  Changed();
}

void GLString::setBorderColor(const QColor& color) {
  m_borderColor = color;
  Changed();
}

void GLString::setMargins(const QSizeF& margins) {
  m_marginSize = margins;
  // A dynamic frame is zeroed so frameSize measures the text again with the new margins; a static
  // frame keeps its fixed size.
  if (!m_staticFrame) m_frameSize = {0, 0};
  Changed();
}

void GLString::setAntialias(bool on) {
  m_antialias = on;
  Changed();
}

void GLString::useStaticFrame(const QSizeF& size) {
  m_frameSize = size;
  m_staticFrame = true;
  Changed();
}

void GLString::useDynamicFrame() {
  // Already dynamic: nothing to measure again or repaint.
  if (!m_staticFrame) return;
  m_staticFrame = false;
  m_frameSize = {0, 0};
  Changed();
}

void GLString::setString(const QString& text, const QFont& font) {
  m_text = text;
  m_font = font;
  if (!m_staticFrame) m_frameSize = {0, 0};
  Changed();
}

QSizeF GLString::frameSize() {
  // Measured once and cached until zeroed: for example, text of 50 x 14 with margins 4 x 2 gives a
  // frame of 58 x 18.
  if (!m_staticFrame && m_frameSize.isNull()) {
    const QSizeF text = QFontMetricsF(m_font).size(0, m_text);
    m_frameSize = QSizeF(text.width() + 2 * m_marginSize.width(),
                         text.height() + 2 * m_marginSize.height());
  }
  return m_frameSize;
}

QImage GLString::Paint() {
  const QSizeF frame = frameSize();
  // Rounded up and at least 1 x 1, so empty text still yields an image to upload; a frame of 40.3
  // x 17 gives 41 x 17 pixels. Premultiplied RGBA matches the GL_ONE source factor used when
  // drawing.
  QImage image(std::max(1, qCeil(frame.width())), std::max(1, qCeil(frame.height())),
               QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, m_antialias);
  painter.setRenderHint(QPainter::TextAntialiasing, m_antialias);
  // Inset by half a pixel so the 1-pixel border line falls on pixel centres inside the image.
  const QRectF box = QRectF(QPointF(0, 0), frame).adjusted(0.5, 0.5, -0.5, -0.5);
  if (m_boxColor.alpha() != 0) painter.fillPath(RoundedRectPath(box, m_cRadius), m_boxColor);
  if (m_borderColor.alpha() != 0) {
    painter.setPen(QPen(m_borderColor, 1.0));
    painter.drawPath(RoundedRectPath(box, m_cRadius));
  }
  painter.setPen(m_textColor);
  painter.setFont(m_font);
  // The text starts at the margins, inside the box.
  painter.drawText(QRectF(QPointF(m_marginSize.width(), m_marginSize.height()), frame),
                   Qt::AlignLeft | Qt::AlignTop, m_text);
  painter.end();
  // Rows from the bottom, as OpenGL reads them.
  return image.mirrored();
}

void GLString::genTexture() {
  const QSizeF previous = m_texSize;
  const QImage image = Paint();
  // The texture takes the image's whole-pixel size, which drawAtPoint uses as the label's size on
  // screen.
  m_texSize = QSizeF(image.width(), image.height());
  m_requiresUpdate = false;
  QOpenGLExtraFunctions* gl = Functions();
  if (gl == nullptr) {
    qWarning("StringTexture -genTexture: Failure to get current OpenGL context\n");
    return;
  }
  // The context the texture now lives in; deleteTexture compares against it.
  m_context = QOpenGLContext::currentContext();
  // Only a texture that already has storage of this size can be refilled;
  // a new name (the first, or after deleteTexture) needs its storage made.
  const bool refill = m_texName != 0 && previous == m_texSize;
  if (m_texName == 0) gl->glGenTextures(1, &m_texName);
  gl->glBindTexture(GL_TEXTURE_2D, m_texName);
  // RGBA rows are always a multiple of 4 bytes, so this alignment needs no row padding.
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (refill) {
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width(), image.height(), GL_RGBA,
                        GL_UNSIGNED_BYTE, image.constBits());
  } else {
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A new name or a changed size gets fresh storage and linear filtering on the same texture
    // name.
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image.constBits());
  }
  gl->glBindTexture(GL_TEXTURE_2D, 0);
}

void GLString::drawAtPoint(const QPointF& point, const Matrix4f& projection) {
  // Without a texture name, as when no context was current at the upload, nothing is drawn.
  if (m_requiresUpdate) genTexture();
  if (m_texName != 0) drawWithBounds(QRectF(point, m_texSize), projection);
}

void GLString::drawWithBounds(const QRectF& bounds, const Matrix4f& projection) {
  if (m_requiresUpdate) genTexture();
  QOpenGLExtraFunctions* gl = Functions();
  if (m_texName == 0 || gl == nullptr) return;
  // The shader, vertex array and buffer are made once, at the first draw, in the current context;
  // deleteTexture clears them so the next draw makes them again.
  if (!m_shader) {
    m_shader = std::make_unique<Shader>("ShaderTexturedQuad");
    gl->glGenVertexArrays(1, &m_vao);
    gl->glGenBuffers(1, &m_vbo);
  }
  // Nothing is drawn if the shader program could not be made.
  if (m_shader->programObject() == 0) return;
  // Texture row 0 holds the label's bottom because Paint mirrors the image, so bounds.y() is taken
  // as the bottom edge and bounds.bottom() as the top.
  const auto x = float(bounds.x()), y = float(bounds.y());
  const auto r = float(bounds.right()), t = float(bounds.bottom());
  // Texture coordinates 0 .. 1 stand for the pixels of the label.
  const float quad[4][4] = {{x, y, 0, 0}, {x, t, 0, 1}, {r, t, 1, 1}, {r, y, 1, 0}};
  // Depth testing is turned off for the label and left off afterwards; blending is turned off
  // again at the end.
  gl->glDisable(GL_DEPTH_TEST);
  gl->glEnable(GL_BLEND);
  gl->glBlendEquation(GL_FUNC_ADD);
  gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied alpha
  gl->glUseProgram(m_shader->programObject());
  gl->glUniformMatrix4fv(m_shader->getUniformLocation("ModelViewProjection"), 1, GL_FALSE,
                         projection.m);
  gl->glUniform1i(m_shader->getUniformLocation("Image"), 0);
  gl->glActiveTexture(GL_TEXTURE0);
  gl->glBindTexture(GL_TEXTURE_2D, m_texName);
  gl->glBindVertexArray(m_vao);
  gl->glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
  // The quad is uploaded at each draw as four interleaved vertices of 16 bytes: position in
  // attribute 0, texture coordinate in attribute 1.
  gl->glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STREAM_DRAW);
  gl->glEnableVertexAttribArray(0);
  gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  gl->glEnableVertexAttribArray(1);
  gl->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                            reinterpret_cast<const void*>(2 * sizeof(float)));
  // Four vertices as a fan make the two triangles of the rectangle.
  gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  gl->glBindVertexArray(0);
  gl->glBindTexture(GL_TEXTURE_2D, 0);
  gl->glUseProgram(0);
  gl->glDisable(GL_BLEND);
}

void GLString::deleteTexture() {
  QOpenGLExtraFunctions* gl = Functions();
  // Only in the context the objects were made in.
  if (gl == nullptr || QOpenGLContext::currentContext() != m_context) return;
  if (m_texName != 0) gl->glDeleteTextures(1, &m_texName);
  if (m_vbo != 0) gl->glDeleteBuffers(1, &m_vbo);
  if (m_vao != 0) gl->glDeleteVertexArrays(1, &m_vao);
  // Zeroed names make the next genTexture generate a texture with fresh storage rather than refill
  // one.
  m_texName = m_vbo = m_vao = 0;
  m_context = nullptr;
  m_shader.reset();
}
