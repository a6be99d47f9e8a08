// The HUD's templates as the HUD tests and the play frame benchmark plant
// them (the game image holds the real ones): every item a kind the element
// draw passes over but eight rectangles, told apart by their y, each shown
// but the level-up pictures of component 1; the group table naming every
// component's live items; and the element draw's table of kind cases.
#pragma once
#include <cstdint>

#include "guest/app/hud.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

struct HudTemplates {
    static constexpr uint32_t kRectCase = 0x000C8A3F, kPictureCase = 0x000C8A67;
    static constexpr uint32_t kKindTable = 0x0C9054;
    static constexpr uint32_t kNothing = 9;  // a kind the element draw passes over
    struct Drawn {
        uint32_t component, n;
        int32_t y;
    };
    static constexpr Drawn kRects[] = {{0, 0, 102}, {0, 7, 100}, {0, 8, 101}, {1, 11, 111}, {1, 12, 112},
                                       {2, 1, 121}, {2, 2, 122}, {10, 0, 130}};

    static void plant() {
        using app::Hud;
        using app::MenuElement;
        for (uint32_t c = 0; c < Hud::kComponents; c++) {
            const app::HudComponent& g = Hud::kGroups[c];
            for (uint32_t n = 0; n < g.items; n++) wr32(g.templ + MenuElement::kBytes * n + MenuElement::kKind, kNothing);
            wr32(Hud::kGroupTable + Hud::kGroupEntryBytes * c, g.live);
            wr32(Hud::kGroupTable + Hud::kGroupEntryBytes * c + 4, g.items);
        }
        for (const Drawn& d : kRects) {
            const uint32_t t = Hud::kGroups[d.component].templ + MenuElement::kBytes * d.n;
            const uint32_t words[] = {1, 300, static_cast<uint32_t>(d.y), 40, 4};
            for (uint32_t k = 0; k < 5; k++) wr32(t + MenuElement::kKind + 4 * k, words[k]);
            wr32(t + MenuElement::kColour, 0xFF808080);
            wr8(t + MenuElement::kOn, d.component == 1 ? 0 : 1);
        }
        wr32(kKindTable + 4, kRectCase);     // kind 1: the rectangle
        wr32(kKindTable + 8, kPictureCase);  // kind 2: a picture (none planted)
    }
};

}  // namespace vavodo_test
