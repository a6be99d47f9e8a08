// The effects processor's programs: the image record's initial values, the
// base program the library carries (copied into memory block 12 through its
// page map), and the second half of loading a game-supplied effects image:
// descrambling its sections in place, relocating its entry table, keeping a
// copy of that table and handing command 3 to the processor.
//
// EffectImage: +8 the page map of the processor's memory, +12 the base
// program descriptor {address, length}, +16..+28 loader words, +32 the copy
// of the entry table.
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kMap = 8, kDescriptor = 12, kTableCopy = 32;
const uint32_t kBaseProgram = 0x00134120, kBaseProgramBytes = 1484;
const uint32_t kMapBytes = 40, kMapKind = 1, kMapReserved = 0x204;
const uint32_t kCommandLoad = 3;

uint32_t allocate(uint32_t bytes, uint32_t return_address) {
    vavodo_call_args(sub_0012BB42, return_address, {kTagObject, bytes, 1});
    return g_eax;
}

// A transform's result as a status: positive v becomes 0x80070000 | v.
uint32_t transform_status(uint32_t v) {
    return static_cast<int32_t>(v) > 0 ? 0x80070000u | (v & 0xFFFF) : v;
}

}  // namespace

// Initial values; ecx = the record. eax = the record.
void sub_0012BF06() {
    const uint32_t image = g_ecx;
    wr32(image + 8, 0);
    wr32(image + 12, 0);
    wr32(image + 20, 4096);
    wr32(image + 16, 0);
    wr32(image + 24, 0x8000);
    wr32(image + 28, 0);
    g_eax = image;
    vavodo_ret();
}

// Descriptor, page map and the base program at offset 0 of the processor's
// memory; ecx = the record. eax = the last call's result, or 0x8007000E when
// either allocation failed (the steps that need it are skipped).
void sub_0012BF25() {
    const uint32_t image = g_ecx;
    const uint32_t descriptor = allocate(8, 0x0012BF26);
    wr32(image + kDescriptor, descriptor);
    if (descriptor != 0) {
        wr32(descriptor, kBaseProgram);
        wr32(descriptor + 4, kBaseProgramBytes);
    }
    uint32_t map = allocate(kMapBytes, 0x0012BF27);
    if (map != 0) {
        g_ecx = map;
        vavodo_call_args(sub_00130E16, 0x0012BF28, {kMapKind});
        map = g_eax;
    }
    wr32(image + kMap, map);
    if (map != 0) {
        g_ecx = map;
        vavodo_call_args(sub_00130E5E, 0x0012BF29, {kMapReserved});
    }
    if (map != 0 && descriptor != 0) {
        g_ecx = map;
        vavodo_call_args(sub_00130F63, 0x0012BF2A, {0, rd32(descriptor), rd32(descriptor + 4)});
    }
    if (map == 0 || descriptor == 0) g_eax = kStatusNoMemory;
    vavodo_ret();
}

// Finish loading an effects image copied to B + 0x818 (B = the processor's
// memory); ecx = the record, one stack word not read. eax = 0, 0x8007000E or
// the failing call's status.
void sub_0012BF9A() {
    const uint32_t image = g_ecx;
    const uint32_t map = rd32(image + kMap);
    const uint32_t base = rd32(rd32(map + 16));
    const uint32_t a = rd32(base + 0x804), c = rd32(base + 0x80C);
    const uint32_t table = base + 0x818 + 4 * (a + c);
    const uint32_t n = rd32(table), bytes = 32 * n + 8;
    auto finish = [](uint32_t status) {
        g_eax = status;
        vavodo_ret(4);
    };
    if (const uint32_t old = rd32(image + kTableCopy)) {
        vavodo_call_args(sub_0012BBAA, 0x0012BF9B, {old});
        wr32(image + kTableCopy, 0);
    }
    const uint32_t copy = allocate(bytes, 0x0012BF9C);
    wr32(image + kTableCopy, copy);
    if (copy == 0) return finish(kStatusNoMemory);
    g_ecx = map;
    vavodo_call_args(sub_00130F8B, 0x0012BF9D, {rd32(table + 4)});
    if (static_cast<int32_t>(g_eax) < 0) return finish(g_eax);

    uint32_t key = table + bytes, section = base + 0x818;
    const uint32_t mark = g_esp;
    const uint32_t state = vavodo_locals(8, 4);
    vavodo_call_args(sub_001310DC, 0x0012BF9E, {state});
    vavodo_call_args(sub_00131109, 0x0012BF9F, {state, key, 8 * n, key, 0});
    uint32_t status = transform_status(g_eax);
    vavodo_locals_release(mark);
    if (static_cast<int32_t>(status) < 0) return finish(status);
    const uint32_t program_bytes = rd32(rd32(image + kDescriptor) + 4);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t entry = table + 8 + 32 * i;
        const uint32_t length = rd32(entry + 4);
        vavodo_call_args(sub_00131109, 0x0012BFA0, {key, section, length, section, 0});
        status = transform_status(g_eax);
        if (static_cast<int32_t>(status) < 0) return finish(status);
        section += length;
        wr32(entry + 16, rd32(entry + 16) + 0xFE836000);
        key += 8;
        wr32(entry, rd32(entry) + program_bytes + 0xFE8397E8);
        wr32(entry + 8, rd32(entry + 8) + 0xFE82F9E8 - 4 * a);
        wr32(entry + 24, rd32(entry + 24) + rd32(map + 20) - 0xC000);
    }
    for (uint32_t i = 0; i < bytes; i += 4) wr32(copy + i, rd32(table + i));
    wr32(base + 0x810, kCommandLoad);
    wait_mailbox(base + 0x810, kCommandLoad);
    finish(0);
}
