#pragma once

// A text label drawn with OpenGL: the text, optionally on a rounded,
// filled and outlined box, is painted into an image with Qt and loaded as
// a texture, which is drawn as a screen-aligned quad. The texture is made
// again lazily at the first draw after any change, and belongs to the
// context that was current when it was first made.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

#include "views/math_3d.h"

class QOpenGLContext;
class Shader;

// Appends a rectangle with corners rounded by radius (at most half the
// shorter side) to the path: nothing for an empty rectangle, the plain
// rectangle for a radius of 0 or less.
void AppendRoundedRect(QPainterPath& path, const QRectF& rect, float radius);
QPainterPath RoundedRectPath(const QRectF& rect, float radius);

class GLString {
 public:
  // Text colour opaque white, box and border transparent white.
  GLString(const QString& text, const QFont& font);
  GLString(const QString& text, const QFont& font, const QColor& textColor, const QColor& boxColor,
           const QColor& borderColor);
  ~GLString();
  GLString(const GLString&) = delete;
  GLString& operator=(const GLString&) = delete;

  uint32_t texName() const { return m_texName; }
  QSizeF texSize() const { return m_texSize; }
  QColor textColor() const { return m_textColor; }
  QColor boxColor() const { return m_boxColor; }
  QColor borderColor() const { return m_borderColor; }
  void setTextColor(const QColor& color);
  void setBoxColor(const QColor& color);
  void setBorderColor(const QColor& color);
  QSizeF marginSize() const { return m_marginSize; }
  void setMargins(const QSizeF& margins);
  bool antialias() const { return m_antialias; }
  void setAntialias(bool on);
  bool staticFrame() const { return m_staticFrame; }
  void useStaticFrame(const QSizeF& size);
  void useDynamicFrame();
  void setString(const QString& text, const QFont& font);
  // The box size: the text's size plus twice the margins, unless fixed.
  QSizeF frameSize();

  // Paints the label and loads it into the texture in the current context
  // (logged and skipped without one).
  void genTexture();
  // Draws the label with its lower-left corner at the point (texture size)
  // or over the rectangle, in the coordinates projection maps to the
  // viewport.
  void drawAtPoint(const QPointF& point, const Matrix4f& projection);
  void drawWithBounds(const QRectF& bounds, const Matrix4f& projection);
  void deleteTexture();

 private:
  QImage Paint();
  void Changed() { m_requiresUpdate = true; }

  QOpenGLContext* m_context = nullptr;
  uint32_t m_texName = 0;
  QSizeF m_texSize;
  QString m_text;
  QFont m_font;
  QColor m_textColor;
  QColor m_boxColor;
  QColor m_borderColor;
  bool m_staticFrame = false;
  bool m_antialias = true;
  QSizeF m_marginSize = {4, 2};
  QSizeF m_frameSize = {0, 0};
  float m_cRadius = 4.0f;
  bool m_requiresUpdate = true;
  std::unique_ptr<Shader> m_shader;
  uint32_t m_vao = 0;
  uint32_t m_vbo = 0;
};
