// Where the windows open on a desktop whose window manager frames them:
// document windows cascade, a document's views cascade from its main
// window, every frame lies on the screen's free area, and a view's title
// names its kind and its document.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

#include "app/application/app_delegate_parts.h"
#include "app/application/qt_platform_services.h"
#include "app/document/hlv_document.h"
#include "app/windows/window_placement.h"
#include "metadata/experiment.h"
#include "support/fake_roles.h"
#include "support/managed_windows.h"
#include "support/window_fixture.h"

namespace {

struct PlacementApplication {
  PlacementApplication() { DefaultAppDelegateParts(platform); }
  DocumentEnvironment environment() { return {&documents, &delegate, &platform}; }

  DocumentController documents;
  kvtest::FakeAppDelegate delegate;
  QtPlatformServices platform;
};

TEST(WindowPlacement, DocumentsCascadeAndTheirViewsFromTheirMainWindow) {
  if (!kvtest::HasWindowManager())
    GTEST_SKIP() << "needs a window manager (CTest test views_window_placement)";
  PlacementApplication app;
  kvtest::TempDir dir;
  const kvtest::DocFileDesc desc = kvtest::GreyDesc(64, 48, {{KV_EXP_ZSTACK, 4}});
  std::vector<HLVDocument*> docs;
  for (const char* name : {"first.nd2", "second.nd2", "third.nd2"}) {
    auto doc = kvtest::OpenDocument(dir, desc, app.environment(), name);
    ASSERT_NE(doc, nullptr);
    HLVDocument* kept = app.documents.keepDocument(std::move(doc));
    kept->makeWindowControllers();
    kept->windowControllers()[0]->showWindow();
    ASSERT_TRUE(kvtest::Framed(*kvtest::WindowOf(*kept, ViewKind::Main))) << name;
    docs.push_back(kept);
  }
  // Each frame where the cascade puts it after the last one (which starts
  // again at the corner when a step would leave the screen), all on the
  // screen, none over another.
  const QRect area = QApplication::primaryScreen()->availableGeometry();
  std::vector<QRect> frames;
  for (HLVDocument* doc : docs) {
    frames.push_back(kvtest::WindowOf(*doc, ViewKind::Main)->frameGeometry());
    EXPECT_TRUE(area.contains(frames.back())) << frames.size();
  }
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].topLeft(),
              CascadedWindowCorner(frames[i - 1].topLeft(), 1, frames[i - 1].size(), area))
        << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(frames[i].topLeft(), frames[j].topLeft());
  }

  // The second document's views, each a step further from its main window.
  HLVDocument& doc = *docs[1];
  doc.showSlicedView();
  doc.showTiledView();
  doc.showVolumeView();
  const QRect main = kvtest::WindowOf(doc, ViewKind::Main)->frameGeometry();
  struct View {
    ViewKind kind;
    const char* title;
  };
  const View views[] = {{ViewKind::Sliced, "second.nd2 \u2014 Sliced View"},
                        {ViewKind::Tiled, "second.nd2 \u2014 Tiled View"},
                        {ViewKind::Volume, "second.nd2 \u2014 Volume View"}};
  int steps = 0;
  for (const View& v : views) {
    QMainWindow* window = kvtest::WindowOf(doc, v.kind);
    ASSERT_NE(window, nullptr) << v.title;
    ASSERT_TRUE(kvtest::Framed(*window)) << v.title;
    ++steps;
    EXPECT_EQ(window->frameGeometry().topLeft(),
              CascadedWindowCorner(main.topLeft(), steps, window->frameGeometry().size(), area))
        << v.title;
    EXPECT_NE(window->frameGeometry().topLeft(), main.topLeft()) << v.title;
    EXPECT_TRUE(area.contains(window->frameGeometry())) << v.title;
    EXPECT_EQ(window->windowTitle(), QString(v.title));
  }
  EXPECT_EQ(kvtest::WindowOf(doc, ViewKind::Main)->windowTitle(), "second.nd2");
  app.documents.closeAllDocuments();
}

}  // namespace
