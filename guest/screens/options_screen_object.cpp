// The options screen's object: constructor, init, enter and leave, the
// element texts and the draw.
#include "guest/app/string_text.h"
#include "guest/screens/front_end_assets.h"
#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"
#include "guest/screens/options_screen.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = OptionsScreen;
using E = OptionsElements;
using app::MenuElement;

// Builds the options screen, sets it up on entry, draws it and takes it down again. Entry records
// the previous screen as the one cancel returns to, loads the package's pictures into eight global
// slots through a temporary pool, fills the elements from those slots, and then starts the fade
// and the value display. Coming from play, screen 6, also sets the in-game flag, which starts two
// looping sample sounds and leaves the level-select elements out of the draw. Leave stops the
// samples.
constexpr uint32_t kSoundEngine = 0x006B4550, kLoader = 0x004B8328;
constexpr uint32_t kPackageName = 0x001AFC2C, kFadeSpeed = 0x00173F20, kFrameTime = 0x004B8BA0;
constexpr uint32_t kRoomWord = 0x0049F444;
constexpr uint32_t kPackageKind = 2, kPictureCode = 350;
constexpr uint32_t kEnterRa = 0x0007AAF1, kLeaveRa = 0x0007A471;

// Each running sample sound stopped and its slot cleared.
void stop_samples(uint32_t ra) {
    // A zero slot means no running sound, here and in the frame code, so clearing it keeps a
    // stopped handle from being used again. A second call then finds nothing to stop.
    for (uint32_t slot : E::kSamples) {
        if (rd32(slot) == 0) continue;
        vavodo_call_cdecl(sub_000C36E0, ra, {rd32(slot)});
        wr32(slot, 0);
    }
}

// The package's pictures into the eight slots; the slot number comes from
// the package's text table.
void load_pictures() {
    each_package_entry(kPackageKind, kEnterRa + 6, [](uint32_t name, uint32_t value, uint32_t code) {
        if (code != kPictureCode) return;
        vavodo_vcall_args(rd32(kLoader), 0x2C, kEnterRa + 10, {name, 0, 0});
        // The value indexes a global array and is bounded by its eight slots; a picture beyond
        // them is loaded but not stored.
        if (value < E::kPictureCount)
            wr32(E::picture(value), g_eax);
        else
            VAVODO_LOG_ONCE("[OPTIONS] picture value %u beyond the 8 slots\n", value);
    });
}

void start_samples() {
    vavodo_call_cdecl(sub_000C33A0, kEnterRa + 17, {0});
    const uint32_t ids[2] = {2750, 2751};
    for (uint32_t k = 0; k < 2; k++) {
        vavodo_call(sub_000C3130, kEnterRa + 18);
        const float volume = vavodo_f32(vavodo_fpop());
        vavodo_call_cdecl(sub_000C36B0, kEnterRa + 19,
                          {ids[k], vavodo_bits(volume), 0, rd32(E::kSampleWords + 4 * k), vavodo_bits(1.0f), 1, 0});
        wr32(E::kSamples[k], g_eax);
    }
}

}  // namespace

// ecx this; eax this.
void sub_0007A970() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_0006DE80, 0x0007A971);
    wr32(self + S::kFade + ScreenFade::kState, 0);
    wr32(self, S::kVtable);
    g_ecx = self + S::kList;
    vavodo_call(sub_000D0450, 0x0007A972);
    g_eax = self;
    vavodo_ret();
}

// ecx this.
void sub_0007A2F0() {
    const uint32_t self = g_ecx;
    vavodo_call_cdecl(sub_000C88A0, 0x0007A2F1, {E::kTemplates, E::kFirst, E::kCount, MenuElement::kBytes});
    wr32(self + S::kFade + ScreenFade::kState, 0);
    vavodo_ret();
}

// ecx this. Labels, choice texts and pictures.
void sub_0007A320() {
    wr32(E::at(0) + MenuElement::kPicture, rd32(E::picture(0)));
    const struct {
        uint32_t element, id;
    } texts[] = {{27, 47}, {28, 50}, {29, 51}, {33, 42}, {34, 43}, {35, 44}, {30, 48}, {36, 8},
                 {37, 9},  {31, 49}, {38, 8},  {39, 9},  {32, 38}, {40, 39}, {41, 40}, {42, 41}};
    uint32_t ra = 0x0007A321;
    for (const auto& t : texts) wr32(E::at(t.element) + MenuElement::kText, app::string_text(t.id, ra++));
    // Elements 3 and 4 share slot 1. Slots 2 to 5 are not handed out here, because the value
    // display assigns them according to the current row.
    wr32(E::at(3) + MenuElement::kPicture, rd32(E::picture(1)));
    wr32(E::at(4) + MenuElement::kPicture, rd32(E::picture(1)));
    wr32(E::at(43) + MenuElement::kPicture, rd32(E::picture(6)));
    wr32(E::at(44) + MenuElement::kText, app::string_text(2, ra));
    vavodo_ret();
}

// ecx this; (previous screen id): pops 4.
void sub_0007AAF0() {
    const uint32_t self = g_ecx, previous = vavodo_arg(0);
    const bool in_game = previous == 6;
    wr8(self + S::kInGame, in_game ? 1 : 0);
    // Cancel goes back to the screen the options were entered from: no
    // other routine names it (the base constructor leaves the word 0, a
    // screen id no cancel could reach).
    wr32(self + S::kReturnTo, previous);
    // Passed 1 here and -1 on leave, so the two calls have to stay paired.
    vavodo_call_cdecl(sub_000E94F0, kEnterRa, {1});
    vavodo_call(sub_000E9030, kEnterRa + 1);
    const uint32_t pool = g_eax;
    vavodo_call(sub_000E9040, kEnterRa + 2);
    // The pool's record is a local word holding the second answer, passed
    // by address: the allocations count its free bytes down.
    const uint32_t mark = g_esp;
    const uint32_t pool_record = vavodo_locals(4, 4);
    wr32(pool_record, g_eax);
    vavodo_call_cdecl(sub_000E6CC0, kEnterRa + 3, {pool, pool_record});
    vavodo_call(sub_000E6DC0, kEnterRa + 4);
    vavodo_call_cdecl(sub_000D3C00, kEnterRa + 5, {rd32(kPackageName), kPackageKind});
    // Cleared first, so that a picture the package lacks reads as 0 and not as a value from an
    // earlier visit.
    for (uint32_t k = 0; k < E::kPictureCount; k++) wr32(E::picture(k), 0);
    load_pictures();
    // Zeros replace the pool before the record's stack space is released; in the other order the
    // address would outlive the local it points to.
    vavodo_call_cdecl(sub_000E6CC0, kEnterRa + 11, {0, 0});
    vavodo_locals_release(mark);
    vavodo_call(sub_000E6DE0, kEnterRa + 12);
    g_ecx = self;
    vavodo_call(sub_0007A320, kEnterRa + 13);
    // Row and page have to be set before sub_0007A9C0 runs below: it does nothing off page 0 and
    // highlights the row it finds here.
    wr32(self + S::kRow, 0);
    wr32(self + 4, 0);
    wr32(self + S::kPage, 0);
    g_ecx = self + S::kList;
    vavodo_call_args(sub_000C9240, kEnterRa + 14, {5});
    wr8(self + S::kListShown, 0);
    const uint32_t fade = self + S::kFade;
    wr32(fade + ScreenFade::kState, 1);
    wr32(fade + ScreenFade::kAmount, 0);
    wr32(fade + ScreenFade::kSpeed, rd32(kFadeSpeed));
    // From screens 1 and 4 all three values are 255, otherwise 0. The frame code passes zeros
    // again once it takes input.
    const uint32_t c = previous == 4 || previous == 1 ? 255 : 0;
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, kEnterRa + 15, {c, c, c});
    g_ecx = self;
    vavodo_call(sub_0007A9C0, kEnterRa + 16);
    vavodo_call(sub_000E32A0, kEnterRa + 20);
    // Old handles are stopped before start_samples overwrites the slots, or those sounds could no
    // longer be stopped through them.
    stop_samples(kEnterRa + 21);
    if (in_game) start_samples();
    vavodo_call(sub_000E7940, kEnterRa + 22);
    if (previous == 1 || previous == 4) {
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 23, {0, 1});
        vavodo_call(sub_000C3610, kEnterRa + 24);
    } else if (in_game) {
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 23, {1, 0});
        vavodo_call(sub_000C3610, kEnterRa + 24);
    }
    vavodo_ret(4);
}

// ecx this.
void sub_0007A470() {
    const uint32_t self = g_ecx;
    stop_samples(kLeaveRa);
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EB060, kLeaveRa + 1);
    // The word at +4 is the screen to go to, stored by cancel; only a return to play makes this
    // call.
    if (rd32(self + 4) == 6) vavodo_call_cdecl(sub_000E7340, kLeaveRa + 2, {1});
    vavodo_call_cdecl(sub_000E94F0, kLeaveRa + 3, {0xFFFFFFFFu});
    vavodo_ret();
}

// ecx this.
void sub_0007A4D0_gen() {
    const uint32_t self = g_ecx;
    // Off page 0 the elements are skipped, but the tests for the level-select elements and the
    // list still apply.
    if (rd32(self + S::kPage) == 0) {
        for (uint32_t k = 0; k < E::kCount; k++) {
            g_ecx = E::at(k);
            vavodo_call(sub_000C8940, 0x0007A4D1);
        }
    }
    if (rd8(self + S::kInGame) == 0) {
        g_ecx = LevelSelectProgress::kElementArray;
        vavodo_call_args(sub_000CB490, 0x0007A4D2, {rd32(kFrameTime)});
        vavodo_call_cdecl(sub_000E47D0, 0x0007A4D3, {rd32(kRoomWord)});
    }
    if (rd8(self + S::kListShown) != 0) {
        g_ecx = self + S::kList;
        vavodo_call(sub_000C9B60, 0x0007A4D4);
    }
    vavodo_ret();
}
