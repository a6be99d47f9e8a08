// The audio processor manager's life: construction, set-up (engine, range
// allocator, its DPCs, timer and interrupt, the headrooms), stopping every
// voice, the kernel's shutdown notice, and destruction.
#include "guest/dsound/apu_access.h"
#include "guest/dsound/apu_manager.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kVtManager = 0x001851A8, kVtEngine = 0x001851A4;
const uint32_t kFree2dCount = 0x001340D4, kFree3dCount = 0x001340D8;
const uint32_t kSlotInitTimer = 0x001700C8, kSlotCancelTimer = 0x001700DC;
const uint32_t kInterruptStatus = 0xFE801000;
const uint32_t kRangeEntries = 0x7FF, kBusInterruptLevel = 5, kMixBins = 32;
const uint16_t kDpcType = 19;
// Settings fields: the listener and reverb blocks, the speaker configuration.
const uint32_t kSettingsListener = 52, kSettingsReverb = 116, kSettingsSpeakers = 8;
const uint32_t kReverb = 0xD4, kEncodedOutput = 0xD0;

void self_link(uint32_t entry) {
    wr32(entry, entry);
    wr32(entry + 4, entry);
}

// A DPC of the manager taken off the queue and marked uninitialised, when
// it was ever initialised.
void retire_dpc(uint32_t dpc, uint32_t return_address) {
    if (rd16(dpc) != kDpcType) return;
    vavodo_kernel_call(kSlotRemoveDpc, return_address, {dpc});
    wr16(dpc, static_cast<uint16_t>(~kDpcType));
}

}  // namespace

// Constructor; ecx = the memory, (settings). eax = the manager.
void sub_0012C3F7() {
    const uint32_t manager = g_ecx, settings = vavodo_arg(0);
    wr32(manager, kVtBase);
    wr32(manager + 4, 1);
    g_ecx = manager + kManagerEngine;
    vavodo_call_args(sub_00132337, 0x0012C3F8, {settings});
    g_ecx = manager + kManagerListener;
    vavodo_call_args(sub_0012BD84, 0x0012C3F9, {settings + kSettingsListener});
    g_ecx = manager + kReverb;
    vavodo_call_args(sub_0013122F, 0x0012C3FA, {settings + kSettingsReverb});
    wr32(manager, kVtManager);
    wr32(manager + kManagerEngine, kVtEngine);
    wr32(manager + kManagerFree2d, kFree2dCount);
    wr32(manager + kManagerFree3d, kFree3dCount);
    g_ecx = manager + kManagerRanges;
    vavodo_call(sub_001307B2, 0x0012C3FB);
    // The three voice lists, the completion list and the two work lists.
    for (uint32_t head = kManagerLists; head <= kManagerDeferred; head += 8) self_link(manager + head);
    wr32(kFree2dCount, 192);
    wr32(kFree3dCount, 64);
    g_eax = manager;
    vavodo_ret(4);
}

// Set-up; ecx = the manager. eax = 0, the engine's or the allocator's
// failure, or 0x80004005 when the interrupt does not connect.
void sub_0012CE51() {
    const uint32_t manager = g_ecx;
    g_ecx = manager + kManagerEngine;
    vavodo_call(sub_001327C3, 0x0012CE52);
    if (static_cast<int32_t>(g_eax) < 0) return vavodo_ret();
    g_ecx = manager + kManagerRanges;
    vavodo_call_args(sub_001307F4, 0x0012CE53, {kRangeEntries});
    if (static_cast<int32_t>(g_eax) < 0) return vavodo_ret();

    vavodo_kernel_call(kSlotInitDpc, 0x0012CE54, {manager + kManagerVoiceDpc, 0x0012CC65, manager});
    vavodo_kernel_call(kSlotInitTimer, 0x0012CE55, {manager + kManagerTimer, 0});
    vavodo_kernel_call(kSlotInitDpc, 0x0012CE56, {manager + kManagerTimerDpc, 0x0012CAE5, manager});
    const uint32_t mark = g_esp, level = vavodo_locals(4, 4);
    wr32(level, 0);
    const uint32_t vector = vavodo_kernel_call(kSlotInterruptVector, 0x0012CE57, {kBusInterruptLevel, level});
    const uint32_t irql = rd8(level);
    vavodo_locals_release(mark);
    vavodo_kernel_call(kSlotInitInterrupt, 0x0012CE58, {kApuInterrupt, 0x0012CE45, manager, vector, irql, 0, 1});
    if (vavodo_kernel_call(kSlotConnectInterrupt, 0x0012CE59, {kApuInterrupt}) == 0) {
        g_eax = kStatusFail;
        return vavodo_ret();
    }

    apu_write(kInterruptStatus, 0xFFFFFFFF);
    g_ecx = manager + kManagerEngine;
    vavodo_call_args(sub_00132083, 0x0012CE5A, {1});
    wr32(manager + kManagerShutdown, 0x0012CAF1);
    vavodo_kernel_call(kSlotShutdownNotification, 0x0012CE5B, {manager + kManagerShutdown, 1});
    g_ecx = manager;
    vavodo_call_args(sub_0012CA31, 0x0012CE5C, {0});
    for (uint32_t bin = 0; bin < kMixBins; bin++) {
        g_ecx = manager;
        vavodo_call_args(sub_0012CA68, 0x0012CE5D, {bin});
    }
    const int32_t speakers = static_cast<int32_t>(rd32(rd32(manager + 0x0C) + kSettingsSpeakers));
    const bool encoded = speakers >= 0 && ((speakers & 0x10000) != 0 || (speakers & 0xFFFF) == 2);
    wr8(manager + kEncodedOutput, encoded ? 1 : 0);
    g_eax = 0;
    vavodo_ret();
}

// Stop every voice of the three lists without waiting, then shut the
// engine down; ecx = the manager.
void sub_0012C4BC() {
    const uint32_t manager = g_ecx;
    const IrqlGuard g = raise_irql(0x0012C4BD);
    wr32(manager + kManagerBusy, rd32(manager + kManagerBusy) + 1);
    for (uint32_t k = 0; k < kManagerVoiceLists; k++) {
        const uint32_t head = manager + kManagerLists + 8 * k;
        for (uint32_t entry = rd32(head); entry != head; entry = rd32(entry)) {
            g_ecx = entry - 0x4C;
            vavodo_call_args(sub_0012E7DC, 0x0012C4BE, {0});
        }
    }
    wr32(manager + kManagerBusy, rd32(manager + kManagerBusy) - 1);
    g_ecx = manager + kManagerEngine;
    vavodo_call(sub_00132746, 0x0012C4BF);
    lower_irql(g, 0x0012C4C0);
    vavodo_ret();
}

// The kernel's shutdown notice, (registration record): the library refuses
// further calls and every voice stops.
void sub_0012CAF1() {
    const uint32_t record = vavodo_arg(0);
    wr32(kShutdownFlag, 1);
    g_ecx = record - kManagerShutdown;
    vavodo_call(sub_0012C4BC, 0x0012CAF2);
    vavodo_ret(4);
}

// Destructor body; ecx = the manager.
void sub_0012CB0D() {
    const uint32_t manager = g_ecx;
    wr32(manager, kVtManager);
    wr32(manager + kManagerEngine, kVtEngine);
    g_ecx = manager;
    vavodo_call(sub_0012C4BC, 0x0012CB0E);
    if (rd32(kApuInterrupt) != 0) {
        vavodo_kernel_call(kSlotDisconnectInterrupt, 0x0012CB0F, {kApuInterrupt});
        wr32(kApuInterrupt, 0);
    }
    vavodo_kernel_call(kSlotCancelTimer, 0x0012CB10, {manager + kManagerTimer});
    retire_dpc(manager + kManagerVoiceDpc, 0x0012CB11);
    retire_dpc(manager + kManagerTimerDpc, 0x0012CB12);
    if (rd32(manager + kManagerShutdown) != 0) {
        vavodo_kernel_call(kSlotShutdownNotification, 0x0012CB13, {manager + kManagerShutdown, 0});
        wr32(manager + kManagerShutdown, 0);
    }
    wr32(rd32(manager + kManagerFree2d), 0);
    wr32(rd32(manager + kManagerFree3d), 0);
    g_ecx = manager + kManagerRanges;
    vavodo_call(sub_001307D2, 0x0012CB14);
    if (const uint32_t block = rd32(manager + kManagerListener)) {
        vavodo_call_args(sub_0012BB2A, 0x0012CB15, {block});
        wr32(manager + kManagerListener, 0);
    }
    g_ecx = manager + kManagerEngine;
    vavodo_call(sub_0013235A, 0x0012CB16);
    wr32(manager, kVtBase);
    vavodo_ret();
}

// Deleting destructor; ecx = the manager, (flags: bit 0 frees it). eax = it.
void sub_0012CC71() {
    const uint32_t manager = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_0012CB0D, 0x0012CC72);
    if (flags & 1) vavodo_call_args(sub_0012BBAA, 0x0012CC73, {manager});
    g_eax = manager;
    vavodo_ret(4);
}
