/*
 * Checks that a frame coded tile by tile gives the same bytes as the frame coded whole, and that
 * tiles and frames are refused with specific codes when they come out of order. It also checks the
 * fractions reported to a progress callback and what a stop request leaves in the file, that a
 * tile whose coding fails discards its frame, and that the encode thread count changes no output.
 * TileOf cuts a tile from a whole-frame buffer in the row layout the writer takes, and
 * TileColumns/TileRows size the loops over the grid. Record appends to g_fractions, which each
 * test points at its own vector before passing Record to the writer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_error.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_writer_probe.h"

// Frames coded whole and tile by tile, progress and stop requests, frames
// whose coding fails, and the codec's threads.

namespace {

using kvtest::NewWriter;
using Bytes = std::vector<uint8_t>;

// Copies the array's bytes into a vector, so two writers' outputs can be compared with ==.
Bytes ArrayBytes(CKvByteArray& array) {
  const auto* data = static_cast<const uint8_t*>(array.GetData());
  return Bytes(data, data + array.GetSize());
}

// Tile (tx, ty) of a frame laid out as the writer takes tiles: the tile's
// rows, each padded to 4 bytes.
Bytes TileOf(const SKvImageAttributes& a, const Bytes& frame, uint32_t tx, uint32_t ty) {
  // Tile origin, with its size clipped at the frame edge: for width 100 and tile width 64, tx = 1
  // gives x0 = 64 and w = min(64, 36) = 36.
  const uint32_t x0 = tx * a.uiTileWidth, y0 = ty * a.uiTileHeight;
  const uint32_t w = std::min(a.uiTileWidth, a.uiWidth - x0);
  const uint32_t h = std::min(a.uiTileHeight, a.uiHeight - y0);
  // One byte per sample up to 8 bits in memory and two above. Rows of both frame and tile round up
  // to 4 bytes, so 33 pixels of 16 bits (66 bytes) take 68.
  const size_t pixel = size_t(a.uiComp) * (a.uiBpcInMemory > 8 ? 2 : 1);
  const size_t frameRow = (a.uiWidth * pixel + 3) & ~size_t(3);
  const size_t tileRow = (w * pixel + 3) & ~size_t(3);
  // Only w * pixel bytes of each row are copied, so the padding at the end of each tile row stays
  // 0xCD.
  Bytes tile(tileRow * h, 0xCD);
  for (uint32_t y = 0; y < h; ++y)
    memcpy(&tile[y * tileRow], &frame[(y0 + y) * frameRow + x0 * pixel], w * pixel);
  return tile;
}

// Ceiling division: a 100 x 50 frame in 64-pixel tiles has 2 columns and 1 row.
uint32_t TileColumns(const SKvImageAttributes& a) {
  return (a.uiWidth + a.uiTileWidth - 1) / a.uiTileWidth;
}
uint32_t TileRows(const SKvImageAttributes& a) {
  return (a.uiHeight + a.uiTileHeight - 1) / a.uiTileHeight;
}

// Record is a plain function with an unused context pointer, so it reaches its vector and stop
// flag through these globals. g_fractions must be set before any call passes Record. The flag is
// Record's return value, and a true return makes the writer stop.
std::vector<double>* g_fractions = nullptr;
bool g_stopAtFirst = false;
bool Record(double fraction, void*) {
  g_fractions->push_back(fraction);
  return g_stopAtFirst;
}

class Jp2WriterTiles : public kvtest::Jp2WriterTest {
 protected:
  // Clears the pointer to a test's local vector and the stop flag, so neither carries into the
  // next test.
  void TearDown() override {
    g_fractions = nullptr;
    g_stopAtFirst = false;
  }
};

// Each case writes two frames through two writers with identical attributes, one whole and one
// tile by tile, and requires byte-equal output.
TEST_F(Jp2WriterTiles, TilesWrittenOneByOneEqualTheWholeFrame) {
  struct Case {
    uint32_t width, height, tileWidth, tileHeight, components, bits, significant;
    int32_t compression;
    double parameter;
  } cases[] = {
      {100, 50, 64, 64, 1, 8, 8, 0, 0.0},    {70, 45, 32, 16, 3, 16, 16, 0, 0.0},
      {90, 30, 40, 30, 1, 16, 12, 0, 0.0},   {64, 64, 32, 32, 3, 8, 8, 1, 0.2},
      {33, 17, 16, 8, 1, 16, 16, 1, 0.05},
  };
  // The cases cover a single partial tile, edge tiles in both directions, 12 significant bits in
  // 16, and two cases with compression 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " tiles " +
                 std::to_string(c.tileWidth) + "x" + std::to_string(c.tileHeight) + ", " +
                 std::to_string(c.components) + " x " + std::to_string(c.bits));
    SKvImageAttributes a = kvtest::FrameAttributes(c.width, c.height, c.components, c.bits);
    a.uiBpcSignificant = uint8_t(c.significant);
    a.uiTileWidth = c.tileWidth;
    a.uiTileHeight = c.tileHeight;
    a.eCompression = c.compression;
    a.dCompressionParam = c.parameter;
    CKvByteArray whole, tiled;
    auto byFrame = NewWriter(&jp2, &whole);
    auto byTile = NewWriter(&jp2, &tiled);
    ASSERT_EQ(byFrame->SetImageAttributes(&a), KV_OK);
    ASSERT_EQ(byTile->SetImageAttributes(&a), KV_OK);
    for (uint32_t f = 0; f < 2; ++f) {
      const Bytes frame = kvtest::TestFrame(a, f);
      ASSERT_EQ(byFrame->FlushData(f, frame.data()), KV_OK);
      for (uint32_t ty = 0; ty < TileRows(a); ++ty)
        for (uint32_t tx = 0; tx < TileColumns(a); ++tx) {
          // Each tile after the frame's first must find the frame already reporting pending tiles.
          EXPECT_TRUE(byTile->HasPendingTiles() || (tx == 0 && ty == 0));
          const Bytes tile = TileOf(a, frame, tx, ty);
          ASSERT_EQ(byTile->FlushTileData(f, tx, ty, tile.data(), nullptr, nullptr), KV_OK)
              << f << " " << tx << " " << ty;
        }
      // After the last tile of the grid, the frame is complete and nothing is pending.
      EXPECT_FALSE(byTile->HasPendingTiles());
    }
    ASSERT_EQ(byFrame->Finalize(), KV_OK);
    ASSERT_EQ(byTile->Finalize(), KV_OK);
    EXPECT_EQ(ArrayBytes(tiled), ArrayBytes(whole));
    // Only the compression-0 cases are compared sample by sample with TestSample.
    if (c.compression != 0) continue;
    for (uint32_t f = 0; f < 2; ++f) {
      // Every seventh sample is checked. Plane p holds component components-1-p, so the decoded
      // plane order runs opposite to the component order in memory.
      const auto planes = kvtest::DecodeCodestream("", &tiled, f);
      ASSERT_EQ(planes.size(), c.components);
      for (uint32_t p = 0; p < c.components; ++p)
        for (uint32_t i = 0; i < c.width * c.height; i += 7)
          ASSERT_EQ(uint32_t(planes[p][i]),
                    kvtest::TestSample(a, f, i % c.width, i / c.width, c.components - 1 - p));
    }
  }
}

// Frame 100 x 50 in 64-pixel tiles, so there are two tiles, (0,0) and (1,0).
TEST_F(Jp2WriterTiles, TilesAndFramesComeInOrder) {
  SKvImageAttributes a = kvtest::FrameAttributes(100, 50, 1, 8);
  a.uiTileWidth = a.uiTileHeight = 64;
  const Bytes frame = kvtest::TestFrame(a, 0);
  const Bytes first = TileOf(a, frame, 0, 0), second = TileOf(a, frame, 1, 0);
  // Tile (1,0) is 36 wide and 50 high at one byte per pixel, and 36 is already a multiple of 4, so
  // no padding is added.
  EXPECT_EQ(second.size(), size_t(36 * 50));
  auto writer = NewWriter(&jp2, CKvStringW(Path().c_str()));
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
  // Frame 1 comes before frame 0 was ever started.
  EXPECT_EQ(writer->FlushTileData(1, 0, 0, first.data(), nullptr, nullptr),
            KV_ERR_JP2_NO_CODESTREAM);
  // This overload takes no frame index. Tile (1,0) is refused because tile (0,0) has not come yet.
  EXPECT_EQ(writer->FlushTileData(1, 0, second.data(), nullptr, nullptr), KV_ERR_JP2_TILE_ORDER);
  // A null sample pointer is rejected as an argument error.
  EXPECT_EQ(writer->FlushTileData(0, 0, nullptr, nullptr, nullptr), KV_ERR_ARGUMENT);
  // None of the rejected calls creates the file.
  EXPECT_FALSE(Exists(target));
  ASSERT_EQ(writer->FlushTileData(0, 0, first.data(), nullptr, nullptr), KV_OK);
  EXPECT_TRUE(writer->HasPendingTiles());
  // Until the first frame is whole it is not at the path, and a reader over
  // the writer has no frame.
  EXPECT_FALSE(Exists(target));
  IKvInputImageFile* early = nullptr;
  // A reader made from the writer while frame 0 is half written reports a sequence count of zero.
  ASSERT_EQ(writer->CreateInputFile(0, &early, nullptr), KV_OK);
  SKvImageAttributes seen{};
  EXPECT_EQ(early->GetImageAttributes(&seen), KV_OK);
  EXPECT_EQ(seen.uiSequenceCount, 0u);
  early->Release();
  // While frame 0 is incomplete, a later frame is refused with FRAME_ORDER. The next frame,
  // whether tiled or whole, is refused with TILES_MISSING, as is frame 0 sent whole.
  EXPECT_EQ(writer->FlushTileData(2, 1, 0, second.data(), nullptr, nullptr),
            KV_ERR_JP2_FRAME_ORDER);
  EXPECT_EQ(writer->FlushTileData(1, 0, 0, first.data(), nullptr, nullptr),
            KV_ERR_JP2_TILES_MISSING);
  EXPECT_EQ(writer->FlushData(1, frame.data()), KV_ERR_JP2_TILES_MISSING);
  EXPECT_EQ(writer->FlushData(0, frame.data()), KV_ERR_JP2_TILES_MISSING);
  EXPECT_EQ(writer->FlushTileData(0, 0, first.data(), nullptr, nullptr), KV_ERR_JP2_TILE_ORDER);
  // The second tile completes frame 0, and only now does the file appear at the path.
  ASSERT_EQ(writer->FlushTileData(1, 0, second.data(), nullptr, nullptr), KV_OK);
  EXPECT_FALSE(writer->HasPendingTiles());
  EXPECT_TRUE(Exists(target));
  // The frame is complete: none of its tiles comes again.
  EXPECT_EQ(writer->FlushTileData(0, 0, first.data(), nullptr, nullptr), KV_ERR_JP2_TILE_ORDER);
  EXPECT_EQ(writer->FlushData(0, frame.data()), KV_ERR_JP2_FRAME_ORDER);
  // Whole and tiled frames mix.
  ASSERT_EQ(writer->FlushData(1, frame.data()), KV_OK);
  ASSERT_EQ(writer->FlushTileData(2, 0, 0, first.data(), nullptr, nullptr), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
  // After Finalize no code-stream is open, so the missing tile can no longer be sent.
  EXPECT_EQ(writer->FlushTileData(2, 1, 0, second.data(), nullptr, nullptr),
            KV_ERR_JP2_NO_CODESTREAM);
  // Finalize coded the tile left out blank, so the frame decodes.
  const auto planes = kvtest::DecodeCodestream(target, nullptr, 2);
  ASSERT_EQ(planes.size(), 1u);
  EXPECT_EQ(uint32_t(planes[0][0]), kvtest::TestSample(a, 0, 0, 0, 0));
  // Sample 99 of row 0 falls in tile (1,0), which Finalize coded blank.
  EXPECT_EQ(planes[0][99], 0);

  // Frames stored one component per code-stream are coded whole only.
  auto split = NewWriter(&jp2, CKvStringW(kvtest::Wide(dir.file("split.jp2")).c_str()));
  SKvImageAttributes four = kvtest::FrameAttributes(8, 8, 4, 8);
  ASSERT_EQ(split->SetImageAttributes(&four), KV_OK);
  EXPECT_EQ(split->FlushTileData(0, 0, first.data(), nullptr, nullptr), KV_ERR_NOT_SUPPORTED);
}

TEST_F(Jp2WriterTiles, ProgressRisesToOneAndAStopKeepsTheFileWhole) {
  // 128 x 128 in 64-pixel tiles gives four tiles, so progress moves in steps of 0.25.
  SKvImageAttributes a = kvtest::FrameAttributes(128, 128, 1, 16);
  a.uiTileWidth = a.uiTileHeight = 64;
  const Bytes frame = kvtest::TestFrame(a, 0);
  std::vector<double> fractions;
  g_fractions = &fractions;
  CKvByteArray memory;
  {
    auto writer = NewWriter(&jp2, &memory);
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    ASSERT_EQ(writer->FlushData(0, frame.data(), Record, nullptr), KV_OK);
    EXPECT_EQ(fractions, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));

    // A stop: the tile under way is coded, the others blank; the callback
    // is not asked again.
    fractions.clear();
    // Record now returns true at its first call. The writer stops after one tile and returns
    // KV_ERR_NO_MORE.
    g_stopAtFirst = true;
    EXPECT_EQ(writer->FlushData(1, frame.data(), Record, nullptr), KV_ERR_NO_MORE);
    EXPECT_EQ(fractions, std::vector<double>{0.25});
    // Tile by tile, a stop ends the call after its tile.
    fractions.clear();
    const Bytes tile = TileOf(a, frame, 0, 0);
    // In the tile-by-tile call the single tile reports 0.25, one quarter of the frame. Three tiles
    // stay pending until Finalize codes them blank.
    EXPECT_EQ(writer->FlushTileData(2, 0, 0, tile.data(), Record, nullptr), KV_ERR_NO_MORE);
    EXPECT_EQ(fractions, std::vector<double>{0.25});
    EXPECT_TRUE(writer->HasPendingTiles());
    ASSERT_EQ(writer->Finalize(), KV_OK);
  }
  const auto stopped = kvtest::DecodeCodestream("", &memory, 1);
  ASSERT_EQ(stopped.size(), 1u);
  // Index 128 * 10 + 10 is (10,10) in the coded tile (0,0). The next two samples, (100,10) in tile
  // (1,0) and (10,100) in tile (0,1), are blank.
  EXPECT_EQ(uint32_t(stopped[0][128 * 10 + 10]), kvtest::TestSample(a, 0, 10, 10, 0));
  EXPECT_EQ(stopped[0][128 * 10 + 100], 0);
  EXPECT_EQ(stopped[0][128 * 100 + 10], 0);
  EXPECT_EQ(kvtest::DecodeCodestream("", &memory, 2).size(), 1u);

  // Frames split into code-streams: the progress runs once over all of
  // them; after a stop the components left get blank code-streams.
  SKvImageAttributes four = kvtest::FrameAttributes(16, 8, 4, 8);
  const Bytes split = kvtest::TestFrame(four, 0);
  CKvByteArray splitMemory;
  auto writer = NewWriter(&jp2, &splitMemory);
  ASSERT_EQ(writer->SetImageAttributes(&four), KV_OK);
  fractions.clear();
  g_stopAtFirst = false;
  ASSERT_EQ(writer->FlushData(0, split.data(), Record, nullptr), KV_OK);
  EXPECT_EQ(fractions, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  fractions.clear();
  g_stopAtFirst = true;
  EXPECT_EQ(writer->FlushData(1, split.data(), Record, nullptr), KV_ERR_NO_MORE);
  EXPECT_EQ(fractions, std::vector<double>{0.25});
  ASSERT_EQ(writer->Finalize(), KV_OK);
  // Frame 0 fills code-streams 0 to 3, so frame 1's components are 4 + k. Only component 0 was
  // coded before the stop; the rest are blank.
  for (uint32_t k = 0; k < 4; ++k) {
    const auto planes = kvtest::DecodeCodestream("", &splitMemory, 4 + k);
    ASSERT_EQ(planes.size(), 1u) << k;
    EXPECT_EQ(uint32_t(planes[0][3]), k == 0 ? kvtest::TestSample(four, 0, 3, 0, 0) : 0u) << k;
  }
}

// An encoder that fails on a chosen tile, over OpenJPEG's.
class FailingCodec : public IKvJ2kCodec {
 public:
  // Forwards everything to the wrapped codec except write_tile, which can be made to fail.
  explicit FailingCodec(IKvJ2kCodec* real) : real(real) {}
  std::unique_ptr<IKvJ2kDecoder> create_decoder() override { return real->create_decoder(); }
  std::unique_ptr<IKvJ2kEncoder> create_encoder() override {
    return std::make_unique<Encoder>(this, real->create_encoder());
  }
  // Shared by every encoder this codec creates. A positive value counts the tiles still allowed to
  // succeed.
  int tilesBeforeFailure = -1;  // -1: never

 private:
  class Encoder : public IKvJ2kEncoder {
   public:
    Encoder(FailingCodec* codec, std::unique_ptr<IKvJ2kEncoder> inner)
        : codec(codec), inner(std::move(inner)) {}
    int create(const siz_params& p, kdu_compressed_target* t) override {
      return inner->create(p, t);
    }
    kdu_dims get_valid_tiles() const override { return inner->get_valid_tiles(); }
    kdu_dims get_tile_dims(kdu_coords tile) const override { return inner->get_tile_dims(tile); }
    // With a count of 2, two tiles pass (2 → 1 → 0) and the third returns KV_ERR_FAIL. A failure
    // leaves the count at 0, so every later tile fails until the count is set again.
    int write_tile(kdu_coords tile, const SKvJ2kTileSamples& s) override {
      if (codec->tilesBeforeFailure == 0) return KV_ERR_FAIL;
      if (codec->tilesBeforeFailure > 0) --codec->tilesBeforeFailure;
      return inner->write_tile(tile, s);
    }
    int flush() override { return inner->flush(); }

   private:
    FailingCodec* codec;
    std::unique_ptr<IKvJ2kEncoder> inner;
  };
  IKvJ2kCodec* real;
};

TEST_F(Jp2WriterTiles, AFrameThatFailsLeavesNothingBehind) {
  // Installs the wrapper as the process-wide codec. Restore's destructor resets it to nullptr on
  // every exit from the test, including a failed ASSERT.
  FailingCodec codec(KV_GetJ2kCodec());
  KV_SetJ2kCodec(&codec);
  struct Restore {
    ~Restore() { KV_SetJ2kCodec(nullptr); }
  } restore;
  // 40 x 40 in 20-pixel tiles: four tiles per frame, three components.
  SKvImageAttributes a = kvtest::FrameAttributes(40, 40, 3, 8);
  a.uiTileWidth = a.uiTileHeight = 20;
  std::vector<Bytes> frames;
  for (uint32_t f = 0; f < 3; ++f) frames.push_back(kvtest::TestFrame(a, f));
  const std::string reference = dir.file("reference.jp2");
  {
    auto writer = NewWriter(&nd, CKvStringW(kvtest::Wide(reference).c_str()));
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    for (uint32_t f = 0; f < 3; ++f) ASSERT_EQ(writer->FlushData(f, frames[f].data()), KV_OK);
  }
  {
    auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    ASSERT_EQ(writer->FlushData(0, frames[0].data()), KV_OK);
    // Frame 1 fails in its third tile, then tile by tile in its second.
    codec.tilesBeforeFailure = 2;
    // Whole-frame coding fails on the third of its four tiles.
    EXPECT_EQ(writer->FlushData(1, frames[1].data()), KV_ERR_FAIL);
    codec.tilesBeforeFailure = 1;
    const Bytes t00 = TileOf(a, frames[1], 0, 0), t10 = TileOf(a, frames[1], 1, 0);
    // Tile by tile, the first tile is accepted and the second fails.
    ASSERT_EQ(writer->FlushTileData(1, 0, 0, t00.data(), nullptr, nullptr), KV_OK);
    EXPECT_EQ(writer->FlushTileData(1, 1, 0, t10.data(), nullptr, nullptr), KV_ERR_FAIL);
    // After the failure, none of frame 1's tiles is pending any more.
    EXPECT_FALSE(writer->HasPendingTiles());
    // The frame comes again from its start.
    codec.tilesBeforeFailure = -1;
    // The frame must begin again at tile (0,0), so resuming at (1,0) is refused.
    EXPECT_EQ(writer->FlushTileData(1, 1, 0, t10.data(), nullptr, nullptr),
              KV_ERR_JP2_TILE_ORDER);
    for (uint32_t f = 1; f < 3; ++f) ASSERT_EQ(writer->FlushData(f, frames[f].data()), KV_OK);
  }
  // Byte equality with the reference shows that the failed attempts left nothing in the file.
  EXPECT_EQ(kvtest::ReadFileBytes(target), kvtest::ReadFileBytes(reference));
}

TEST_F(Jp2WriterTiles, TheCodecsThreadsChangeNoByte) {
  // Small tiles are coded on one thread whatever the count; a large one on
  // the codec's threads.
  struct Layout {
    // The first layout has tiles up to 128 x 100. The second is a single 512 x 512 tile.
    uint32_t width, height, tile_width, tile_height;
  } layouts[] = {{300, 200, 128, 100}, {512, 512, 512, 512}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.width);
    SKvImageAttributes a = kvtest::FrameAttributes(l.width, l.height, 3, 16);
    a.uiTileWidth = l.tile_width;
    a.uiTileHeight = l.tile_height;
    const Bytes frame = kvtest::TestFrame(a, 1);
    std::vector<Bytes> files;
    for (int32_t threads : {1, 4}) {
      // The setter and getter round-trip each count, and the two counts must produce identical
      // bytes.
      KV_SetJ2kEncodeThreads(threads);
      EXPECT_EQ(KV_GetJ2kEncodeThreads(), threads);
      CKvByteArray memory;
      auto writer = NewWriter(&jp2, &memory);
      ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
      ASSERT_EQ(writer->FlushData(0, frame.data()), KV_OK);
      ASSERT_EQ(writer->Finalize(), KV_OK);
      files.push_back(ArrayBytes(memory));
    }
    EXPECT_EQ(files[0], files[1]);
  }
  // After setting 0, the getter reports at least one thread.
  KV_SetJ2kEncodeThreads(0);
  EXPECT_GE(KV_GetJ2kEncodeThreads(), 1);
}

}  // namespace
