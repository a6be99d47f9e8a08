// The guest C runtime's memory routines on the process heap: malloc, calloc,
// realloc, the size query and free reach the heap's routines and leave it
// sound.
#include <gtest/gtest.h>

#include "guest/crt/crt.h"
#include "heap_test_support.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the runtime's memory routines by the cdecl convention on a heap planted as the process
// heap, and checks their blocks through the heap's own size query and the validator.
class HeapRuntime : public HeapTest {
protected:
    static uint32_t cdecl_call(vavodo_fn fn, std::initializer_list<uint32_t> args) {
        vavodo_call_cdecl(fn, 0x00012345, args);
        return g_eax;
    }
};

TEST_F(HeapRuntime, MemoryRoutinesUseTheProcessHeap) {
    const uint32_t h = create();
    // The runtime routines take no heap argument and find it in this global, so it must be set
    // before the first call.
    wr32(0x008D91D0, h);
    const uint32_t a = cdecl_call(sub_001017D0, {100});
    ASSERT_NE(a, 0u);
    EXPECT_EQ(size_of(h, a), 100u);
    EXPECT_EQ(cdecl_call(crt_msize, {a}), 100u);
    vavodo_fill(a, 0x42, 100);
    const uint32_t b = cdecl_call(sub_001017D0, {100});
    cdecl_call(sub_00101725, {b});
    const uint32_t z = cdecl_call(crt_calloc, {10, 10});
    ASSERT_NE(z, 0u);
    EXPECT_EQ(z, b) << "the freed block again";
    for (uint32_t i = 0; i < 100; i++) ASSERT_EQ(rd8(z + i), 0);
    const uint32_t grown = cdecl_call(crt_realloc, {a, 5000});
    ASSERT_NE(grown, 0u);
    for (uint32_t i = 0; i < 100; i++) ASSERT_EQ(rd8(grown + i), 0x42);
    EXPECT_EQ(size_of(h, grown), 5000u);
    EXPECT_EQ(validate_heap(h), "");
    cdecl_call(sub_00101725, {grown});
    cdecl_call(sub_00101725, {z});
    EXPECT_EQ(validate_heap(h), "");
    // Allocating, copying and freeing would pass the content and size checks too; only the
    // recorded call shows which way was taken.
    EXPECT_TRUE(called(0x001017D2, 0x000FD67D)) << "realloc reached the heap's reallocation";
}

}  // namespace
