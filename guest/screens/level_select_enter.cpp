// The level-select enter routine: music and area package by the screen
// left, the front-end assets loaded once per run, the cursor on the highest
// available place, the fade, the room sounds and the panels.
#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"

#include "guest/script/case_rank.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = LevelSelectScreen;

constexpr uint32_t kSoundEngine = 0x006B4550;
constexpr uint32_t kRoom = 0x0049F440, kRoomObjects = 0x0049F470;
constexpr uint32_t kRoomViews[] = {0x0049F4C0, 0x0049FBE0};
constexpr uint32_t kTextView = 0x00430BD0;
constexpr uint32_t kLoader = 0x004B8328;
constexpr uint32_t kAssetKind = 3, kRoomPlace = 8;
constexpr uint32_t kFadeSpeed = 0x00173D90, kStartFloat = 0x00173D9C;
constexpr uint32_t kPackageScreens = 0xE8C;  // screens 2, 3, 7, 9, 10 and 11
constexpr uint32_t kClassBytes = 0x000769A8, kClassCases = 0x00076DE4;
constexpr uint32_t kCodeBegin = 0x000768C0;
constexpr uint32_t kEnterRa = 0x000768C1;

struct Asset {
    uint32_t name, value, code;
};

Asset asset(uint32_t i) {
    Asset a{};
    vavodo_call_cdecl(sub_000D3BB0, kEnterRa + 20, {i, kAssetKind});
    a.name = g_eax;
    vavodo_call_cdecl(sub_000D3B00, kEnterRa + 21, {i, kAssetKind});
    a.value = g_eax;
    vavodo_call_cdecl(sub_000D3B50, kEnterRa + 22, {i, kAssetKind});
    a.code = g_eax;
    return a;
}

uint32_t asset_count() {
    vavodo_call_cdecl(sub_000D3A10, kEnterRa + 23, {kAssetKind});
    return g_eax;
}

// The loader object's slot called with the arguments; 0 when no function
// answers there.
uint32_t load(uint32_t slot, std::initializer_list<uint32_t> args) {
    vavodo_vcall_args(rd32(kLoader), slot, kEnterRa + 24, args);
    return g_eax;
}

// Writes the value into a loaded object's field unless the loader gave none.
void set_field(uint32_t object, uint32_t offset, const Asset& a) {
    if (object == 0) {
        VAVODO_LOG_ONCE("[LEVELSEL] asset code %u: the loader gave no object\n", a.code);
        return;
    }
    wr32(object + offset, a.value);
}

void register_object(const Asset& a, uint32_t object) {
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(4, 4);
    g_ecx = kRoomObjects;
    vavodo_call_args(sub_000CAD90, kEnterRa + 25, {a.code, a.value, object, out});
    vavodo_locals_release(mark);
}

void load_asset(const Asset& a) {
    const uint32_t code = a.code;
    if (code == 350 || code == 351 || code == 352) {
        if (code != 350) {
            vavodo_call(sub_000F0FA0, kEnterRa + 26);
            if (g_eax != code - 350) return;
        }
        wr32(FrontEndAssetSlots::at(a.value), load(0x2C, {a.name, 0, 0}));
    } else if (code == 700) {
        g_ecx = kTextView;
        vavodo_call_args(sub_000CAE90, kEnterRa + 27, {0, 0, 0});
        g_ecx = LevelSelectProgress::kElementArray;
        vavodo_call_args(sub_000CB0B0, kEnterRa + 28, {a.name, kTextView});
    } else if (code == 800) {
        vavodo_call_cdecl(sub_0003F180, kEnterRa + 29, {a.value, a.name, 0});
    } else if (code == 905) {
        const uint32_t object = load(0x24, {a.name});
        set_field(object, 4, a);
        vavodo_call_cdecl(sub_00073720, kEnterRa + 30, {object, a.value});
    } else if (code == 1050) {
        const uint32_t object = load(0x14, {a.name});
        set_field(object, 4, a);
        register_object(a, object);
    } else if (code >= 1100 && code <= 1350) {
        const uint32_t word = rd32(kClassCases + 4 * rd8(kClassBytes + code));
        const int32_t k = script::case_rank(kClassCases, 4, word, kCodeBegin, kClassCases, 4);
        if (k < 0) {
            vavodo_icall(word, kEnterRa + 31);
        } else if (k == 0 || k == 2) {
            const uint32_t object = load(k == 0 ? 0x18 : 0x1C, {a.name});
            set_field(object, 4, a);
            register_object(a, object);
        } else if (k == 1) {
            const uint32_t object = load(0x2C, {a.name, a.value, 0});
            set_field(object, 8, a);
            register_object(a, object + 4);
        }
    }
}

void load_assets() {
    vavodo_call(sub_000736D0, kEnterRa + 4);
    const uint32_t edi = g_edi, ecx = g_ecx, eax = g_eax;
    g_edi = FrontEndAssetSlots::kTable;
    g_ecx = FrontEndAssetSlots::kCount;
    g_eax = 0;
    vavodo_rep_stos(4);
    g_edi = edi, g_ecx = ecx, g_eax = eax;
    for (uint32_t view : kRoomViews) {
        g_ecx = view;
        vavodo_call_args(sub_000CAE90, kEnterRa + 5, {0, 0, 0});
    }
    g_ecx = kRoom;
    vavodo_call_args(sub_000CA6D0, kEnterRa + 6, {kRoomViews[1], kRoomPlace});
    for (uint32_t i = 0; i < asset_count(); i++) load_asset(asset(i));
    for (uint32_t i = 0; i < asset_count(); i++) {
        const Asset a = asset(i);
        if (a.code == 906 || a.code == 907)
            vavodo_call_cdecl(sub_00073760, kEnterRa + 7, {a.name, a.value, a.code == 906 ? 1u : 2u});
    }
    wr32(FrontEndAssetSlots::kLoaded, 1);
    g_ecx = kRoom;
    vavodo_call(sub_000CAB50, kEnterRa + 8);
}

}  // namespace

// ecx this; (previous screen id).
void sub_000768C0() {
    const uint32_t self = g_ecx, previous = vavodo_arg(0);
    vavodo_call_cdecl(sub_000D27F0, kEnterRa, {1});
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EB440, kEnterRa + 1);
    bool package = false;
    if (previous == 4) {
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 2, {0, 0});
    } else if (previous == 6) {
        vavodo_call(sub_000C3030, kEnterRa + 3);
        vavodo_call(sub_000C35C0, kEnterRa + 11);
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 2, {1, 1});
        package = true;
    } else {
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 2, {0, 1});
        package = previous < 12 && (kPackageScreens >> previous & 1) != 0;
    }
    if (package) {
        vavodo_call(sub_000D1BC0, kEnterRa + 12);
        vavodo_call_cdecl(sub_000D3C00, kEnterRa + 13, {g_eax, 3});
    }
    if (rd32(FrontEndAssetSlots::kLoaded) == 0) load_assets();
    if (previous != 5 && previous != 11) {
        wr32(self + S::kPlace, highest_available_place(self, kEnterRa + 9));
        wr32(self + S::kLevel, highest_available_place(self, kEnterRa + 9));
    }
    wr32(self + S::kStartFloat, rd32(kStartFloat));
    wr32(self + S::kPanelMode, 1);
    wr8(self + S::kLeaving, 0);
    wr32(self + 4, 0);
    wr32(self + S::kEnterWord, 0);
    wr32(self + S::kHeroSlot, 0);
    wr8(self + S::kStartKind, 0);
    g_ecx = self + S::kFirstList;
    vavodo_call(sub_000C9200, kEnterRa + 14);
    vavodo_call(sub_000E7940, kEnterRa + 15);
    const uint32_t fade = self + S::kFade;
    wr32(fade + ScreenFade::kSpeed, rd32(kFadeSpeed));
    wr32(fade + ScreenFade::kState, 1);
    wr32(fade + ScreenFade::kAmount, 0);
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, kEnterRa + 16, {0, 0, 0});
    g_ecx = self;
    vavodo_call(sub_00074750, kEnterRa + 17);
    wr8(self + S::kEnterFlag, 0);
    vavodo_call_cdecl(sub_000C3640, kEnterRa + 18,
                      {2715, vavodo_bits(1.0f), 0, vavodo_bits(-1.0f), vavodo_bits(1.0f), 0});
    vavodo_call_cdecl(sub_000C3640, kEnterRa + 19,
                      {2716, vavodo_bits(1.0f), 0, vavodo_bits(1.0f), vavodo_bits(1.0f), 0});
    wr8(self + S::kTurning, 1);
    wr32(self + S::kHeroSound, 0xFFFFFFFFu);
    const bool fourth = any_hero_beat_level(LevelSelectProgress::kLastLevel, kEnterRa + 10) &&
                        any_hero_beat_level(LevelSelectProgress::kSecretLevel, kEnterRa + 10);
    g_ecx = kRoom;
    vavodo_call_args(sub_000CA430, kEnterRa + 32, {3, fourth ? 1u : 0u});
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call(sub_000CB880, kEnterRa + 33);
    g_ecx = self;
    vavodo_call(sub_00076440, kEnterRa + 34);
    for (uint32_t n = 40; n <= 44; n++) {
        g_ecx = LevelSelectProgress::kElementArray;
        vavodo_call_args(sub_000CB650, kEnterRa + 35, {n});
    }
    g_ecx = self + S::kSecondList;
    vavodo_call_args(sub_000C9240, kEnterRa + 36, {7});
    wr8(self + S::kSecondShown, 0);
    g_ecx = self;
    vavodo_call(sub_00073C10, kEnterRa + 37);
    g_ecx = self;
    vavodo_call(sub_00073C60, kEnterRa + 38);
    vavodo_call(sub_000E32A0, kEnterRa + 39);
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EC940, kEnterRa + 40);
    vavodo_call(sub_000C3610, kEnterRa + 41);
    vavodo_ret(4);
}
