// The virtual-table slot of a member function, read from its member-function
// pointer (the Itanium ABI encodes a virtual one as 1 + 8 x slot, with no
// adjustment), and the check of a class's operations against the slots its
// published table lists.
#ifndef QDXC_TESTS_SUPPORT_VIRTUALSLOT_H
#define QDXC_TESTS_SUPPORT_VIRTUALSLOT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

// The slot of a virtual member function; -1 for anything else.
template <typename TMember>
long SlotOf(TMember member) {
  static_assert(sizeof(TMember) == 2 * sizeof(std::uintptr_t), "Itanium member pointer");
  std::uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  const bool isVirtual = (words[0] & 1) == 1 && words[1] == 0;
  return isVirtual ? static_cast<long>((words[0] - 1) / sizeof(void*)) : -1;
}

using TSlotRow = std::pair<long, long>;  // listed slot, slot read

// Each member stands in its listed slot, and the rows take the slots first
// to first + count - 1, each once.
inline void ExpectSlotsAsListed(const std::vector<TSlotRow>& rows, long count, long first = 0) {
  ASSERT_EQ(static_cast<long>(rows.size()), count);
  std::set<long> seen;
  for (const TSlotRow& row : rows) {
    EXPECT_EQ(row.second, row.first) << "listed at slot " << row.first;
    seen.insert(row.second);
  }
  // Every slot taken once, none beyond the last.
  EXPECT_EQ(static_cast<long>(seen.size()), count);
  EXPECT_EQ(*seen.begin(), first);
  EXPECT_EQ(*seen.rbegin(), first + count - 1);
}

#endif
