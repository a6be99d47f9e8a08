// The play screen's enter: a screen that kept the level (the save screen, or
// the options while paused) only resumes; any other starts the level afresh
// behind the loading screen, plays its intro film and restores a reached
// checkpoint.
#include "guest/app/game_progress.h"
#include "guest/screens/play_screen.h"
#include "guest/screens/screen_tweak.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using P = PlayScreen;
using Checkpoint = app::CheckpointRecord;

constexpr uint32_t kFromSaveScreen = 5, kFromOptions = 10, kFromTitle = 8, kNoLevel = 15;
constexpr uint32_t kPortTweak = 0x00173FD8, kCheckpointTweak = 0x00173FCC, kNoFilmsTweak = 0x00173FC4;
constexpr uint32_t kStartFilm = 0x00173FBC, kFadeSpeed = 0x00173F70, kHudBarsTarget = 0x0017B554;
constexpr uint32_t kTitleOrigin = 0x00435FB0, kControllerOrigin = 0x001AFC3C, kPrimaryPort = 0x001CB8B4;
constexpr uint32_t kFilmStreamKept = 0x00435FB8, kFilmRequest = 0x00435F90, kMessages = 0x0043C628;
constexpr uint32_t kPlayer = 0x0043B15C, kPlayerPlace = 0x304, kPlayerRestoreSlot = 0x9C;
constexpr uint32_t kHeroExtras = 0xB8, kIntroPlacement = 10, kFilmPlacementKind = 128;
constexpr uint32_t kLoadingDraw = 0x0007C270, kLoadingLevel = 2, kConfirmTitle = 66, kListTitle = 0x1C8;
constexpr uint32_t kPauseGuardFrames = 20;
// Checkpoint words copied to the hero record: +0x10..+0x18 and +0x1C..+0x2C.
constexpr uint32_t kHeroCopyFrom = 0x10, kHeroCopyTo = 0x94, kHeroCopyWords = 8;

constexpr uint32_t kRa = 0x0007CAD1;  // placeholder return addresses, + the call's index

uint32_t level_number(uint32_t ra) {
    vavodo_call(sub_000D1BF0, ra);
    return g_eax;
}

uint32_t hero_record(uint32_t ra) {
    vavodo_call(sub_00098EE0, ra);
    return g_eax;
}

// The id is signed, and callers treat values above 0 as a reached checkpoint. The record is looked
// up on every call, so a record stored by forced_checkpoint is seen by the later tests.
int32_t checkpoint_id(uint32_t ra) {
    vavodo_call(sub_000D24E0, ra);
    return static_cast<int32_t>(rd32(g_eax + Checkpoint::kId));
}

void deliver_messages(uint32_t ra) {
    g_ecx = kMessages;
    vavodo_call(sub_000C73E0, ra);
}

void on_scene(uint32_t self, void (*fn)(), uint32_t ra) {
    g_ecx = self + P::kScene;
    vavodo_call(fn, ra);
}

// The two origin bytes are kept opposite: coming from the title gives 1 and 0, any other screen 0
// and 1. The port tweak is looked up only on the title path; otherwise the primary port keeps its
// value.
void controller_origin(uint32_t prev) {
    if (prev != kFromTitle) {
        wr8(kTitleOrigin, 0);
        wr8(kControllerOrigin, 1);
        return;
    }
    wr8(kTitleOrigin, 1);
    wr8(kControllerOrigin, 0);
    if (const uint32_t t = tweak(kPortTweak, kRa + 0)) wr32(kPrimaryPort, rd32(t));
}

// Runs on every enter, before the choice between resuming and starting afresh, so a resumed level
// also gets its lists set up and its fade restarted from amount 0.
void lists_and_fade(uint32_t self) {
    g_ecx = self;
    vavodo_call(sub_0007B880, kRa + 4);
    g_ecx = self;
    vavodo_call(sub_0007B8F0, kRa + 5);
    g_ecx = self + P::kConfirmList;
    vavodo_call(sub_000C9200, kRa + 6);
    wr32(self + P::kConfirmList + kListTitle, kConfirmTitle);
    const uint32_t fade = self + P::kFade;
    wr32(fade + ScreenFade::kSpeed, rd32(kFadeSpeed));
    wr32(fade + ScreenFade::kState, 1);
    wrf(fade + ScreenFade::kAmount, 0.0f);
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, kRa + 7, {0, 0, 0});
}

// Counterpart of the branch in sub_0007B6B0 that keeps the level for the save and options screens.
// It loads nothing and leaves the checkpoint and film names alone.
void resume() {
    vavodo_call(sub_000E34F0, kRa + 8);
    vavodo_call(sub_000C32E0, kRa + 9);
    vavodo_call(sub_000C3610, kRa + 10);
    vavodo_call(sub_000E47D0, kRa + 11);
    vavodo_call(sub_000E7940, kRa + 12);
    // The byte was stored on leaving, from the answer of sub_000E94D0. If it is set, the same
    // query is asked again and sub_000E9200 is called only when the answer is now 0; clearing the
    // byte makes this happen once per leave.
    if (rd8(kFilmStreamKept) != 0) {
        vavodo_call(sub_000E94D0, kRa + 13);
        if ((g_eax & 0xFF) == 0) vavodo_call(sub_000E9200, kRa + 14);
        wr8(kFilmStreamKept, 0);
    }
    vavodo_call_cdecl(sub_000DFFE0, kRa + 15, {1});
}

// A forced checkpoint from its tweak, stored as a fresh record with that id.
void forced_checkpoint() {
    const uint32_t t = tweak(kCheckpointTweak, kRa + 30);
    // A missing tweak gives address 0, which must be tested before the read. A tweak holding 0
    // also leaves the current checkpoint in place.
    if (t == 0 || rd32(t) == 0) return;
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(Checkpoint::kBytes, 4);
    for (uint32_t i = 0; i < Checkpoint::kBytes; i += 4) wr32(record + i, 0);
    wr32(record + Checkpoint::kId, rd32(t));
    // With -1 here, the greater-than-zero tests in restore_checkpoint fail, so a forced checkpoint
    // changes neither the player's position nor the place word.
    wr32(record + Checkpoint::kSecond, 0xFFFFFFFF);
    wr32(record + Checkpoint::kThird, 0xFFFFFFFF);
    vavodo_call_cdecl(sub_000D24F0, kRa + 32, {record});
    vavodo_locals_release(mark);
}

void world_start(uint32_t self) {
    vavodo_call(sub_000D1A70, kRa + 33);
    g_ecx = self + P::kScene;
    // The argument is still the result of sub_000D1A70; setting g_ecx in between does not touch
    // g_eax.
    vavodo_call_args(sub_000F2C50, kRa + 34, {g_eax});
    vavodo_call(sub_000C32D0, kRa + 35);
    vavodo_call(sub_000C3030, kRa + 36);
    vavodo_call(sub_000C3880, kRa + 37);
    vavodo_call(sub_000C3610, kRa + 38);
    vavodo_call(sub_000CF4B0, kRa + 39);
    vavodo_call(sub_00021B40, kRa + 40);
    vavodo_call(sub_00023ED0, kRa + 41);
    vavodo_call(sub_00023770, kRa + 42);
    vavodo_call(sub_00022810, kRa + 43);
    vavodo_call(sub_000E5FD0, kRa + 44);
}

// A film name of 0 means no film. The tweak clears both names, while a reached checkpoint clears
// the intro alone: with id 3 the intro is skipped and the outro is still there for sub_0007B6B0.
// This must follow forced_checkpoint so that a forced id counts too.
void films(uint32_t self) {
    const uint32_t level = level_number(kRa + 45);
    vavodo_call_cdecl(sub_000D1BD0, kRa + 46, {level});
    wr32(self + P::kIntroFilm, g_eax);
    vavodo_call_cdecl(sub_000D1BE0, kRa + 47, {level});
    wr32(self + P::kOutroFilm, g_eax);
    if (const uint32_t t = tweak(kNoFilmsTweak, kRa + 48); t != 0 && rd32(t) != 0) {
        wr32(self + P::kIntroFilm, 0);
        wr32(self + P::kOutroFilm, 0);
    }
    if (checkpoint_id(kRa + 50) > 0) wr32(self + P::kIntroFilm, 0);
}

void place_objects(uint32_t self) {
    on_scene(self, sub_000F5E50, kRa + 51);
    deliver_messages(kRa + 52);
    on_scene(self, sub_000F55E0, kRa + 53);
    on_scene(self, sub_000F2630, kRa + 54);
    vavodo_call(sub_0004C260, kRa + 55);
    vavodo_call(sub_0004D940, kRa + 56);
    // Zeroing the first byte empties the name buffer that sub_0007C1A0 fills, so a film requested
    // by the calls above is dropped.
    wr8(kFilmRequest, 0);
    vavodo_call(sub_000E6DC0, kRa + 57);
}

void intro_film(uint32_t name) {
    g_ecx = rd32(P::kSceneAddress);
    vavodo_call_args(sub_000F5530, kRa + 70, {kFilmPlacementKind, kIntroPlacement});
    // The placement has to be saved now, since the following calls overwrite g_eax before the film
    // call needs it.
    const uint32_t placed = g_eax;
    vavodo_call_cdecl(sub_000C3740, kRa + 71, {1});
    vavodo_call_cdecl(sub_000D28A0, kRa + 72, {name});
    // The lookup answers in the low byte and the film call takes the inverse: 1 becomes 0,
    // anything else becomes 1.
    const uint32_t not_found = (g_eax & 0xFF) == 1 ? 0 : 1;
    vavodo_call_cdecl(sub_000C3070, kRa + 73, {0, vavodo_bits(-1.0f)});
    vavodo_call_cdecl(sub_000E8B70, kRa + 74, {name, not_found, 0, placed});
    vavodo_call_cdecl(sub_000D2840, kRa + 75, {name});
    vavodo_call(sub_000C30A0, kRa + 76);
    vavodo_call_cdecl(sub_000CC3A0, kRa + 77, {vavodo_bits(-1.0f)});
    vavodo_call_cdecl(sub_000CC3F0, kRa + 78, {rd32(kHudBarsTarget)});
    // Undoes the call with 1 made before the film, so the two must stay paired on every path
    // through here.
    vavodo_call_cdecl(sub_000C3740, kRa + 79, {0});
}

// The player's position argument and place, the hero's experience and the
// kept words of its record, from the reached checkpoint.
void restore_checkpoint() {
    vavodo_call(sub_000D24E0, kRa + 90);
    const uint32_t record = g_eax;
    const int32_t position = static_cast<int32_t>(rd32(record + Checkpoint::kSecond));
    // Zero and negative words mean nothing to restore, which is why the word is compared as
    // signed.
    if (position > 0) vavodo_vcall_args(rd32(kPlayer), kPlayerRestoreSlot, kRa + 91, {rd32(record + Checkpoint::kSecond)});
    // The player's field is 16 bits wide, so the low half of the word is stored: 0x00010005 would
    // arrive as 5.
    if (static_cast<int32_t>(rd32(record + Checkpoint::kThird)) > 0)
        wr16(rd32(kPlayer) + kPlayerPlace, static_cast<uint16_t>(rd32(record + Checkpoint::kThird)));
    g_ecx = hero_record(kRa + 92);
    // The record holds an integer but the callee takes a float, so the value is converted first
    // and then passed as its bit pattern.
    const float experience = static_cast<float>(static_cast<int32_t>(rd32(record + Checkpoint::kPlayer)));
    vavodo_call_args(sub_0009DD90, kRa + 93, {vavodo_bits(experience)});
    // Eight consecutive words move: i = 0 copies +0x10 to +0x94 and i = 7 copies +0x2C to +0xB0.
    // The hero record is asked for again each time, and the return address grows with i, taking
    // kRa + 94 to kRa + 101.
    for (uint32_t i = 0; i < kHeroCopyWords; i++) {
        const uint32_t hero = hero_record(kRa + 94 + i);
        wr32(hero + kHeroCopyTo + 4 * i, rd32(record + kHeroCopyFrom + 4 * i));
    }
}

void hooks(uint32_t self) {
    // Hero and level go into locals because each call replaces g_eax; the result of sub_000D2310
    // can be used straight from the register below.
    const uint32_t hero = hero_record(kRa + 110);
    const uint32_t level = level_number(kRa + 111);
    vavodo_call(sub_000D2310, kRa + 112);
    g_ecx = hero + kHeroExtras;
    vavodo_call_args(sub_0009D3C0, kRa + 113, {level, g_eax});
    on_scene(self, sub_000F2670, kRa + 114);
    on_scene(self, sub_000F2640, kRa + 115);
    g_ecx = self + P::kSceneView;
    vavodo_call(sub_0004F310, kRa + 116);
    vavodo_call_cdecl(sub_000DFFE0, kRa + 117, {1});
}

}  // namespace

// ecx this; (previous screen id), pops 4.
void sub_0007CAD0() {
    // Both inputs are taken first, as g_ecx is reused for nearly every object called below.
    const uint32_t self = g_ecx, prev = vavodo_arg(0);
    controller_origin(prev);
    vavodo_call(sub_000C30A0, kRa + 2);
    vavodo_call_cdecl(sub_000D27F0, kRa + 3, {0});
    lists_and_fade(self);
    wr32(self + P::kPreviousScreen, prev);
    // Coming from the save screen always resumes. Coming from the options resumes only while the
    // paused byte is set; with it clear, the level is started from the beginning.
    if (prev == kFromSaveScreen || (prev == kFromOptions && rd8(self + P::kPaused) != 0)) {
        resume();
        vavodo_ret(4);
        return;
    }
    const uint32_t level = level_number(kRa + 16);
    // Level 15 stands for no level: the lists and fade are ready by now, but nothing is loaded and
    // the fresh-start and pause fields stay as they were.
    if (level == kNoLevel) {
        vavodo_call(sub_000C3610, kRa + 17);
        vavodo_ret(4);
        return;
    }
    vavodo_call_cdecl(sub_000CFE40, kRa + 18, {level});
    // Installs sub_0007C270 as the loading screen's draw callback. It stays in place through the
    // load until sub_0007C1D0 passes 0 to the same function.
    vavodo_call_cdecl(sub_000E73F0, kRa + 20, {kLoadingDraw});
    vavodo_call_cdecl(sub_000E7340, kRa + 21, {kLoadingLevel});
    vavodo_call(sub_000E6070, kRa + 22);

    wr8(self + P::kPaused, 0);
    vavodo_call(sub_000522C0, kRa + 23);
    const uint32_t hero = hero_record(kRa + 24);
    wr32(hero + 0x04, 0);
    wr32(hero + 0x5C, 0);
    vavodo_call(sub_000D2D60, kRa + 25);
    vavodo_call_cdecl(sub_000CF3B0, kRa + 26, {0, 2});
    // Stays 1 unless the end menu's restart clears it. On leaving, sub_0007B6B0 calls sub_000D2490
    // only while it is set, so a restart skips that call.
    wr8(self + P::kFreshStart, 1);

    // Comes before forced_checkpoint, so this call cannot disturb a record stored from the tweak.
    if (checkpoint_id(kRa + 27) <= 0) vavodo_call(sub_000D2490, kRa + 28);
    forced_checkpoint();
    world_start(self);
    films(self);
    place_objects(self);

    vavodo_call(sub_000E94C0, kRa + 58);
    if ((g_eax & 0xFF) != 0) vavodo_call_cdecl(sub_000E9110, kRa + 59, {kStartFilm});
    // Ends the loading screen and removes its draw callback, which has to happen before the intro
    // film is shown.
    vavodo_call(sub_0007C1D0, kRa + 60);

    vavodo_call_cdecl(sub_000E1AA0, kRa + 61, {self + P::kSceneView});
    deliver_messages(kRa + 62);
    vavodo_call(sub_000C4090, kRa + 63);
    vavodo_call_cdecl(sub_000C3180, kRa + 64, {0});
    vavodo_call(sub_000D1030, kRa + 65);
    if ((g_eax & 0xFF) == 0) {
        vavodo_call(sub_000D12C0, kRa + 66);
        vavodo_call(sub_000E08D0, kRa + 67);
    }
    if (const uint32_t intro = rd32(self + P::kIntroFilm)) intro_film(intro);

    vavodo_call(sub_000E3540, kRa + 80);
    vavodo_call(sub_000E3540, kRa + 81);
    vavodo_call(sub_000E47D0, kRa + 82);
    wr8(self + P::kEndShown, 0);
    wr32(self + P::kPauseGuard, kPauseGuardFrames);
    deliver_messages(kRa + 83);
    // Uses the same id test that cleared the intro name in films, and waits until the world and
    // its objects are in place because it writes to the player and the hero.
    if (checkpoint_id(kRa + 84) > 0) restore_checkpoint();
    hooks(self);
    vavodo_ret(4);
}
