// Texel memory on Linux: regions of whole 2 MiB pages, marked for transparent huge pages, shared
// out first-fit. One fault then maps 2 MiB instead of 4 KiB. A region goes back to the system as
// soon as nothing in it is taken, and the whole pages of a gap in it as soon as the gap opens,
// so memory is not held beyond what the scenes use.
#include "viewer/texelmemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace morvel::texelmemory {

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
// Large enough to hold a few pictures' levels together, small enough that a region half used
// wastes little.
constexpr std::size_t RegionBytes = std::size_t{32} << 20;
constexpr std::size_t Line = 64;
// Under AddressSanitizer every block comes from the ordinary heap, where a read past its end is
// caught; in a region it would fall on the next block unnoticed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool HeapBlocks = true;
#else
constexpr bool HeapBlocks = false;
#endif

struct Region {
    char* base = nullptr;
    std::size_t size = 0;
    std::size_t taken = 0;
    std::map<std::size_t, std::size_t> free;  // offset -> length, never two touching
};

struct Pool {
    std::mutex mutex;
    std::vector<Region> regions;
};

// Never destroyed: levels held by static objects may be given back after the end of main.
Pool& pool()
{
    static Pool* const made = new Pool;
    return *made;
}

// A fresh mapping of size bytes starting on a 2 MiB boundary, or null.
char* mapAligned(std::size_t size)
{
    const std::size_t length = size + HugePage;
    void* raw = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    char* start = static_cast<char*>(raw);
    char* base = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + HugePage - 1) & ~(HugePage - 1));
    if (base > start)
        ::munmap(start, std::size_t(base - start));
    if (char* end = base + size; end < start + length)
        ::munmap(end, std::size_t(start + length - end));
#ifdef MADV_HUGEPAGE
    ::madvise(base, size, MADV_HUGEPAGE);  // a hint: without it the pages are ordinary ones
#endif
    return base;
}

// The first gap of at least bytes in region, taken; null when none.
void* takeFrom(Region& region, std::size_t bytes)
{
    for (auto it = region.free.begin(); it != region.free.end(); ++it) {
        const auto [offset, length] = *it;
        if (length < bytes)
            continue;
        region.free.erase(it);
        if (length > bytes)
            region.free.emplace(offset + bytes, length - bytes);
        region.taken += bytes;
        return region.base + offset;
    }
    return nullptr;
}

}  // namespace

void* take(std::size_t bytes)
{
    if constexpr (HeapBlocks)
        return ::operator new(bytes, std::align_val_t{Line});
    bytes = std::max(Line, (bytes + Line - 1) & ~(Line - 1));
    auto& [mutex, regions] = pool();
    const std::lock_guard lock(mutex);
    for (Region& region : regions) {
        if (void* block = takeFrom(region, bytes))
            return block;
    }
    regions.reserve(regions.size() + 1);  // before mapping, so that no mapping is lost to a throw
    Region region;
    region.free.emplace(0, 0);
    region.size = std::max(RegionBytes, (bytes + HugePage - 1) & ~(HugePage - 1));
    region.base = mapAligned(region.size);
    if (region.base == nullptr)
        throw std::bad_alloc();
    region.free.begin()->second = region.size;
    regions.push_back(std::move(region));
    return takeFrom(regions.back(), bytes);
}

void give(void* block, std::size_t bytes) noexcept
{
    if (block == nullptr)
        return;
    if constexpr (HeapBlocks) {
        ::operator delete(block, std::align_val_t{Line});
        return;
    }
    bytes = std::max(Line, (bytes + Line - 1) & ~(Line - 1));
    char* at = static_cast<char*>(block);
    auto& [mutex, regions] = pool();
    const std::lock_guard lock(mutex);
    const auto region = std::find_if(regions.begin(), regions.end(),
                                     [&](const Region& r) { return at >= r.base && at < r.base + r.size; });
    if (region == regions.end())
        return;
    region->taken -= bytes;
    if (region->taken == 0) {
        ::munmap(region->base, region->size);
        regions.erase(region);
        return;
    }
    std::size_t offset = std::size_t(at - region->base);
    std::size_t length = bytes;
    auto& free = region->free;
    auto next = free.lower_bound(offset);
    if (next != free.end() && offset + length == next->first) {
        length += next->second;
        next = free.erase(next);
    }
    if (next != free.begin()) {
        const auto before = std::prev(next);
        if (before->first + before->second == offset) {
            offset = before->first;
            length += before->second;
            free.erase(before);
        }
    }
    free.emplace(offset, length);
    // The whole pages of the gap go back to the system, so that a region kept by a few blocks
    // does not keep the memory of all the others that were in it.
    const std::size_t first = (offset + HugePage - 1) & ~(HugePage - 1);
    const std::size_t end = (offset + length) & ~(HugePage - 1);
    if (first < end)
        ::madvise(region->base + first, end - first, MADV_DONTNEED);
}

std::size_t reserved()
{
    auto& [mutex, regions] = pool();
    const std::lock_guard lock(mutex);
    std::size_t sum = 0;
    for (const Region& region : regions)
        sum += region.size;
    return sum;
}

}  // namespace morvel::texelmemory
