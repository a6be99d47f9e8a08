// The sound interface's stream side: stopping the music and both banks, the
// music hold, the stream mix ramp request, and the second stream that the
// cutscene players and scripts start.
#include "guest/sound/engine_layout.h"
#include "guest/sound/interface_globals.h"
#include "guest/sound/sound_text.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kSecondNameFormat = 0x17B3A4, kNoSecondFormat = 0x17B3C0;

// The second bank when it exists and its lock is clear, else 0.
uint32_t open_second_bank() {
    const uint32_t bank = rd32(kSecondBank);
    return bank != 0 && !rd8(kSecondLock) ? bank : 0;
}

}  // namespace

// The engine's own music and each bank's stream stopped.
void sub_000C3030() {
    g_ecx = kEngine;
    vavodo_call(sub_000EBE50, 0x000C3031);
    for (uint32_t at : {kMusicBank, kSecondBank}) {
        const uint32_t bank = rd32(at);
        if (bank == 0) continue;
        g_ecx = bank;
        vavodo_call(sub_000ECB80, 0x000C3032);
    }
    wr8(kClearedByStops, 0);
    vavodo_ret();
}

// (hold): requests act at once (and the queued ones replay) or queue again.
void sub_000C3180() {
    const uint8_t hold = static_cast<uint8_t>(vavodo_arg(0));
    wr8(kMusicHoldFlag, hold);
    g_ecx = kEngine;
    vavodo_call(hold ? sub_000EC940 : sub_000EB440, 0x000C3181);
    vavodo_ret();
}

void sub_000C3880() {
    wr8(kMusicHoldFlag, 0);
    g_ecx = kEngine;
    vavodo_call(sub_000EB440, 0x000C3881);
    vavodo_ret();
}

void sub_000C31A0() {
    vavodo_set_al(rd8(kMusicHoldFlag));
    vavodo_ret();
}

// Stream mix ramp (a1, which, target, rate, a5): at once while the engine is
// direct (the fifth argument made 1), else queued.
void sub_000C3930() {
    if (rd8(kEngine + engine::kDirect)) {
        wr32(g_esp + 4 + 16, 1);
        vavodo_jump(sub_000EA3D0);
        return;
    }
    g_ecx = kEngine;
    vavodo_call_args(sub_000EB390, 0x000C3931, {vavodo_arg(2), vavodo_arg(3), 1, vavodo_arg(1)});
    vavodo_ret();
}

// The second bank's track A started.
void sub_000C3560() {
    if (const uint32_t bank = open_second_bank(); bank != 0) {
        g_ecx = bank;
        vavodo_call(sub_000EDAA0, 0x000C3561);
    }
    vavodo_ret();
}

// (name): the second bank prepared for a cutscene's sound track.
void sub_000C3B60() {
    if (const uint32_t bank = open_second_bank(); bank != 0) {
        g_ecx = bank;
        vavodo_call_args(sub_000EBB30, 0x000C3B61, {vavodo_arg(0), 1, 0, 4});
    }
    vavodo_ret();
}

void sub_000C3A70() {
    g_eax = rd32(kSecondBank) != 0 ? 1 : 0;
    vavodo_ret();
}

// (buffer): the second bank's name, or the text without one.
void sub_000C3A80() {
    const uint32_t buffer = vavodo_arg(0), bank = rd32(kSecondBank);
    if (bank != 0)
        vavodo_call_cdecl(sub_000FF763, 0x000C3A81, {buffer, kSecondNameFormat, bank + 4});
    else
        vavodo_call_cdecl(sub_000FF763, 0x000C3A82, {buffer, kNoSecondFormat});
    vavodo_ret();
}

// Second stream from a script (name, point, radius, positioned, alt, object,
// value): positioned or plain, of kind 2 with alt, then started for the object.
void sub_000C3AC0() {
    const uint32_t bank = open_second_bank();
    if (bank != 0) {
        vavodo_call(sub_000EA7E0, 0x000C3AC1);
        if ((g_eax & 0xFF) == 0 && !rd8(kSoundLock)) {
            const uint32_t kind = static_cast<uint8_t>(vavodo_arg(4)) ? 2 : 1;
            g_ecx = bank;
            if (static_cast<uint8_t>(vavodo_arg(3)))
                vavodo_call_args(sub_000EBBB0, 0x000C3AC2, {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), kind});
            else
                vavodo_call_args(sub_000EBB30, 0x000C3AC3, {vavodo_arg(0), 1, 0, kind});
            g_ecx = bank;
            vavodo_call_args(sub_000EDCB0, 0x000C3AC4, {vavodo_arg(5), vavodo_arg(6)});
        }
    }
    vavodo_ret();
}

namespace {

constexpr uint32_t kLockedStream = 0x17B34C, kSetName = 0x17B274;

}  // namespace

// The locked stream: its fixed name on the music bank with both mix ramps
// rising, then the sound lock set (also when it was set already).
void sub_000C38A0() {
    const uint32_t bank = rd32(kMusicBank);
    if (!rd8(kSoundLock) && bank != 0) {
        const uint32_t mark = g_esp;
        const uint32_t name = vavodo_locals(128, 4);
        if (copy_without_blanks(name, kLockedStream)) {
            vavodo_call_cdecl(sub_000EA210, 0x000C38A1, {vavodo_bits(0.75f), vavodo_bits(1.0f)});
            vavodo_call_cdecl(sub_000EA230, 0x000C38A2, {vavodo_bits(0.75f), vavodo_bits(1.0f)});
            g_ecx = bank;
            vavodo_call_args(sub_000EE310, 0x000C38A3, {name, 1, 1, 0, 500});
        }
        vavodo_locals_release(mark);
    }
    wr8(kSoundLock, 1);
    vavodo_ret();
}

// (loadSamples, loadStreams): the front end's sets, then the default reverb.
void sub_000C3340() {
    if (static_cast<uint8_t>(vavodo_arg(0))) vavodo_call_args(sub_000EF450, 0x000C3341, {kSetName});
    if (static_cast<uint8_t>(vavodo_arg(1))) vavodo_call_cdecl(sub_000EBEC0, 0x000C3342, {kSetName});
    g_ecx = kEngine;
    vavodo_call(sub_000EB040, 0x000C3343);
    vavodo_ret();
}
