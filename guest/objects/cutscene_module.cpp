// The cutscene module start (run at every level start), the player reset and
// the queries the camera code and the rest of the game ask the players.
// Offsets are the cinematic object's (guest/objects/cutscene_layout.h).
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;

namespace {

const uint32_t kRegisterRequest = 0x0018D1D0;  // u8
const uint32_t kDefaultFov = 0x001702F0;       // f32
const uint32_t kSwitchTimeFactor = 0x001702F8; // f32

// The debug values the module start registers, in its order: (name, kind,
// address). The names are texts of the image, passed by address.
struct Registration {
    uint32_t name, kind, address;
};
constexpr Registration reg(uint32_t name, uint32_t kind, uint32_t k, uint32_t field) {
    return {name, kind, object(k) + field};
}
const Registration kRegistrations[21] = {
    {0x00170438, 2, kArenaUsed},
    reg(0x0017042C, 4, 0, kElapsed), reg(0x0017041C, 4, 0, kWaitClock), reg(0x00170410, 2, 0, kCastCount),
    reg(0x00170404, 2, 0, kPropCount), reg(0x001703F8, 2, 0, kArenaCharge),
    reg(0x001703EC, 4, 1, kElapsed), reg(0x001703DC, 4, 1, kWaitClock), reg(0x001703D0, 2, 1, kCastCount),
    reg(0x001703C4, 2, 1, kPropCount), reg(0x001703B8, 2, 1, kArenaCharge),
    reg(0x001703AC, 4, 2, kElapsed), reg(0x0017039C, 4, 2, kWaitClock), reg(0x00170390, 2, 2, kCastCount),
    reg(0x00170384, 2, 2, kPropCount), reg(0x00170378, 2, 2, kArenaCharge),
    reg(0x0017036C, 4, 3, kElapsed), reg(0x0017035C, 4, 3, kWaitClock), reg(0x00170350, 2, 3, kCastCount),
    reg(0x00170344, 2, 3, kPropCount), reg(0x00170338, 2, 3, kArenaCharge),
};
const uint32_t kEntryRegistration = 14;  // the fifteenth, where 0x000187DE enters

bool playing(uint32_t o) {
    return rd32(o + kState) == kPlaying;
}

// The camera player: playing, and its asset drives the camera or its flags
// carry the camera variant. Its number, or kPlayers when none.
uint32_t camera_player() {
    uint32_t k = 0;
    for (; k < kPlayers; k++) {
        const uint32_t o = object(k);
        if (playing(o) && (rd8(rd32(o + kAsset) + kAssetDrivesCamera) != 0 || (rd32(o + kFlags) & kFlagCameraVariant)))
            break;
    }
    return k;
}

}  // namespace

// Module start, with its entry 0x000187DE inside the fifteenth registration.
// The registrations' arguments are removed four calls' worth at a time
// (after the 4th, 8th, 12th, 16th and 20th call, then the 21st alone), so the
// entry finds the stack after pushing the fifteenth registration's address
// and kind: those two words, the 13th's and 14th's four words each, then the
// return address and the reset argument (row pops 40). Nothing is saved.
static void body_000186B0(int at) {
    uint32_t i = 0;
    switch (at) {
    case 0: break;
    case 1: i = kEntryRegistration; goto fifteenth;
    }
    if (rd8(kRegisterRequest)) {
        wr8(kRegisterRequest, 0);
        for (i = 0; i < 21; i++) {
            vavodo_push32(kRegistrations[i].address);
            vavodo_push32(kRegistrations[i].kind);
            if (i == kEntryRegistration) {
                VAVODO_LABEL(0x000187DE);
            }
        fifteenth:
            vavodo_push32(kRegistrations[i].name);
            vavodo_push32(4);
            vavodo_call(sub_000E51B0, 0x000186B1 + i);
            if (i % 4 == 3 || i == 20) g_esp += 16 * (i % 4 + 1);
        }
    }
    vavodo_call_cdecl(sub_000E6BD0, 0x000186C6, {kArenaSize, 16});
    const uint32_t base = g_eax;
    // The arena serves every later scene object; without it they would be
    // built over the image at guest 0, which the start refuses to do.
    if (base == 0) mk_dbg("[CINE] no cutscene arena (0xA0000 bytes)\n");
    wr32(kArenaBase, base);
    wr32(kArenaFree, kArenaSize);
    wr32(kArenaUsed, 0);
    wr8(kModuleFlag, 0);
    const uint32_t a = vavodo_arg(0);
    for (uint32_t o = kObject0; o < kObjectsEnd; o += kStride) {
        g_ecx = o;
        vavodo_call_args(sub_000174D0, 0x000186C7, {a});
    }
    vavodo_ret();
}

// (a): resets the four players with a; pops 0.
void sub_000186B0() {
    body_000186B0(0);
}
void sub_000187DE() {
    body_000186B0(1);
}

// Player reset, with its entry 0x00017520 after the three track set-ups:
// esi the player, edi 0, the saved edi and esi above the return address.
static void body_000174D0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto tracks_done;
    }
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_esi = g_ecx;
    g_edi = 0;
    {
        const uint32_t b = rd8(g_esp + 12);
        wr32(g_esi + kFlags, (rd32(g_esi + kFlags) & ~7u) | ((b & 1u) << 1));
    }
    wr32(g_esi + kAsset, g_edi);
    wr32(g_esi + kArenaCharge, g_edi);
    wr32(g_esi + kBindings, g_edi);
    wr32(g_esi + kBindingCount, g_edi);
    wr32(g_esi + kState, kIdle);
    g_ecx = g_esi + kPositionTrack;
    vavodo_call(sub_0001CA50, 0x000174D1);
    g_ecx = g_esi + kAimTrack;
    vavodo_call(sub_0001CCC0, 0x000174D2);
    g_ecx = g_esi + kFovTrack;
    vavodo_call(sub_0001CA50, 0x000174D3);
    VAVODO_LABEL(0x00017520);
tracks_done:
    wr32(g_esi + kCurrentEvent, g_edi);
    wr32(g_esi + kPropCount, g_edi);
    wr32(g_esi + kEffectCount, g_edi);
    wr32(g_esi + kRenderCount, g_edi);
    wr32(g_esi + kCastCount, g_edi);
    wrf(g_esi + kFovValue, 45.0f);
    wr32(g_esi + kTargetWord, 0xFFFFFFFFu);
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    vavodo_ret(4);
}

// ecx player; (b): only bit 0 of b is used; pops 4.
void sub_000174D0() {
    body_000174D0(0);
}
void sub_00017520() {
    body_000174D0(1);
}

// al = 1 when some player plays.
void sub_00017580() {
    uint32_t any = 0;
    for (uint32_t k = 0; k < kPlayers; k++)
        if (playing(object(k))) any = 1;
    g_eax = any;
    vavodo_ret();
}

// al = the module flag; the upper bits of eax are kept.
void sub_000175A0() {
    vavodo_set_al(rd8(kModuleFlag));
    vavodo_ret();
}

// al = 0 when some playing player's asset has both bytes +0x18 and +0x19
// set, else 1; edx 3. Entry 0x000175C0 at the search loop: eax the address
// of a player's asset word, edx 3, the saved ebx on the stack.
static void body_000175B0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto search;
    }
    vavodo_push32(g_ebx);
    g_eax = kObject0 + kAsset;
    g_edx = kPlaying;
    VAVODO_LABEL(0x000175C0);
search:
    g_ebx = 1;
    for (; g_eax < kObjectsEnd + kAsset; g_eax += kStride) {
        if (rd32(g_eax - kAsset + kState) != g_edx) continue;
        const uint32_t asset = rd32(g_eax);
        if (rd8(asset + kAssetDrivesCamera) && rd8(asset + kAssetCastsPlayer)) {
            g_ebx = 0;
            break;
        }
    }
    vavodo_set_al(g_ebx);
    g_ebx = vavodo_pop32();
    vavodo_ret();
}
void sub_000175B0() {
    body_000175B0(0);
}
void sub_000175C0() {
    body_000175B0(1);
}

// al = 0 when some playing player's asset casts the player, else 1; ecx 3.
void sub_000175F0() {
    uint32_t none = 1;
    for (uint32_t k = 0; k < kPlayers && none; k++) {
        const uint32_t o = object(k);
        if (playing(o) && rd8(rd32(o + kAsset) + kAssetCastsPlayer)) none = 0;
    }
    g_eax = none;
    g_ecx = kPlaying;
    vavodo_ret();
}

// The camera player's path id in eax, its offset from player 0 in ecx; with
// none eax -1 and ecx 4. dl 2.
void sub_00017630() {
    const uint32_t k = camera_player();
    if (k < kPlayers) {
        g_eax = rd32(object(k) + kTargetWord);
        g_ecx = k * kStride;
    } else {
        g_eax = 0xFFFFFFFFu;
        g_ecx = kPlayers;
    }
    g_edx = (g_edx & ~0xFFu) | 2;
    vavodo_ret();
}

// Pushes the camera player's field of view, or the image's default; ecx and
// dl as sub_00017630.
void sub_00017680() {
    const uint32_t k = camera_player();
    if (k < kPlayers) {
        vavodo_fpush(rdf(object(k) + kFovValue));
        g_ecx = k * kStride;
    } else {
        vavodo_fpush(rdf(kDefaultFov));
        g_ecx = kPlayers;
    }
    g_edx = (g_edx & ~0xFFu) | 2;
    vavodo_ret();
}

// (out): four words of the camera player's track value at `field`, or the
// four floats of `fallback` when no player holds the camera; eax out.
static void camera_value(uint32_t field, const float (&fallback)[4]) {
    const uint32_t out = vavodo_arg(0);
    const uint32_t k = camera_player();
    for (uint32_t i = 0; i < 4; i++) {
        if (k < kPlayers)
            wr32(out + 4 * i, rd32(object(k) + field + 4 * i));
        else
            wrf(out + 4 * i, fallback[i]);
    }
    g_eax = out;
    vavodo_ret();
}

// (out): the camera player's position value, or (0, 0, 0, 1.0); eax out.
void sub_000188F0() {
    camera_value(kPositionValue, {0.0f, 0.0f, 0.0f, 1.0f});
}

// (out): the camera player's rotation value, or (1.0, 0, 0, 0); eax out.
void sub_00018970() {
    camera_value(kAimValue, {1.0f, 0.0f, 0.0f, 0.0f});
}

// al = 1 when some playing player is both taken over and paused; edx 3.
void sub_00018120() {
    uint32_t found = 0;
    for (uint32_t k = 0; k < kPlayers && !found; k++) {
        const uint32_t o = object(k);
        if (playing(o) && (rd32(o + kFlags) & (kFlagTakeOver | kFlagPaused)) == (kFlagTakeOver | kFlagPaused))
            found = 1;
    }
    g_eax = found;
    g_edx = kPlaying;
    vavodo_ret();
}

// Hands every playing player's timed switch its elapsed time times the
// image's factor (single precision).
void sub_000177C0() {
    for (uint32_t k = 0; k < kPlayers; k++) {
        const uint32_t o = object(k);
        const uint32_t timed = rd32(o + kTimedObject);
        if (!playing(o) || timed == 0) continue;
        const float t = rdf(o + kElapsed) * rdf(kSwitchTimeFactor);
        g_ecx = timed;
        vavodo_call_args(sub_000DB950, 0x000177C1, {vavodo_bits(t), 0});
    }
    vavodo_ret();
}
