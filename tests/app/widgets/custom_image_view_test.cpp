#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>

#include "app/widgets/custom_image_view.h"

namespace {

struct RecordingDelegate final : CustomImageViewDelegate {
  void mouseDownOnImageView(const ImageViewEvent& e) override { events.push_back("down"); }
  void mouseUpOnImageView(const ImageViewEvent&) override { events.push_back("up"); }
  void mouseDraggedOnImageView(const ImageViewEvent& e) override {
    events.push_back("drag");
    lastDelta = e.delta;
  }
  void rightMouseDownOnImageView(const ImageViewEvent&) override { events.push_back("right"); }
  void scrollWheelOnImageView(const ImageViewEvent& e) override {
    events.push_back("wheel");
    lastScroll = e.scrollingDelta;
  }
  bool getOverlayInformation(QString* text, QRectF* rect) override {
    if (text != nullptr && writeText) *text = "info";
    if (rect != nullptr) *rect = QRectF(20, 20, 30, 12);
    return answer;
  }
  std::vector<std::string> events;
  QPointF lastDelta, lastScroll;
  bool answer = false;
  bool writeText = false;
};

// A 200 x 100 view stretching a black image over itself.
struct CustomImageViewTest : ::testing::Test {
  CustomImageViewTest() {
    QImage black(10, 10, QImage::Format_RGB32);
    black.fill(Qt::black);
    view.setImage(black);
    view.setImageScaling(CustomImageView::Scaling::AxesIndependently);
    view.resize(200, 100);
    view.setDelegate(&delegate);
  }
  QImage Drawn() { return view.grab().toImage(); }

  CustomImageView view;
  RecordingDelegate delegate;
};

TEST_F(CustomImageViewTest, CrossHairThroughThePixelCentre) {
  view.setOrigSize(QSizeF(100, 50));
  view.setCrossPos(QPointF(0, 0));
  view.setCrossVisible(true);
  EXPECT_EQ(view.crossPoint(), QPointF(1.0, 1.0));
  const QImage drawn = Drawn();
  EXPECT_EQ(drawn.pixel(1, 60), qRgb(255, 255, 255));
  EXPECT_EQ(drawn.pixel(150, 1), qRgb(255, 255, 255));
  EXPECT_EQ(drawn.pixel(3, 60), qRgb(0, 0, 0));
  view.setCrossVisible(false);
  EXPECT_EQ(Drawn().pixel(1, 60), qRgb(0, 0, 0));
}

TEST_F(CustomImageViewTest, OverlayOnlyWithTextAndAYes) {
  struct Case {
    bool answer, writeText, drawn;
  };
  for (const Case c :
       {Case{true, false, false}, Case{false, true, false}, Case{true, true, true}}) {
    delegate.answer = c.answer;
    delegate.writeText = c.writeText;
    // The box reaches 5 points past the rectangle.
    EXPECT_EQ(Drawn().pixel(17, 17) != qRgb(0, 0, 0), c.drawn) << c.answer << c.writeText;
  }
}

// The rectangle of red pixels a view draws (empty when there are none);
// count gets their number.
QRect RedPixels(const QImage& drawn, int* count) {
  QRect box;
  *count = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const QRgb p = drawn.pixel(x, y);
      if (qRed(p) < 200 || qGreen(p) > 50 || qBlue(p) > 50) continue;
      box |= QRect(x, y, 1, 1);
      ++*count;
    }
  return box;
}

TEST(CustomImageViewThin, EveryImageCoversAtLeastOnePixelPerAxis) {
  struct Case {
    QSize pixels;  // of the image
    QSizeF shown;  // its display size in the 200 x 100 view
    QRect drawn;   // the pixels painted
  };
  for (const Case& c : {
           // Narrower or lower than a pixel: the pixel that holds its middle.
           Case{{7, 5000}, {0.5, 60}, {100, 20, 1, 60}},
           Case{{1200, 1}, {170, 0.25}, {15, 50, 170, 1}},
           Case{{2, 1200}, {0.25, 40}, {100, 30, 1, 40}},
           Case{{3, 3}, {0.5, 0.5}, {100, 50, 1, 1}},
           // Images of a pixel and more are drawn where they lie.
           Case{{1, 1}, {1, 1}, {100, 50, 1, 1}},
           Case{{8, 4}, {40, 20}, {80, 40, 40, 20}},
       }) {
    QImage red(c.pixels, QImage::Format_RGB32);
    red.fill(Qt::red);
    CustomImageView view;
    view.resize(200, 100);
    view.setImage(red, c.shown);
    int count = 0;
    EXPECT_EQ(RedPixels(view.grab().toImage(), &count), c.drawn)
        << c.pixels.width() << "x" << c.pixels.height();
    EXPECT_EQ(count, c.drawn.width() * c.drawn.height());
  }
}

TEST(CustomImageViewThin, WidensToOneDevicePixelOfTheDevice) {
  CustomImageView view;
  view.resize(200, 100);
  view.setImage(QImage(7, 5000, QImage::Format_RGB32), QSizeF(0.25, 60));
  // The middle is at 100.0; on a device of two pixels per point, one device
  // pixel is half a point.
  EXPECT_EQ(view.paintedImageRect(2.0), QRectF(100, 20, 0.5, 60));
  EXPECT_EQ(view.paintedImageRect(1.0), QRectF(100, 20, 1, 60));
  view.setImageSize(QSizeF(0.6, 60));
  EXPECT_EQ(view.paintedImageRect(2.0), view.imageRect());
}

TEST_F(CustomImageViewTest, MouseEventsGoToTheDelegate) {
  const QPointF at(30, 40);
  QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &press);
  const QPointF to(36, 31);
  QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, view.mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &release);
  QMouseEvent right(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &right);
  QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&view, &wheel);
  EXPECT_EQ(delegate.events, std::vector<std::string>({"down", "drag", "up", "right", "wheel"}));
  EXPECT_EQ(delegate.lastDelta, QPointF(6, -9));
  EXPECT_EQ(delegate.lastScroll, QPointF(0, 1));
  // Without a delegate the events are dropped.
  view.setDelegate(nullptr);
  QCoreApplication::sendEvent(&view, &press);
  EXPECT_EQ(delegate.events.size(), 5u);
}

}  // namespace

// A copy of the image reduced to the device pixels it is painted on is
// painted pixel for pixel in its place; once the image is painted larger
// than half its size, or at another size than the copy's, the image itself
// is painted again.
TEST(CustomImageViewReduced, PaintsTheReducedCopyWhileItIsThePaintedSize) {
  CustomImageView view;
  view.resize(30, 30);
  QImage full(40, 40, QImage::Format_RGB32);
  full.fill(Qt::black);
  QImage reduced(10, 10, QImage::Format_RGB32);
  reduced.fill(Qt::red);
  view.setImage(full, QSizeF(10, 10), reduced);
  EXPECT_EQ(view.reducedSize(), QSize(10, 10));
  ASSERT_TRUE(view.paintsReduced());
  QImage drawn = view.grab().toImage();
  EXPECT_EQ(drawn.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(drawn.pixel(19, 19), qRgb(255, 0, 0));
  EXPECT_NE(drawn.pixel(20, 20), qRgb(255, 0, 0));
  EXPECT_NE(drawn.pixel(9, 9), qRgb(255, 0, 0));

  view.setImageSize(QSizeF(25, 25));
  EXPECT_TRUE(view.reducedSize().isEmpty());
  EXPECT_FALSE(view.paintsReduced());
  EXPECT_EQ(view.grab().toImage().pixel(15, 15), qRgb(0, 0, 0));

  view.setImageSize(QSizeF(8, 8));
  EXPECT_EQ(view.reducedSize(), QSize(8, 8));
  EXPECT_FALSE(view.paintsReduced());
  EXPECT_EQ(view.grab().toImage().pixel(14, 14), qRgb(0, 0, 0));
}
