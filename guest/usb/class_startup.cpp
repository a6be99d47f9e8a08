// The class drivers' start-up: each sizes the fixed pools of its records by
// the game's pre-allocation table and merges its resource needs into the
// stack configuration. A pool that cannot be allocated leaves its class
// empty (logged once) rather than writing through a null block.
#include "guest/usb/hub_add.h"
#include "guest/usb/hub_layout.h"
#include "guest/usb/pad_remove.h"
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

// Controller class.
const uint32_t kPadClasses[] = {0x00168604, 0x00168608};
const uint32_t kPadStarted = 0x001687B8, kPadClassCount = 0x0016878C, kPadClassCountCopy = 0x001687A4;
const uint32_t kPadTypeList = 0x00168790, kPadTypeListCopy = 0x001687A8, kPadNeeds = 0x001687AC;
const uint32_t kPadEntryCount = 0x008D69C0, kPadEntriesInUse = 0x008D69C2, kPadEntries = 0x008D69C4;
const uint32_t kPadFreeHandles = 0x008D69C8, kArrivalTimer = 0x008D6A18;
const uint32_t kPadHandleSize = 171, kPadEntrySize = 22, kPadHandleLink = 167;

// Memory-unit class.
const uint32_t kUnitGlobals = 0x008D39A8, kUnitGlobalsEnd = 0x008D69B8;
const uint32_t kUnitFreeList = 0x008D39A8, kUnitWriteQueue = 0x008D39AC, kUnitSlots = 0x008D69B4;
const uint32_t kUnitNeeds = 0x00168708, kUnitDriverObject = 0x00168718, kUnitNameTemplate = 0x0016FF58;
const uint32_t kUnitDeviceType = 0x001686E0, kUnitExtensionSize = 368, kMostUnits = 8;
const uint32_t kSlotIoCreateDevice = 0x001700B8, kSlotIoInvalidDeviceRequest = 0x001700D0;
const uint32_t kSlotRtlInitAnsiString = 0x0016FFF0;

// The pre-allocation table's count for a device type (0 when unlisted or
// without a table).
uint32_t preallocated(uint32_t config, uint32_t type) {
    const uint32_t entries = rd32(config + 152), table = rd32(config + 156);
    if (table == 0) return 0;
    for (uint32_t i = 0; i < entries; i++)
        if (rd32(table + 8 * i) == type) return rd32(table + 8 * i + 4);
    return 0;
}

void merge(uint32_t config, uint32_t needs, uint32_t return_address) {
    g_ecx = config;
    vavodo_call_args(sub_00168C33, return_address, {needs});
}

void merge_profile(uint32_t config, uint8_t profile, uint32_t count, uint32_t return_address) {
    wr8(kPadNeeds + 0, profile);
    wr8(kPadNeeds + 1, static_cast<uint8_t>(count));
    merge(config, kPadNeeds, return_address);
}

void initialize_timer(uint32_t timer, uint32_t return_address) {
    vavodo_kernel_call(kSlotKeInitializeTimerEx, return_address, {timer, 0});
}

}  // namespace

// (UsbStackConfig): the PadHandle records, the device-entry table and the
// device type list of the controller classes, once.
void sub_001688E0() {
    const uint32_t config = vavodo_arg(0);
    if (rd32(kPadStarted) != 0) {
        vavodo_ret(4);
        return;
    }
    wr32(kPadStarted, 1);
    bind_pad_remove();
    const bool table = rd32(config + 156) != 0;

    uint32_t plain = 0, profile1 = 0, profile2 = 0, classes = 0;
    uint32_t types[2];
    for (uint32_t pointer : kPadClasses) {
        const uint32_t pad_class = rd32(pointer);
        if (pad_class == 0) continue;
        types[classes++] = rd32(pad_class + 4);
        if (table) wr8(pad_class + 1, static_cast<uint8_t>(preallocated(config, rd32(pad_class + 4))));
        if (rd32(pad_class + 20) != 0) vavodo_icall_args(rd32(pad_class + 20), 0x001688E1, {});
        const uint8_t flags = rd8(pad_class + 40), count = rd8(pad_class + 1);
        if (flags & 0x04)
            profile1 += count;
        else if (flags & 0x08)
            profile2 += count;
        else
            plain += count;
    }
    uint32_t entries = profile2 != 0 ? 12 : profile1 != 0 ? 8 : 4;
    if (plain > 4) plain = 4;
    if (profile1 > 4) profile1 = 4;
    const uint32_t shared = profile1 + profile2 < 8 ? profile1 + profile2 : 8;
    uint32_t records = shared + plain;

    const uint32_t size = records * kPadHandleSize + entries * kPadEntrySize + classes * 4;
    const uint32_t block = vavodo_kernel_call(kSlotExAllocatePool, 0x001688E2, {size});
    if (block == 0) {
        VAVODO_LOG_ONCE("[USB] no memory for the controller records (%u bytes); no controllers\n", size);
        classes = records = entries = plain = profile1 = profile2 = 0;
        for (uint32_t pointer : kPadClasses)
            if (rd32(pointer) != 0) wr8(rd32(pointer) + 1, 0);  // opens find no free record
    }
    wr32(kPadClassCount, classes);
    wr32(kPadClassCountCopy, classes);
    wr32(kPadTypeList, block);
    wr32(kPadTypeListCopy, block);
    for (uint32_t i = 0; i < classes; i++) wr32(block + 4 * i, types[i]);

    uint32_t at = block + 4 * classes, previous = 0;
    for (uint32_t i = 0; i < records; i++, at += kPadHandleSize) {
        wr32(at + kPadHandleLink, previous);
        previous = at;
    }
    wr32(kPadFreeHandles, previous);

    wr16(kPadEntryCount, static_cast<uint16_t>(entries));
    wr16(kPadEntriesInUse, 0);
    wr32(kPadEntries, entries != 0 ? at : 0);
    for (uint32_t i = 0; i < entries; i++) wr8(at + kPadEntrySize * i + 4, rd8(at + kPadEntrySize * i + 4) & ~1);

    if (plain != 0) merge_profile(config, 0, plain, 0x001688E3);
    if (profile2 != 0) merge_profile(config, 2, profile2, 0x001688E4);
    if (profile1 != 0) merge_profile(config, 1, profile1, 0x001688E5);
    initialize_timer(kArrivalTimer, 0x001688E6);
    vavodo_ret(4);
}

// (UsbStackConfig, not read): the hub records, 14 with the large
// configuration, else 6.
void sub_001691EE() {
    wr16(kHubRecordsInUse, 0);
    bind_hub_add();
    uint32_t count = rd8(kLargeConfigurationFlag) != 0 ? 14 : 6;
    const uint32_t pool = vavodo_kernel_call(kSlotExAllocatePool, 0x001691EF, {count * kHubRecordSize});
    if (pool == 0) {
        VAVODO_LOG_ONCE("[USB] no memory for the hub records (%u bytes); no hubs\n", count * kHubRecordSize);
        count = 0;
    }
    wr16(kHubRecordCount, static_cast<uint16_t>(count));
    wr32(kHubRecords, pool);
    if (pool != 0) vavodo_fill(pool, 0, count * kHubRecordSize);
    initialize_timer(kHubTimer, 0x001691F0);
    // The timer's DPC: its context names the hub whose configuration
    // request is timed, set at each such arming.
    vavodo_kernel_call(kSlotKeInitializeDpc, 0x001691F1, {kHubDpc, kHubTimerDpcRoutine, 0});
    wr32(kSettlingHub, 0);
    vavodo_ret(4);
}

// (UsbStackConfig): the memory-unit device objects, one per unit the table
// asks for (8 without a table), each with its record on the free list.
void sub_001687D8() {
    const uint32_t config = vavodo_arg(0);
    vavodo_fill(kUnitGlobals, 0, kUnitGlobalsEnd - kUnitGlobals);
    wr32(kUnitWriteQueue, kUnitWriteQueue);
    wr32(kUnitWriteQueue + 4, kUnitWriteQueue);
    const uint32_t slots = vavodo_kernel_call(kSlotExAllocatePool, 0x001687D9, {96});
    wr32(kUnitSlots, slots);
    uint32_t units = kMostUnits;
    if (rd32(config + 156) != 0) {
        units = preallocated(config, kUnitDeviceType) + 1;
        if (units > kMostUnits) units = kMostUnits;
    }
    if (slots == 0) {
        VAVODO_LOG_ONCE("[USB] no memory for the memory unit slots; no memory units\n");
        units = 0;
    } else {
        vavodo_fill(slots, 0, 96);
    }

    // An ANSI string and the created device's pointer, on the stack.
    const uint32_t frame = g_esp - 12, name = frame, device_out = frame + 8;
    g_esp = frame;
    vavodo_kernel_call(kSlotRtlInitAnsiString, 0x001687DA, {name, kUnitNameTemplate});
    for (uint32_t i = 0; i < units; i++) {
        wr8(rd32(name + 4) + 11, static_cast<uint8_t>('0' + i));
        const uint32_t status = vavodo_kernel_call(kSlotIoCreateDevice, 0x001687DB,
                                                   {kUnitDriverObject, kUnitExtensionSize, name, 0x3A, 0, device_out});
        if (static_cast<int32_t>(status) < 0) break;
        const uint32_t device = rd32(device_out), extension = rd32(device + 24);
        vavodo_fill(extension, 0, kUnitExtensionSize);
        wr32(extension + 0, device);
        wr32(extension + 4, i);
        wr32(extension + 12, 4);
        wr8(device + 30, 1);
        wr32(device + 20, (rd32(device + 20) | 0x04) & ~0x10u);
        vavodo_call_args(sub_00169990, 0x001687DC, {extension});
    }
    g_esp = frame + 12;

    wr8(kUnitNeeds + 1, static_cast<uint8_t>(units));
    if (units > 1) wr8(kUnitNeeds + 7, static_cast<uint8_t>(rd8(kUnitNeeds + 7) * 2));
    merge(config, kUnitNeeds, 0x001687DD);
    vavodo_ret(4);
}

// (MassStorageUnitRecord): the record back on the free list; eax the
// previous head.
void sub_00169990() {
    const uint32_t record = vavodo_arg(0);
    vavodo_fill(record + 16, 0, 88);
    wr32(record + 12, 4);
    const uint32_t head = rd32(kUnitFreeList);
    wr32(record + 8, head);
    wr32(kUnitFreeList, record);
    g_eax = head;
    vavodo_ret(4);
}

// The memory-unit driver object's entries it does not serve go to the
// kernel's invalid-request routine; eax that routine.
void sub_00169BDC() {
    const uint32_t routine = rd32(kSlotIoInvalidDeviceRequest);
    for (uint32_t index : {0, 1, 4, 5, 6, 7, 8, 9, 12, 13}) wr32(kUnitDriverObject + 12 + 4 * index, routine);
    g_eax = routine;
    vavodo_ret();
}
