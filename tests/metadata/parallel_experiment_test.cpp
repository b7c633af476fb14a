/*
 * Tests the C-style parallel-experiment API, where an experiment holds m_uiTaskCount tasks in
 * m_pTasks and each task has an ID and an array of events with start time, trigger and command.
 * The Tasks fixture owns one experiment, starts it empty and frees it with KV_ParallelExpFree when
 * it goes out of scope. Insert wraps KV_ParallelExpInsertEvent, and a task is created on the first
 * insert for its ID. The tests check time-ordered insertion, the state after a failed insert, find
 * and remove, deep copy, and order-sensitive equality.
 */
#include "metadata/parallel_experiment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct Tasks {
  // Zero tasks and a null array are the empty state the API functions accept.
  SKvParallelExperiment pe{0, nullptr};
  ~Tasks() { KV_ParallelExpFree(&pe); }
  int Insert(uint32_t task, double start, const wchar_t* command, uint32_t trigger = 0,
             uint32_t* index = nullptr) {
    // Only task, start, command, trigger and the index output vary; the other arguments are the
    // same for every call.
    return KV_ParallelExpInsertEvent(&pe, task, 1, trigger, command, 0, index, start, 0.5, 0.25);
  }
  // Indexes by position in m_pTasks, not by task ID, so i must stay below m_uiTaskCount.
  const SKvParallelTask& Task(uint32_t i) const { return pe.m_pTasks[i]; }
};

TEST(ParallelExperiment, EventsGoInTimeOrder) {
  Tasks t;
  ASSERT_EQ(t.Insert(7, 5.0, L"five"), 0);
  ASSERT_EQ(t.Insert(7, 1.0, L"one"), 0);
  uint32_t index = 99;
  // Start 3.0 falls between 1.0 and 5.0, so the new event lands at index 1.
  ASSERT_EQ(t.Insert(7, 3.0, L"three", 0, &index), 0);
  EXPECT_EQ(index, 1u);
  ASSERT_EQ(t.pe.m_uiTaskCount, 1u);
  ASSERT_EQ(t.Task(0).uiEventCount, 3u);
  EXPECT_EQ(t.Task(0).uiTaskID, 7u);
  EXPECT_EQ(t.Task(0).pEvents[0].dTimeStart, 1.0);
  EXPECT_STREQ(t.Task(0).pEvents[0].sCommand, L"one");
  EXPECT_STREQ(t.Task(0).pEvents[1].sCommand, L"three");
  EXPECT_STREQ(t.Task(0).pEvents[2].sCommand, L"five");

  // Equal starts go first; triggered events are passed over; a NaN start
  // matches nothing and is appended; a null command stores an empty text.
  ASSERT_EQ(t.Insert(7, 3.0, L"three again", 0, &index), 0);
  EXPECT_EQ(index, 1u);
  // Four events are stored, so the NaN event is appended at index 4.
  ASSERT_EQ(t.Insert(7, std::nan(""), nullptr, 0, &index), 0);
  EXPECT_EQ(index, 4u);
  EXPECT_STREQ(t.Task(0).pEvents[4].sCommand, L"");

  Tasks trig;
  trig.Insert(1, 9.0, L"trig a", 5);
  trig.Insert(1, 0.0, L"trig b", 6);  // triggered events never move others
  trig.Insert(1, 4.0, L"four");
  // Triggered "trig a" (start 9.0) and "trig b" (start 0.0) hold positions 0 and 1. "two" at 2.0
  // is placed by comparison with "four" alone, so it lands at 2 and pushes "four" to 3.
  ASSERT_EQ(trig.Insert(1, 2.0, L"two", 0, &index), 0);
  EXPECT_EQ(index, 2u);
  EXPECT_STREQ(trig.Task(0).pEvents[0].sCommand, L"trig a");
  EXPECT_STREQ(trig.Task(0).pEvents[3].sCommand, L"four");

  // Long commands are cut to 255 characters.
  const std::wstring longCommand(300, L'c');
  // Task ID 8 is new, so it becomes the second task.
  ASSERT_EQ(t.Insert(8, 0.0, longCommand.c_str()), 0);
  EXPECT_EQ(std::wstring(t.Task(1).pEvents[0].sCommand), longCommand.substr(0, 255));
}

TEST(ParallelExperiment, FailedInsertLeavesEverythingAsItWas) {
  Tasks t;
  t.Insert(1, 1.0, L"a");
  t.Insert(2, 1.0, L"b");
  // A task claiming so many events that its block cannot grow: the insert
  // fails, and no task or event is lost.
  SKvParallelTask& task = t.pe.m_pTasks[1];
  const uint32_t realCount = task.uiEventCount;
  // Forcing the event count this high makes the event block unable to grow, so the insert returns
  // -3.
  task.uiEventCount = 0x7FFFFFFF;
  SKvParallelTaskEvent* events = task.pEvents;
  EXPECT_EQ(t.Insert(2, 0.5, L"c"), -3);
  EXPECT_EQ(t.pe.m_uiTaskCount, 2u);
  EXPECT_EQ(task.pEvents, events);
  EXPECT_EQ(task.uiEventCount, 0x7FFFFFFFu);
  // The real count is put back so that the later reads and the fixture's free work on the true
  // size.
  task.uiEventCount = realCount;
  EXPECT_STREQ(t.Task(0).pEvents[0].sCommand, L"a");
  EXPECT_STREQ(t.Task(1).pEvents[0].sCommand, L"b");
}

TEST(ParallelExperiment, FindAndRemove) {
  Tasks t;
  // Tasks 3, 4 and 5 sit at positions 0, 1 and 2. Task 4 ends up with events starting at 1.0, 2.0,
  // 3.0 and 4.0.
  for (uint32_t id : {3u, 4u, 5u}) t.Insert(id, 1.0, L"e");
  for (double s : {2.0, 3.0, 4.0}) t.Insert(4, s, L"e");
  uint32_t index = 0;
  EXPECT_EQ(KV_ParallelExpFindTask(&t.pe, 5, &index), 0);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(KV_ParallelExpFindTask(&t.pe, 6, &index), -13);

  // Task 4 has four events, so index 4 is out of range and gives -13. Index 0 removes the event at
  // 1.0.
  EXPECT_EQ(KV_ParallelExpRemoveEvent(&t.pe, 4, 4), -13);
  EXPECT_EQ(KV_ParallelExpRemoveEvent(&t.pe, 4, 0), 0);
  ASSERT_EQ(t.Task(1).uiEventCount, 3u);
  EXPECT_EQ(t.Task(1).pEvents[0].dTimeStart, 2.0);
  EXPECT_EQ(KV_ParallelExpRemoveEvent(&t.pe, 4, 2), 0);
  EXPECT_EQ(t.Task(1).uiEventCount, 2u);

  // Removing a task shifts the later tasks down one position. Removing an ID that is already gone
  // gives -13.
  EXPECT_EQ(KV_ParallelExpRemoveTask(&t.pe, 3), 0);
  ASSERT_EQ(t.pe.m_uiTaskCount, 2u);
  EXPECT_EQ(t.Task(0).uiTaskID, 4u);
  EXPECT_EQ(KV_ParallelExpRemoveTask(&t.pe, 5), 0);
  EXPECT_EQ(t.pe.m_uiTaskCount, 1u);
  EXPECT_EQ(KV_ParallelExpRemoveTask(&t.pe, 5), -13);
  // The task array keeps its size, so a task can be added again.
  EXPECT_EQ(t.Insert(5, 0.0, L"back"), 0);
  EXPECT_EQ(t.pe.m_uiTaskCount, 2u);
}

TEST(ParallelExperiment, CopyAndEquality) {
  Tasks a, b;
  a.Insert(1, 1.0, L"x");
  a.Insert(1, 2.0, L"y");
  a.Insert(2, 1.0, L"z");
  b.Insert(2, 1.0, L"z");  // same tasks in another order
  b.Insert(1, 1.0, L"x");
  b.Insert(1, 2.0, L"y");
  // Equality matches tasks by ID whatever their order, but compares events in order.
  EXPECT_TRUE(KV_ParallelExpEqual(&a.pe, &b.pe));

  Tasks copy;
  copy.Insert(9, 0.0, L"replaced");
  // The copy replaces task 9 with a's tasks in newly allocated event arrays.
  ASSERT_EQ(KV_ParallelExpCopy(&copy.pe, &a.pe), 0);
  EXPECT_TRUE(KV_ParallelExpEqual(&copy.pe, &a.pe));
  EXPECT_NE(copy.Task(0).pEvents, a.Task(0).pEvents);
  ASSERT_EQ(KV_ParallelExpCopy(&copy.pe, &copy.pe), 0);  // onto itself: unchanged
  EXPECT_TRUE(KV_ParallelExpEqual(&copy.pe, &a.pe));

  // Same events in another order are not equal.
  Tasks c;
  c.Insert(1, 1.0, L"y");
  c.Insert(1, 2.0, L"x");
  c.Insert(2, 1.0, L"z");
  EXPECT_FALSE(KV_ParallelExpEqual(&a.pe, &c.pe));
  Tasks none;
  EXPECT_FALSE(KV_ParallelExpEqual(&a.pe, &none.pe));
  // Copying an empty experiment leaves zero tasks and a null array.
  ASSERT_EQ(KV_ParallelExpCopy(&copy.pe, &none.pe), 0);
  EXPECT_EQ(copy.pe.m_uiTaskCount, 0u);
  EXPECT_EQ(copy.pe.m_pTasks, nullptr);
}

}  // namespace
