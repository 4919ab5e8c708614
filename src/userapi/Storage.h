// A store of records of one type: an append-only sequence whose records never
// move (an address stays valid until the store is cleared or destroyed) and
// up to ten ordered indexes over them. A record is only ever appended; the
// store owns its records and its indexes.
#ifndef QDXC_USERAPI_STORAGE_H
#define QDXC_USERAPI_STORAGE_H

#include <deque>

#include "datastruct/Index.h"

template <class T>
class CStorage {
 public:
  static constexpr int kMaxIndexes = 10;

  CStorage() : m_nIndexCount(0), m_pIndexes() {}
  virtual ~CStorage() {
    for (int i = 0; i < m_nIndexCount; i++) delete m_pIndexes[i];
  }
  CStorage(const CStorage&) = delete;
  CStorage& operator=(const CStorage&) = delete;

  // Adds an index ordered by compare; its number, or -1 when all ten are in
  // use. Before the first record.
  int AddIndex(IndexCompareFunc compare) {
    if (m_nIndexCount == kMaxIndexes) return -1;
    m_pIndexes[m_nIndexCount] = new CIndex(compare);
    return m_nIndexCount++;
  }

  // Copies the record to the end of the sequence (CopyRecord) and adds the
  // stored copy to every index; its address.
  T* AppendData(const T& record) {
    m_records.emplace_back();
    T* stored = &m_records.back();
    CopyRecord(stored, record);
    for (int i = 0; i < m_nIndexCount; i++) m_pIndexes[i]->addObject(stored);
    return stored;
  }

  // The first record whose key equals key's under the index; null when absent.
  T* Find(const T& key, int index = 0) const {
    CIndexNode* node = m_pIndexes[index]->searchFirstEqual(const_cast<T*>(&key));
    return node != nullptr ? static_cast<T*>(node->m_object) : nullptr;
  }

  // Changes a stored record's key members: change(record) runs while the
  // record is out of every index, and the record is indexed again after.
  template <class Change>
  void ChangeKey(T* record, Change change) {
    for (int i = 0; i < m_nIndexCount; i++) m_pIndexes[i]->removeObject(record);
    change(record);
    for (int i = 0; i < m_nIndexCount; i++) m_pIndexes[i]->addObject(record);
  }

  // Drops every record and empties every index.
  void Clear() {
    for (int i = 0; i < m_nIndexCount; i++) m_pIndexes[i]->clear();
    m_records.clear();
  }

  int GetCount() const { return static_cast<int>(m_records.size()); }
  CIndex* GetIndex(int index) const { return m_pIndexes[index]; }

 protected:
  // How a record enters the store; a plain copy unless the store has rules.
  virtual void CopyRecord(T* stored, const T& record) { *stored = record; }

 private:
  int m_nIndexCount;
  CIndex* m_pIndexes[kMaxIndexes];
  std::deque<T> m_records;  // push_back never moves an element
};

#endif
