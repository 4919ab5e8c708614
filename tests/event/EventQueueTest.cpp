/*
 * Exercises CEventQueue. Posted events sit in a fixed-capacity ring that holds one fewer than its
 * capacity. Synchronous events are kept apart and always come out of PeekEvent before any posted
 * one. ClearEvent marks a handler's events as removed instead of dropping them, and RemoveAll
 * empties both kinds.
 */
#include <gtest/gtest.h>

#include <string>

#include "event/EventHandler.h"
#include "event/EventQueue.h"

namespace {

// Fake handler addresses: the queue only stores and compares them, so they are never dereferenced.
CEventHandler* const kA = reinterpret_cast<CEventHandler*>(0x1000);
CEventHandler* const kB = reinterpret_cast<CEventHandler*>(0x2000);

TEST(EventQueueTest, HoldsCapacityLessOneAndKeepsOrderAcrossTheWrap) {
  CEventQueue queue(2048);
  int nextPost = 0;
  int nextTake = 0;
  // Three rounds: fill, refuse, take some, fill again, so the indexes wrap.
  for (int round = 0; round < 3; ++round) {
    while (queue.AddPostEvent(kA, nextPost, static_cast<unsigned int>(nextPost), nullptr)) {
      ++nextPost;
    }
    // A queue built with 2048 accepts 2047 events before refusing.
    EXPECT_EQ(nextPost - nextTake, 2047) << round;
    EXPECT_FALSE(queue.AddPostEvent(kA, -1, 0, nullptr));
    for (int i = 0; i < 1000; ++i) {
      CEvent event;
      ASSERT_TRUE(queue.PeekEvent(event));
      ASSERT_EQ(event.m_eventId, nextTake);
      ASSERT_EQ(event.m_param, static_cast<unsigned int>(nextTake));
      ASSERT_EQ(event.m_syncEvent, nullptr);
      ++nextTake;
    }
  }
  CEvent event;
  while (queue.PeekEvent(event)) {
    ASSERT_EQ(event.m_eventId, nextTake++);
  }
  EXPECT_EQ(nextTake, nextPost);
  EXPECT_TRUE(queue.Empty());
}

TEST(EventQueueTest, SynchronousEventsComeFirstEachKindInOrder) {
  CEventQueue queue(16);
  CSyncEvent s1(kA, 101, 0, nullptr);
  CSyncEvent s2(kB, 102, 0, nullptr);
  queue.AddPostEvent(kA, 1, 0, nullptr);
  queue.AddPostEvent(kB, 2, 0, nullptr);
  queue.AddSyncEvent(&s1);
  queue.AddPostEvent(kA, 3, 0, nullptr);
  queue.AddSyncEvent(&s2);
  EXPECT_FALSE(queue.Empty());
  std::string order;
  CEvent event;
  while (queue.PeekEvent(event)) {
    order += std::to_string(event.m_eventId) + (event.m_syncEvent ? "s " : "p ");
  }
  // Order of adding across kinds is ignored: sync 101 and 102 first, then posts 1, 2, 3, each kind
  // in the order it was added.
  EXPECT_EQ(order, "101s 102s 1p 2p 3p ");
  EXPECT_TRUE(queue.Empty());
}

TEST(EventQueueTest, ClearEventMarksOnlyThatHandlersEvents) {
  CEventQueue queue(16);
  CSyncEvent sa(kA, 10, 0, nullptr);
  CSyncEvent sb(kB, 11, 0, nullptr);
  queue.AddSyncEvent(&sa);
  queue.AddSyncEvent(&sb);
  queue.AddPostEvent(kA, 1, 0, nullptr);
  // A posted event with a null handler must come through ClearEvent(kA) unmarked.
  queue.AddPostEvent(nullptr, 1, 0, nullptr);
  queue.AddPostEvent(kB, 2, 0, nullptr);
  queue.ClearEvent(kA);
  std::string seen;
  CEvent event;
  while (queue.PeekEvent(event)) {
    seen += std::to_string(event.m_eventId) + (event.m_removed ? "x " : "+ ");
    // The handler stays recorded: a removed event is not turned into one
    // for the dispatcher.
    EXPECT_NE(event.m_handler == nullptr && event.m_removed, true);
  }
  // 10 and the first 1 belong to kA and are marked. 11, the null-handler 1 and 2 are kept.
  EXPECT_EQ(seen, "10x 11+ 1x 1+ 2+ ");
}

TEST(EventQueueTest, RemoveAllForgetsEverything) {
  CEventQueue queue(8);
  CSyncEvent s(kA, 5, 0, nullptr);
  queue.AddSyncEvent(&s);
  queue.AddPostEvent(kA, 1, 0, nullptr);
  queue.RemoveAll();
  CEvent event;
  EXPECT_FALSE(queue.PeekEvent(event));
  EXPECT_TRUE(queue.Empty());
  // After RemoveAll the full capacity returns: 7 posts fit in a queue of 8, and the eighth is
  // refused.
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(queue.AddPostEvent(kA, i, 0, nullptr));
  }
  EXPECT_FALSE(queue.AddPostEvent(kA, 7, 0, nullptr));
}

}  // namespace
