/*
 * Round-trips experiment event records through two encodings: the variant tree, also sent through
 * its XML document form, and the compact lite variant byte stream. FillRecord builds three events
 * that cover a stimulation, a second time with data text, and an empty description, and
 * ExpectRecordRead checks how each of them comes back. Other tests feed edited or hand-written
 * input to the readers to check that IDs are renumbered, foreign items are skipped, stored counts
 * only cap the reading, and replaced texts and stimulations are released. The variant tests run
 * the library and record-template setup once for their suite.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/lite_variant.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/library_startup.h"
#include "support/lite_bytes.h"

namespace {

// Wraps Init so that an event with a time, a meaning code and two optional texts is made in one
// expression.
struct TestEvent : SKvExperimentEvent {
  TestEvent(double time, uint32_t meaning, const wchar_t* description, const wchar_t* data) {
    Init(meaning, description, data, 0, time);
  }
};

// Events with every optional part present and absent.
void FillRecord(SKvExperimentRecord& r) {
  TestEvent a(1000, 15, L"stim", nullptr);
  // Only this event carries a stimulation: type 2, loop index 3, position 4.
  a.SetStimulation(2, 3, 4);
  TestEvent b(2500, 46, nullptr, L"axis error");
  // Only the second event has a second time.
  b.dTime2 = 2600;
  TestEvent c(4000, 9, L"", nullptr);  // an empty text reads back as none
  r.AddEvent(a);
  r.AddEvent(b);
  r.AddEvent(c);
}

// Checks every part FillRecord set, and that the absent texts, stimulation and second time come
// back as null or zero.
void ExpectRecordRead(const SKvExperimentRecord& r) {
  ASSERT_EQ(r.uiCount, 3u);
  const SKvExperimentEvent* e = r.pEvents;
  EXPECT_EQ(e[0].dTime, 1000);
  EXPECT_EQ(e[0].eMeaning, 15u);
  EXPECT_STREQ(e[0].wsDescription, L"stim");
  EXPECT_EQ(e[0].wsData, nullptr);
  ASSERT_NE(e[0].pStimulation, nullptr);
  EXPECT_EQ(e[0].pStimulation->eType, 2u);
  EXPECT_EQ(e[0].pStimulation->uiLoopIdx, 3u);
  EXPECT_EQ(e[0].pStimulation->uiPosition, 4u);
  EXPECT_EQ(e[1].dTime2, 2600);
  EXPECT_STREQ(e[1].wsData, L"axis error");
  EXPECT_EQ(e[1].pStimulation, nullptr);
  EXPECT_EQ(e[2].wsDescription, nullptr);
  EXPECT_EQ(e[2].dTime2, 0.0);
}

class EventVariant : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }
};

TEST_F(EventVariant, RoundTrip) {
  SKvExperimentRecord source;
  FillRecord(source);
  CKvVariant v;
  ASSERT_EQ(KV_ExperimentRecordToVariant(v, source), 0);
  // The record becomes a variant typed RKvExperimentRecord, with an empty notes item.
  EXPECT_EQ(v.GetRunType(), CKvRunType("RKvExperimentRecord"));
  EXPECT_EQ(v.GetItem(L"wsNotes").GetString(), L"");
  // The events sit in a list under pFirstEvent; each is named no_name, and the stimulation is a
  // list of three items.
  const CKvVariant& events = v.GetItem(L"pFirstEvent");
  ASSERT_EQ(events.GetItemCount(), 3);
  EXPECT_EQ(events.GetItemAt(0).GetName(), L"no_name");
  EXPECT_EQ(events.GetItemAt(0).GetItem(L"pStimulation").GetItemCount(), 3);
  // An event whose dTime2 is zero writes no dTime2 item.
  EXPECT_EQ(events.GetItemAt(0).FindItem(L"dTime2"), nullptr);
  EXPECT_EQ(events.GetItemAt(1).GetItem(L"dTime2").GetDouble(), 2600);
  EXPECT_EQ(events.GetItemAt(1).GetRunType(), CKvRunType("CKvListVariant"));

  // Through the variant XML document, as ND2 files store events. The event
  // with a second time is a plain list there (its extra member ended its
  // being a template instance) and is read all the same.
  CKvSerializerXMLString xml;
  CKvStringA document;
  // The serializer writes into the UTF-8 string, which is passed by address inside a variant named
  // stringUTF8.
  CKvVariant params(static_cast<void*>(&document), L"stringUTF8");
  ASSERT_EQ(xml.Serialize(&params, &v), 0);
  CKvVariant parsed;
  ASSERT_EQ(xml.VariantFromXMLUtf8(&parsed, document), 0);
  SKvExperimentRecord read;
  ASSERT_EQ(KV_ExperimentRecordFromVariant(read, parsed), 0);
  ExpectRecordRead(read);
}

TEST_F(EventVariant, ReaderRenumbersAndSkipsForeignItems) {
  SKvExperimentRecord source;
  FillRecord(source);
  CKvVariant v;
  KV_ExperimentRecordToVariant(v, source);
  CKvVariant& events = v.GetItem(L"pFirstEvent");
  // Stored IDs are not kept: this 77 does not reach the read record, where the event receives ID
  // 2.
  events.GetItemAt(0).GetItem(L"uiID").SetUInt32(77);
  events.GetItemAt(2).GetItem(L"eMeaning").SetUInt32(3);  // an older code
  // A stray int item in the event list is skipped, so the count is the one event already held plus
  // three.
  events.AddItem(CKvVariant(kv_int32{5}, L"stray"));

  SKvExperimentRecord read;
  TestEvent already(0, 1, nullptr, nullptr);
  read.AddEvent(already);
  ASSERT_EQ(KV_ExperimentRecordFromVariant(read, v), 0);
  ASSERT_EQ(read.uiCount, 4u);  // added to what the record held
  EXPECT_EQ(read.pEvents[1].uiID, 2u);
  EXPECT_EQ(read.pEvents[3].uiID, 4u);
  // The stored code 3 reads back as meaning 34.
  EXPECT_EQ(read.pEvents[3].eMeaning, 34u);

  CKvVariant notRecord(kv_int32{1}, L"x");
  // A variant that is not a record reports -4, and so does a record whose pFirstEvent is not a
  // list; neither call changes the four events.
  EXPECT_EQ(KV_ExperimentRecordFromVariant(read, notRecord), -4);
  CKvVariant noList;
  KV_ExperimentRecordToVariant(noList, source);
  noList.GetItem(L"pFirstEvent").SetInt32(3);
  EXPECT_EQ(KV_ExperimentRecordFromVariant(read, noList), -4);
  EXPECT_EQ(read.uiCount, 4u);
}

TEST_F(EventVariant, EventReaderReleasesWhatItReplaces) {
  CKvVariant v;
  TestEvent source(5, 1, L"new", nullptr);
  ASSERT_EQ(KV_ExperimentEventToVariant(v, source), 0);
  TestEvent target(9, 2, L"old", L"old data");
  target.SetStimulation(1, 1, 1);
  ASSERT_EQ(KV_ExperimentEventFromVariant(target, v), 0);  // LeakSanitizer watches
  EXPECT_STREQ(target.wsDescription, L"new");
  // Reading replaces every part: wsData and the stimulation, both absent in the source, become
  // null instead of keeping the target's values.
  EXPECT_EQ(target.wsData, nullptr);
  EXPECT_EQ(target.pStimulation, nullptr);
  EXPECT_EQ(target.eMeaning, 1u);

  CKvVariant wrong(0.5, L"x");
  // A non-list variant reports -4 and leaves the event as it was.
  EXPECT_EQ(KV_ExperimentEventFromVariant(target, wrong), -4);
  EXPECT_STREQ(target.wsDescription, L"new");

  // A stimulation list without "eType" is of the first kind.
  CKvVariant stim = CKvVariant::MakeList(L"pStimulation", CKvVariant(kv_uint32{6}, L"uiPosition"));
  SKvEventStimulation* s = nullptr;
  ASSERT_EQ(KV_EventStimulationFromVariant(&s, stim), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->eType, 1u);
  EXPECT_EQ(s->uiPosition, 6u);
  // An empty variant succeeds and sets the stimulation pointer to null.
  ASSERT_EQ(KV_EventStimulationFromVariant(&s, CKvVariant()), 0);
  EXPECT_EQ(s, nullptr);
  // A null output pointer reports -9.
  EXPECT_EQ(KV_EventStimulationFromVariant(nullptr, stim), -9);
}

// Writes the record with the lite writer, marks the calling test failed on a nonzero result, and
// returns the finished bytes.
kvtest::Bytes LiteOf(const SKvExperimentRecord& r) {
  CKvLiteVariantW w;
  EXPECT_EQ(KV_ExperimentRecordToLiteVariant(w, r), 0);
  return kvtest::Finish(w);
}

TEST(EventLite, RoundTrip) {
  SKvExperimentRecord source;
  FillRecord(source);
  CKvLiteVariantR reader;
  kvtest::Load(reader, LiteOf(source));
  SKvExperimentRecord read;
  ASSERT_EQ(KV_ExperimentRecordFromLiteVariant(read, reader), 0);
  ExpectRecordRead(read);
  // uiLastID follows the IDs read, which is 3 for three events.
  EXPECT_EQ(read.uiLastID, 3u);

  // Reading again into the filled record replaces its events.
  kvtest::Load(reader, LiteOf(source));
  ASSERT_EQ(KV_ExperimentRecordFromLiteVariant(read, reader), 0);
  EXPECT_EQ(read.uiCount, 3u);

  CKvLiteVariantW other;
  other.StartLevel(L"Other");
  other.EndLevel();
  kvtest::Load(reader, kvtest::Finish(other));
  // A stream whose top level is not RKvExperimentRecord reports -9 and leaves the three events in
  // place.
  EXPECT_EQ(KV_ExperimentRecordFromLiteVariant(read, reader), -9);
  EXPECT_EQ(read.uiCount, 3u);
}

// A stored record whose count says one thing and whose events another.
kvtest::Bytes StoredRecord(uint32_t count, int events, bool strayItem) {
  CKvLiteVariantW w;
  w.StartLevel(L"RKvExperimentRecord");
  w.AddUInt32(count, L"uiCount");
  w.StartLevel(L"pEvents");
  for (int i = 0; i < events; ++i) {
    if (strayItem && i == 1) w.AddUInt32(5, L"x");
    w.StartLevel(L"");
    w.AddDouble(10.0 * i, L"T");
    w.AddInt32(3, L"M");  // signed items are accepted too
    w.AddUInt32(100 + i, L"I");
    if (i == 0) {
      w.StartLevel(L"S");
      w.AddUInt32(7, L"P");
      w.EndLevel();
    }
    w.EndLevel();
  }
  w.EndLevel();
  w.EndLevel();
  return kvtest::Finish(w);
}

TEST(EventLite, StoredCountsAreNotTrusted) {
  struct Case {
    uint32_t storedCount;
    int storedEvents;
    bool strayItem;
    uint32_t expectedCount;
  };
  const Case cases[] = {
      {1000000000, 2, false, 2},                    // a huge count: only the events present
      {3, 3, false, 3},          {1, 3, false, 1},  // the count still limits the reading
      {0, 2, false, 0},          {5, 3, true, 1},   // a non-level item ends the events
  };
  for (const Case& c : cases) {
    // Each case is labelled by its stored count, so a failure shows which case it came from.
    SCOPED_TRACE(c.storedCount);
    CKvLiteVariantR reader;
    kvtest::Load(reader, StoredRecord(c.storedCount, c.storedEvents, c.strayItem));
    SKvExperimentRecord read;
    ASSERT_EQ(KV_ExperimentRecordFromLiteVariant(read, reader), 0);
    ASSERT_EQ(read.uiCount, c.expectedCount);
    // With nothing read, there are no events to check.
    if (c.expectedCount == 0) continue;
    // M is written as a signed 3 and still reads back as 34.
    EXPECT_EQ(read.pEvents[0].eMeaning, 34u);
    ASSERT_NE(read.pEvents[0].pStimulation, nullptr);
    EXPECT_EQ(read.pEvents[0].pStimulation->eType, 1u);  // "T" missing in "S"
    EXPECT_EQ(read.pEvents[0].pStimulation->uiPosition, 7u);
    EXPECT_EQ(read.uiLastID, 100 + c.expectedCount - 1);
    if (c.expectedCount > 1) {
      // Only event 0 was written with an S level.
      EXPECT_EQ(read.pEvents[1].pStimulation, nullptr);
    }
  }
}

TEST(EventLite, EventWithoutSecondTimeWritesNoT2) {
  TestEvent e(1, 0, nullptr, nullptr);
  CKvLiteVariantW w;
  w.StartLevel(L"E");
  // The event has time 1, no texts and no second time.
  KV_ExperimentEventToLiteVariant(w, e);
  w.EndLevel();
  CKvLiteVariantR reader;
  kvtest::Load(reader, kvtest::Finish(w));
  // The reader must enter the wrapping level before it can look up the event's items.
  ASSERT_EQ(reader.EnterLevelByName(L"E", nullptr), 0);
  EXPECT_FALSE(reader.HasItem(L"T2"));
  EXPECT_FALSE(reader.HasItem(L"D"));
  EXPECT_TRUE(reader.HasItem(L"I"));

  SKvEventStimulation* s = nullptr;
  // Read from the event level, which has no stimulation items, the reader still makes a
  // stimulation, of type 1 because no T is present.
  EXPECT_EQ(KV_EventStimulationFromLiteVariant(&s, reader), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->eType, 1u);
  EXPECT_EQ(KV_EventStimulationFromLiteVariant(&s, reader), 0);  // replaces, no leak
  // The test owns the result and deletes it.
  delete s;
  // A null output pointer reports -9.
  EXPECT_EQ(KV_EventStimulationFromLiteVariant(nullptr, reader), -9);
}

}  // namespace
