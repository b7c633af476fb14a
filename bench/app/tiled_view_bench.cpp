// A refresh of the tiled window with 25 visible tiles (a new thumbnail
// version, every visible cell drawn again) against its floor: the 25 plane
// reads and their area-average reductions to the cell size, into buffers
// made once. Beside them, the document's 25 thumbnails without the window,
// and the full-size way: each plane rendered whole through the LUT, then
// scaled to the cell. The file: 25 time points of 2048 x 2048 pixels, four
// 16-bit channels (12 bits used), stored uncompressed and read from the
// page cache (the first iteration of each benchmark warms it).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/document/hlv_document.h"
#include "app/windows/qt_images.h"
#include "base/kv_string.h"
#include "imaging/resample.h"
#include "metadata/experiment.h"
#include "metadata/image_attributes.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/image_file.h"
#include "nd2/image_format_nd2.h"
#include "views/tiled_view_window_controller.h"

#include "playback_sample.h"

namespace {

using kvbench::kChannels;
using kvbench::kSide;
constexpr uint32_t kTiles = 25;
constexpr uint32_t kCell = 200;
constexpr const char* kPath = "/tmp/kv_tiled_view_bench.nd2";

void WriteSampleFile() {
  std::remove(kPath);
  if (!kvbench::WriteFile(kPath, true, kTiles)) std::abort();
}

// The application (offscreen unless a platform is named), the library and
// the document, made once for the whole run.
HLVDocument& Document() {
  static HLVDocument* document = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tiled_view_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    InitLibraryAndRecordTemplates();
    WriteSampleFile();
    auto* doc = new HLVDocument();
    if (!doc->readFromURL(kPath, kND2DocumentType, nullptr)) std::abort();
    return doc;
  }();
  return *document;
}

void SetPlaneCounters(benchmark::State& state) {
  state.counters["planes"] =
      benchmark::Counter(double(state.iterations()) * kTiles, benchmark::Counter::kIsRate);
}

// The window: big enough to show all 25 tiles (five rows of five).
void BM_TiledViewRefresh25Tiles(benchmark::State& state) {
  HLVDocument& doc = Document();
  TiledViewWindowController window(doc);
  window.window()->show();
  window.window()->resize(1300, 1500);
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  ImageBrowserView& browser = *window.imageBrowserView();
  for (uint32_t i = 0; i < kTiles; ++i)
    if (!browser.viewport()->rect().contains(browser.itemFrameAtIndex(int32_t(i)))) {
      state.SkipWithError("not every tile is visible");
      return;
    }
  // The viewport is drawn into one image, as into the window's backing store.
  QImage store(browser.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    window.updateFromDocument();
    browser.viewport()->render(&store);
  }
  if (browser.thumbnailVersionAtIndex(kTiles - 1) != window.imageBrowserVersion())
    state.SkipWithError("the tiles were not drawn again");

  SetPlaneCounters(state);
}
BENCHMARK(BM_TiledViewRefresh25Tiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The document's thumbnails alone.
void BM_DocumentThumbnails25(benchmark::State& state) {
  HLVDocument& doc = Document();
  for (auto _ : state)
    for (uint32_t seq = 0; seq < kTiles; ++seq) {
      RgbaImage thumbnail = doc.thumbnailAtSequenceIndex(int32_t(seq), kCell, kCell, false);
      benchmark::DoNotOptimize(thumbnail.pixels.get());
    }
  SetPlaneCounters(state);
}
BENCHMARK(BM_DocumentThumbnails25)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: the plane reads and the area-average reductions, nothing else.
void BM_ReadAndReduce25Planes(benchmark::State& state) {
  HLVDocument& doc = Document();
  const uint32_t rowBytes = kSide * kChannels * 2;
  std::vector<uint8_t> plane(uint64_t{rowBytes} * kSide);
  std::vector<uint8_t> reduced(uint64_t{kCell} * kCell * kChannels * 2);
  for (auto _ : state)
    for (uint32_t seq = 0; seq < kTiles; ++seq) {
      doc.inputFile()->dataAtSeqenceIndex(int32_t(seq), plane.data());
      KV_Resample(reduced.data(), kChannels, kCell * kChannels * 2, 16, kCell, kCell, plane.data(),
                  rowBytes, kSide, kSide, 0, 0, kSide, kSide, 5);
      benchmark::DoNotOptimize(reduced.data());
    }
  SetPlaneCounters(state);
}
BENCHMARK(BM_ReadAndReduce25Planes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The full-size way: the whole plane through the LUT, then scaled to the
// cell as the browser would draw it.
void BM_FullSizeImagesScaled25(benchmark::State& state) {
  HLVDocument& doc = Document();
  for (auto _ : state)
    for (uint32_t seq = 0; seq < kTiles; ++seq) {
      const QImage scaled = toQImage(doc.imageAtSequenceIndex(int32_t(seq), false))
                                .scaled(kCell, kCell, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      benchmark::DoNotOptimize(scaled.constBits());
    }
  SetPlaneCounters(state);
}
BENCHMARK(BM_FullSizeImagesScaled25)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
