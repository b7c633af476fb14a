#include "metadata/event_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// An event made in place (events are not copy-constructible).
struct TestEvent : SKvExperimentEvent {
  explicit TestEvent(double time, uint32_t meaning = 0, const wchar_t* text = nullptr) {
    Init(meaning, text, nullptr, 0, time);
  }
};

std::vector<double> Times(const SKvExperimentRecord& r) {
  std::vector<double> t;
  for (uint32_t i = 0; i < r.uiCount; ++i) t.push_back(r.pEvents[i].dTime);
  return t;
}

std::vector<uint32_t> Ids(const SKvExperimentRecord& r) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < r.uiCount; ++i) ids.push_back(r.pEvents[i].uiID);
  return ids;
}

void Add(SKvExperimentRecord& r, std::initializer_list<double> times) {
  for (double t : times) {
    TestEvent e(t);
    r.AddEvent(e);
  }
}

TEST(EventRecord, EventsKeepTimeOrderAndGetFreshIds) {
  SKvExperimentRecord r;
  Add(r, {5, 1, 3});
  EXPECT_EQ(Times(r), (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(Ids(r), (std::vector<uint32_t>{2, 3, 1}));
  EXPECT_EQ(r.uiLastID, 3u);

  // An event of the last event's time is appended; an earlier equal time
  // goes after the events it follows by ID.
  TestEvent e(5);
  uint32_t index = 99;
  EXPECT_EQ(r.AddEvent(e, &index), 4u);
  EXPECT_EQ(index, 3u);
  e.dTime = 3;
  e.uiID = 0;  // precedes the stored event of time 3 (ID 3)
  r.AddEvent(e, &index);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(Ids(r), (std::vector<uint32_t>{2, 5, 3, 1, 4}));
}

TEST(EventRecord, ManyEventsAcrossBlocks) {
  // Inserting at the front moves the whole array each time; 64 events fill
  // one block and the 65th and 129th start new ones.
  SKvExperimentRecord r;
  for (int i = 200; i > 0; --i) {
    TestEvent e(i, 7, L"text");
    ASSERT_EQ(r.AddEvent(e), uint32_t(201 - i));
  }
  ASSERT_EQ(r.uiCount, 200u);
  for (uint32_t i = 0; i < 200; ++i) {
    EXPECT_EQ(r.pEvents[i].dTime, double(i + 1));
    EXPECT_EQ(r.pEvents[i].uiID, 200 - i);
    EXPECT_STREQ(r.pEvents[i].wsDescription, L"text");
  }
  r.Clear();
  EXPECT_EQ(r.uiCount, 0u);
  EXPECT_EQ(r.uiLastID, 0u);
  EXPECT_EQ(r.pEvents, nullptr);
}

TEST(EventRecord, GetSetAndRemoveById) {
  SKvExperimentRecord r;
  Add(r, {1, 2, 3});
  TestEvent out(42, 1, L"keep");
  EXPECT_EQ(r.GetEvent(99, &out), -13);
  EXPECT_EQ(out.dTime, 42);
  EXPECT_STREQ(out.wsDescription, L"keep");

  TestEvent changed(2.5, 9, L"changed");
  changed.SetStimulation(2, 1, 4);
  changed.uiID = 2;
  EXPECT_EQ(r.SetEvent(2, changed), 0);
  EXPECT_EQ(r.GetEvent(2, &out), 1);
  EXPECT_EQ(out.eMeaning, 9u);
  EXPECT_STREQ(out.wsDescription, L"changed");
  ASSERT_NE(out.pStimulation, nullptr);
  EXPECT_EQ(out.pStimulation->uiPosition, 4u);
  EXPECT_NE(out.pStimulation, r.pEvents[1].pStimulation);  // a deep copy
  EXPECT_EQ(r.SetEvent(7, changed), -13);

  // Removing the newest event does not let its ID come back.
  EXPECT_EQ(r.RemoveEvent(3), 0);
  EXPECT_EQ(r.RemoveEvent(3), -13);
  Add(r, {4});
  EXPECT_EQ(Ids(r), (std::vector<uint32_t>{1, 2, 4}));
  EXPECT_EQ(r.RemoveEvent(1), 0);
  EXPECT_EQ(Times(r), (std::vector<double>{2.5, 4}));
  EXPECT_EQ(r.RemoveEvent(2), 0);
  EXPECT_EQ(r.RemoveEvent(4), 0);
  Add(r, {1});
  EXPECT_EQ(Ids(r), std::vector<uint32_t>{5});
}

TEST(EventRecord, EventCopiesAreDeep) {
  TestEvent a(1, 15, L"desc");
  a.SetStrings(L"d", L"data");
  a.SetStimulation(3, 2, 1);
  a.dTime2 = 8;
  a.uiReserved1 = 11;
  SKvExperimentEvent b;
  b = a;
  a.SetStrings(nullptr, nullptr);
  a.SetStimulation(0, 0, 0);
  EXPECT_STREQ(b.wsDescription, L"d");
  EXPECT_STREQ(b.wsData, L"data");
  ASSERT_NE(b.pStimulation, nullptr);
  EXPECT_EQ(b.pStimulation->eType, 3u);
  EXPECT_EQ(b.dTime2, 8);
  EXPECT_EQ(b.uiReserved1, 11u);
  b = b;  // self-assignment keeps the event
  EXPECT_STREQ(b.wsData, L"data");
  b.SetStrings(b.wsData, b.wsDescription);  // the event's own texts swap
  EXPECT_STREQ(b.wsDescription, L"data");
  EXPECT_STREQ(b.wsData, L"d");
  b.Free();
  EXPECT_EQ(b.wsData, nullptr);
  EXPECT_EQ(b.pStimulation, nullptr);
  EXPECT_EQ(b.dTime, 0.0);
}

TEST(EventRecord, MergeKeepsOwnEventsFirstAndNumbersTheCopies) {
  SKvExperimentRecord own, other;
  Add(own, {1, 3, 5});
  Add(other, {0, 3, 6});
  ASSERT_EQ(own.Merge(other), 0);
  EXPECT_EQ(Times(own), (std::vector<double>{0, 1, 3, 3, 5, 6}));
  EXPECT_EQ(Ids(own), (std::vector<uint32_t>{4, 1, 2, 5, 3, 6}));
  EXPECT_EQ(own.uiLastID, 6u);
  EXPECT_EQ(other.uiCount, 3u);

  ASSERT_EQ(own.Merge(own), 0);  // a record merged with itself
  EXPECT_EQ(own.uiCount, 12u);
  EXPECT_EQ(own.uiLastID, 12u);
  EXPECT_EQ(Times(own).front(), 0);
  EXPECT_EQ(Times(own).back(), 6);

  SKvExperimentRecord full;
  Add(full, {1});
  full.uiLastID = UINT32_MAX;  // no IDs left to give out
  EXPECT_EQ(full.Merge(other), -9);
  TestEvent e(2);
  EXPECT_EQ(full.AddEvent(e), 0u);
  EXPECT_EQ(full.uiCount, 1u);
}

TEST(EventRecord, MeaningNames) {
  EXPECT_STREQ(KV_EventMeaningNames[0], L"Unknown");
  EXPECT_STREQ(KV_EventMeaningNames[15], L"Stimulation");
  EXPECT_STREQ(KV_EventMeaningNames[33], L"User 1");
  EXPECT_STREQ(KV_EventMeaningNames[43], L"");
  EXPECT_STREQ(KV_EventMeaningNames[51], L"Pause Experiment");
  for (uint32_t i = 0; i < KV_EVENT_MEANING_COUNT; ++i) EXPECT_NE(KV_EventMeaningNames[i], nullptr);
  // Codes from a file that lie past the table are named, not read past it.
  EXPECT_STREQ(KV_GetEventMeaningName(46), L"Hardware Error");
  EXPECT_STREQ(KV_GetEventMeaningName(52), L"Unknown");
  EXPECT_STREQ(KV_GetEventMeaningName(UINT32_MAX), L"Unknown");
  EXPECT_EQ(KV_EventMeaningFromStored(3), 34u);
  EXPECT_EQ(KV_EventMeaningFromStored(6), 6u);

  const double nan = std::nan(""), one = 1, two = 2;
  EXPECT_EQ(KV_CompareDoubles(&one, &two), -1);
  EXPECT_EQ(KV_CompareDoubles(&two, &one), 1);
  EXPECT_EQ(KV_CompareDoubles(&one, &nan), 0);
}

}  // namespace
