#pragma once
// Memory for texture levels and the frame's depth buffer. A scene's pictures take tens of
// megabytes that are written once and kept; taken from the ordinary heap, each fresh 4 KiB page costs a fault, and on a virtual
// machine tens of thousands of them take longer than decoding the pictures. Here the system is
// asked for large pages where it has them (texelmemory_posix.cpp, texelmemory_windows.cpp).

#include <cstddef>

namespace morvel::texelmemory {

// Room for bytes, aligned to a cache line (64 bytes). Throws std::bad_alloc when there is none.
void* take(std::size_t bytes);

// Gives back what take(bytes) gave, with the same bytes.
void give(void* block, std::size_t bytes) noexcept;

// Bytes the pool holds from the system now (for tests): regions with some block still taken;
// 0 where blocks come from the ordinary heap.
std::size_t reserved();

}  // namespace morvel::texelmemory
