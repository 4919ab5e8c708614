/*
 * Keeps a transaction's entries in a vector in joining order and hands save points out from a pool
 * shared by the process; a save point both counts in its transaction and takes a pool slot until
 * its free() gives both back, which commit and rollback do as they walk the entries.
 */
#include "datastruct/Transaction.h"

#include <algorithm>

CTransaction::CTransaction() : m_savePointCount(0) {}

CTransaction::~CTransaction() { rollback(); }

void CTransaction::addResource(CResource* resource) { push_back(resource); }

void CTransaction::setSavePoint(CTransactionSavePoint* point) { push_back(point); }

int CTransaction::merge(CResource*) { return 2; }

bool CTransaction::MergeIntoOlder(size_t index) {
  CResource* change = (*this)[index];
  void* subject = change->getSubject();
  if (subject == nullptr) {
    return false;
  }
  // Looks only at older entries, nearest first; save points answer merge with 3, so only an
  // ordinary change returning 1 can absorb this one.
  for (size_t older = index; older-- > 0;) {
    CResource* candidate = (*this)[older];
    if (candidate->getSubject() == subject && candidate->merge(change) == 1) {
      return true;
    }
  }
  return false;
}

void CTransaction::commit() {
  std::vector<CResource*> buckets[3];
  for (size_t index = size(); index-- > 0;) {
    CResource* entry = (*this)[index];
    if (entry->isControl()) {
      entry->free();
    } else if (m_savePointCount > 0 && MergeIntoOlder(index)) {
      entry->free();
    } else {
      int priority = std::clamp(entry->getPriority(), 0, 2);
      buckets[priority].push_back(entry);
    }
  }
  // Each bucket was filled newest first; commit in the order of joining.
  for (std::vector<CResource*>& bucket : buckets) {
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
      (*it)->commit();
      (*it)->free();
    }
  }
  clear();
  m_savePointCount = 0;
}

void CTransaction::rollbackToSavePoint(CTransactionSavePoint* point) {
  while (!empty()) {
    CResource* entry = back();
    // A null point matches no entry, so rollback() empties the whole list.
    if (entry == point) {
      return;
    }
    pop_back();
    entry->rollback();
    entry->free();
  }
}

void CTransaction::rollback() {
  rollbackToSavePoint(nullptr);
  m_savePointCount = 0;
}

CTransactionSavePoint::TPool& CTransactionSavePoint::resourceList() {
  // Never destroyed: pooled save points stay reachable until the process ends.
  static TPool* pool = new TPool;
  return *pool;
}

CTransactionSavePoint* CTransactionSavePoint::alloc(CTransaction* transaction) {
  TPool& pool = resourceList();
  if (pool.inUse == static_cast<int>(pool.points.size())) {
    // All pooled save points are handed out, so a new one is made; otherwise the slot at inUse is
    // reused.
    pool.points.push_back(new CTransactionSavePoint);
  }
  CTransactionSavePoint* point = pool.points[static_cast<size_t>(pool.inUse)];
  pool.inUse++;
  point->m_transaction = transaction;
  transaction->setSavePoint(point);
  transaction->m_savePointCount++;
  return point;
}

CTransactionSavePoint::~CTransactionSavePoint() {
  if (m_transaction != nullptr) {
    m_transaction->m_savePointCount--;
  }
}

void CTransactionSavePoint::free() {
  m_transaction->m_savePointCount--;
  resourceList().inUse--;
}

int CTransactionSavePoint::merge(CResource*) { return 3; }
