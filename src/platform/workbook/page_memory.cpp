/*
 * Serves large requests from anonymous mappings rounded up to 2 MiB and the rest from aligned
 * operator new. No record is kept of which way a block came: freeing works it out again from
 * `bytes` and `alignment`, so a caller must pass the values it allocated with.
 */
#include "platform/workbook/page_memory.h"

#include <sys/mman.h>

#include <new>

namespace quarrow::platform {

namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

class PageMemory final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        // mmap aligns only to a page, so stricter requests go to operator new.
        if (bytes < kLarge || alignment > 4096) return ::operator new(bytes, std::align_val_t(alignment));
        // Rounds up to whole huge pages: 3 MiB becomes 4 MiB.
        const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        ::madvise(p, size, MADV_HUGEPAGE);
#endif
        return p;
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        if (bytes < kLarge || alignment > 4096) {
            ::operator delete(p, std::align_val_t(alignment));
            return;
        }
        ::munmap(p, (bytes + kHugePage - 1) / kHugePage * kHugePage);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace

std::pmr::memory_resource* page_memory() {
    static PageMemory resource;
    return &resource;
}

}  // namespace quarrow::platform
