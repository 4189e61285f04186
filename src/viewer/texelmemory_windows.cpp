// Texel memory on Windows: the ordinary heap, aligned to a cache line.
#include "viewer/texelmemory.h"

#include <new>

namespace morvel::texelmemory {

void* take(std::size_t bytes) { return ::operator new(bytes, std::align_val_t{64}); }

void give(void* block, std::size_t) noexcept { ::operator delete(block, std::align_val_t{64}); }

std::size_t reserved() { return 0; }

}  // namespace morvel::texelmemory
