// The hero preview of a front-end visit: the hero's model placed under a
// fixed screen point, dimmed when the selected upgrade is out of reach, and
// the selected upgrade's demonstration played one animation at a time, the
// idle animation kept otherwise.
#include "guest/text/upgrade_shop.h"
#include "guest/text/upgrade_shop_calls.h"
#include "runtime/vavodo.h"

using namespace text;
using namespace text::shop;

namespace {

using U = UpgradeShopScreen;
using R = UpgradeRecord;

constexpr HeroTable kPreviewTable{0x0006E820, 0x0006E5DA, 0x0006E5E1, 0x0006E5E8, 0x0006E5EF};
constexpr uint32_t kIdleTable = 0x0006E1C4;
constexpr uint32_t kIdleOwnItem = 0x0006E155, kIdleSharedItem = 0x0006E187;
constexpr uint32_t kMatrixBytes = 64, kPointBytes = 16;
constexpr uint32_t kDimmed = 0x3ECCCCCD;  // 0.4

bool animation_ended(uint32_t item, uint32_t ra) {
    g_ecx = ShopWorld::kRoom;
    vavodo_call_args(sub_000CA9A0, ra, {item});
    return (g_eax & 0xFF) != 0;
}

void start_animation(uint32_t item, uint32_t anim, uint32_t c, uint32_t d, uint32_t ra) {
    g_ecx = ShopWorld::kRoom;
    vavodo_call_args(sub_000CA960, ra, {item, anim, c, d});
}

}  // namespace

// ecx unused: the hero's idle animation started again once the current one
// has ended, unless it is already the idle one.
void sub_0006E140() {
    const int32_t h = hero_id(0x0006E141);
    if (static_cast<uint32_t>(h - 1) > 3) {
        vavodo_ret();
        return;
    }
    const uint32_t target = rd32(kIdleTable + 4 * static_cast<uint32_t>(h - 1));
    uint32_t item, idle;
    switch (target) {
    case kIdleOwnItem: item = static_cast<uint32_t>(h - 1), idle = 34; break;
    case kIdleSharedItem: item = 2, idle = 160; break;
    default: vavodo_icall(target, 0x0006E142); vavodo_ret(); return;
    }
    if (animation_ended(item, 0x0006E143)) {
        g_ecx = ShopWorld::kRoom;
        vavodo_call_args(sub_000CA9E0, 0x0006E144, {item});
        if (g_eax != idle) start_animation(item, idle, 1, 0, 0x0006E145);
    }
    vavodo_ret();
}

// ecx shop: the preview of one frame.
void sub_0006E5B0() {
    const uint32_t self = g_ecx;
    const int32_t hero = hero_id(0x0006E5B1);
    const uint32_t h = static_cast<uint32_t>(hero - 1);
    const int32_t base = hero_base(kPreviewTable, hero, 0x0006E5B2);
    const int32_t sel = selected(self + U::kListA, 0x0006E5B3);

    const uint32_t mark = g_esp;
    const uint32_t matrix = vavodo_locals(kMatrixBytes, 16);
    const uint32_t p = vavodo_locals(kPointBytes, 16), q = vavodo_locals(kPointBytes, 16);
    for (uint32_t e = 0; e < 16; e++) wr32(matrix + 4 * e, e % 5 == 0 ? 0x3F800000 : 0);
    g_ecx = matrix;
    vavodo_call_args(sub_00025800, 0x0006E5B4, {0, 0, 0});
    for (uint32_t c = 0; c < 3; c++) wr32(p + 4 * c, rd32(matrix + 48 + 4 * c));
    wr32(p + 12, rd32(ShopConstants::kOne));
    g_ecx = ShopWorld::kPreviewView;
    vavodo_call_args(sub_000CAEF0, 0x0006E5B5, {514, 315, q, vavodo_bits(20.0f)});
    for (uint32_t c = 0; c < 4; c++)
        wrf(p + 4 * c, vavodo_f32(static_cast<double>(rdf(p + 4 * c)) + rdf(q + 4 * c)));
    g_ecx = ShopWorld::kRoom;
    vavodo_call_args(sub_000CAA10, 0x0006E5B6, {h, p});

    const uint32_t rec = R::at(base, static_cast<int32_t>(rd32(self + U::kTab)), sel);
    uint32_t alpha = 0x3F800000;
    if (!owns(static_cast<int32_t>(rd32(rec + R::kId)), hero, 0x0006E5B7)) {
        g_ecx = self;
        vavodo_call_args(sub_0006E350, 0x0006E5B8, {static_cast<uint32_t>(sel)});
        if ((g_eax & 0xFF) == 0) alpha = kDimmed;
    }
    g_ecx = ShopWorld::kRoom;
    vavodo_call_args(sub_000CAAD0, 0x0006E5B9, {h, alpha});
    vavodo_locals_release(mark);

    bool idle = true;
    const int32_t demo = static_cast<int32_t>(rd32(rec + R::kDemo));
    if (rd8(self + U::kListFocus) != 0 && demo != -1) {
        // A set ends after its eighth animation even without its -1.
        const uint32_t j = rd32(self + U::kPreviewStep);
        const uint32_t anim = j < ShopDemo::kPerSet
                                  ? rd32(ShopDemo::kAnimations + 4 * (ShopDemo::kPerSet * static_cast<uint32_t>(demo) + j))
                                  : 0xFFFFFFFFu;
        if (anim != 0xFFFFFFFFu) {
            idle = false;
            if (j == 0 || animation_ended(h, 0x0006E5BA)) {
                start_animation(h, anim, 0, 100, 0x0006E5BB);
                wr32(self + U::kPreviewStep, j + 1);
            }
        }
    }
    if (idle) {
        g_ecx = self;
        vavodo_call(sub_0006E140, 0x0006E5BC);
    }
    vavodo_ret();
}
