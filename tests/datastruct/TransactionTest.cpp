/*
 * Tests CTransaction through CLoggedChange, a resource that records each commit, rollback, merge
 * and free in a shared log, so every expected log spells out call order. Commit runs changes by
 * ascending priority bucket, in join order within a bucket, and frees each one after committing
 * it. Changes on one subject are merged only while a save point exists, rollback works newest
 * first, and save points come from a pool whose in-use count each test restores.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datastruct/Transaction.h"

namespace {

using Log = std::vector<std::string>;

// A change that writes every call it receives to a shared log.
class CLoggedChange : public CResource {
 public:
  // subject goes to CResource and groups changes for merging. mergeResult is what merge answers:
  // in these tests, nonzero means the older change takes the newer one, which is then freed
  // uncommitted.
  CLoggedChange(Log* log, std::string name, int priority = 1, void* subject = nullptr,
                int mergeResult = 0)
      : CResource(subject),
        m_log(log),
        m_name(std::move(name)),
        m_priority(priority),
        m_mergeResult(mergeResult) {}
  void commit() override { m_log->push_back("commit " + m_name); }
  void rollback() override { m_log->push_back("rollback " + m_name); }
  void free() override {
    m_log->push_back("free " + m_name);
    // free deletes the object, so the transaction must not touch a change after freeing it; every
    // change appears in the logs freed exactly once.
    delete this;
  }
  int merge(CResource* newer) override {
    // The cast holds because only CLoggedChange objects share a subject in these tests.
    m_log->push_back("merge " + m_name + "<-" + static_cast<CLoggedChange*>(newer)->m_name);
    return m_mergeResult;
  }
  int getPriority() override { return m_priority; }

 private:
  Log* m_log;
  std::string m_name;
  int m_priority;
  int m_mergeResult;
};

// Only the addresses of these two serve as subjects; their values are never read.
int g_subject;
int g_otherSubject;

TEST(TransactionTest, CommitsByPriorityBucketsEachInOrderOfJoining) {
  struct Change {
    const char* name;
    int priority;
  };
  struct Case {
    std::vector<Change> changes;
    Log expected;
  };
  // First case: B (0), then C (1), then A (2). Third case, joined as high, low, mid, zero: bucket
  // 0 holds low then zero, in join order. The empty case logs nothing.
  const Case cases[] = {
      {{{"A", 2}, {"B", 0}, {"C", 1}},
       {"commit B", "free B", "commit C", "free C", "commit A", "free A"}},
      {{{"A", 1}, {"B", 1}}, {"commit A", "free A", "commit B", "free B"}},
      // Priorities outside 0..2 are clamped to the nearest bucket.
      {{{"high", 9}, {"low", -4}, {"mid", 1}, {"zero", 0}},
       {"commit low", "free low", "commit zero", "free zero", "commit mid", "free mid",
        "commit high", "free high"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Log log;
    CTransaction transaction;
    for (const Change& change : c.changes) {
      transaction.addResource(new CLoggedChange(&log, change.name, change.priority));
    }
    transaction.commit();
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(transaction.getResourceCount(), 0);
  }
}

TEST(TransactionTest, MergesChangesOfOneSubjectOnlyWhileASavePointExists) {
  // The starting count is taken so that save points other tests left in use do not upset the
  // check.
  const int poolBefore = CTransactionSavePoint::resourceList().inUse;
  {
    Log log;
    CTransaction transaction;
    // With a save point present, "new" is offered to "old" on the same subject and taken, so "new"
    // is freed without a commit; "other" is left alone.
    CTransactionSavePoint::alloc(&transaction);
    EXPECT_EQ(transaction.getSavePointCount(), 1);
    EXPECT_EQ(CTransactionSavePoint::resourceList().inUse, poolBefore + 1);
    transaction.addResource(new CLoggedChange(&log, "old", 1, &g_subject, 1));
    transaction.addResource(new CLoggedChange(&log, "other", 1, &g_otherSubject, 1));
    transaction.addResource(new CLoggedChange(&log, "new", 1, &g_subject, 1));
    transaction.commit();
    Log expected = {"merge old<-new", "free new",     "commit old",
                    "free old",       "commit other", "free other"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(transaction.getSavePointCount(), 0);
    EXPECT_EQ(CTransactionSavePoint::resourceList().inUse, poolBefore);
  }
  {
    Log log;
    CTransaction transaction;
    // Without a save point, both changes of the subject are committed separately, with no merge
    // call.
    transaction.addResource(new CLoggedChange(&log, "old", 1, &g_subject, 1));
    transaction.addResource(new CLoggedChange(&log, "new", 1, &g_subject, 1));
    transaction.commit();
    Log expected = {"commit old", "free old", "commit new", "free new"};
    EXPECT_EQ(log, expected);
  }
}

TEST(TransactionTest, MergeTriesOlderCandidatesNearestFirstUntilOneAccepts) {
  Log log;
  CTransaction transaction;
  // "first" accepts merges (1) and "second" refuses them (0).
  transaction.addResource(new CLoggedChange(&log, "first", 1, &g_subject, 1));
  transaction.addResource(new CLoggedChange(&log, "second", 1, &g_subject, 0));
  CTransactionSavePoint::alloc(&transaction);
  transaction.addResource(new CLoggedChange(&log, "third", 1, &g_subject, 0));
  transaction.commit();
  // "third" is offered to "second" (refused), then to "first" (taken);
  // "second" finds the save point already given back, so it is not merged.
  Log expected = {"merge second<-third", "merge first<-third", "free third", "commit first",
                  "free first",          "commit second",      "free second"};
  EXPECT_EQ(log, expected);
}

TEST(TransactionTest, RollbackToASavePointUndoesWhatFollowsIt) {
  Log log;
  CTransaction transaction;
  transaction.addResource(new CLoggedChange(&log, "A"));
  CTransactionSavePoint* point = CTransactionSavePoint::alloc(&transaction);
  transaction.addResource(new CLoggedChange(&log, "B"));
  transaction.addResource(new CLoggedChange(&log, "C"));
  // C and B are undone newest first. The remaining count of 2 is A plus the save point itself.
  transaction.rollbackToSavePoint(point);
  Log expected = {"rollback C", "free C", "rollback B", "free B"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(transaction.getResourceCount(), 2);
  EXPECT_EQ(transaction.getSavePointCount(), 1);

  log.clear();
  // Only A is committed, and releasing the save point adds nothing to the log.
  transaction.commit();
  expected = {"commit A", "free A"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(transaction.getSavePointCount(), 0);
}

TEST(TransactionTest, RollbackToAnAbsentSavePointOrWholeUndoesEverything) {
  const int poolBefore = CTransactionSavePoint::resourceList().inUse;
  for (bool whole : {false, true}) {
    Log log;
    CTransaction other;
    // This save point belongs to another transaction, so rolling back to it undoes the whole of
    // this one, just as a full rollback does.
    CTransactionSavePoint* foreign = CTransactionSavePoint::alloc(&other);
    CTransaction transaction;
    transaction.addResource(new CLoggedChange(&log, "A"));
    CTransactionSavePoint::alloc(&transaction);
    transaction.addResource(new CLoggedChange(&log, "B"));
    if (whole) {
      transaction.rollback();
    } else {
      transaction.rollbackToSavePoint(foreign);
    }
    Log expected = {"rollback B", "free B", "rollback A", "free A"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(transaction.getResourceCount(), 0);
    EXPECT_EQ(transaction.getSavePointCount(), 0);
    // Given back in stack order: the foreign point was handed out first.
    other.rollback();
    EXPECT_EQ(CTransactionSavePoint::resourceList().inUse, poolBefore);
  }
}

TEST(TransactionTest, DestroyingATransactionRollsItBack) {
  Log log;
  {
    // Leaving the scope without a commit rolls A back and frees it.
    CTransaction transaction;
    transaction.addResource(new CLoggedChange(&log, "A"));
  }
  Log expected = {"rollback A", "free A"};
  EXPECT_EQ(log, expected);
}

TEST(TransactionTest, NestedTransactionCommitsWithItsParent) {
  Log log;
  CTransaction outer;
  // The inner transaction is heap-allocated because the outer one takes it as a resource. Its
  // priority 1 puts it after "before", whose priority is 0.
  auto* inner = new CTransaction;
  inner->addResource(new CLoggedChange(&log, "inner"));
  outer.addResource(new CLoggedChange(&log, "before", 0));
  outer.addResource(inner);
  outer.commit();
  Log expected = {"commit before", "free before", "commit inner", "free inner"};
  EXPECT_EQ(log, expected);
}

TEST(TransactionTest, SavePointsAreReusedFromThePool) {
  CTransaction transaction;
  CTransactionSavePoint* first = CTransactionSavePoint::alloc(&transaction);
  transaction.rollback();
  // The rollback returned the save point to the pool, and the next alloc hands out the same
  // object.
  CTransactionSavePoint* second = CTransactionSavePoint::alloc(&transaction);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->merge(nullptr), 3);
  EXPECT_EQ(transaction.merge(nullptr), 2);
  EXPECT_TRUE(second->isControl());
  EXPECT_FALSE(transaction.isControl());
  EXPECT_EQ(transaction.getPriority(), 1);
  // This returns the save point to the pool, so later tests see an unchanged in-use count.
  transaction.rollback();
}

}  // namespace
