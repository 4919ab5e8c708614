// A transaction collects changes in the order in which they arise; it
// commits them by priority, merging changes of one subject made after a save
// point, or undoes them newest first, wholly or back to a save point. A
// transaction is a change itself, so transactions nest.
#ifndef QDXC_DATASTRUCT_TRANSACTION_H
#define QDXC_DATASTRUCT_TRANSACTION_H

#include <cstddef>
#include <vector>

#include "datastruct/Resource.h"

class CTransactionSavePoint;

class CTransaction : public CResource, private std::vector<CResource*> {
 public:
  CTransaction();
  // Rolls back whatever is still pending.
  ~CTransaction() override;

  // Walks newest first, gives control entries up, merges (while a save point
  // is still counted), then commits and gives up the rest bucket by bucket,
  // each bucket oldest first.
  void commit() override;
  // Undoes and gives up everything, newest first.
  void rollback() override;
  int merge(CResource* newer) override;
  // Undoes and gives up, newest first, every entry after point; point stays
  // as the last entry. Without point in the list, everything is undone.
  virtual void rollbackToSavePoint(CTransactionSavePoint* point);
  // Appends a save point (or any resource) to the list.
  virtual void setSavePoint(CTransactionSavePoint* point);

  // Appends an ordinary change; the transaction gives it up once committed
  // or rolled back.
  void addResource(CResource* resource);

  int getResourceCount() const { return static_cast<int>(size()); }
  int getSavePointCount() const { return m_savePointCount; }

 private:
  friend class CTransactionSavePoint;

  // True when an older entry of the same subject took the change at index
  // over; the change is then given up.
  bool MergeIntoOlder(size_t index);

  int m_savePointCount;
};

// Save points come from a process-wide pool and are handed out and given
// back in stack order; the pool is not locked.
class CTransactionSavePoint : public CResource {
 public:
  // A save point of transaction, appended to it; counts in it until given
  // back.
  static CTransactionSavePoint* alloc(CTransaction* transaction);

  ~CTransactionSavePoint() override;
  void commit() override {}
  void rollback() override {}
  // Gives the save point back to the pool; the object stays there.
  void free() override;
  int merge(CResource* newer) override;
  bool isControl() override { return true; }

  // The pool: every save point ever made, and how many are handed out.
  struct TPool {
    std::vector<CTransactionSavePoint*> points;
    int inUse = 0;
  };
  static TPool& resourceList();

 private:
  CTransactionSavePoint() : m_transaction(nullptr) {}

  CTransaction* m_transaction;
};

#endif
