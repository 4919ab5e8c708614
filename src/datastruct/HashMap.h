// A small hash map from an unsigned integer key to a pointer: a fixed number
// of buckets, chains with the newest entry first, and a node pool that only
// grows while the map lives (erased nodes are reused through a free list).
// Not thread-safe; equal keys are not detected, the newest one shadows.
#ifndef QDXC_DATASTRUCT_HASHMAP_H
#define QDXC_DATASTRUCT_HASHMAP_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <type_traits>
#include <vector>

// Bucket of an unsigned integer key: the key as an unsigned 32-bit number
// (a 16-bit key zero-extended) modulo the bucket count.
struct HashInt {
  template <class Key>
  int operator()(Key key, int bucketCount) const {
    return static_cast<int>(static_cast<uint32_t>(key) % static_cast<uint32_t>(bucketCount));
  }
};

template <class Key, class Value>
struct CHashNode {
  Key key;
  Value value;
  CHashNode* next;
};

template <class Key, class Value, class Hash>
class CHashMap {
 public:
  using Node = CHashNode<Key, Value>;

  static constexpr int kBucketCount = 53;

  // Walks bucket by bucket from bucket 0, each chain newest first.
  template <bool IsConst>
  class Walker {
   public:
    using MapType = std::conditional_t<IsConst, const CHashMap, CHashMap>;
    using NodeType = std::conditional_t<IsConst, const Node, Node>;
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    using pointer = NodeType*;
    using reference = NodeType&;

    Walker() = default;
    Walker(MapType* map, int bucket, NodeType* node) : m_map(map), m_bucket(bucket), m_node(node) {}

    reference operator*() const { return *m_node; }
    pointer operator->() const { return m_node; }
    Walker& operator++() {
      m_node = m_node->next;
      if (m_node == nullptr) {
        *this = FirstFrom<Walker>(m_map, m_bucket + 1);
      }
      return *this;
    }
    Walker operator++(int) {
      Walker old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Walker& other) const { return m_node == other.m_node; }
    bool operator!=(const Walker& other) const { return m_node != other.m_node; }

   private:
    MapType* m_map = nullptr;
    int m_bucket = 0;
    NodeType* m_node = nullptr;
  };
  using iterator = Walker<false>;
  using const_iterator = Walker<true>;

  CHashMap() : m_buckets(kBucketCount, nullptr) {}
  virtual ~CHashMap() = default;
  CHashMap(const CHashMap&) = delete;
  CHashMap& operator=(const CHashMap&) = delete;

  // Adds an entry at the head of its chain; an equal key already present is
  // shadowed, not replaced.
  void Insert(const Key& key, const Value& value) {
    Node* node = TakeNode();
    node->key = key;
    node->value = value;
    Node*& head = m_buckets[Bucket(key)];
    node->next = head;
    head = node;
    ++m_count;
  }

  // The newest value stored under key, or null. The pointer stays valid until
  // that entry is erased or the map is cleared.
  Value* Find(const Key& key) {
    Node* node = FindNode(key);
    return node == nullptr ? nullptr : &node->value;
  }
  const Value* Find(const Key& key) const {
    const Node* node = const_cast<CHashMap*>(this)->FindNode(key);
    return node == nullptr ? nullptr : &node->value;
  }

  // Removes the newest entry with key, if any; the value is not deleted.
  void Erase(const Key& key) {
    for (Node** link = &m_buckets[Bucket(key)]; *link != nullptr; link = &(*link)->next) {
      Node* node = *link;
      if (node->key == key) {
        *link = node->next;
        node->next = m_free;
        m_free = node;
        --m_count;
        return;
      }
    }
  }

  // Forgets every entry and releases the node pool; values are not deleted.
  void Clear() {
    std::fill(m_buckets.begin(), m_buckets.end(), nullptr);
    m_pool.clear();
    m_free = nullptr;
    m_count = 0;
  }

  int GetCount() const { return m_count; }
  int GetBucketCount() const { return kBucketCount; }
  // Nodes ever made since construction or the last Clear (in use or free).
  int GetPoolSize() const { return static_cast<int>(m_pool.size()); }

  iterator begin() { return FirstFrom<iterator>(this, 0); }
  iterator end() { return iterator(); }
  const_iterator begin() const { return FirstFrom<const_iterator>(this, 0); }
  const_iterator end() const { return const_iterator(); }

 private:
  int Bucket(const Key& key) const { return m_hash(key, kBucketCount); }

  Node* FindNode(const Key& key) {
    for (Node* node = m_buckets[Bucket(key)]; node != nullptr; node = node->next) {
      if (node->key == key) {
        return node;
      }
    }
    return nullptr;
  }

  Node* TakeNode() {
    if (m_free != nullptr) {
      Node* node = m_free;
      m_free = node->next;
      return node;
    }
    m_pool.emplace_back();
    return &m_pool.back();
  }

  // The walk position at the head of the first non-empty bucket from bucket on.
  template <class Position, class Map>
  static Position FirstFrom(Map* map, int bucket) {
    for (; bucket < kBucketCount; ++bucket) {
      if (map->m_buckets[bucket] != nullptr) {
        return Position(map, bucket, map->m_buckets[bucket]);
      }
    }
    return Position();
  }

  Hash m_hash;
  std::vector<Node*> m_buckets;
  std::deque<Node> m_pool;  // grows at its back only: nodes never move
  Node* m_free = nullptr;
  int m_count = 0;
};

#endif
