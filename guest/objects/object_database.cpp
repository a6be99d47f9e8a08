// The object registry: 32 bucket lists and a 2048-slot id table inside an
// ObjectDatabase record in guest memory. Add, unlink, and the id table's
// insert and removal.
//
// ObjectDatabase: heads at +4k (k < 32), u16 count at +128, id table at +132.
// Object: link at +16 (next object + 16, or 0; 16 also ends a list), id at +20.
#include "runtime/vavodo.h"

namespace {

const uint32_t kCount = 128, kSlots = 132, kSlotCount = 2048;
const uint32_t kLink = 16, kId = 20;

// Insert as the guest does, but stopping after one pass: a full table is left
// unchanged (eax the home slot), where the guest would probe for ever.
void id_insert(uint32_t db, uint32_t object) {
    const uint32_t home = rd32(object + kId) & 0x7FF;
    uint32_t slot = home;
    for (uint32_t n = 0; n < kSlotCount; n++, slot = (slot + 1) & 0x7FF) {
        if (rd32(db + kSlots + 4 * slot) == 0) {
            wr32(db + kSlots + 4 * slot, object);
            g_eax = slot;
            g_edx = object;
            return;
        }
    }
    VAVODO_LOG_ONCE("[OBJDB] id table full\n");
    g_eax = home;
    g_edx = object;
}

// Removal by full id past free slots; an id not registered changes nothing
// and answers eax 0xFFFFFFFF, edx 0 after one pass.
void id_remove(uint32_t db, uint32_t object) {
    const uint32_t key = rd32(object + kId);
    uint32_t slot = key & 0x7FF;
    for (uint32_t n = 0; n < kSlotCount; n++, slot = (slot + 1) & 0x7FF) {
        const uint32_t there = rd32(db + kSlots + 4 * slot);
        if (there && rd32(there + kId) == key) {
            wr32(db + kSlots + 4 * slot, 0);
            g_eax = slot;
            g_edx = there;
            return;
        }
    }
    g_eax = 0xFFFFFFFF;
    g_edx = 0;
}

void add_to_count(uint32_t db, int delta) {
    wr16(db + kCount, static_cast<uint16_t>(rd16(db + kCount) + delta));
}

// The object's link, stored through the game's word store (ecx = where).
void store_link(uint32_t where, uint32_t value, uint32_t return_address) {
    g_ecx = where;
    vavodo_call_args(sub_00097AD0, return_address, {value});
}

}  // namespace

// ecx db; (object): eax the slot, edx the object; pops 4.
void sub_00019770() {
    id_insert(g_ecx, vavodo_arg(0));
    vavodo_ret(4);
}

// ecx db; (object): eax the slot, edx the object taken out; pops 4.
void sub_000197B0() {
    id_remove(g_ecx, vavodo_arg(0));
    vavodo_ret(4);
}

// ecx db; (object, bucket): eax 0, or 0xFFFFFFFF for a bucket of 32 or more;
// edx the object; pops 8. Replaced by the modifications' bookkeeping, which
// runs this first.
void sub_00019880_gen() {
    const uint32_t db = g_ecx, object = vavodo_arg(0), bucket = vavodo_arg(1);
    if (bucket >= 32) {
        g_eax = 0xFFFFFFFF;
        g_edx = object;
        vavodo_ret(8);
        return;
    }
    const uint32_t head = rd32(db + 4 * bucket);
    store_link(object + kLink, head ? head + kLink : 0, 0x00019881);
    wr32(db + 4 * bucket, object);
    add_to_count(db, 1);
    id_insert(db, object);
    g_eax = 0;
    vavodo_ret(8);
}

// Unlink, with its entry 0x0001993D where the object was found at the head of
// its bucket: eax the object's link, cx the bucket, edi the db, esi the
// object, the saved edi and esi on the stack above the return address.
static void body_000198D0(int at) {
    uint32_t bucket, prev, link;
    switch (at) {
    case 0: break;
    case 1: goto head_found;
    }
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_edi = g_ecx;
    g_esi = rd32(g_esp + 12);
    {
        const uint32_t hint = rd32(g_esp + 16);
        const int32_t first = hint == 32 ? 0 : static_cast<int16_t>(hint);
        // Beyond 31 the guest returns at once; a negative hint would read
        // before the registry, so it does too.
        if (first < 0 || first > 31) goto done;
        bucket = static_cast<uint32_t>(first);
    }
    for (; bucket < 32; bucket++) {
        prev = rd32(g_edi + 4 * bucket);
        if (prev == 0) continue;
        if (prev == g_esi) {
            g_eax = rd32(g_esi + kLink);
            g_ecx = (g_ecx & 0xFFFF0000u) | bucket;
            goto head_found;
        }
        while ((link = rd32(prev + kLink)) & ~0x10u) {
            if (link - kLink == g_esi) {
                store_link(prev + kLink, rd32(g_esi + kLink), 0x000198D1);
                goto removed;
            }
            prev = link - kLink;
        }
    }
    goto done;
head_found:
    bucket = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(g_ecx)));
    if (bucket < 32) wr32(g_edi + 4 * bucket, (g_eax & ~0x10u) ? g_eax - kLink : 0);
removed:
    add_to_count(g_edi, -1);
    id_remove(g_edi, g_esi);
done:
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_eax = 0;
    vavodo_ret(8);
}

// ecx db; (object, bucket hint): eax 0; pops 8.
void sub_000198D0() {
    body_000198D0(0);
}

void sub_0001993D() {
    body_000198D0(1);
}
