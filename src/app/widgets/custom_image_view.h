#pragma once

// The image view of the main window, of the sliced view's plane views and
// of the LUT panel's histograms. It draws an image like an image view (at
// the image's display size, centred, or stretched over the whole view),
// a white cross-hair through one image pixel when asked, and an overlay
// text box that its delegate supplies. Every mouse event goes to the
// delegate; the view keeps no interaction state. Its coordinates count
// from the top-left corner, y downwards (a flipped view).

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

// A mouse or wheel event as the delegates read it.
struct ImageViewEvent {
  QPointF locationInView;    // in the view, from its top-left corner
  QPointF locationInWindow;  // in the window, from its top-left corner
  QPointF globalPosition;    // on the screen
  // Movement since the previous event of the same press (points, x right,
  // y down); zero for presses.
  QPointF delta;
  // Wheel: positive y when the wheel turns away from the user (in steps of
  // one notch); zero for mouse events.
  QPointF scrollingDelta;
  Qt::KeyboardModifiers modifiers;
};

class CustomImageViewDelegate {
 public:
  virtual void mouseDownOnImageView(const ImageViewEvent& event) = 0;
  virtual void mouseUpOnImageView(const ImageViewEvent& event) = 0;
  virtual void mouseDraggedOnImageView(const ImageViewEvent& event) = 0;
  virtual void rightMouseDownOnImageView(const ImageViewEvent& event) = 0;
  virtual void scrollWheelOnImageView(const ImageViewEvent& event) = 0;
  // The overlay text and its rectangle in view coordinates; a null output
  // is not written. The result tells whether there is overlay text at all.
  virtual bool getOverlayInformation(QString* text, QRectF* rect) = 0;

 protected:
  ~CustomImageViewDelegate() = default;
};

class CustomImageView : public QWidget {
 public:
  // How the image fills the view: drawn at its display size, or stretched
  // over the whole view in both directions.
  enum class Scaling { None, AxesIndependently };

  explicit CustomImageView(QWidget* parent = nullptr);

  // Not owned; null drops the events.
  void setDelegate(CustomImageViewDelegate* delegate) { m_delegate = delegate; }
  CustomImageViewDelegate* delegate() const { return m_delegate; }

  QSizeF origSize() const { return m_origSize; }
  void setOrigSize(const QSizeF& size) { m_origSize = size; }
  QPointF crossPos() const { return m_crossPos; }
  void setCrossPos(const QPointF& position) { m_crossPos = position; }
  bool crossVisible() const { return m_crossVisible; }
  void setCrossVisible(bool visible) { m_crossVisible = visible; }

  // The image and its display size in points (its pixel size when not
  // given), and the image already reduced to the device pixels it is
  // painted at (reducedSize) when someone made it: painted pixel for pixel
  // while that is still its size, which spares the painting the smoothing
  // of the full image (milliseconds for every frame of playback). Setting
  // them does not redraw; the owner asks for that.
  void setImage(const QImage& image);
  void setImage(const QImage& image, const QSizeF& size, const QImage& reduced = QImage());
  const QImage& image() const { return m_image; }
  const QImage& reducedImage() const { return m_reduced; }
  bool hasImage() const { return !m_image.isNull(); }
  QSizeF imageSize() const { return m_imageSize; }
  void setImageSize(const QSizeF& size) { m_imageSize = size; }
  void setImageScaling(Scaling scaling) { m_scaling = scaling; }
  Scaling imageScaling() const { return m_scaling; }

  // Where the image lies, in view coordinates.
  QRectF imageRect() const;
  // Where it is painted on a device of that pixel ratio: imageRect, with an
  // axis narrower than one device pixel widened to the device pixel that
  // holds its middle, so that every image shows at any zoom.
  QRectF paintedImageRect(double devicePixelRatio) const;
  // The cross-hair lines' position in view coordinates.
  QPointF crossPoint() const;
  // The device pixels the image is painted on now (rounded), when it is
  // painted at most half its size both ways; empty otherwise.
  QSize reducedSize() const;
  // Whether the reduced image is what is painted now.
  bool paintsReduced() const {
    return !m_reduced.isNull() && !reducedSize().isEmpty() && m_reduced.size() == reducedSize();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  ImageViewEvent MakeEvent(const QPointF& local, const QPointF& global,
                           Qt::KeyboardModifiers modifiers) const;

  CustomImageViewDelegate* m_delegate = nullptr;
  QSizeF m_origSize;
  QPointF m_crossPos;
  bool m_crossVisible = false;
  QImage m_image;
  QImage m_reduced;
  QSizeF m_imageSize;
  Scaling m_scaling = Scaling::None;
  QPointF m_lastGlobal;
};
