// The world-step record: the level's live state (the main object database,
// the scene's render view, the resource registry, the end-state and scene
// flags), its construction, reset and teardown, the walk and id insert of the
// resource registry, and three helpers on the level's marker and camera
// objects. The live record's address is published at g:0x8D2484.
#include "guest/objects/bucket_scan.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kLiveRecord = 0x8D2484, kCameraObject = 0x8D2480, kMarkerObject = 0x8D2488;
const uint32_t kMarkerBlock = 0x1D8000;
const uint32_t kHandler = 0x108808;

// Record offsets.
const uint32_t kRenderView = 0x2090, kRegistry = 0x2784, kEndState = 0x4808, kCutsceneScene = 0x480C;

// Both registries share the object database's layout.
const uint32_t kBuckets = 32, kCount = 128, kSlots = 132, kSlotCount = 2048, kSlotMask = 0x7FF;

void clear_table(uint32_t table) {
    vavodo_fill(table, 0, 4 * kBuckets);
    wr16(table + kCount, 0);
    vavodo_fill(table + kSlots, 0, 4 * kSlotCount);
}

void free_block(uint32_t block, uint32_t ra) {
    vavodo_call_cdecl(sub_00101725, ra, {block});
}

}  // namespace

// ecx the record's memory: eax the record; pops 0.
void sub_000F2B60() {
    const uint32_t record = g_ecx;
    const uint32_t frame = vavodo_seh_link(kHandler, 0xFFFFFFFF);
    clear_table(record);
    vavodo_seh_state(frame, 0);
    g_ecx = record + kRenderView;
    vavodo_call(sub_0004F330, 0x000F2B61);
    clear_table(record + kRegistry);
    wr8(record + kCutsceneScene, 0);
    wr32(kLiveRecord, record);
    vavodo_seh_unlink(frame);
    g_esp = frame + 12;
    g_eax = record;
    vavodo_ret();
}

// ecx the record: both registries empty, the level's subsystems reset, the
// end state 0; the render view is left as it is. Pops 0.
void sub_000F2A60() {
    const uint32_t record = g_ecx;
    clear_table(record);
    clear_table(record + kRegistry);
    vavodo_call(sub_0001FD10, 0x000F2A61);
    vavodo_call(sub_0009E4D0, 0x000F2A62);
    g_ecx = 0x46C870;
    vavodo_call(sub_000C80D0, 0x000F2A63);
    g_ecx = 0x43C628;
    vavodo_call(sub_000C6EB0, 0x000F2A64);
    g_ecx = 0x4105D0;
    vavodo_call(sub_00055B70, 0x000F2A65);
    g_ecx = 0x410A60;
    vavodo_call(sub_00055B70, 0x000F2A66);
    g_ecx = 0x41F428;
    vavodo_call(sub_0005CC20, 0x000F2A67);
    vavodo_call(sub_00089C60, 0x000F2A68);
    vavodo_call_cdecl(sub_00024020, 0x000F2A69, {1});
    wr32(record + kEndState, 0);
    vavodo_ret();
}

// ecx the record: frees every resource entry, then every object. Pops 0.
void sub_000F2C00() {
    const uint32_t record = g_ecx;
    const uint32_t frame = vavodo_seh_link(kHandler, 0);
    g_ecx = record + kRegistry;
    vavodo_call(sub_000F26F0, 0x000F2C01);
    vavodo_seh_state(frame, 0xFFFFFFFF);
    g_ecx = record;
    vavodo_call(sub_000F26B0, 0x000F2C02);
    vavodo_seh_unlink(frame);
    g_esp = frame + 12;
    vavodo_ret();
}

// ecx a 32-bucket head table of objects linked through +16 (the link holds
// the next object's +16): frees them head first. Counts and id slots keep
// their values. Pops 0.
void sub_000F26B0() {
    const uint32_t table = g_ecx;
    for (uint32_t b = 0; b < kBuckets; b++) {
        for (uint32_t object; (object = rd32(table + 4 * b)) != 0;) {
            const uint32_t link = rd32(object + 16);
            wr32(table + 4 * b, link ? link - 16 : 0);
            free_block(object, 0x000F26B1);
        }
    }
    g_ecx = table;
    vavodo_ret();
}

// A jump to the object free-all.
void sub_000F2B00() {
    vavodo_jump(sub_000F26B0);
}

// ecx a 32-bucket head table of entries linked through +0: frees them head
// first. Pops 0.
void sub_000F26F0() {
    const uint32_t table = g_ecx;
    for (uint32_t b = 0; b < kBuckets; b++) {
        for (uint32_t entry; (entry = rd32(table + 4 * b)) != 0;) {
            wr32(table + 4 * b, rd32(entry));
            free_block(entry, 0x000F26F1);
        }
    }
    g_ecx = table;
    vavodo_ret();
}

// ecx the registry; (entry): files the entry in the id table by linear
// probing from its id's low 11 bits. eax the slot, edx the entry; pops 4.
// A full table is left as it is: the probe stops after one pass.
void sub_000F27D0() {
    const uint32_t registry = g_ecx, entry = vavodo_arg(0);
    const uint32_t home = rd32(entry + 4) & kSlotMask;
    uint32_t slot = home;
    for (uint32_t n = 0; n < kSlotCount; n++, slot = (slot + 1) & kSlotMask) {
        if (rd32(registry + kSlots + 4 * slot) == 0) {
            wr32(registry + kSlots + 4 * slot, entry);
            g_eax = slot;
            g_edx = entry;
            vavodo_ret(4);
            return;
        }
    }
    VAVODO_LOG_ONCE("[REGISTRY] id table full\n");
    g_eax = home;
    g_edx = entry;
    vavodo_ret(4);
}

// ecx the head table; (current, mask, address of the bucket index): eax the
// next entry, 0 at the end (the index then 32); pops 12. Entries link
// through their word +0.
void sub_000F2730() {
    const uint32_t table = g_ecx, current = vavodo_arg(0), mask = vavodo_arg(1), index_at = vavodo_arg(2);
    if (current) {
        const uint32_t link = rd32(current);
        if (link) {
            g_eax = link;
            vavodo_ret(12);
            return;
        }
    }
    g_eax = next_bucket_head(table, mask, index_at);
    vavodo_ret(12);
}

// ecx the iterator (+0 the registry, +4 current, +8 bucket index, +12 mask);
// (mask): eax 0, the first entry at +4; pops 4. A mask of 0 selects no
// bucket: the walk ends at once at index 32.
void sub_000F2B10() {
    const uint32_t iterator = g_ecx, mask = vavodo_arg(0);
    wr32(iterator + 12, mask);
    if (mask == 0) {
        wr32(iterator + 4, 0);
        wr32(iterator + 8, 32);
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t b = vavodo_bsf(mask, 32);
    const uint32_t table = rd32(iterator);
    wr32(iterator + 8, b);
    const uint32_t head = rd32(table + 4 * b);
    wr32(iterator + 4, head);
    if (head == 0) {
        g_ecx = table;
        vavodo_call_args(sub_000F2730, 0x000F2B11, {0, mask, iterator + 8});
        wr32(iterator + 4, g_eax);
    }
    g_eax = 0;
    vavodo_ret(4);
}

// A jump to the main database's find by id.
void sub_000F2A50() {
    vavodo_jump(sub_00098F30);
}

// The level marker object's per-frame call (a jump), when there is one.
void sub_000F2630() {
    const uint32_t marker = rd32(kMarkerObject);
    g_ecx = marker;
    if (marker) {
        vavodo_jump(sub_000894F0);
        return;
    }
    vavodo_ret();
}

// The marker object's set-up with the marker block by value: eax its result,
// or 0 without a marker object.
void sub_000F2640() {
    const uint32_t marker = rd32(kMarkerObject);
    if (!marker) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    for (int k = 5; k >= 0; k--) vavodo_push32(rd32(kMarkerBlock + 4 * k));
    g_ecx = marker;
    vavodo_call(sub_00089330, 0x000F2641);
    vavodo_ret();
}

// The level camera's set-up: on level 0 its distance words first, then the
// final call as a jump.
void sub_000F2670() {
    const uint32_t camera = rd32(kCameraObject);
    if (!camera) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    vavodo_call(sub_000D1BF0, 0x000F2671);
    if (g_eax == 0) {
        g_ecx = camera;
        vavodo_call_args(sub_00061170, 0x000F2672, {vavodo_bits(0.5f)});
        g_ecx = camera;
        vavodo_call_args(sub_00061040, 0x000F2673, {vavodo_bits(3.0f)});
    }
    g_ecx = camera;
    vavodo_jump(sub_000611B0);
}
