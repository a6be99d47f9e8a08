// Hardware voice handles: handing them out to a voice and taking them back
// (3D voices 0-63, the others 64-255, each kind with its free count), the
// reservation count, and freeing a voice's hardware voices with their
// descriptors.
#include <atomic>

#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Manager fields.
const uint32_t kFree2d = 0x2F8, kFree3d = 0x2FC, kBusy = 0x324, kOwners = 0x328, kReserved = 0x7DC;
const uint32_t kReservedLimit = 29, kStatusNoVoices = 0x88780032;
// Voice fields.
const uint32_t kManager = 0x08, kHandles = 0x0C, kFlags = 0x12, kCount = 0x64, kNotifiers = 0x68, kSettings = 0x78;
const uint32_t kDescriptors = 0x00134860, kDescriptorBytes = 128, kNextLink = 124;
const uint32_t kFirst2d = 64, kHandleCount = 256;
const uint16_t kNoHandle = 0xFFFF, kHeld = 0x0001, kStream = 0x0010;

std::atomic<bool> g_table_logged{false};

bool is_3d(uint32_t voice) { return rd32(rd32(voice + kSettings) + 8) & 0x10; }
uint32_t count(uint32_t voice) { return rd8(voice + kCount); }
void add(uint32_t address, int32_t n) { wr32(address, rd32(address) + static_cast<uint32_t>(n)); }

}  // namespace

// Allocate handles; ecx manager, (voice). eax = 0, or 0x88780032 when the
// voice's kind has too few free. The scan stays inside the kind's range: a
// table that disagrees with its count gives back what it took.
void sub_0012C51F() {
    const uint32_t manager = g_ecx, voice = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012C520);
    add(manager + kBusy, 1);
    const bool three_d = is_3d(voice);
    const uint32_t free_count = rd32(manager + (three_d ? kFree3d : kFree2d));
    const uint32_t first = three_d ? 0 : kFirst2d, end = three_d ? kFirst2d : kHandleCount;
    const uint32_t n = count(voice);
    uint32_t result = kStatusNoVoices;
    if (rd32(free_count) >= n) {
        uint32_t given = 0;
        for (uint32_t h = first; h < end && given < n; h++) {
            if (rd32(manager + kOwners + 4 * h) != 0) continue;
            wr16(voice + kHandles + 2 * given++, static_cast<uint16_t>(h));
            wr32(manager + kOwners + 4 * h, voice);
        }
        if (given == n) {
            add(free_count, -static_cast<int32_t>(n));
            result = 0;
        } else {
            for (uint32_t i = 0; i < given; i++) {
                wr32(manager + kOwners + 4 * rd16(voice + kHandles + 2 * i), 0);
                wr16(voice + kHandles + 2 * i, kNoHandle);
            }
            if (!g_table_logged.exchange(true, std::memory_order_relaxed))
                mk_dbg("[DSOUND] hardware voice table holds fewer free %s handles than its count says; none given\n",
                       three_d ? "3D" : "2D");
        }
    }
    add(manager + kBusy, -1);
    lower_irql(g, 0x0012C521);
    g_eax = result;
    vavodo_ret(4);
}

// Free handles; ecx manager, (voice): each back to its kind's count.
void sub_0012C5B3() {
    const uint32_t manager = g_ecx, voice = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012C5B4);
    add(manager + kBusy, 1);
    for (uint32_t i = 0; i < count(voice); i++) {
        const uint32_t h = rd16(voice + kHandles + 2 * i);
        wr16(voice + kHandles + 2 * i, kNoHandle);
        wr32(manager + kOwners + 4 * h, 0);
        add(rd32(manager + (h < kFirst2d ? kFree3d : kFree2d)), 1);
    }
    add(manager + kBusy, -1);
    lower_irql(g, 0x0012C5B5);
    vavodo_ret(4);
}

// Reserve the voice's count; ecx manager, (voice). eax = 0, or 0x88780032
// past 29 reserved.
void sub_0012CAAD() {
    const uint32_t manager = g_ecx, reserved = rd32(manager + kReserved) + count(vavodo_arg(0));
    if (reserved > kReservedLimit) {
        g_eax = kStatusNoVoices;
    } else {
        wr32(manager + kReserved, reserved);
        g_eax = 0;
    }
    vavodo_ret(4);
}

// Give the reservation back; ecx manager, (voice).
void sub_0012CAD4() {
    const uint32_t manager = g_ecx;
    add(manager + kReserved, -static_cast<int32_t>(count(vavodo_arg(0))));
    vavodo_ret(4);
}

// Free the voice's hardware voices; ecx voice: each descriptor cleared and
// linked to itself, the handles given back, every flag but the stream's
// cleared.
void sub_0012D3CC() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012D3CD);
    const uint16_t flags = rd16(voice + kFlags);
    if (flags & kHeld) {
        for (uint32_t i = 0; i < count(voice); i++) {
            const uint32_t h = rd16(voice + kHandles + 2 * i);
            const uint32_t descriptor = rd32(kDescriptors) + kDescriptorBytes * h;
            vavodo_fill(descriptor, 0, kDescriptorBytes);
            wr32(descriptor + kNextLink, h);
        }
        wr32(voice + kNotifiers, 0);
        wr32(voice + kNotifiers + 4, 0);
        g_ecx = rd32(voice + kManager);
        vavodo_call_args(sub_0012C5B3, 0x0012D3CE, {voice});
        wr16(voice + kFlags, static_cast<uint16_t>(flags & kStream));
    }
    lower_irql(g, 0x0012D3CF);
    vavodo_ret();
}
