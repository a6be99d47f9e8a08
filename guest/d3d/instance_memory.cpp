// GPU objects in instance memory: DMA context objects, the FIFO channel with
// its context, the graphics engine objects with the 3D object's default
// context image, and their entries in the object hash table. The emulation
// resolves DMA handles through these words, so their layout is exact.
#include <algorithm>

#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

struct Translated {
    uint32_t address, target;
};

// Cached physical addresses (0x80000000 to 0x8FFFFFFF) become physical with
// target 1; everything else stays with target 2; the flag asks for target 3.
Translated translate(uint32_t address, uint32_t flag) {
    if (flag != 0) return {(address & 0x0FFFFFFF) | 0x40000000, 3};
    if (static_cast<int32_t>(address) < static_cast<int32_t>(0x90000000)) return {address & 0x0FFFFFFF, 1};
    return {address, 2};
}

uint32_t target_bits(uint32_t target) { return target == 1 ? 0x20000 : target == 3 ? 0x30000 : 0; }

uint32_t handle_hash(uint32_t h) { return ((h >> 11) ^ (h >> 22) ^ h) & 0x7FF; }

void write_hash_entry(uint32_t g, uint32_t hash, uint32_t handle, uint32_t channel, uint32_t unit,
                      uint32_t engine) {
    const uint32_t entry = rd32(g + kNvBase) + rd32(g + kRamhtAddress) + 8 * hash;
    wr32(entry, handle);
    wr32(entry + 4, 0x80000000 | (channel << 24) | (engine << 16) | (unit & 0xFFFF));
}

void write_graphics_object(uint32_t g, uint32_t unit, uint32_t object_class) {
    uint32_t w0 = object_class & 0xFF, w1 = 0;
    switch (object_class) {
    case 0x39: w0 = 0x1000039; break;
    case 0x44: w0 = 0x44; w1 = 0x201; break;
    case 0x57: w0 = 0x57; w1 = 0xB00; break;
    case 0x97: w0 = 0x97; w1 = 0xA00; break;
    default: break;
    }
    const uint32_t at = instance_unit(rd32(g + kNvBase), unit);
    wr32(at, w0);
    wr32(at + 4, w1);
    wr32(at + 8, 0);
    wr32(at + 12, 0);
}

void clear_record(uint32_t record) {
    vavodo_fill(record, 0, 16);
}

uint32_t take_units(uint32_t g, uint32_t n) {
    const uint32_t u = rd32(g + kNextInstanceUnit);
    wr32(g + kNextInstanceUnit, u + n);
    return u;
}

// The DMA fetch word from the trigger, size and request counts, clamped.
uint32_t fetch_word(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t trigger = (std::min(std::max(a, 8u), 0x100u) - 8) & 0xF8;
    const uint32_t size = ((std::min(std::max(b, 32u), 0x100u) >> 5) - 1) & 7;
    const uint32_t requests = std::min(c, 15u);
    return trigger | (size << 13) | (requests << 16);
}

}  // namespace

// (address, out address, out target, flag): translates an address for a DMA
// object; pops 16.
void sub_0011E591() {
    const Translated t = translate(vavodo_arg(0), vavodo_arg(3));
    wr32(vavodo_arg(1), t.address);
    wr32(vavodo_arg(2), t.target);
    vavodo_ret(16);
}

// ecx = the record; (handle, class, address, limit, object record): one DMA
// object unit; eax 1; pops 20.
void sub_0011E5EB() {
    const uint32_t g = g_ecx, handle = vavodo_arg(0), object_class = vavodo_arg(1), limit = vavodo_arg(3),
                   record = vavodo_arg(4);
    const Translated t = translate(vavodo_arg(2), 0);
    const uint32_t u = take_units(g, 1);
    const uint32_t stored_class = object_class == 2 || object_class == 3 ? object_class : 0x3D;
    const uint32_t at = instance_unit(rd32(g + kNvBase), u);
    wr32(at + 8, t.address | 3);
    wr32(at + 12, t.address | 3);
    wr32(at, stored_class | 0x3000 | 0x8000 | target_bits(t.target) | (t.address << 20));
    wr32(at + 4, limit);
    clear_record(record);
    wr32(record, handle);
    wr32(record + 8, object_class);
    wr32(record + 12, u);
    g_eax = 1;
    vavodo_ret(20);
}

// ecx = the record; (class, 0, push-buffer DMA record, 0, out pointer): the
// FIFO channel; the channel's control area goes to the out pointer; eax 1;
// pops 20.
void sub_0011E373() {
    const uint32_t g = g_ecx, dma = vavodo_arg(2), out = vavodo_arg(4);
    wr32(g + kChannel, 0);
    wr32(g + kChannelDmaMask, 0);
    wr32(g + 0x110, 0);
    wr32(g + 0x118, 0);
    wr32(g + kChannelContextUnit, take_units(g, 895));
    call_gpu_args(sub_001216B2, g, 0x0011E374, {0x80, 0x80, 8, dma});
    wr32(out, rd32(g + kNvBase) + ((0x80 + rd32(g + kChannel)) << 16));
    g_eax = 1;
    vavodo_ret(20);
}

// ecx = the record; (fetch trigger, fetch size, fetch requests, push-buffer
// DMA record): the channel's context block, FIFO context entry and registers;
// pops 16.
void sub_001216B2() {
    const uint32_t g = g_ecx, a = vavodo_arg(0), b = vavodo_arg(1), c = vavodo_arg(2), dma = vavodo_arg(3);
    const uint32_t nv = rd32(g + kNvBase), ch = rd32(g + kChannel);
    wr32(nv + 0x2500, 0);
    const uint32_t context = rd32(g + kChannelContextUnit);
    vavodo_fill(instance_unit(nv, context), 0, 895 * 16);
    wr32(instance_unit(nv, rd32(g + kContextTableUnit)) + 4 * ch, context);
    wr32(g + kChannelContext + 4 * ch, context);
    const uint32_t entry = nv + rd32(g + kRamfcAddress) + 64 * ch;
    vavodo_fill(entry, 0, 64);
    const uint32_t dma_unit = rd32(dma + 12), fetch = fetch_word(a, b, c);
    wr32(entry + 12, dma_unit);
    wr32(entry + 20, fetch);
    const uint32_t mask = rd32(g + kChannelDmaMask) | (1u << (ch & 31));
    wr32(g + kChannelDmaMask, mask);
    wr32(nv + 0x2504, mask);
    const bool dma_mode = (mask >> (ch & 31)) & 1;
    wr32(nv + 0x3200, 0);
    wr32(nv + 0x3250, 0);
    wr32(nv + 0x3204, ch | (dma_mode ? 0x100 : 0));
    wr32(nv + 0x3240, 0);
    wr32(nv + 0x3244, 0);
    wr32(nv + 0x322C, dma_unit);
    wr32(nv + 0x3230, 0);
    wr32(nv + 0x3228, 0);
    wr32(nv + 0x3280, 0);
    wr32(nv + 0x3224, fetch);
    if (dma_mode) wr32(nv + 0x3220, 1);
    wr32(nv + 0x3250, 1);
    wr32(nv + 0x3200, 1);
    wr32(nv + 0x2500, 1);
    wr32(g + kChannelsInUse, rd32(g + kChannelsInUse) | (1u << (ch & 31)));
    vavodo_ret(16);
}

// ecx = the record; (object record): its hash table entry; eax 1; pops 4.
void sub_0011E3D6() {
    const uint32_t g = g_ecx, record = vavodo_arg(0);
    const uint32_t handle = rd32(record);
    write_hash_entry(g, handle_hash(handle), handle, rd32(g + kChannel), rd32(record + 12), rd16(record + 6));
    g_eax = 1;
    vavodo_ret(4);
}

// ecx = the record; (hash, handle, channel, unit, engine); pops 20.
void sub_0012183F() {
    write_hash_entry(g_ecx, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4));
    vavodo_ret(20);
}

// ecx = the record; (handle, class, object record): a graphics object (the
// 3D class with its 51-unit context), entered in the hash table; eax 1;
// pops 12.
void sub_0011E6BA() {
    const uint32_t g = g_ecx, handle = vavodo_arg(0), object_class = vavodo_arg(1), record = vavodo_arg(2);
    uint32_t u;
    if (object_class == 0x97) {
        u = take_units(g, 51);
        wr32(g + kContextNeedsInit + 4 * rd32(g + kChannel), u);
        call_gpu(sub_001218ED, g, 0x0011E6BB);
    } else {
        u = take_units(g, 1);
    }
    write_graphics_object(g, u, object_class);
    clear_record(record);
    wr32(record, handle);
    wr32(record + 8, object_class);
    wr32(record + 12, u);
    wr16(record + 6, 1);
    call_gpu_args(sub_0011E3D6, g, 0x0011E6BC, {record});
    g_eax = 1;
    vavodo_ret(12);
}

// ecx = the record; (unit, class): a graphics object's four words; pops 8.
void sub_00121878() {
    write_graphics_object(g_ecx, vavodo_arg(0), vavodo_arg(1));
    vavodo_ret(8);
}

// ecx = the record: the default graphics context image in the channel's
// context block.
void sub_001218ED() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    const uint32_t block = instance_unit(nv, rd32(g + kChannelContext + 4 * rd32(g + kChannel)));
    wr32(block, rd32(block) | 1);
    struct Run {
        uint32_t from, words, value;
    };
    static const Run kRuns[] = {
        {0x33C, 1, 0xFFFF0000},  {0x3A0, 2, 0x0FFF0000}, {0x47C, 1, 0x101},       {0x490, 1, 0x111},
        {0x4A8, 1, 0x44400000},  {0x4D4, 4, 0x30303},    {0x4F4, 4, 0x80000},     {0x50C, 4, 0x1012000},
        {0x51C, 4, 0x105B8},     {0x52C, 4, 0x80008},    {0x55C, 16, 0x7FF0000},  {0x5A4, 1, 0x4B7FFFFF},
        {0x5FC, 1, 1},           {0x604, 1, 0x4000},     {0x610, 1, 1},           {0x618, 1, 0x40000},
        {0x61C, 1, 0x10000},     {0x269C, 1, 0x3F800000}, {0x26B0, 1, 0x3F800000}, {0x26DC, 1, 0x40000000},
        {0x26E0, 1, 0x3F800000}, {0x26E4, 1, 0x3F000000}, {0x26EC, 1, 0x40000000}, {0x26F0, 1, 0x3F800000},
        {0x26F8, 1, 0xBF800000}, {0x2700, 1, 0xBF800000}, {0x3024, 1, 0xFE000},    {0x30A0, 1, 0x3F8},
        {0x3400, 1, 0x2FE000},   {0x341C, 8, 0x1C527C},
    };
    for (uint32_t k = 0x33C; k <= 0x369C; k += 4) wr32(block + k, 0);
    for (const Run& r : kRuns)
        for (uint32_t i = 0; i < r.words; i++) wr32(block + r.from + 4 * i, r.value);
    static const uint32_t kGroup[4] = {0x10700FF9, 0x0436086C, 0xC001B, 0};
    for (uint32_t k = 0; k < 136; k++)
        for (uint32_t i = 0; i < 4; i++) wr32(block + 0x1A9C + 16 * k + 4 * i, kGroup[i]);
    vavodo_ret();
}
