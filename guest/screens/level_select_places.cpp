// The level-select map's place and hero questions: the per-place handle
// slots, which places are available, the highest one, how many heroes can
// be chosen, the lit markers and the picture a place shows.
#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using E = LevelEntry;
using Pr = LevelSelectProgress;

constexpr uint32_t kRuleTable = 0x00073B6C;

bool last_level_beaten(uint32_t ra) {
    vavodo_call(sub_00073960, ra);
    return (g_eax & 0xFF) != 0;
}

}  // namespace

// eax the end of the handle slots: the text state, the key-27 slot and every
// place's handle cleared.
void sub_000736D0() {
    vavodo_call(sub_0003ED30, 0x000736D1);
    wr32(E::kKey27Slot, 0);
    for (uint32_t n = 0; n < E::kCount; n++) wr32(E::at(n) + E::kHandle, 0);
    g_eax = E::at(E::kCount) + E::kHandle;
    vavodo_ret();
}

// eax the key-27 slot.
void sub_00073710() {
    g_eax = rd32(E::kKey27Slot);
    vavodo_ret();
}

// (handle, key): the handle into the first place carrying the key; eax that
// place's key field, or the end with ecx 28 when none does.
void sub_00073720() {
    const uint32_t handle = vavodo_arg(0), key = vavodo_arg(1);
    if (key == E::kKeyNone) {
        wr32(E::kKey27Slot, handle);
        vavodo_ret();
        return;
    }
    for (uint32_t n = 0; n < E::kCount; n++) {
        if (rd32(E::at(n) + E::kKey) == key) {
            wr32(E::at(n) + E::kHandle, handle);
            g_eax = E::at(n) + E::kKey;
            vavodo_ret();
            return;
        }
    }
    g_eax = E::at(E::kCount) + E::kKey;
    g_ecx = E::kCount;
    vavodo_ret();
}

// (value, key, index): the value into line table `index` of every object
// that belongs to the key. A place whose object is not loaded is passed over.
void sub_00073760() {
    const uint32_t value = vavodo_arg(0), key = vavodo_arg(1), index = vavodo_arg(2);
    const auto store = [&](uint32_t object, uint32_t ra) {
        if (object == 0) {
            VAVODO_LOG_ONCE("[LEVELSEL] no object loaded for key %u\n", key);
            return;
        }
        g_ecx = object;
        vavodo_call_args(sub_000DB940, ra, {value, index});
    };
    if (key == E::kKeyNone) {
        store(rd32(E::kKey27Slot), 0x00073761);
    } else {
        for (uint32_t n = 0; n < E::kCount; n++)
            if (rd32(E::at(n) + E::kKey) == key) store(rd32(E::at(n) + E::kHandle), 0x00073762);
    }
    vavodo_ret();
}

// The loading screen told a screen is left; ecx the pushed 1.
void sub_00073820() {
    vavodo_call_cdecl(sub_000E7340, 0x00073821, {1});
    g_ecx = 1;
    vavodo_ret();
}

// ecx this: the current level is 12 for the fixed-hero places, else the
// level the panel shows.
void sub_00073930() {
    const uint32_t self = g_ecx;
    const int32_t place = static_cast<int32_t>(rd32(self + LevelSelectScreen::kPlace));
    const bool fixed = place == 12 || place == 22 || place == 24 || place == 26;
    const uint32_t level = fixed ? 12 : rd32(self + LevelSelectScreen::kLevel);
    vavodo_call_cdecl(sub_000D1C00, 0x00073931, {level});
    vavodo_ret();
}

// al 1 when hero 1, 2 or 3 has beaten the last level.
void sub_00073960_gen() {
    const bool hit = any_hero_beat_level(Pr::kLastLevel, 0x00073961);
    vavodo_set_al(hit ? 1 : 0);
    vavodo_ret();
}

// (place): al 1 when the place is available, by its rule in the image's
// table; 28 and above are closed.
void sub_000739A0() {
    uint32_t place = vavodo_arg(0);
    for (;;) {
        if (place >= E::kCount) {
            g_eax = place & 0xFFFFFF00u;
            vavodo_ret();
            return;
        }
        const uint32_t rule = rd32(kRuleTable + 4 * place);
        bool open = false;
        switch (rule) {
        case 0x000739B7: place = 4; continue;
        case 0x000739BE: place = 6; continue;
        case 0x000739C5: place = 7; continue;
        case 0x000739D5: open = any_hero_beat_level(place - 1, 0x000739A1); break;
        case 0x00073A1A:
            open = last_level_beaten(0x000739A2) && any_hero_beat_level(Pr::kSecretLevel, 0x000739A3);
            break;
        case 0x00073A67:
        case 0x00073AAB:
        case 0x00073AEC: {
            const uint32_t hero = rule == 0x00073A67 ? 1 : rule == 0x00073AAB ? 2 : 3;
            const uint32_t via = rule == 0x00073A67 ? 7 : rule == 0x00073AAB ? 6 : 4;
            open = hero_banked_level(hero, 0x000739A4) >= 4 && place_available(via, 0x000739A5);
            break;
        }
        case 0x00073A8C:
        case 0x00073AD0:
        case 0x00073B19: {
            const uint32_t hero = rule == 0x00073A8C ? 1 : rule == 0x00073AD0 ? 2 : 3;
            open = rd8(Pr::kUnlockAll) != 0 ||
                   (last_level_beaten(0x000739A6) && hero_banked_level(hero, 0x000739A7) >= 9);
            break;
        }
        case 0x00073B22: open = true; break;
        case 0x00073B53: open = hero_beat_level(Pr::kFourthHeroLevel, 4, 0x000739A8); break;
        default: vavodo_ijump(rule); return;
        }
        vavodo_set_al(open ? 1 : 0);
        vavodo_ret();
        return;
    }
}

// eax the highest available place of 12..0, 0 when none.
void sub_00073BE0() {
    for (int32_t p = 12; p >= 0; p--) {
        if (place_available(static_cast<uint32_t>(p), 0x00073BE1)) {
            g_eax = static_cast<uint32_t>(p);
            vavodo_ret();
            return;
        }
    }
    g_eax = 0;
    vavodo_ret();
}

// ecx ignored: the marker of every available place lit.
void sub_00073C10() {
    for (uint32_t p = 0; p < E::kCount; p++) {
        if (!place_available(p, 0x00073C11)) continue;
        show_map_element(place_marker_element(p), 1, 0x00073C12);
    }
    vavodo_ret();
}

// ecx this; eax the asset slot the place's marker shows, kept as the chosen one.
void sub_00074EE0() {
    const uint32_t place = rd32(g_ecx + LevelSelectScreen::kPlace);
    const bool open = place_available(place, 0x00074EE1);
    const uint32_t v = rd32(PlaceMarker::at(place) + (open ? PlaceMarker::kAvailable : PlaceMarker::kClosed));
    g_eax = rd32(FrontEndAssetSlots::at(v));
    wr32(FrontEndAssetSlots::kChosen, g_eax);
    vavodo_ret();
}

// eax the number of heroes to choose from: 4 once the last level and the
// secret level are beaten.
void sub_00074F20() {
    g_eax = level_select_hero_count(0x00074F21);
    vavodo_ret();
}

namespace {

// The element blocks the map copies from the image's templates.
struct TemplateCopy {
    uint32_t source, destination, count;
};
constexpr TemplateCopy kTemplates[] = {{0x001A4B90, 0x00429B20, 74},
                                       {0x001A8B28, 0x004304D8, 8},
                                       {0x001A9208, 0x0042DAB8, 8},
                                       {0x001A98E8, 0x0042E198, 41}};
constexpr uint32_t kElementBytes = 220;

// ecx this. Entry 0x000737C2: the first copy's four arguments pushed over
// the saved esi, ecx this.
void body_000737B0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto first_copy;
    }
    vavodo_push32(g_esi);
    vavodo_push32(kElementBytes);
    vavodo_push32(kTemplates[0].count);
    vavodo_push32(kTemplates[0].destination);
    vavodo_push32(kTemplates[0].source);
first_copy:
    VAVODO_LABEL(0x000737C2);
    g_esi = g_ecx;
    vavodo_call(sub_000C88A0, 0x000737B1);
    g_esp += 16;
    for (uint32_t k = 1; k < 4; k++) {
        vavodo_call_cdecl(sub_000C88A0, 0x000737B1 + k,
                          {kTemplates[k].source, kTemplates[k].destination, kTemplates[k].count, kElementBytes});
    }
    wr32(g_esi + LevelSelectScreen::kFade, 0);
    g_esi = vavodo_pop32();
    vavodo_ret();
}

constexpr uint32_t kSoundTable = 0x0007391C;
constexpr uint32_t kRoom = 0x0049F440;

}  // namespace

void sub_000737B0() { body_000737B0(0); }
void sub_000737C2() { body_000737B0(1); }

// ecx this: the chosen figure's action in the room and its sound, which
// replaces the sound it played before.
void sub_00073830_gen() {
    const uint32_t self = g_ecx;
    const uint32_t slot = rd32(self + LevelSelectScreen::kHeroSlot);
    if (slot >= 4) {
        vavodo_ret();
        return;
    }
    const uint32_t target = rd32(kSoundTable + 4 * slot);
    uint32_t item = 0, sound = 0;
    switch (target) {
    case 0x00073846: item = 0, sound = 2728; break;
    case 0x00073853: item = 1, sound = 2732; break;
    case 0x00073896: item = 2, sound = 2730; break;
    case 0x000738D9: item = 3, sound = 2728; break;
    default: vavodo_ijump(target); return;
    }
    g_ecx = kRoom;
    vavodo_call_args(sub_000CA960, 0x00073831, {item, 37, 0, 100});
    vavodo_call_cdecl(sub_000C36E0, 0x00073832, {rd32(self + LevelSelectScreen::kHeroSound)});
    vavodo_call_cdecl(sub_000C3640, 0x00073833, {sound, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
    wr32(self + LevelSelectScreen::kHeroSound, g_eax);
    vavodo_ret();
}
