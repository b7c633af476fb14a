/*
 * Helpers for tests that drive a real MainViewWindowController under Qt. They give a platform that
 * builds real main windows and a call that makes and shows a document's main window. They also
 * read a grey value three ways: as stored in the file, as held in the view's image and as painted
 * on screen. Spin lets queued events and timers run between test steps.
 */
#include "support/window_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPixmap>
#include <QThread>

#include "app/widgets/scroll_view.h"
#include "support/nd2_fixture.h"

namespace kvtest {

int WindowPlatform::runAlert(const std::string& title, const std::string& message,
                             const std::vector<std::string>&) {
  alerts.push_back(title + "|" + message);
  return answer;
}

std::unique_ptr<BaseViewWindowControllerProtocol> WindowPlatform::makeWindowController(
    ViewKind kind, HLVDocument& document) {
  // Only main windows are built; any other kind gets null.
  if (kind != ViewKind::Main) return nullptr;
  return std::make_unique<MainViewWindowController>(document);
}

MainViewWindowController* ShowMainWindow(HLVDocument& document) {
  document.makeWindowControllers();
  if (document.windowControllers().empty()) return nullptr;
  // Only the first controller is looked at; the result is null when there is none or when it is
  // not a main window.
  auto* window = dynamic_cast<MainViewWindowController*>(document.windowControllers()[0].get());
  if (window != nullptr) window->showWindow();
  // Events posted by showing the window are handled before the caller looks at it.
  QCoreApplication::processEvents();
  return window;
}

DocFileDesc GreyDesc(uint32_t width, uint32_t height,
                     std::vector<std::pair<int32_t, uint32_t>> loops) {
  DocFileDesc desc;
  desc.width = width;
  desc.height = height;
  desc.bits = 8;
  desc.loops = std::move(loops);
  return desc;
}

uint8_t StoredGrey(const HLVDocument& document, uint32_t seq, uint32_t x, uint32_t y) {
  const SKvImageAttributes& a = *document.inputFile()->imageAttributes();
  // The offset assumes one byte per sample and a single component, as GreyDesc sets up; rows step
  // by uiWidthBytes.
  return Nd2Plane(a, seq)[uint64_t{y} * a.uiWidthBytes + x];
}

uint8_t ShownGrey(const MainViewWindowController& window, int x, int y) {
  return uint8_t(qRed(window.imageView()->image().pixel(x, y)));
}

uint8_t DrawnGrey(const MainViewWindowController& window, int x, int y) {
  const CustomImageView& view = *window.imageView();
  const QRectF target = view.imageRect();
  const double sx = target.width() / view.image().width();
  const double sy = target.height() / view.image().height();
  // Each image pixel spans sx by sy points of the target; with target x 10 and sx 4, pixel 2 is
  // sampled at 10 + 2.5 × 4 = 20.
  const int px = int(target.x() + (x + 0.5) * sx);
  const int py = int(target.y() + (y + 0.5) * sy);
  // Only that point is drawn: a zoomed image view can be huge.
  const QImage drawn = const_cast<CustomImageView&>(view).grab(QRect(px, py, 1, 1)).toImage();
  return uint8_t(qRed(drawn.pixel(0, 0)));
}

void Spin(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Sleeping 1 ms stops the loop from busy-spinning the processor until the deadline.
    QThread::msleep(1);
  }
}

}  // namespace kvtest
