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
