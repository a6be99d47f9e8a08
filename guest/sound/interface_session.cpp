// The sound interface's session: its start-up with the engine's and the two
// banks, the full reset between screens, the script sound lists, and the
// two ambient loops at the player's position.
#include "guest/sound/engine_layout.h"
#include "guest/sound/interface_globals.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kListAFullText = 0x17B2F8, kListBFullText = 0x17B2A0;
constexpr uint32_t kLoopASound = 298, kLoopBSound = 131;

// Both ambient loops start silent at the reference point, with the play
// path's default radius; eax = the new handle.
void start_loop_at_reference(uint32_t sound, float pitch_offset, uint32_t site) {
    vavodo_call_cdecl(sub_000ED4E0, site,
                      {sound, 0, vavodo_bits(pitch_offset), rd32(kReferencePoint), rd32(kReferencePoint + 4),
                       rd32(kReferencePoint + 8), rd32(kReferencePoint + 12), vavodo_bits(-1.0f), 0});
}

}  // namespace

// Start-up: the engine started and the two banks handed out; eax = the second.
void sub_000C3830() {
    wr8(0x43BBC8, 0);
    wr8(0x43BB88, 0);
    wr8(kStartedUp, 1);
    vavodo_call(sub_000EEBD0, 0x000C3831);
    vavodo_call_cdecl(sub_000EA5D0, 0x000C3832, {4, 0x30E00});
    wr32(kMusicBank, g_eax);
    vavodo_call_cdecl(sub_000EA5D0, 0x000C3833, {2, 0x20000});
    wr32(kSecondBank, g_eax);
    vavodo_ret();
}

// Full reset: music and both banks stopped, emitters removed, every channel
// released, lists emptied, the master level 1.0 at once, the three flags cleared.
void sub_000C4010() {
    g_ecx = kEngine;
    vavodo_call(sub_000EBE50, 0x000C4011);
    for (uint32_t at : {kMusicBank, kSecondBank}) {
        const uint32_t bank = rd32(at);
        if (bank == 0) continue;
        g_ecx = bank;
        vavodo_call(sub_000ECB80, 0x000C4012);
    }
    wr8(kClearedByStops, 0);
    vavodo_call(sub_000C3A10, 0x000C4013);
    vavodo_call(sub_000EEC00, 0x000C4014);
    vavodo_call(sub_000EF440, 0x000C4015);
    wr32(kListACount, 0);
    wr32(kListBCount, 0);
    vavodo_call_cdecl(sub_000EA550, 0x000C4016, {vavodo_bits(1.0f), vavodo_bits(-1.0f)});
    wr8(kSoundLock, 0);
    wr8(kFadedOut, 0);
    wr8(kFading, 0);
    vavodo_call(sub_000EA370, 0x000C4017);
    vavodo_call(sub_000EA7F0, 0x000C4018);
    vavodo_ret();
}

// Both script lists emptied; eax = 0.
void sub_000C3480() {
    wr32(kListACount, 0);
    wr32(kListBCount, 0);
    g_eax = 0;
    vavodo_ret();
}

// (value, toA): appended to list A or B; a full list prints and keeps its entries.
void sub_000C3490() {
    const uint32_t value = vavodo_arg(0);
    if (value != 0) {
        const bool to_a = static_cast<uint8_t>(vavodo_arg(1)) != 0;
        const uint32_t list = to_a ? kListA : kListB, counter = to_a ? kListACount : kListBCount;
        const uint32_t count = rd32(counter);
        if (count >= kListRoom) {
            vavodo_call_cdecl(sub_000E3CA0, 0x000C3491, {to_a ? kListAFullText : kListBFullText});
        } else {
            wr32(list + 4 * count, value);
            wr32(counter, count + 1);
        }
    }
    vavodo_ret();
}

// Loop A: restarted silent at the player's position, unless the sound lock is set.
void sub_000C3F20() {
    if (!rd8(kSoundLock)) {
        const uint32_t playing = rd32(kLoopAHandle);
        if (playing != 0) {
            vavodo_call_cdecl(sub_000ED6A0, 0x000C3F21, {playing});
            wr32(kLoopAHandle, 0);
        }
        wr8(kLoopAFading, 0);
        wrf(kLoopAVolume, 0.0f);
        start_loop_at_reference(kLoopASound, 1.0f, 0x000C3F22);
        wr32(kLoopAHandle, g_eax);
    }
    vavodo_ret();
}

// Loop B: started silent only when none plays; a playing one (even fading out)
// keeps playing and just stops fading.
void sub_000C3FA0() {
    if (!rd8(kSoundLock)) {
        wr8(kLoopBFading, 0);
        if (rd32(kLoopBHandle) == 0) {
            wrf(kLoopBVolume, 0.0f);
            start_loop_at_reference(kLoopBSound, 0.0f, 0x000C3FA1);
            wr32(kLoopBHandle, g_eax);
        }
    }
    vavodo_ret();
}

// A playing loop fades out; eax = its handle.
void sub_000C3700() {
    g_eax = rd32(kLoopAHandle);
    if (g_eax != 0) wr8(kLoopAFading, 1);
    vavodo_ret();
}

void sub_000C3720() {
    g_eax = rd32(kLoopBHandle);
    if (g_eax != 0) wr8(kLoopBFading, 1);
    vavodo_ret();
}
