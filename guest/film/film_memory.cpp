// FilmHeap's two routines, the request registry that hands many buffers out
// of one block, and the processor probe of the MMX converters.
#include "guest/film/film_heap.h"
#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

constexpr uint32_t kSaturated = 0xFFFFFFFFu;

// Doubles both request arrays into one FilmHeap block; the image's own
// arrays (capacity 32) are never given back.
bool grow_requests(uint32_t capacity) {
    if (capacity == 0 || capacity > 0x0FFFFFFFu) return false;
    g_eax = 16 * capacity;
    vavodo_call(sub_00140FC0, 0x00012001);
    const uint32_t block = g_eax;
    if (block == 0) return false;
    const uint32_t targets = rd32(kFilmRequestTargets), sizes = rd32(kFilmRequestSizes);
    for (uint32_t k = 0; k < capacity; k++) {
        wr32(block + 4 * k, rd32(targets + 4 * k));
        wr32(block + 8 * capacity + 4 * k, rd32(sizes + 4 * k));
    }
    wr32(kFilmRequestCapacity, 2 * capacity);
    if (2 * capacity != 64) {
        g_eax = targets;  // the old size array lives in the same block
        vavodo_call(sub_00141030, 0x00012002);
    }
    wr32(kFilmRequestTargets, block);
    wr32(kFilmRequestSizes, block + 8 * capacity);
    return true;
}

// A registry that lost a request, or whose total would pass 32 bits, keeps
// its total at the saturated value: the next commit then fails.
void saturate_requests() {
    wr32(kFilmRequestTotal, kSaturated);
    VAVODO_LOG_ONCE("[FILM] request registry overflow\n");
}

}  // namespace

namespace film {

uint32_t heap_allocate(uint32_t n, uint32_t ra) {
    if (n == 0 || n > 0xFFFFFFFFu - kHeapHeaderBytes) return 0;
    const uint32_t raw_size = n + kHeapHeaderBytes;
    uint32_t raw = 0;
    uint8_t origin = kOriginRuntime;
    if (const uint32_t hook = rd32(kFilmAllocHook)) {
        vavodo_icall_args(hook, ra, {raw_size});
        if (g_eax == 0xFFFFFFFFu) return 0;  // the hook refuses outright
        if (g_eax != 0) {
            raw = g_eax;
            origin = kOriginHook;
        }
    }
    if (raw == 0) {
        vavodo_call_cdecl(sub_001017D0, ra + 1, {raw_size});
        raw = g_eax;
        if (raw == 0) return 0;
    }
    const uint32_t block = raw + (64 - (raw & 31));
    wr8(block - 1, static_cast<uint8_t>(block - raw));
    wr8(block - 2, origin);
    if (origin == kOriginHook) wr32(block - 8, rd32(kFilmFreeHook));
    return block;
}

void heap_release(uint32_t block, uint32_t ra) {
    if (block == 0) return;
    const uint32_t raw = block - rd8(block - 1);
    if (rd8(block - 2) == kOriginHook)
        vavodo_icall_args(rd32(block - 8), ra, {raw});
    else
        vavodo_call_cdecl(sub_00101725, ra + 1, {raw});
}

uint32_t commit_requests(uint32_t lead_size, uint32_t ra) {
    const uint64_t lead = (static_cast<uint64_t>(lead_size) + 31) & ~uint64_t{31};
    const uint32_t total = rd32(kFilmRequestTotal);
    const uint64_t whole = total + lead;
    wr32(kFilmRequestTotal, 0);
    uint32_t block = 0;
    if (total != kSaturated && whole <= 0xFFFFFFFFu) {
        g_eax = static_cast<uint32_t>(whole);
        vavodo_call(sub_00140FC0, ra);
        block = g_eax;
    }
    const uint32_t count = rd32(kFilmRequestCount);
    if (block != 0) {
        const uint32_t targets = rd32(kFilmRequestTargets), sizes = rd32(kFilmRequestSizes);
        uint32_t cursor = block + static_cast<uint32_t>(lead);
        for (uint32_t k = 0; k < count; k++) {
            wr32(rd32(targets + 4 * k), cursor);
            cursor += rd32(sizes + 4 * k);
        }
    }
    wr32(kFilmRequestCount, 0);
    return block;
}

}  // namespace film

// eax n: eax the block or 0; pops 0.
void sub_00140FC0() {
    g_eax = heap_allocate(g_eax, 0x00140FC1);
    vavodo_ret();
}

// eax block; pops 0.
void sub_00141030() {
    heap_release(g_eax, 0x00141031);
    vavodo_ret();
}

// (target, size): records a buffer for the next commit; pops 8.
void sub_00012000() {
    const uint32_t target = vavodo_arg(0), size = vavodo_arg(1);
    const uint32_t count = rd32(kFilmRequestCount);
    if (count == rd32(kFilmRequestCapacity) && !grow_requests(count)) {
        saturate_requests();
        vavodo_ret(8);
        return;
    }
    const uint32_t total = rd32(kFilmRequestTotal);
    const uint64_t rounded = (static_cast<uint64_t>(size) + 31) & ~uint64_t{31};
    const uint32_t pad = (total + 32 - (static_cast<uint32_t>(rounded) & 0x3E0)) & 0x3E0;
    const uint64_t piece = rounded + pad;
    if (total == kSaturated || total + piece > 0xFFFFFFFFu)
        saturate_requests();
    else
        wr32(kFilmRequestTotal, total + static_cast<uint32_t>(piece));
    wr32(rd32(kFilmRequestSizes) + 4 * count, static_cast<uint32_t>(piece));
    wr32(rd32(kFilmRequestTargets) + 4 * count, target);
    wr32(kFilmRequestCount, count + 1);
    vavodo_ret(8);
}

// eax lead size: eax the block or 0; pops 0.
void sub_00012100() {
    g_eax = commit_requests(g_eax, 0x00012101);
    vavodo_ret();
}

// eax lead size, ecx film: counts the block in the film, then commits.
void sub_0013E3A0() {
    const uint32_t allocated = g_ecx + film_obj::kBytesAllocated;
    wr32(allocated, rd32(allocated) + g_eax + rd32(kFilmRequestTotal));
    vavodo_jump(sub_00012100);
}

// (conversion flags): eax 1 when the processor has MMX; pops 0 (caller removes).
void sub_00012160() {
    const uint32_t flags = vavodo_arg(0);
    if (static_cast<int32_t>(rd32(kFilmMmxProbe)) < 0) {
        uint32_t answer = 0;
        const uint32_t saved = vavodo_eflags_read();
        vavodo_eflags_write(saved ^ 0x200000);  // the identification bit flips only with cpuid
        const uint32_t flipped = vavodo_eflags_read();
        vavodo_eflags_write(saved);
        if ((saved ^ flipped) & 0x200000) {
            uint32_t a = 1, b = 0, c = 0, d = 0;
            vavodo_cpuid(&a, &b, &c, &d);
            answer = (d >> 23) & 1;
        }
        wr32(kFilmMmxProbe, answer);
    }
    const uint32_t answer = rd32(kFilmMmxProbe);
    wr32(kFilmUseMmx, answer != 0 && (flags & 0x40000) == 0 ? 1 : 0);
    g_eax = answer;
    vavodo_ret();
}
