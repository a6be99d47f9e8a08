// Opening a bank for a stream name, and the two starts that record the
// options first: without a position, and at a position with a radius.
#include "guest/sound/engine_layout.h"
#include "guest/sound/sound_bank.h"
#include "guest/sound/sound_text.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kStreamNameCount = 0x1D7E38, kStreamNames = 0x6B2D10;
constexpr uint32_t kGroupSuffix = 0x17D300;  // the eight-character suffix of the second group
constexpr uint32_t kPosition = 0x0AC, kRadius = 0x0BC;

bool unlooked_kind(uint32_t kind) { return kind == 2 || kind == 4; }

uint32_t stream_index(uint32_t name, uint32_t ra) {
    vavodo_call_cdecl(sub_000E9550, ra, {rd32(kStreamNames), rd32(kStreamNameCount), name});
    return g_eax;
}

// The options' common part of both starts, then the open for the name
// upper-cased in a 128-byte buffer.
void start(uint32_t self, uint32_t name, uint32_t kind, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t buffer = vavodo_locals(kNameBuffer, 4);
    copy_text(buffer, name, kNameChars);
    upper_case(buffer);
    wr32(self + kTrackA.kind, kind);
    wrf(self + kTrackA.volume, 1.0f);
    wrf(self + kTrackB.volume, 0.0f);
    g_ecx = self;
    vavodo_call_args(sub_000EB7B0, ra, {buffer, 0, 0});
    vavodo_locals_release(mark);
    vavodo_set_al(1);
}

}  // namespace

// Open for a name (name, two unread words): a fresh audio stream, the
// stream groups of the name and of the name with the suffix, the name kept
// as the bank's and track A's (63 characters at most).
void sub_000EB7B0() {
    const uint32_t self = g_ecx, name = vavodo_arg(0);
    const uint32_t stream = rd32(self + bank::kStream);
    if (stream != 0) {
        vavodo_call_args(sub_00134C7C, 0x000EB7B1, {stream});
        wr32(self + bank::kStream, 0);
    }
    g_ecx = self;
    vavodo_call(sub_000EB680, 0x000EB7B2);
    if (unlooked_kind(rd32(self + kTrackA.kind))) {
        wr32(self + kTrackA.name_index, 0xFFFFFFFFu);
        wr32(self + kTrackA.suffix_index, 0xFFFFFFFFu);
    } else {
        wr32(self + kTrackA.name_index, stream_index(name, 0x000EB7B3));
        const uint32_t mark = g_esp;
        const uint32_t buffer = vavodo_locals(kNameBuffer, 4);
        join_name(buffer, kNameBuffer, name, kGroupSuffix);
        wr32(self + kTrackA.suffix_index, stream_index(buffer, 0x000EB7B4));
        vavodo_locals_release(mark);
    }
    copy_text(self + kTrackA.name, name, kFieldChars);
    copy_text(self + kTrackA.track_name, name, kFieldChars);
    vavodo_ret(12);
}

// Start without position (name, first, second, kind): al = 1.
void sub_000EBB30() {
    const uint32_t self = g_ecx;
    wr8(self + kTrackA.first, static_cast<uint8_t>(vavodo_arg(1)));
    wr8(self + kTrackA.second, static_cast<uint8_t>(vavodo_arg(2)));
    wr8(self + kTrackA.positional, 0);
    start(self, vavodo_arg(0), vavodo_arg(3), 0x000EBB31);
    vavodo_ret(16);
}

// Start at a position (name, position of four floats, radius, kind): al = 1.
void sub_000EBBB0() {
    const uint32_t self = g_ecx, position = vavodo_arg(1);
    wr8(self + kTrackA.positional, 1);
    wr8(self + kTrackA.first, 0);
    wr8(self + kTrackA.second, 0);
    for (uint32_t k = 0; k < 16; k += 4) wr32(self + kPosition + k, rd32(position + k));
    wr32(self + kRadius, vavodo_arg(2));
    start(self, vavodo_arg(0), vavodo_arg(3), 0x000EBBB1);
    vavodo_ret(16);
}
