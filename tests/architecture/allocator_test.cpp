// Every allocation of the program goes through mimalloc only while the allocator library comes
// before the C library in the link; a link that loses it still runs, only slower, so nothing else
// would notice.

#include <gtest/gtest.h>
#include <mimalloc.h>

#include <cstdlib>
#include <memory>
#include <string>

TEST(Allocator, MallocAndNewAllocateFromMimalloc) {
    void* block = std::malloc(100);
    const auto text = std::make_unique<std::string>(100, 'x');
    EXPECT_TRUE(mi_is_in_heap_region(block));
    EXPECT_TRUE(mi_is_in_heap_region(text.get()));
    EXPECT_TRUE(mi_is_in_heap_region(text->data()));
    std::free(block);
}
