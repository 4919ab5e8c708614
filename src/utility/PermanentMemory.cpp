#include "utility/PermanentMemory.h"

#include <atomic>
#include <cstdlib>

namespace {

// Each block is preceded by a hidden link to the block allocated before it;
// the link's size keeps the block aligned as malloc aligns.
struct alignas(std::max_align_t) TPermanentLink {
  TPermanentLink* previous;
};

std::atomic<TPermanentLink*> g_newestBlock{nullptr};

}  // namespace

void* AllocatePermanent(size_t size) {
  if (size > static_cast<size_t>(-1) - sizeof(TPermanentLink)) {
    return nullptr;
  }
  auto* link = static_cast<TPermanentLink*>(malloc(sizeof(TPermanentLink) + size));
  if (link == nullptr) {
    return nullptr;
  }
  link->previous = g_newestBlock.load(std::memory_order_relaxed);
  while (!g_newestBlock.compare_exchange_weak(link->previous, link, std::memory_order_release,
                                              std::memory_order_relaxed)) {
  }
  return link + 1;
}
