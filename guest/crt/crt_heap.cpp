// The runtime's memory routines, on the system library's process heap: the
// heap handle from sub_000FDDE0, then its allocation (heap, flags, bytes;
// flag 8 zeroes), release, reallocation and size query. The release does
// not hand the heap blocks of the game's own pools: the heap does not check
// its pointer, and a pool block would damage it.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kMainPool = 0x6B1CE0, kContiguousPool = 0x6B1D08;
const uint32_t kPoolEnd = 0x18, kPoolBase = 0x1C;
const uint32_t kZeroMemory = 0x8;

uint32_t process_heap(uint32_t return_address) {
    vavodo_call(sub_000FDDE0, return_address);
    return g_eax;
}

uint32_t heap_allocate(uint32_t bytes, uint32_t flags, uint32_t first_return) {
    const uint32_t heap = process_heap(first_return);
    vavodo_call_args(sub_000FCCD2, first_return + 1, {heap, flags, bytes});
    return g_eax;
}

bool inside(uint32_t pool, uint32_t block) {
    const uint32_t base = rd32(pool + kPoolBase), end = rd32(pool + kPoolEnd);
    return base != 0 && block >= base && block < end;
}

void release(uint32_t block, uint32_t first_return) {
    if (!block) return;
    if (crt_is_game_pool_block(block)) {
        VAVODO_LOG_ONCE("[CRT] free of 0x%08X: a game-pool block, ignored\n", block);
        return;
    }
    const uint32_t heap = process_heap(first_return);
    vavodo_call_args(sub_000FDDC9, first_return + 1, {heap, 0, block});
}

}  // namespace

bool crt_is_game_pool_block(uint32_t block) {
    return inside(kMainPool, block) || inside(kContiguousPool, block);
}

// malloc (size): the block or 0.
void sub_001017D0() {
    const uint32_t block = heap_allocate(vavodo_arg(0), 0, 0x001017D1);
    g_eax = block;
    vavodo_ret();
}

// free (block): 0 does nothing.
void sub_00101725() {
    const uint32_t block = vavodo_arg(0);
    release(block, 0x00101726);
    vavodo_ret();
}

// The allocation of operator new with the new-handler flag (size); no
// handler is ever installed, so it is the plain allocation.
void sub_00107E93() {
    const uint32_t block = heap_allocate(vavodo_arg(0), 0, 0x00107E94);
    g_eax = block;
    vavodo_ret();
}

// Its release (block).
void sub_000FFDE6() {
    const uint32_t block = vavodo_arg(0);
    release(block, 0x000FFDE7);
    vavodo_ret();
}

void crt_operator_new() {
    const uint32_t size = vavodo_arg(0);
    const uint32_t block = heap_allocate(size ? size : 1, 0, 0x00107E94);
    g_eax = block;
    vavodo_ret();
}

void crt_operator_delete() {
    const uint32_t block = vavodo_arg(0);
    release(block, 0x000FFDE7);
    vavodo_ret();
}

// calloc (count, size): zeroed; a product past 32 bits gives 0.
void crt_calloc() {
    const uint64_t bytes = static_cast<uint64_t>(vavodo_arg(0)) * vavodo_arg(1);
    const uint32_t block =
        bytes > 0xFFFFFFFFull ? 0 : heap_allocate(static_cast<uint32_t>(bytes), kZeroMemory, 0x001017D1);
    g_eax = block;
    vavodo_ret();
}

// realloc (block, size): block 0 allocates, size 0 releases and gives 0.
void crt_realloc() {
    const uint32_t block = vavodo_arg(0), size = vavodo_arg(1);
    uint32_t result = 0;
    if (!block) {
        result = heap_allocate(size, 0, 0x001017D1);
    } else if (!size) {
        release(block, 0x00101726);
    } else {
        const uint32_t heap = process_heap(0x001017D1);
        vavodo_call_args(sub_000FD67D, 0x001017D2, {heap, 0, block, size});
        result = g_eax;
    }
    g_eax = result;
    vavodo_ret();
}

// The size query (block): the heap's size of the block.
void crt_msize() {
    const uint32_t block = vavodo_arg(0);
    const uint32_t heap = process_heap(0x001017D1);
    vavodo_call_args(sub_000FC330, 0x001017D2, {heap, 0, block});
    vavodo_ret();
}
