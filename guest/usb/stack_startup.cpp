// The stack's start-up: the configuration record sized from the game's
// pre-allocation table and the class drivers' needs, the descriptor pool
// carved out of one contiguous block, the enumerator's node pool, then the
// controller bring-up. Nothing is allocated after this.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

// UsbStackConfig offsets.
const uint32_t kProfileBytes = 50;
const uint32_t kRanks = 3;            // rank r at profile + 3 + 10 r
// profile + 43: what drops out of rank 3
const uint32_t kNodeCount = 160;
const uint32_t kInterfaceLimit = 161;
const uint32_t kCounts = 164;         // endpoint records, blocks, descriptors, quotas

// A rank field of the profile and the needs byte merged into it.
struct RankField {
    uint32_t field, need;
};
const RankField kRankFields[] = {{0, 3}, {1, 4}, {2, 5}, {5, 8}};

uint8_t max8(uint8_t a, uint8_t b) { return a > b ? a : b; }

void raise_to(uint32_t address, uint8_t value) { wr8(address, max8(rd8(address), value)); }

// `copies` copies of `value` into the four ranks of one field, largest
// first; an equal value goes in front of the equal entry.
void insert_ranked(uint32_t profile, uint32_t field, uint8_t value, uint8_t copies) {
    uint32_t position = 0;
    while (position <= 3 && copies != 0) {
        const uint32_t at = profile + kRanks + 10 * position + field;
        if (value < rd8(at)) {
            position++;
            continue;
        }
        for (uint32_t r = 4; r > position; r--)
            wr8(profile + kRanks + 10 * r + field, rd8(profile + kRanks + 10 * (r - 1) + field));
        wr8(at, value);
        copies--;
        position++;
    }
}

}  // namespace

// ecx UsbStackConfig: eax 1 when there is no pre-allocation table.
void sub_00168C27() {
    g_eax = rd32(g_ecx + 156) == 0 ? 1 : 0;
    vavodo_ret();
}

// ecx UsbStackConfig; (device type): eax the table's count for it, 0 when
// the table is absent or does not list it.
void sub_00168BF0() {
    const uint32_t record = g_ecx, type = vavodo_arg(0);
    const uint32_t entries = rd32(record + 152), table = rd32(record + 156);
    uint32_t count = 0;
    if (table != 0) {
        for (uint32_t i = 0; i < entries; i++) {
            if (rd32(table + 8 * i) == type) {
                count = rd32(table + 8 * i + 4);
                break;
            }
        }
    }
    g_eax = count;
    vavodo_ret(4);
}

// ecx UsbStackConfig; (UsbResourceNeeds). Needs of profile 2 for five or
// more devices are split: the devices beyond four are merged into profile 1
// as well, and the needs record is left as it came.
void sub_00168C33() {
    const uint32_t record = g_ecx, needs = vavodo_arg(0);
    uint8_t copies = rd8(needs + 1);
    uint32_t profile;
    switch (rd8(needs)) {
    case 0: profile = record; break;
    case 1: profile = record + kProfileBytes; break;
    case 2:
        raise_to(record + kProfileBytes + 2, rd8(needs + 2));
        if (copies >= 5) {
            wr8(needs + 1, static_cast<uint8_t>(copies - 4));
            wr8(needs, 1);
            g_ecx = record;
            vavodo_call_args(sub_00168C33, 0x00168C34, {needs});
            wr8(needs + 1, static_cast<uint8_t>(rd8(needs + 1) + 4));
            wr8(needs, 2);
            copies = static_cast<uint8_t>(copies - 4);
        }
        profile = record + 2 * kProfileBytes;
        break;
    default:
        VAVODO_LOG_ONCE("[USB] resource needs name profile %u, which does not exist; not merged\n", rd8(needs));
        vavodo_ret(4);
        return;
    }
    raise_to(profile + 2, rd8(needs + 2));
    for (const RankField& f : kRankFields) insert_ranked(profile, f.field, rd8(needs + f.need), copies);
    raise_to(record + 176, rd8(needs + 3));
    raise_to(record + 177, rd8(needs + 7));
    raise_to(record + 178, rd8(needs + 9));
    vavodo_ret(4);
}

// ecx UsbStackConfig: the node count, interface limit, endpoint records and
// transfer descriptors from what the class drivers merged. Byte fields wrap.
void sub_00168E35() {
    const uint32_t record = g_ecx;
    const bool large = rd8(kLargeConfigurationFlag) != 0;
    const uint32_t p0 = record, p1 = record + kProfileBytes, p2 = record + 2 * kProfileBytes;
    uint8_t nodes = large ? 48 : 16;
    nodes = static_cast<uint8_t>(nodes + 4 * static_cast<uint8_t>(rd8(p0 + 2) + rd8(p1 + 2) + rd8(p2 + 2)) + 3);
    uint8_t limit = max8(max8(rd8(record + kInterfaceLimit), rd8(p0 + 2)), max8(rd8(p2 + 2), rd8(p1 + 2)));
    wr8(record + kInterfaceLimit, limit);
    nodes = static_cast<uint8_t>(nodes + limit);
    wr8(record + kNodeCount, nodes);

    uint32_t s0 = 0, s1 = 0, s2 = 0, s5 = 0;
    for (uint32_t profile : {p0, p1, p2}) {
        for (uint32_t r = 0; r < 4; r++) {
            const uint32_t rank = profile + kRanks + 10 * r;
            s0 += rd8(rank + 0);
            s1 += rd8(rank + 1);
            s2 += rd8(rank + 2);
            s5 += rd8(rank + 5);
        }
    }
    wr32(record + 168, rd32(record + 168) + s5);
    const uint32_t m = large ? 13 : 5;
    const uint32_t a = s0 + m + 1;
    if (rd8(record + 176) <= 12) wr8(record + 176, 13);
    const uint32_t endpoints = s1 + a + s2 + m;
    wr32(record + kCounts, endpoints);
    wr32(record + 172, rd8(record + 176) + rd8(record + 177) + endpoints + 2 * (s2 + m));
    vavodo_ret();
}

// (address of the counts at UsbStackConfig +164); pops 4.
void sub_00169025() {
    g_ecx = vavodo_arg(0);
    vavodo_call(sub_00169306, 0x00169026);
    vavodo_ret(4);
}

// ecx the counts (+0 endpoint records, +4 isochronous blocks, +8 transfer
// descriptors, +12 control quota, +13 bulk quota, +14 ring length): the
// descriptor pool, its free lists and quotas. Leaves the pool base at 0 when
// the contiguous block cannot be had.
void sub_00169306() {
    const uint32_t counts = g_ecx;
    const uint8_t ring = rd8(counts + 14);
    const uint32_t block_size = ring * 64u + 48u;
    if (rd32(counts + 0) < rd32(counts + 4)) wr32(counts + 0, rd32(counts + 4));
    const uint32_t endpoints = rd32(counts + 0), blocks = rd32(counts + 4);
    const uint32_t bytes = block_size * blocks + 32u * rd32(counts + 8) + 48u * endpoints;
    const uint32_t rounded = (bytes + 4351u) & ~0xFFFu;
    const uint32_t needed = bytes + 16u * ((bytes + 4351u) >> 12) + 256u;
    const uint32_t size = rounded < needed ? rounded + 4096u : rounded;

    const uint32_t pool = vavodo_kernel_call(kSlotMmAllocateContiguousMemory, 0x00169307, {size});
    if (pool == 0) {
        VAVODO_LOG_ONCE("[USB] no contiguous memory for the descriptor pool (%u bytes)\n", size);
        vavodo_ret();
        return;
    }
    vavodo_kernel_call(kSlotMmLockUnlockBufferPages, 0x00169308, {pool, size, 0});
    const uint32_t physical = vavodo_kernel_call(kSlotMmGetPhysicalAddress, 0x00169309, {pool});
    const uint32_t offset = pool - physical;
    wr32(kPoolVirtualMinusPhysical, offset);
    vavodo_fill(pool, 0, size);

    wr32(kPoolBase, pool);  // its first 256 bytes are the HCCA
    wr32(kFreeEndpoints, 0);
    wr32(kIsochronousRingLength, ring);
    wr32(kFreeIsochronousBlocks, 0);

    uint32_t at = pool + 256;
    auto push_endpoint = [](uint32_t endpoint) {
        wr32(endpoint + 24, rd32(kFreeEndpoints));
        wr32(kFreeEndpoints, endpoint);
    };
    uint32_t placed_endpoints = 0;
    for (uint32_t i = 0; i < blocks; i++, placed_endpoints++) {
        wr32(at, rd32(kFreeIsochronousBlocks));
        wr32(kFreeIsochronousBlocks, at);
        push_endpoint(at + ring * 64u);  // the block's own endpoint record ends it
        at += block_size;
    }
    for (; placed_endpoints < endpoints; placed_endpoints++, at += kEndpointRecordSize) push_endpoint(at);

    wr32(kFreeDescriptors, 0);
    wr32(kFirstDescriptor, at);
    uint32_t placed = 0, last = 0;
    for (; at + kTdSize <= pool + size; at += kTdSize, placed++) {
        wr32(at + kTdPhysical, at - offset);
        vavodo_call_args(sub_0016E6A3, 0x0016930A, {at});
        last = at;
    }
    wr32(kLastDescriptor, last);
    wr32(kPoolWordD8, 0);
    wr32(kPoolWordDC, 1000);

    uint16_t control = rd8(counts + 12), bulk = rd8(counts + 13);
    if (placed > rd32(counts + 8)) {
        const uint8_t surplus = static_cast<uint8_t>(placed - rd32(counts + 8));
        if (bulk != 0) {
            bulk = static_cast<uint16_t>(bulk + surplus / 2);
            control = static_cast<uint16_t>(control + (surplus - surplus / 2));
        } else {
            control = static_cast<uint16_t>(control + surplus);
        }
        wr32(counts + 8, placed);
    }
    wr16(kControlQuota, control);
    wr16(kControlAvailable, control);
    wr16(kBulkQuota, bulk);
    wr16(kBulkAvailable, bulk);
    vavodo_ret();
}

// ecx UsbEnumerator; (node count, interface limit): the node pool, every
// entry free and linked in order, and the enumerator's DPC and timer.
void sub_00168F86() {
    const uint32_t enumerator = g_ecx;
    const uint8_t count = static_cast<uint8_t>(vavodo_arg(0));
    const uint8_t limit = static_cast<uint8_t>(vavodo_arg(1));
    wr8(enumerator + 0x7A, count);
    wr8(enumerator + 0x00, 0);
    wr8(enumerator + 0x79, 0);
    wr32(enumerator + 0x7C, 0);
    wr32(enumerator + 0x80, 0);
    const uint32_t nodes = vavodo_kernel_call(kSlotExAllocatePool, 0x00168F87, {32u * count});
    if (nodes != 0) vavodo_call_args(sub_000174A0, 0x00168F88, {nodes, 32, count, 0x0016BD3E});
    wr32(enumerator + 0xE0, nodes);
    wr8(enumerator + 0x7B, limit);
    if (nodes != 0) {
        for (uint32_t i = 0; i + 1 < count; i++) wr8(nodes + 32 * i + 1, static_cast<uint8_t>(i + 1));
    }
    vavodo_kernel_call(kSlotKeInitializeDpc, 0x00168F89, {enumerator + 0x34, kEnumeratorDpcRoutine, enumerator});
    vavodo_kernel_call(kSlotKeInitializeTimerEx, 0x00168F8A, {enumerator + 0x50, 0});
    vavodo_ret(8);
}

// (pre-allocation entry count, pre-allocation table): sizes and builds the
// whole stack, then brings up the controller. Without the configuration
// record or the descriptor pool there is no stack: nothing further is set up.
void sub_00168AE9() {
    const uint32_t entries = vavodo_arg(0), table = vavodo_arg(1);
    const uint32_t record = vavodo_kernel_call(kSlotExAllocatePool, 0x00168AEA, {180});
    if (record == 0) {
        VAVODO_LOG_ONCE("[USB] no memory for the start-up configuration record; the USB stack is not started\n");
        vavodo_ret(8);
        return;
    }
    g_ecx = record;
    vavodo_call_args(sub_0016B074, 0x00168AEB, {entries, table});
    for (uint32_t slot = kClassDriverTable; slot < kClassDriverTableEnd; slot += 4) {
        const uint32_t driver = rd32(slot);
        if (driver != 0) vavodo_icall_args(rd32(driver + 4), 0x00168AEC, {record});
    }
    g_ecx = record;
    vavodo_call(sub_00168E35, 0x00168AED);
    vavodo_call_args(sub_00169025, 0x00168AEE, {record + kCounts});
    if (rd32(kPoolBase) == 0) {
        VAVODO_LOG_ONCE("[USB] no descriptor pool; the USB stack is not started\n");
        vavodo_kernel_call(kSlotExFreePool, 0x00168AEF, {record});
        vavodo_ret(8);
        return;
    }
    g_ecx = kEnumerator;
    vavodo_call_args(sub_00168F86, 0x00168AF0, {rd8(record + kNodeCount), rd8(record + kInterfaceLimit)});
    vavodo_kernel_call(kSlotExFreePool, 0x00168AF1, {record});
    wr8(kHostControllerCount, 0);
    vavodo_call(sub_00169031, 0x00168AF2);
    vavodo_ret(8);
}

// The library's start-up entry: a jump to the sequence above, with the same
// two arguments.
void sub_0016989A_gen() { vavodo_jump(sub_00168AE9); }
