/*
 * Tests how the document turns loop positions into a sequence index, holds moves to each loop's
 * range and tells its windows, their ND controls and the application delegate, and how SynchroData
 * records carry position, channels and playback in and out. Related documents follow each other
 * only when the delegate's `synchronize` is on. Views of one document are handed a record by
 * `moveAllViews`, which skips the sender. The index is row-major over loops that have a size,
 * later loops varying fastest.
 */
#include <gtest/gtest.h>

#include "app/document/hlv_document.h"
#include "app/document/sequence_index.h"
#include "app/document/synchro_data.h"
#include "metadata/experiment.h"
#include "support/fake_roles.h"
#include "support/open_document.h"

namespace {

using kvtest::DocFileDesc;
using kvtest::FakeWindow;

// T 5 by Z 3: index = t * 3 + z, and Z opens at its home plane 3 / 2 = 1.
DocFileDesc TimeByZ() {
  DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 5}, {KV_EXP_ZSTACK, 3}};
  return desc;
}

// The document owns the window; the raw pointer stays valid while the document holds it.
FakeWindow* AddWindow(HLVDocument& doc, ViewKind kind = ViewKind::Main) {
  auto window = std::make_unique<FakeWindow>(kind);
  FakeWindow* raw = window.get();
  doc.addWindowController(std::move(window));
  return raw;
}

TEST(DocumentPosition, SequenceIndexFollowsTheLoops) {
  kvtest::TempDir dir;
  kvtest::FakeApplication app;
  auto doc = kvtest::OpenDocument(dir, TimeByZ(), app.environment());
  ASSERT_TRUE(doc);
  FakeWindow* window = AddWindow(*doc);
  EXPECT_EQ(doc->sequenceIndex(), 1);  // T 0, Z at its home 1

  // Writing `loopPos` directly changes nothing until `NDControlHasChangedPosition` recomputes 2 *
  // 3 + 1 = 7 and notifies the window, its control and the delegate's panel once each.
  doc->ndControlData().loops[0].loopPos = 2;
  doc->NDControlHasChangedPosition();
  EXPECT_EQ(doc->sequenceIndex(), 7);
  EXPECT_EQ(window->updates, 1);
  EXPECT_EQ(window->control->positionUpdates, 1);
  EXPECT_EQ(app.delegate.panelUpdates, 1);

  doc->moveOnExperimentAxis(1, 2);
  EXPECT_EQ(doc->sequenceIndex(), 8);
  EXPECT_EQ(window->updates, 2);
  // Moving to the position already held leaves the update count at 2.
  doc->moveOnExperimentAxis(1, 2);  // no change: no redraw
  EXPECT_EQ(window->updates, 2);

  // Loop indexes the document does not have are ignored; positions are held
  // to their loop.
  doc->moveOnExperimentAxis(5, 1);
  doc->moveOnExperimentAxis(-1, 1);
  EXPECT_EQ(doc->sequenceIndex(), 8);
  // 99 is held to 4 (size 5 minus 1), giving 4 * 3 + 2 = 14.
  doc->moveOnExperimentAxis(0, 99);
  EXPECT_EQ(doc->ndControlData().loops[0].loopPos, 4);
  EXPECT_EQ(doc->sequenceIndex(), 14);
}

TEST(DocumentPosition, LevelsWithoutSizeAreSkipped) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 5}, {KV_EXP_POLAR, 4}, {KV_EXP_ZSTACK, 3}};
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  std::vector<NDLoopData>& loops = doc->ndControlData().loops;
  ASSERT_EQ(loops.size(), 3u);
  // The POLAR loop opens with size 0, so its position 3 is left out: 2 * 3 + 1 = 7.
  EXPECT_EQ(loops[1].loopSize, 0);
  loops[0].loopPos = 2;
  loops[1].loopPos = 3;
  loops[2].loopPos = 1;
  doc->recalculateSeqIndexFromNDControlPos();
  EXPECT_EQ(doc->sequenceIndex(), 7);
}

// The rule every view forms its indexes by: one loop may stand at another
// position; levels of size 0 never multiply the index by 0.
TEST(DocumentPosition, SequenceIndexOfLoopsWithOneLoopMoved) {
  // `SequenceIndexOfLoops` takes the loops and optionally one loop index with a position to use
  // for that loop instead of its own.
  std::vector<NDLoopData> loops(3);
  loops[0].loopSize = 5, loops[0].loopPos = 2;  // T
  loops[1].loopSize = 0, loops[1].loopPos = 3;  // a level without size
  loops[2].loopSize = 4, loops[2].loopPos = 1;  // Z
  EXPECT_EQ(SequenceIndexOfLoops(loops), 2 * 4 + 1);
  EXPECT_EQ(SequenceIndexOfLoops(loops, 2, 3), 2 * 4 + 3);
  EXPECT_EQ(SequenceIndexOfLoops(loops, 0, 4), 4 * 4 + 1);
  // Moving the size-0 loop leaves 2 * 4 + 1 = 9.
  EXPECT_EQ(SequenceIndexOfLoops(loops, 1, 2), 2 * 4 + 1);
  EXPECT_EQ(SequenceIndexOfLoops({}), 0);

  // Sizes from a file never overflow the index.
  std::vector<NDLoopData> huge(3);
  // Multiplying positions near INT32_MAX by sizes near INT32_MAX would overflow 32 bits; the
  // result is capped at INT32_MAX.
  for (NDLoopData& loop : huge) loop.loopSize = INT32_MAX, loop.loopPos = INT32_MAX - 1;
  EXPECT_EQ(SequenceIndexOfLoops(huge), INT32_MAX);
}

TEST(DocumentPosition, PositionRecordsRoundTrip) {
  kvtest::TempDir dir;
  auto doc = kvtest::OpenDocument(dir, TimeByZ());
  ASSERT_TRUE(doc);
  doc->moveOnExperimentAxis(0, 3);
  SynchroData data;
  doc->getNDPosition(data);
  EXPECT_EQ(data.integer(kSyncPosT), 3);
  EXPECT_EQ(data.integer(kSyncPosZ), 1);
  // The document has no XY loop, so the record carries no XY position.
  EXPECT_FALSE(data.has(kSyncPosXY));
  EXPECT_EQ(data.ptr(kSyncC), doc->visibleChannels());
  EXPECT_EQ(data.integer(kSyncPlay), -1);
  EXPECT_FALSE(data.has(kSyncPlayControl));

  // A record with only the binary switch moves nothing.
  SynchroData binary;
  binary.set(kSyncBinary, 1);
  // A record that moves no loop returns false.
  EXPECT_FALSE(doc->setNDPosition(binary));

  // A position past the receiver's loops is held to them.
  SynchroData far;
  far.set(kSyncPosT, 9);
  far.set(kSyncPosZ, -4);
  // 9 is held to 4 and -4 to 0, giving 4 * 3 + 0 = 12.
  EXPECT_TRUE(doc->setNDPosition(far));
  EXPECT_EQ(doc->ndControlData().loops[0].loopPos, 4);
  EXPECT_EQ(doc->ndControlData().loops[1].loopPos, 0);
  EXPECT_EQ(doc->sequenceIndex(), 12);
}

TEST(DocumentPosition, PlaybackStateFromAnotherDocument) {
  kvtest::TempDir dir;
  auto doc = kvtest::OpenDocument(dir, TimeByZ());
  ASSERT_TRUE(doc);
  FakeWindow* window = AddWindow(*doc);
  kvtest::FakeNDControl player;
  doc->ndControlData().playingLoopIdx = 0;
  doc->ndControlData().playingNDControl = &player;

  SynchroData stop;
  stop.set(kSyncPlay, -1);
  // A stop clears the playing loop and player, tells the window's control once, and returns false
  // because no position moved.
  EXPECT_FALSE(doc->setNDPosition(stop));
  EXPECT_EQ(doc->ndControlData().playingLoopIdx, -1);
  EXPECT_EQ(doc->ndControlData().playingNDControl, nullptr);
  EXPECT_EQ(window->control->playingUpdates, 1);

  SynchroData play;
  play.set(kSyncPlay, 1);
  // The player is stored in the std::any as an `NDControlProtocol*`, not as the derived fake's
  // pointer type.
  play.set(kSyncPlayControl, std::any(static_cast<NDControlProtocol*>(&player)));
  doc->setNDPosition(play);
  EXPECT_EQ(doc->ndControlData().playingLoopIdx, 1);
  EXPECT_EQ(doc->ndControlData().playingNDControl, &player);
}

TEST(DocumentSynchronisation, RelatedDocumentsFollowWhenSwitchedOn) {
  kvtest::TempDir dir;
  kvtest::FakeApplication app;
  auto source = kvtest::OpenDocument(dir, TimeByZ(), app.environment(), "source.nd2");
  auto result = kvtest::OpenDocument(dir, TimeByZ(), app.environment(), "result.nd2");
  auto other = kvtest::OpenDocument(dir, TimeByZ(), app.environment(), "other.nd2");
  ASSERT_TRUE(source && result && other);
  // Setting the deconvolution source links `result` to `source`; `other` has no link and never
  // follows.
  result->setDeconvSourceUrl(source->absoluteUrl());
  FakeWindow* sourceWindow = AddWindow(*source);
  FakeWindow* resultWindow = AddWindow(*result);
  FakeWindow* otherWindow = AddWindow(*other);

  // Switched off: only the moved document's windows redraw.
  source->moveOnExperimentAxis(0, 2);
  EXPECT_EQ(sourceWindow->updates, 1);
  EXPECT_EQ(resultWindow->updates, 0);
  EXPECT_EQ(result->sequenceIndex(), 1);

  app.delegate.synchronize = true;
  source->moveOnExperimentAxis(0, 3);
  // T 3 gives 3 * 3 + 1 = 10 in the result, which keeps its own Z.
  EXPECT_EQ(result->sequenceIndex(), 10);
  EXPECT_EQ(resultWindow->updates, 1);
  EXPECT_EQ(resultWindow->control->positionUpdates, 1);
  EXPECT_EQ(otherWindow->updates, 0);
  EXPECT_EQ(other->sequenceIndex(), 1);

  // And the source follows its result, visible channels included.
  result->visibleChannels()->Clear();
  result->moveOnExperimentAxis(1, 0);
  // The source keeps T 3 and takes Z 0: 3 * 3 + 0 = 9.
  EXPECT_EQ(source->sequenceIndex(), 9);
  EXPECT_TRUE(source->visibleChannels()->IsEmpty());
  // The channel set received is empty but keeps its size of one channel.
  EXPECT_EQ(source->visibleChannels()->GetSize(), 1u);
}

TEST(DocumentSynchronisation, ViewChangesRefreshFromTheFirstChangedWindow) {
  kvtest::TempDir dir;
  auto doc = kvtest::OpenDocument(dir, TimeByZ());
  ASSERT_TRUE(doc);
  FakeWindow* first = AddWindow(*doc);
  FakeWindow* second = AddWindow(*doc, ViewKind::Tiled);
  FakeWindow* third = AddWindow(*doc, ViewKind::Sliced);
  second->changesOnBinary = true;
  SynchroData binary;
  binary.set(kSyncBinary, 1);
  // A null sender hands the record to every view: the first only receives it, the second changes
  // on binary and redraws, and the third redraws as well after receiving it.
  doc->moveAllViews(nullptr, binary);
  EXPECT_EQ(first->positionsReceived, 1);
  EXPECT_EQ(first->updates, 0);
  EXPECT_EQ(second->updates, 1);
  EXPECT_EQ(third->updates, 1);
  EXPECT_EQ(third->positionsReceived, 1);

  // The sender is skipped.
  doc->moveAllViews(second, binary);
  EXPECT_EQ(second->positionsReceived, 1);

  doc->syncAllViews();
  EXPECT_EQ(first->viewChanges, 1);
  // The test expects the view change on the first window only.
  EXPECT_EQ(second->viewChanges, 0);
}

}  // namespace
