// The menu box the element draw hands to the text drawing, and the set-up
// and leave of the screen that loads the front-end package of kind 1.
#include "guest/screens/front_end_assets.h"
#include "guest/screens/screen_fade.h"

#include "runtime/vavodo.h"

using screens::ScreenFade;
using screens::each_package_entry;

namespace {

constexpr uint32_t kMenuBox = 0x003A7840;  // x, y, width, height
constexpr uint32_t kPackageName = 0x001B0938, kFadeSpeed = 0x00174054, kLoader = 0x004B8328;
constexpr uint32_t kAssetSlots = 0x004AB454, kAssetSlotCount = 9;
constexpr uint32_t kPackageKind = 1, kPictureCode = 350;
constexpr uint32_t kFades[] = {0x3D0, 0x3E0};
constexpr uint32_t kShown = 0x3F8;
constexpr uint32_t kSetUpRa = 0x0007E531;

}  // namespace

// (x, y, width, height), caller pops: eax the height, ecx y, edx the width.
void sub_0007E500_gen() {
    const uint32_t x = vavodo_arg(0), y = vavodo_arg(1), width = vavodo_arg(2), height = vavodo_arg(3);
    wr32(kMenuBox, x);
    wr32(kMenuBox + 4, y);
    wr32(kMenuBox + 8, width);
    wr32(kMenuBox + 12, height);
    g_eax = height;
    g_ecx = y;
    g_edx = width;
    vavodo_ret();
}

// ecx this. The package's pictures into the nine asset slots (the slot
// number comes from the package's text table), the fonts, both fades.
void sub_0007E530() {
    const uint32_t self = g_ecx;
    vavodo_call_cdecl(sub_000D3C00, kSetUpRa, {rd32(kPackageName), kPackageKind});
    {
        // The fill honours the guest's direction flag.
        const uint32_t edi = g_edi, ecx = g_ecx, eax = g_eax;
        g_edi = kAssetSlots;
        g_ecx = kAssetSlotCount;
        g_eax = 0;
        vavodo_rep_stos(4);
        g_edi = edi, g_ecx = ecx, g_eax = eax;
    }
    each_package_entry(kPackageKind, kSetUpRa + 1, [](uint32_t name, uint32_t value, uint32_t code) {
        if (code != kPictureCode) return;
        vavodo_vcall_args(rd32(kLoader), 0x2C, kSetUpRa + 5, {name, 0, 1});
        if (value < kAssetSlotCount)
            wr32(kAssetSlots + 4 * value, g_eax);
        else
            VAVODO_LOG_ONCE("[SCREEN] asset value %u beyond the 9 slots\n", value);
    });
    vavodo_call(sub_000E47D0, kSetUpRa + 6);
    vavodo_call(sub_0003F120, kSetUpRa + 7);
    vavodo_call_cdecl(sub_0003ED40, kSetUpRa + 8, {2});
    vavodo_call_cdecl(sub_0003FC60, kSetUpRa + 9, {0});
    for (uint32_t fade : kFades) {
        wr32(self + fade + ScreenFade::kState, 0);
        wr32(self + fade + ScreenFade::kSpeed, rd32(kFadeSpeed));
        g_ecx = self + fade;
        vavodo_call_args(sub_0003EBE0, kSetUpRa + 10, {0, 0, 0});
    }
    wr8(self + kShown, 0);
    vavodo_ret();
}

// The loading screen in mode 1, then the input reset.
void sub_0007E620() {
    vavodo_call_cdecl(sub_000E7340, 0x0007E621, {1});
    vavodo_call(sub_000E8320, 0x0007E622);
    vavodo_ret();
}
