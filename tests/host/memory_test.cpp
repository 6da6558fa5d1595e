// Host memory: counted blocks and injected failures.
#include <cstring>
#include <vector>

#include "host_fixture.h"

namespace {

using Memory = HostTest;

TEST_F(Memory, BlocksAreUsableAndCounted) {
    EXPECT_EQ(zau_mem_live_blocks(), 0);
    void* a = VOK_mem_alloc_lock(64);
    // A request for zero bytes still yields a distinct block that is counted and has to be freed.
    void* b = VOK_mem_alloc_lock(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    std::memset(a, 0xAB, 64);
    EXPECT_EQ(zau_mem_live_blocks(), 2);
    VOK_mem_free_lock(a);
    EXPECT_EQ(zau_mem_live_blocks(), 1);
    VOK_mem_free_lock(b);
    EXPECT_EQ(zau_mem_live_blocks(), 0);
}

TEST_F(Memory, TheNthNextAllocationFailsOnce) {
    // Counting starts at the next allocation: calls 1 and 2 succeed, call 3 returns null, and
    // calls 4 and 5 succeed because the injected failure is used up.
    zau_mem_fail_nth(3);
    std::vector<void*> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(VOK_mem_alloc_lock(16));
    EXPECT_NE(got[0], nullptr);
    EXPECT_NE(got[1], nullptr);
    EXPECT_EQ(got[2], nullptr);
    EXPECT_NE(got[3], nullptr);
    EXPECT_NE(got[4], nullptr);
    EXPECT_NE(last_error().find("VOK_mem_alloc_lock"), std::string::npos);
    // Five calls less the failed one. The null in got[2] goes through the freeing loop below
    // without changing the count.
    EXPECT_EQ(zau_mem_live_blocks(), 4);
    for (void* block : got)
        VOK_mem_free_lock(block);
    EXPECT_EQ(zau_mem_live_blocks(), 0);
}

TEST_F(Memory, FailureInjectionCanBeCancelled) {
    zau_mem_fail_nth(1);
    // Zero withdraws the pending failure, which would otherwise hit the very next allocation.
    zau_mem_fail_nth(0);
    void* block = VOK_mem_alloc_lock(8);
    EXPECT_NE(block, nullptr);
    VOK_mem_free_lock(block);
}

TEST_F(Memory, FreeingNullDoesNothingAndADoubleFreeIsRefused) {
    VOK_set_error("");
    VOK_mem_free_lock(nullptr);
    EXPECT_STREQ(zau_last_error(), "");

    // Stays allocated throughout, so the final count of 1 shows that neither the repeated free nor
    // the stack address took a live block off the count.
    void* keep = VOK_mem_alloc_lock(8);
    void* block = VOK_mem_alloc_lock(8);
    VOK_mem_free_lock(block);
    VOK_mem_free_lock(block);
    EXPECT_NE(last_error().find("freed already"), std::string::npos);
    int on_stack = 0;
    VOK_mem_free_lock(&on_stack);
    EXPECT_EQ(zau_mem_live_blocks(), 1);
    VOK_mem_free_lock(keep);
}

TEST_F(Memory, ShutdownReturnsWhatWasLeft) {
    // The pointer is not kept, so only the shutdown inside restart can reclaim the block.
    VOK_mem_alloc_lock(32);
    EXPECT_EQ(zau_mem_live_blocks(), 1);
    restart(ZAU_CLOCK_VIRTUAL);
    EXPECT_EQ(zau_mem_live_blocks(), 0);
}

}  // namespace
