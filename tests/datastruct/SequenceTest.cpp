/*
 * Checks the in-memory counter that hands out consecutive ints from a start value, wraps at the
 * int limit, and can be reset without losing its start. It also checks that its class test answers
 * for its ancestors as well as for itself.
 */
#include <gtest/gtest.h>

#include <climits>

#include "datastruct/Sequence.h"
#include "support/CaptureLogger.h"

namespace {

TEST(SequenceTest, CountsOnFromTheStartAndKeepsTheStartOnInit) {
  CMemorySequence sequence(10);
  EXPECT_EQ(sequence.getCurrentValue(), 10);
  EXPECT_EQ(sequence.getNextValue(), 11);
  EXPECT_EQ(sequence.getNextValue(), 12);
  // Resets the current value to 0 only; the start of 10 stays, as the output shows.
  sequence.initValue(0);
  EXPECT_EQ(sequence.getNextValue(), 1);
  EXPECT_EQ(sequence.getCurrentValue(), 1);
  CCaptureLogger logger;
  sequence.output(&logger, 0);
  EXPECT_EQ(logger.Text(), "\nCMemorySequence:start=10,current=1");
}

TEST(SequenceTest, WrapsAroundAtTheIntegerLimit) {
  CMemorySequence sequence(INT_MAX);
  // One past INT_MAX gives INT_MIN.
  EXPECT_EQ(sequence.getNextValue(), INT_MIN);
}

TEST(SequenceTest, AnswersForItsClassAndItsAncestors) {
  CMemorySequence sequence(0);
  CSequenceInterface& generator = sequence;
  EXPECT_TRUE(generator.isA("CMemorySequence"));
  EXPECT_TRUE(generator.isA("CSequenceInterface"));
  EXPECT_TRUE(generator.isA("CBaseObject"));
  EXPECT_FALSE(generator.isA("CMemory"));
  EXPECT_STREQ(generator.getType(), "CMemorySequence");
}

}  // namespace
