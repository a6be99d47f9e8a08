// The play screen's leave: the step requests answered, the results tallied
// for the level-select screen, the outro film after a won level, and the
// level kept for a screen that returns to play or torn down for any other.
#include "guest/screens/play_screen.h"

#include "guest/text/frontend_screen.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using P = PlayScreen;

constexpr uint32_t kFixedStep = 0x004B8B80, kGamePaused = 0x004B8B84, kGameScaled = 0x004B8B8C;
constexpr uint32_t kFilmStreamKept = 0x00435FB8;
constexpr uint32_t kLevelSelect = 1, kWon = 9, kSaveScreen = 5, kOptions = 10;
constexpr uint32_t kOutroPlacement = 11, kFilmPlacementKind = 128;

constexpr uint32_t kRa = 0x0007B6B1;  // placeholder return addresses, + the call's index

bool raised(uint32_t flag) { return rd32(flag) != 0; }

// Needs a nonzero name and the scene still standing, since the film's placement is looked up in
// it; the caller therefore runs it before the teardown.
void outro(uint32_t name) {
    vavodo_call(sub_000C3030, kRa + 11);
    vavodo_call(sub_000EEC00, kRa + 12);
    vavodo_call(sub_000C3880, kRa + 13);
    vavodo_call(sub_000C4090, kRa + 14);
    vavodo_call_cdecl(sub_000C3180, kRa + 15, {0});
    g_ecx = rd32(P::kSceneAddress);
    vavodo_call_args(sub_000F5530, kRa + 16, {kFilmPlacementKind, kOutroPlacement});
    const uint32_t placed = g_eax;
    vavodo_call_cdecl(sub_000D28A0, kRa + 17, {name});
    // Inverts the lookup's low byte, as the intro does: 1 gives 0, any other answer gives 1.
    const uint32_t not_found = (g_eax & 0xFF) == 1 ? 0 : 1;
    vavodo_call_cdecl(sub_000C3070, kRa + 18, {0, vavodo_bits(-1.0f)});
    vavodo_call_cdecl(sub_000C3740, kRa + 19, {1});
    vavodo_call_cdecl(sub_000E8B70, kRa + 20, {name, not_found, 0, placed});
    // Reverses the call with 1 just before the film; the pair must enclose it.
    vavodo_call_cdecl(sub_000C3740, kRa + 21, {0});
    vavodo_call_cdecl(sub_000D2840, kRa + 22, {name});
    vavodo_call(sub_000C30A0, kRa + 23);
}

}  // namespace

// ecx this.
void sub_0007B6B0() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_000E47D0, kRa + 0);
    vavodo_call(sub_0001FD10, kRa + 1);
    vavodo_call(sub_000E8B20, kRa + 2);
    // Each request is answered only if its word is nonzero, and this is done for every
    // destination, so the next screen does not start with one of them pending.
    if (raised(kGamePaused)) vavodo_call(sub_000E35F0, kRa + 3);
    if (raised(kGameScaled)) vavodo_call(sub_000E3600, kRa + 4);
    if (raised(kFixedStep)) vavodo_call(sub_000E3610, kRa + 5);
    vavodo_call_cdecl(sub_000DFFE0, kRa + 6, {0});

    // Read once, after the calls above; this one value decides the tally, the outro and whether
    // the level is kept.
    const uint32_t next = rd32(self + text::FrontEndScreen::kNextScreen);
    if (next == kLevelSelect) {
        vavodo_call(sub_000D2310, kRa + 7);
        vavodo_call_cdecl(sub_000D2B90, kRa + 8, {g_eax, 0});
        vavodo_call(sub_000D1BF0, kRa + 9);
        // g_eax is the current level number here, so the extra call is made for level 0 alone.
        if (g_eax == 0) vavodo_call(sub_000D22C0, kRa + 10);
    } else if (next == kWon && rd32(self + P::kOutroFilm) != 0) {
        outro(rd32(self + P::kOutroFilm));
    }

    // These are the two screens from which sub_0007CAD0 can resume, so the scene is not torn down.
    // The two conditions must be changed together.
    if (next == kSaveScreen || next == kOptions) {
        vavodo_call_cdecl(sub_000C3070, kRa + 24, {vavodo_bits(1.0f), vavodo_bits(-1.0f)});
        vavodo_call(sub_000E94D0, kRa + 25);
        // The answer must be stored before the next call replaces g_eax; resume reads this byte to
        // decide whether to ask about the stream again.
        wr8(kFilmStreamKept, g_eax & 0xFF);
        vavodo_call(sub_000E9240, kRa + 26);
    } else {
        // Skipped after a restart from the end menu, which clears this byte before choosing the
        // play screen again.
        if (rd8(self + P::kFreshStart) != 0) vavodo_call(sub_000D2490, kRa + 27);
        vavodo_call(sub_000E9240, kRa + 28);
        // The level is going away, so a later enter must not find the byte set from an earlier
        // leave.
        wr8(kFilmStreamKept, 0);
        g_ecx = self + P::kScene;
        vavodo_call(sub_000F2A60, kRa + 29);
        vavodo_call(sub_000C4010, kRa + 30);
        vavodo_call(sub_000E08D0, kRa + 31);
        vavodo_call(sub_000E6AE0, kRa + 32);
    }
    // Reached from both branches; entering a level passes 2 to this function for the load, and
    // leaving puts it back to 1.
    vavodo_call_cdecl(sub_000E7340, kRa + 33, {1});
    vavodo_call_cdecl(sub_000C3180, kRa + 34, {1});
    vavodo_ret();
}
