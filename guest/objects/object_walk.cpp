// Walks over the registry's buckets selected by a type mask.
// ObjectIterator: +0 head table, +4 current object, +8 bucket index (read as
// signed 16-bit, written as 32-bit), +12 mask.
#include "guest/objects/bucket_scan.h"
#include "runtime/vavodo.h"

namespace {
const uint32_t kLink = 16;
}  // namespace

// ecx head table; (current, mask, address of the bucket index): eax the next
// object, 0 at the end (the index then 32); pops 12.
void sub_000196D0() {
    const uint32_t table = g_ecx, current = vavodo_arg(0), mask = vavodo_arg(1), index_at = vavodo_arg(2);
    if (current) {
        const uint32_t link = rd32(current + kLink);
        if (link & ~0x10u) {
            g_eax = link - kLink;
            vavodo_ret(12);
            return;
        }
    }
    g_eax = next_bucket_head(table, mask, index_at);
    vavodo_ret(12);
}

// Start a walk, with its entry 0x0001999A after the first selected head was
// read: eax the candidate, esi the iterator, edi iterator + 8, edx the mask,
// ecx the head table, the saved edi and esi above the return address.
static void body_00019970(int at) {
    switch (at) {
    case 0: break;
    case 1: goto first_read;
    }
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_esi = g_ecx;
    g_edx = rd32(g_esp + 12);
    wr32(g_esi + 12, g_edx);
    {
        // A mask of 0 selects no bucket: the walk ends at once at index 32.
        const uint32_t b = vavodo_bsf(g_edx, 32);
        g_edi = g_esi + 8;
        wr32(g_edi, b);
        g_ecx = rd32(g_esi);
        g_eax = b < 32 ? rd32(g_ecx + 4 * b) : 0;
    }
first_read:
    wr32(g_esi + 4, g_eax);
    if (g_eax == 0) {
        vavodo_call_args(sub_000196D0, 0x00019971, {0, g_edx, g_edi});
        wr32(g_esi + 4, g_eax);
    }
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_eax = 0;
    vavodo_ret(4);
}

// ecx iterator; (mask): eax 0, the first object at iterator +4; pops 4.
void sub_00019970() {
    body_00019970(0);
}

// The two filler bytes before the routine fall into it.
void sub_0001996E() {
    body_00019970(0);
}

void sub_0001999A() {
    body_00019970(1);
}
