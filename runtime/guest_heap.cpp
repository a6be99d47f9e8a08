#include "runtime/guest_heap.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/guest_memory.h"

uint32_t g_heap_next = XBOX_HEAP_BASE;
heap_block g_heap_blocks[XBOX_HEAP_MAX_BLOCKS];
int g_heap_block_count;
int g_heap_alloc_count;
int g_thread_stacks_used;

// Guest threads, the timer thread and the loading thread all allocate.
static std::mutex s_heap_lock;
static int s_heap_free_calls;
static int s_heap_free_matched;
static bool s_heap_oom_reported;

// End of the heap region (exclusive): the end of RAM, or of the mapping when
// that is smaller. A mapping larger than RAM leaves the part above RAM to the
// virtual-memory reservations (xbox_ReserveAlloc), which must not overlap us.
static uint64_t heap_end() {
    if (g_xbox_map_size && g_xbox_map_size < g_xbox_total_ram) return g_xbox_map_size;
    return g_xbox_total_ram;
}

static uint32_t heap_span() {
    uint64_t end = heap_end();
    return end > XBOX_HEAP_BASE ? static_cast<uint32_t>(end - XBOX_HEAP_BASE) : 0;
}

static uint64_t round_up(uint64_t value, uint32_t align) {
    return (value + align - 1) / align * align;
}

// The first time the heap runs dry: which block sizes hold the memory.
static void print_live_histogram() {
    static uint32_t sizes[256];
    static uint32_t counts[256];
    int distinct = 0;
    for (int i = 0; i < g_heap_block_count; i++) {
        const heap_block& b = g_heap_blocks[i];
        if (b.free) continue;
        int k = 0;
        while (k < distinct && sizes[k] != b.size) k++;
        if (k == distinct) {
            if (distinct == 256) continue;
            sizes[distinct] = b.size;
            counts[distinct] = 0;
            distinct++;
        }
        counts[k]++;
    }
    for (int k = 0; k < distinct; k++) {
        uint64_t bytes = uint64_t{counts[k]} * sizes[k];
        if (bytes > 0xFFFFF)
            fprintf(stderr, "  [HEAP] %d live blocks of %u bytes (%u KB)\n", static_cast<int>(counts[k]), sizes[k],
                    static_cast<uint32_t>(bytes / 1024));
    }
}

// A small request that lands in a large freed block (a thread's whole stack,
// say) keeps only what it needs: the rest stays free. Without this a block
// that lives long, such as a thread block, would hold half a megabyte.
// Blocks with less than a page over are handed out whole.
static void split_block(int i, uint32_t n) {
    const uint32_t kMinRemainder = 4096;
    heap_block& b = g_heap_blocks[i];
    uint32_t kept = static_cast<uint32_t>(round_up(n, 16));
    if (b.size < kept || b.size - kept < kMinRemainder) return;
    if (g_heap_block_count >= static_cast<int>(XBOX_HEAP_MAX_BLOCKS)) return;
    memmove(&g_heap_blocks[i + 2], &g_heap_blocks[i + 1], (g_heap_block_count - i - 1) * sizeof(heap_block));
    g_heap_block_count++;
    g_heap_blocks[i + 1] = heap_block{b.address + kept, b.size - kept, 1};
    b.size = kept;
}

static uint32_t heap_alloc_locked(uint32_t length, uint32_t align) {
    if (align < 5) align = 4;
    uint32_t n = length < 16 ? 16 : length;

    for (int i = 0; i < g_heap_block_count; i++) {
        heap_block& b = g_heap_blocks[i];
        if (b.free && b.size >= n && b.address % align == 0) {
            b.free = 0;
            split_block(i, n);
            vavodo_fill(b.address, 0, n);
            return b.address;
        }
    }

    uint64_t result = round_up(g_heap_next, align);
    if (result + n > heap_end()) {
        fprintf(stderr, "xbox_HeapAlloc: out of memory (requested %u, used %u/%u)\n", n, g_heap_next - XBOX_HEAP_BASE,
                heap_span());
        if (!s_heap_oom_reported) {
            s_heap_oom_reported = true;
            print_live_histogram();
        }
        return 0;
    }
    uint32_t address = static_cast<uint32_t>(result);
    g_heap_next = address + n;
    vavodo_fill(address, 0, n);
    // Past the table the block is still usable, only never freed or reused.
    if (g_heap_block_count < static_cast<int>(XBOX_HEAP_MAX_BLOCKS))
        g_heap_blocks[g_heap_block_count++] = heap_block{address, n, 0};
    int count = ++g_heap_alloc_count;
    if (count <= 32 || count % 512 == 0)
        fprintf(stderr, "  [HEAP] #%d: size=%u align=%u \xE2\x86\x92 0x%08X..0x%08X (used %u/%u)\n", count, n, align, address,
                address + n, g_heap_next - XBOX_HEAP_BASE, heap_span());
    return address;
}

// Returns whether a block was freed.
static bool heap_free_locked(uint32_t address) {
    if (++s_heap_free_calls <= 8)
        fprintf(stderr, "  [HEAP] free #%d va=0x%08X blocks=%d\n", s_heap_free_calls, address, g_heap_block_count);
    int i = 0;
    while (i < g_heap_block_count && !(g_heap_blocks[i].address == address && !g_heap_blocks[i].free)) i++;
    if (i == g_heap_block_count) return false;

    heap_block& b = g_heap_blocks[i];
    b.free = 1;
    if (++s_heap_free_matched % 512 == 0)
        fprintf(stderr, "  [HEAP] frees=%d matched=%d blocks=%d\n", s_heap_free_calls, s_heap_free_matched,
                g_heap_block_count);
    if (i + 1 < g_heap_block_count) {
        heap_block& next = g_heap_blocks[i + 1];
        if (next.free && next.size && next.address == b.address + b.size) {
            b.size += next.size;
            next.address = 0;
            next.size = 0;
        }
    }
    if (i > 0) {
        heap_block& prev = g_heap_blocks[i - 1];
        if (prev.free && prev.size && prev.address + prev.size == b.address) {
            prev.size += b.size;
            b.address = 0;
            b.size = 0;
        }
    }
    return true;
}

uint32_t xbox_HeapAlloc(uint32_t length, uint32_t align) {
    std::lock_guard<std::mutex> lock(s_heap_lock);
    return heap_alloc_locked(length, align);
}

void xbox_HeapFree(uint32_t address) {
    if (!address) return;
    std::lock_guard<std::mutex> lock(s_heap_lock);
    heap_free_locked(address);
}

uint32_t xbox_HeapBlockSize(uint32_t address) {
    std::lock_guard<std::mutex> lock(s_heap_lock);
    for (int i = 0; i < g_heap_block_count; i++) {
        const heap_block& b = g_heap_blocks[i];
        if (!b.free && address >= b.address && address - b.address < b.size) return b.size - (address - b.address);
    }
    return 0;
}

uint32_t xbox_AllocThreadStack() {
    std::lock_guard<std::mutex> lock(s_heap_lock);
    if (g_thread_stacks_used >= XBOX_MAX_THREAD_STACKS) return 0;
    uint32_t block = heap_alloc_locked(XBOX_THREAD_STACK_BYTES, 4096);
    if (!block) return 0;
    g_thread_stacks_used++;
    return block + XBOX_THREAD_STACK_TOP;
}

void xbox_FreeThreadStack(uint32_t stack_pointer) {
    if (!stack_pointer) return;
    std::lock_guard<std::mutex> lock(s_heap_lock);
    // Only a stack actually returned gives its slot back, so a stray or
    // repeated free cannot push the count below the stacks still live.
    if (heap_free_locked(stack_pointer - XBOX_THREAD_STACK_TOP) && g_thread_stacks_used > 0) g_thread_stacks_used--;
}

// Thread ids: the main thread's record has 1, every new block the next.
static std::atomic<uint32_t> s_next_thread_id{2};

uint32_t xbox_AllocThreadTib() {
    uint32_t t = g_tls_total;
    // The thread's own TLS area, which the library's thread start fills from
    // the template: the array word, then the data size the entry point
    // stored (the template's size when that is smaller).
    const uint32_t data_size = rd32(XBOX_TLS_DATA_SIZE_VA);
    const uint32_t area = (data_size > t ? data_size : t) + 4;
    if (t == 0 || t > 0x10000000u || area > 0x10000000u) return 0;
    uint32_t block = xbox_HeapAlloc(t + 128 + XBOX_THREAD_RECORD_BYTES + area, 16);
    if (!block) return 0;
    // The block is ours alone from here on.
    vavodo_copy_in(block, vavodo_host(XBOX_TIB_VA), 64);
    uint32_t tls = block + 64;
    vavodo_copy_in(tls, vavodo_host(XBOX_TLS_VA), t);
    vavodo_fill(tls + t, 0, 64);
    wr32(block, 0xFFFFFFFFu);
    wr32(tls, tls + t);
    wr32(block + 4, tls + t);
    // A thread record of its own (the heap hands out zeroed memory): its TLS
    // area pointer and a distinct id, so threads neither share the TLS area
    // nor answer one id.
    const uint32_t record = tls + t + 64;
    wr32(block + 0x28, record);
    wr32(record + 0x28, record + XBOX_THREAD_RECORD_BYTES);
    wr32(record + 0x12C, s_next_thread_id.fetch_add(1));
    return block;
}

void xbox_HeapReset() {
    std::lock_guard<std::mutex> lock(s_heap_lock);
    g_heap_next = XBOX_HEAP_BASE;
    std::memset(g_heap_blocks, 0, sizeof(heap_block) * static_cast<size_t>(g_heap_block_count));
    g_heap_block_count = 0;
    g_heap_alloc_count = 0;
    g_thread_stacks_used = 0;
    s_heap_free_calls = 0;
    s_heap_free_matched = 0;
    s_heap_oom_reported = false;
}
