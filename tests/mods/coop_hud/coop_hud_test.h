// The fixture of the co-op HUD tests: the co-op combat fixture (guest
// machine, test clock, co-op slots, context and combat state back to their
// start) with every co-op HUD static back to its start, the runtime's HUD
// hooks and the menus' stand-in records cleared, the game's HUD planted
// from a template (the 21 lists, the status strip, the gauge array, the
// show flags), and a test override of the element draw that records each
// drawn element in draw order instead of drawing it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/hud_wide_hooks.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/menus/front_end.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"

namespace vavodo_test {

// One HUD item's fields as the co-op HUD reads them.
struct HudItemPlan {
    uint32_t kind = app::MenuElement::kPictureKind;
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t colour = 0xFFFFFFFFu;
    uint8_t shown = 1;
    int32_t font = 0;
    uint32_t picture = 0;
};

// An element as the element draw was asked to draw it.
struct DrawnItem {
    uint32_t element, ra;
    int32_t x, y, w, h;
    uint32_t colour;
    uint8_t shown;
    uint32_t texture;
    std::string text;  // low bytes of the UTF-16 units
};

// The runtime's HUD hooks back to nothing.
inline void reset_hud_hooks() {
    auto clear = [](xbox_hud_rect& r) {
        r.x0.store(0);
        r.x1.store(0);
        r.y0.store(0);
        r.y1.store(0);
        r.on.store(0);
    };
    clear(xbox_hud_excl);
    for (xbox_hud_rect& r : xbox_hud_excl_more) clear(r);
    clear(xbox_hud_right);
    for (auto& c : xbox_hud_own_col) c.store(0);
}

// An element's text: inline below 0x10000, else at its address (up to 127 units).
inline std::string hud_item_text(uint32_t element) {
    const uint32_t at = rd32(element + app::MenuElement::kText);
    const uint32_t from = at < 0x10000u ? element + app::MenuElement::kTextBuf : at;
    const uint32_t units = at < 0x10000u ? 64 : 127;
    std::string text;
    for (uint32_t i = 0; i < units; i++) {
        const uint16_t u = rd16(from + 2 * i);
        if (!u) break;
        text.push_back(static_cast<char>(u & 0xFF));
    }
    return text;
}

inline DrawnItem read_drawn(uint32_t element, uint32_t ra) {
    using E = app::MenuElement;
    return {element,
            ra,
            static_cast<int32_t>(rd32(element + E::kX)),
            static_cast<int32_t>(rd32(element + E::kY)),
            static_cast<int32_t>(rd32(element + E::kW)),
            static_cast<int32_t>(rd32(element + E::kH)),
            rd32(element + E::kColour),
            rd8(element + E::kOn),
            rd32(element + E::kPicture),
            hud_item_text(element)};
}

class CoopHudTest : public CoopCombatTest {
protected:
    using Base = CoopCombatTest;

    void SetUp() override {
        Base::SetUp();
        reset_all_hud();
        plant_hud();
        drawn_.clear();
        element_draw_ = std::make_unique<FakeFn>(0x000C8940, 0);
        element_draw_->body([this](const FakeCall& c) { drawn_.push_back(read_drawn(c.ecx, c.ra)); });
    }
    void TearDown() override {
        kinds_.clear();
        element_draw_.reset();
        reset_all_hud();
        Base::TearDown();
    }

    // Items of the template's lists beyond the strip and the gauges.
    static constexpr uint32_t kPicture = 0x02100000;  // texture objects of the template: kPicture + 0x40 * n

    // The game's HUD as a level starts it: every list at its live items with
    // its count, lists 0 and 1 shown, the HUD drawing; the status strip laid
    // out in the top-left corner and the gauge array below it.
    static void plant_hud() {
        for (int n = 0; n < HudModel::kLists; n++) {
            const app::HudComponent& g = app::Hud::kGroups[n];
            hud_list_set(n, g.live, g.items);
            wr32(hud_list_entry(n) + 8, g.templ);
            hud_list_set_on(n, n < 2 ? 1 : 0);
        }
        wr8(app::Hud::kDrawing, 1);
        for (uint32_t n = 0; n < HudModel::kStripItems; n++) plant_item(HudModel::strip_item(n), strip_plan(n));
        for (uint32_t k = 0; k < HudModel::kGaugeItems; k++) {
            HudItemPlan p;
            p.x = 30 + 12 * static_cast<int32_t>(k);
            p.y = 400;
            p.w = 10;
            p.h = 40;
            p.colour = 0xFF203040u + k;
            p.picture = kPicture + 0x40 * (40 + k);
            plant_item(HudModel::gauge_item(k), p);
        }
    }
    // The strip: the main picture, the teeth in three rows, the red and
    // green bars, the silver extension, the end piece, the quiver and the
    // ammo count.
    static HudItemPlan strip_plan(uint32_t n) {
        HudItemPlan p;
        p.picture = kPicture + 0x40 * n;
        p.colour = 0xFFFFFF00u | n;
        if (n == 0) p.x = 20, p.y = 20, p.w = 256, p.h = 64;
        else if (n == 7) p.x = 80, p.y = 44, p.w = 171, p.h = 8, p.kind = app::MenuElement::kRect, p.colour = 0xFF0000A0u;
        else if (n == 8) p.x = 80, p.y = 44, p.w = 171, p.h = 8, p.kind = app::MenuElement::kRect, p.colour = 0xFF00A000u;
        else if (n == 9) p.x = 251, p.y = 44, p.w = 1, p.h = 8, p.shown = 0;
        else if (n == 16) p.x = 270, p.y = 30, p.w = 24, p.h = 40;
        else if (n <= 22) {
            const int32_t row = n < 7 ? 0 : n < 16 ? 1 : 2, col = static_cast<int32_t>(n) - (row == 0 ? 1 : row == 1 ? 10 : 17);
            p.x = 90 + 27 * col, p.y = 60 + 8 * row, p.w = 24, p.h = 8, p.shown = 0;
        } else if (n == HudModel::kAmmoText) {
            p.kind = app::MenuElement::kTextBox, p.x = 60, p.y = 90, p.w = 40, p.h = 16, p.font = 3, p.picture = 0;
        } else {
            p.x = 20 + 4 * static_cast<int32_t>(n), p.y = 90, p.w = 32, p.h = 32;
        }
        return p;
    }
    static void plant_item(uint32_t at, const HudItemPlan& p) {
        using E = app::MenuElement;
        vavodo_fill(at, 0, E::kBytes);
        wr32(at + E::kKind, p.kind);
        wr32(at + E::kX, static_cast<uint32_t>(p.x));
        wr32(at + E::kY, static_cast<uint32_t>(p.y));
        wr32(at + E::kW, static_cast<uint32_t>(p.w));
        wr32(at + E::kH, static_cast<uint32_t>(p.h));
        wr32(at + E::kColour, p.colour);
        wr8(at + E::kOn, p.shown);
        wr32(at + E::kFont, static_cast<uint32_t>(p.font));
        wr32(at + E::kPicture, p.picture);
    }
    static int32_t item_i32(uint32_t at, uint32_t offset) { return static_cast<int32_t>(rd32(at + offset)); }
    // List n shown with its own table of these pieces (guest RAM the fixture gives back).
    uint32_t plant_list(int n, const std::vector<HudItemPlan>& pieces) {
        const uint32_t table = guest_ram(static_cast<uint32_t>(pieces.size() + 1) * HudModel::kItemBytes);
        for (size_t k = 0; k < pieces.size(); k++) plant_item(hud_item(table, static_cast<uint32_t>(k)), pieces[k]);
        hud_list_set(n, table, static_cast<uint32_t>(pieces.size()));
        hud_list_set_on(n, 1);
        return table;
    }
    // As the base's, and the HUD's own cached switches read again.
    void set_switch(const char* name, const char* value) {
        Base::set_switch(name, value);
        coop_hud_moves_reset_for_tests();
    }

    // The element draw's own override and body run instead of the recording
    // fake: each kind it draws ends in a fake that records the element.
    void record_element_kinds() {
        static constexpr uint32_t kKindTable = 0x000C9054;  // the element draw's code address per kind
        element_draw_.reset();
        for (uint32_t k = 0; k < 9; k++) {
            kinds_.push_back(std::make_unique<FakeFn>(0, 0));
            kinds_.back()->body([this](const FakeCall& c) { drawn_.push_back(read_drawn(c.ecx, c.ra)); });
            FakeVtable(kKindTable).slot(4 * k, *kinds_.back());
        }
    }
    // The drawn elements whose address lies in [from, from + items items).
    std::vector<DrawnItem> drawn_from(uint32_t from, uint32_t items) const {
        std::vector<DrawnItem> out;
        for (const DrawnItem& d : drawn_)
            if (d.element >= from && d.element < from + items * HudModel::kItemBytes) out.push_back(d);
        return out;
    }

    // The elements drawn since the test began (or the last clear).
    std::vector<DrawnItem> drawn_;
    std::unique_ptr<FakeFn> element_draw_;
    std::vector<std::unique_ptr<FakeFn>> kinds_;

private:
    static void reset_all_hud() {
        coop_hud_reset_for_tests();
        reset_hud_hooks();
        front_end_reset_for_tests();
    }
};

}  // namespace vavodo_test
