// What the screen shows of the main window (under xvfb-run on a real X
// server; on the offscreen platform, its composed window): an image fitted
// narrower than one pixel still shows as a column of pixels.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "app/widgets/scroll_view.h"
#include "support/window_fixture.h"

namespace {

// The window as the screen shows it, once it is exposed.
QImage ScreenShotOf(QMainWindow* window) {
  for (int i = 0; i < 200 && !(window->windowHandle() && window->windowHandle()->isExposed()); ++i)
    kvtest::Spin(10);
  kvtest::Spin(100);
  return window->screen()
      ->grabWindow(window->winId())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

TEST(OnScreen, ThinImageShowsAtBestFit) {
  kvtest::TempDir dir;
  kvtest::WindowApplication app;
  auto doc = kvtest::OpenDocument(dir, kvtest::GreyDesc(7, 5000), app.environment());
  ASSERT_TRUE(doc);
  doc->luts()->setEnabled(false);
  MainViewWindowController* window = kvtest::ShowMainWindow(*doc);
  ASSERT_NE(window, nullptr);
  // Best fit: the height wins, and the image is under a pixel wide.
  ASSERT_EQ(window->zoomModeWhileSizing(), 1);
  const CustomImageView& view = *window->imageView();
  ASSERT_LT(view.imageRect().width(), 1.0);

  const QImage shot = ScreenShotOf(window->window());
  ASSERT_FALSE(shot.isNull());
  const double ratio = shot.devicePixelRatio();
  const QRectF painted = view.paintedImageRect(ratio);
  const QPoint origin = view.mapTo(window->window(), QPoint(0, 0));
  const int x = int((origin.x() + painted.x()) * ratio);
  const int top = int(std::ceil((origin.y() + painted.top()) * ratio));
  const int bottom = int((origin.y() + painted.bottom()) * ratio);
  ASSERT_GT(bottom - top, 400);
  ASSERT_LT(x + 3, shot.width());
  // The image's column differs from the empty area beside it on almost
  // every row (a grey sample may match it now and then); the columns beside
  // it stay empty.
  int found = 0;
  for (int y = top; y < bottom; ++y) {
    const QRgb empty = shot.pixel(x - 3, y);
    EXPECT_EQ(shot.pixel(x - 1, y), empty) << y;
    EXPECT_EQ(shot.pixel(x + 1, y), empty) << y;
    found += shot.pixel(x, y) != empty ? 1 : 0;
  }
  EXPECT_GT(found, (bottom - top) * 9 / 10);
  // The drawn pixels are greys of the image.
  const QRgb middle = shot.pixel(x, (top + bottom) / 2);
  EXPECT_EQ(qRed(middle), qGreen(middle));
  EXPECT_EQ(qGreen(middle), qBlue(middle));
}

}  // namespace
