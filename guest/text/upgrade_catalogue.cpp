// The upgrade catalogue's tests (owned, available, affordable) and the two
// item lists of the current tab: names in list A, costs in list B, each
// item coloured by its state.
#include "guest/text/string_tables.h"
#include "guest/text/upgrade_shop.h"
#include "guest/text/upgrade_shop_calls.h"
#include "runtime/vavodo.h"

using namespace text;
using namespace text::shop;

namespace {

using U = UpgradeShopScreen;
using R = UpgradeRecord;

constexpr HeroTable kAffordableTable{0x0006E338, 0x0006E2E6, 0x0006E2ED, 0x0006E2F4, 0x0006E2FB};
constexpr HeroTable kAvailableTable{0x0006E3F8, 0x0006E367, 0x0006E36E, 0x0006E375, 0x0006E37C};
constexpr HeroTable kOwnedTable{0x0006E474, 0x0006E426, 0x0006E42D, 0x0006E434, 0x0006E43B};
constexpr HeroTable kListsTable{0x0006F220, 0x0006EFAB, 0x0006EFB2, 0x0006EFB9, 0x0006EFC0};

constexpr uint32_t kFreeOrOwnedText = 207, kPointsSuffix = 5;
constexpr uint32_t kScratchUnits = 64;

// The record of item in the current tab of the hero through a table.
uint32_t record_of(uint32_t self, int32_t item, const HeroTable& table, int32_t h, uint32_t ra) {
    const int32_t base = hero_base(table, h, ra);
    return R::at(base, static_cast<int32_t>(rd32(self + U::kTab)), item);
}

// The cost of a record with the points suffix, cut to the record's cost
// text: the suffix is package text, so it may not fit.
void write_cost_text(uint32_t rec, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(2 * kScratchUnits, 4);
    const uint32_t text = rec + R::kCostText;
    vavodo_call_cdecl(sub_000C91A0, ra, {scratch, rd32(rec + R::kCost)});
    wr16(scratch + 2 * (kScratchUnits - 1), 0);
    vavodo_call_cdecl(sub_000C90D0, ra + 1, {text, scratch, R::kCostTextUnits});
    const uint32_t used = vavodo_guest_wstrlen(text, R::kCostTextUnits);
    if (used + 1 < R::kCostTextUnits) {
        const uint32_t suffix = game_text(kPointsSuffix, ra + 2);
        vavodo_call_cdecl(sub_000C90D0, ra + 3, {text + 2 * used, suffix, R::kCostTextUnits - used});
    }
    vavodo_locals_release(mark);
}

}  // namespace

// ecx shop; (item): eax 1 when the hero owns the item's upgrade; pops 4.
void sub_0006E410() {
    const uint32_t self = g_ecx;
    const int32_t item = static_cast<int32_t>(vavodo_arg(0));
    const int32_t h = hero_id(0x0006E411);
    const uint32_t rec = record_of(self, item, kOwnedTable, h, 0x0006E412);
    g_eax = owns(static_cast<int32_t>(rd32(rec + R::kId)), h, 0x0006E413) ? 1 : 0;
    vavodo_ret(4);
}

// ecx shop; (item): al 1 when both prerequisites are owned and the hero's
// level reaches the item's (unsigned); pops 4.
void sub_0006E350() {
    const uint32_t self = g_ecx;
    const int32_t item = static_cast<int32_t>(vavodo_arg(0));
    const int32_t h = hero_id(0x0006E351);
    const uint32_t rec = record_of(self, item, kAvailableTable, h, 0x0006E352);
    uint8_t answer = 0;
    const int32_t first = static_cast<int32_t>(rd32(rec + R::kNeeds1));
    const int32_t second = static_cast<int32_t>(rd32(rec + R::kNeeds2));
    if ((first == -1 || owns(first, h, 0x0006E353)) && (second == -1 || owns(second, h, 0x0006E354))) {
        const uint32_t level = static_cast<uint32_t>(hero_level(h, 0x0006E355));
        answer = rd32(rec + R::kMinLevel) <= level ? 1 : 0;
    }
    vavodo_set_al(answer);
    vavodo_ret(4);
}

// ecx shop; (item): al 1 when the points reach the item's cost (signed); pops 4.
void sub_0006E2D0() {
    const uint32_t self = g_ecx;
    const int32_t item = static_cast<int32_t>(vavodo_arg(0));
    const int32_t h = hero_id(0x0006E2D1);
    const uint32_t rec = record_of(self, item, kAffordableTable, h, 0x0006E2D2);
    const int32_t points = upgrade_points(h, 0x0006E2D3);
    vavodo_set_al(static_cast<int32_t>(rd32(rec + R::kCost)) <= points ? 1 : 0);
    vavodo_ret(4);
}

// ecx shop: lists A and B rebuilt for the current tab, up to the end mark
// and at most ten items, then wrap 0 and six rows on each.
void sub_0006EF90() {
    const uint32_t self = g_ecx, a = self + U::kListA, b = self + U::kListB;
    g_ecx = a;
    vavodo_call(sub_000D04B0, 0x0006EF91);
    g_ecx = b;
    vavodo_call(sub_000D04B0, 0x0006EF92);
    const int32_t h = hero_id(0x0006EF93);
    for (int32_t item = 0; item < static_cast<int32_t>(R::kPerCategory); item++) {
        const uint32_t rec = record_of(self, item, kListsTable, h, 0x0006EF94);
        if (static_cast<int32_t>(rd32(rec + R::kId)) == R::kEndMark) break;
        const uint32_t name = game_text(rd32(rec + R::kName), 0x0006EF95);
        g_ecx = a;
        vavodo_call_args(sub_000D0510, 0x0006EF96, {name});
        const bool owned = owns(static_cast<int32_t>(rd32(rec + R::kId)), h, 0x0006EF97);
        uint32_t cost_text;
        if (rd32(rec + R::kCost) == 0 || owned) {
            cost_text = game_text(kFreeOrOwnedText, 0x0006EF98);
        } else {
            write_cost_text(rec, 0x0006EF99);
            cost_text = rec + R::kCostText;
        }
        g_ecx = b;
        vavodo_call_args(sub_000D0510, 0x0006EF9D, {cost_text});
        uint32_t colour = ShopColours::kOwned;
        if (!owned) {
            g_ecx = self;
            vavodo_call_args(sub_0006E350, 0x0006EF9E, {static_cast<uint32_t>(item)});
            colour = (g_eax & 0xFF) != 0 ? ShopColours::kAvailable : ShopColours::kLocked;
        }
        g_ecx = a;
        vavodo_call_args(sub_000D05D0, 0x0006EF9F, {static_cast<uint32_t>(item), colour});
        g_ecx = b;
        vavodo_call_args(sub_000D05D0, 0x0006EFA0, {static_cast<uint32_t>(item), colour});
    }
    const uint32_t lists[] = {a, b};
    for (uint32_t list : lists) {
        g_ecx = list;
        vavodo_call_args(sub_000D06C0, 0x0006EFA1, {0});
        g_ecx = list;
        vavodo_call_args(sub_000D06E0, 0x0006EFA2, {6});
    }
    vavodo_ret();
}
