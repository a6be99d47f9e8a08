// The element helpers: texts inline and in the pool (the slot left behind
// by an element copied afresh is taken again), one element drawn at once
// through the game's element draw, and the boss-bar tests.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "runtime/guest_context.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using E = app::MenuElement;

// Checks the co-op HUD's element and list helpers by planting guest memory, calling one helper and
// reading back what it left. The text tests follow an element from its template copy to a pool
// slot or its inline buffer, and a fresh copy drops the slot's pointer again. The draw tests
// compare registers, the recorded draws and the menus' frame capture around a single call. The
// boss-bar tests plant lists of pieces and read both the answer and `coop_bb_face`, which holds
// the portrait's piece index for each list and stays from one call to the next.
class HudElementText : public CoopHudTest {
protected:
    // `n` elements, each 220 bytes, from the template (a text box showing
    // "TEMPLATE" inline).
    uint32_t elements(uint32_t n) {
        const uint32_t first = guest_ram(n * E::kBytes);
        template_ = guest_ram(E::kBytes);
        HudItemPlan p;
        p.kind = E::kTextBox;
        plant_item(template_, p);
        const std::string t = "TEMPLATE";
        // The loop runs one step past the last letter to write the ending zero: eight letters and
        // the zero make nine 16-bit units.
        for (uint32_t i = 0; i <= t.size(); i++) wr16(template_ + E::kTextBuf + 2 * i, i < t.size() ? t[i] : 0);
        // The template must be complete by now, since each element is a plain copy of it.
        for (uint32_t i = 0; i < n; i++) recopy(first + E::kBytes * i);
        return first;
    }
    // Copies all 220 bytes as 55 words, the text pointer included. An element that had a pool slot
    // no longer points at it and shows the inline "TEMPLATE" again, while nothing tells the pool.
    void recopy(uint32_t element) {
        for (uint32_t at = 0; at < E::kBytes; at += 4) wr32(element + at, rd32(template_ + at));
    }
    uint32_t template_ = 0;
};

TEST_F(HudElementText, AnEmptyTextIsOneZeroUnitInlineAndInItsSlot) {
    const uint32_t e = elements(1);
    coop_el_text(e, "AB");
    const uint32_t slot = rd32(e + E::kText);
    EXPECT_GE(slot, 0x80000000u);  // the pool
    EXPECT_EQ(hud_item_text(e), "AB");
    coop_el_text(e, "");
    EXPECT_EQ(rd32(e + E::kText), slot);  // its own slot again
    EXPECT_EQ(rd16(slot), 0u);
    EXPECT_EQ(hud_item_text(e), "");

    set_switch("MK_COOP_TEXTINLINE", "");
    coop_el_text(e, "");
    EXPECT_EQ(rd32(e + E::kText), 0u);
    EXPECT_EQ(rd16(e + E::kTextBuf), 0u);
}

TEST_F(HudElementText, InlineTextsKeepFortyCharacters) {
    set_switch("MK_COOP_TEXTINLINE", "1");
    const uint32_t e = elements(1);
    // A pointer and a filled buffer are planted first, so that the cleared pointer, the ending
    // zero and the first untouched unit can each be told from what was there before.
    wr32(e + E::kText, 0x02000000);
    for (uint32_t i = 0; i < 64; i++) wr16(e + E::kTextBuf + 2 * i, 0xAAAA);
    const std::string text(45, 'x');
    // 46 characters go in. Units 0 to 39 keep the first 40, unit 40 gets the zero and unit 41
    // still holds 0xAAAA. The leading byte has its top bit set: widened with its sign it would
    // read 0xFFE9 instead of 0x00E9.
    coop_el_text(e, ("\xE9" + text).c_str());
    EXPECT_EQ(rd32(e + E::kText), 0u);
    EXPECT_EQ(rd16(e + E::kTextBuf), 0x00E9u);  // widened as it is
    EXPECT_EQ(rd16(e + E::kTextBuf + 2 * 39), static_cast<uint16_t>('x'));
    EXPECT_EQ(rd16(e + E::kTextBuf + 2 * 40), 0u);
    EXPECT_EQ(rd16(e + E::kTextBuf + 2 * 41), 0xAAAAu);
}

TEST_F(HudElementText, APooledTextStaysInsideItsSlot) {
    const uint32_t first = elements(2), second = first + E::kBytes;
    // Even an empty text takes a slot, which puts the second element's slot directly behind this
    // one.
    coop_el_text(first, "");
    coop_el_text(second, "next");
    const uint32_t slot = rd32(first + E::kText);
    // A slot is 256 bytes, or 128 units: at most 127 characters and the zero at unit 127. The
    // neighbour has to be adjacent here, or a text running over the end would not show up in
    // "next".
    ASSERT_EQ(rd32(second + E::kText), slot + 256);
    coop_el_text(first, std::string(200, 'y').c_str());
    const std::string shown = hud_item_text(first);
    EXPECT_GE(shown.size(), 126u);  // what the translation gives of it
    EXPECT_LE(shown.size(), 127u);
    EXPECT_EQ(shown.find_first_not_of('y'), std::string::npos);
    EXPECT_EQ(rd16(slot + 2 * 127), 0u);
    EXPECT_EQ(hud_item_text(second), "next");  // the slot after it untouched
}

// All 49 elements still point at their slots, so none can be taken back. Elements 0 to 46 have one
// each and element 47 gets the 48th; element 48 finds no other and writes over "T47".
TEST_F(HudElementText, FortyNineElementsAtOnceShareTheLastSlot) {
    const uint32_t first = elements(49);
    for (uint32_t i = 0; i < 49; i++) coop_el_text(first + E::kBytes * i, ("T" + std::to_string(i)).c_str());
    for (uint32_t i = 0; i < 47; i++) EXPECT_EQ(hud_item_text(first + E::kBytes * i), "T" + std::to_string(i)) << i;
    const uint32_t e47 = first + E::kBytes * 47, e48 = first + E::kBytes * 48;
    EXPECT_EQ(rd32(e47 + E::kText), rd32(e48 + E::kText));
    EXPECT_EQ(hud_item_text(e47), "T48");  // the latest text wins
    EXPECT_EQ(hud_item_text(e48), "T48");
}

TEST_F(HudElementText, SlotsOfElementsCopiedAfreshAreTakenAgain) {
    // Sixty elements over sixty frames, five of them given texts each frame
    // after every element was copied afresh from the template.
    constexpr uint32_t kElements = 60, kAtOnce = 5;
    // Sixty elements are more than the 48 slots, so giving each a slot for good would run out.
    // Only five hold one at a time, and that is enough if abandoned slots are found again.
    const uint32_t first = elements(kElements);
    for (uint32_t frame = 0; frame < kElements; frame++) {
        SCOPED_TRACE(frame);
        for (uint32_t i = 0; i < kElements; i++) recopy(first + E::kBytes * i);
        for (uint32_t j = 0; j < kAtOnce; j++) {
            // The window of five moves on by one element a frame and wraps: frame 58 gives texts
            // to elements 58, 59, 0, 1 and 2. Each text names its element and frame, so a stale or
            // shared slot shows as a wrong text.
            const uint32_t i = (frame + j) % kElements;
            coop_el_text(first + E::kBytes * i, ("E" + std::to_string(i) + "/" + std::to_string(frame)).c_str());
        }
        for (uint32_t j = 0; j < kAtOnce; j++) {
            const uint32_t i = (frame + j) % kElements;
            EXPECT_EQ(hud_item_text(first + E::kBytes * i), "E" + std::to_string(i) + "/" + std::to_string(frame));
        }
        // The element just past the window got no text this frame, in frame 58 element 3, so it
        // must show its fresh copy.
        EXPECT_EQ(hud_item_text(first + E::kBytes * ((frame + kAtOnce) % kElements)), "TEMPLATE");
    }
}

TEST_F(HudElementText, AnInvalidElementIsLeftAlone) {
    // The last address lies 16 bytes below 0x88000000, so an element that starts there would run
    // past it. The start address alone is not enough to judge by.
    for (uint32_t e : {0x0000FFFFu, 0x88000000u, 0x87FFFFF0u}) coop_el_text(e, "x");  // no write, no fault
}

class HudElementDraw : public CoopHudTest {
protected:
    // eax, ecx, edx, esp, ebx, esi, edi.
    static std::array<uint32_t, 7> seven(const vavodo_gpr_snapshot& r) {
        return {r.eax, r.ecx, r.edx, r.esp, r.ebx, r.esi, r.edi};
    }
};

TEST_F(HudElementDraw, AShownElementIsDrawnFromTheHudDrawsSiteWithTheRegistersKept) {
    const uint32_t e = HudModel::strip_item(7);
    // The menus' pointer tint, put on by the element hook before the draw
    // and taken off after it.
    const uint32_t colour = rd32(e + E::kColour);
    s_tint_el = e, s_tint_col = 0xFF4DDAF4;
    // Each register gets a value of its own, so that a lost or swapped one shows in the
    // comparison.
    g_eax = 0x11111111, g_ecx = 0x22222222, g_edx = 0x33333333, g_ebx = 0x44444444;
    g_esi = 0x55555555, g_edi = 0x66666666;
    const vavodo_gpr_snapshot before = vavodo_save_gprs();
    coop_el_draw(e);
    EXPECT_EQ(seven(vavodo_save_gprs()), seven(before));
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].element, e);
    EXPECT_EQ(drawn_[0].ra, 0x000CF48Cu);
    // The game's draw is entered with the stack one word lower, the room of the return address, as
    // after a real call.
    EXPECT_EQ(element_draw_->calls.at(0).esp, before.esp - 4);
    // The menus' frame capture holds it with the HUD draw's site.
    const int frame = front_end::s_cur;
    ASSERT_EQ(front_end::s_nel[frame], 1);
    EXPECT_EQ(front_end::s_el[frame][0], e);
    EXPECT_EQ(front_end::s_ret[frame][0], 0x000CF48Cu);
    // The draw saw the tint, yet the element's own colour is back in guest memory afterwards.
    EXPECT_EQ(drawn_[0].colour, 0xFF4DDAF4u);
    EXPECT_EQ(rd32(e + E::kColour), colour);
}

TEST_F(HudElementDraw, AHiddenElementIsNotDrawn) {
    const uint32_t e = HudModel::strip_item(7);
    wr8(e + E::kOn, 0);
    // Only the `kOn` byte decides whether the element is shown; a state word of all ones must not
    // bring it back.
    wr32(e + E::kState, 0xFFFFFFFF);  // other bytes set
    coop_el_draw(e);
    EXPECT_TRUE(drawn_.empty());
    EXPECT_EQ(front_end::s_nel[front_end::s_cur], 0);
}

TEST_F(HudElementDraw, TheGamesBodyRunsOnceBetweenTheMenuHooks) {
    element_draw_.reset();  // the game's body: a kind above 8 draws nothing
    const uint32_t e = HudModel::strip_item(7);
    wr32(e + E::kKind, 9);
    const vavodo_gpr_snapshot before = vavodo_save_gprs();
    coop_el_draw(e);
    EXPECT_EQ(seven(vavodo_save_gprs()), seven(before));
    EXPECT_EQ(front_end::s_nel[front_end::s_cur], 1);  // not the override's second call
}

// Plants piece lists around the two boss-bar rules: one for lists of exactly seven pieces, and a
// general one that looks for a frame and a portrait by place and size.
class HudBossBar : public CoopHudTest {
protected:
    static HudItemPlan piece(int32_t y, int32_t w, int32_t h) {
        HudItemPlan p;
        p.x = 300;
        p.y = y;
        p.w = w;
        p.h = h;
        return p;
    }
    // Seven pieces: the frame (piece 3) at y `frame_y` and the portrait
    // (piece 4), too low on screen for the general rule.
    static std::vector<HudItemPlan> seven(int32_t frame_y) {
        // The filler pieces are 10 by 10 at y 100 and fit neither the frame nor the portrait.
        std::vector<HudItemPlan> v(7, piece(100, 10, 10));
        v[3] = piece(frame_y, 256, 64);
        v[4] = piece(100, 64, 64);
        return v;
    }
    // `count` pieces with the frame at 1 and the portrait at 4.
    static std::vector<HudItemPlan> general(uint32_t count) {
        // Both pieces sit at the last y that passes, 39 for the frame and 59 for the portrait.
        // Piece 4 is written without a check, so `count` must be at least 5.
        std::vector<HudItemPlan> v(count, piece(100, 10, 10));
        v[1] = piece(39, 256, 64);
        v[4] = piece(59, 128, 64);
        return v;
    }
};

TEST_F(HudBossBar, TheSevenPieceRuleHoldsEvenWhenOnlyItCounts) {
    for (const char* only : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(only ? "MK_COOP_BOSSBAR7" : "both rules");
        set_switch("MK_COOP_BOSSBAR7", only);
        // Reset for each round, so that the 4 found below was written by this call.
        coop_bb_face[6] = -1;
        plant_list(6, seven(39));
        EXPECT_EQ(coop_is_bossbar(6), 1);
        EXPECT_EQ(coop_bb_face[6], 4);
    }
}

TEST_F(HudBossBar, AtY40TheSevenPiecesGoToTheGeneralRule) {
    std::vector<HudItemPlan> v = seven(40);
    v[0] = piece(10, 256, 64);  // a frame for the general rule, and 4 its portrait
    v[4] = piece(50, 64, 64);
    plant_list(6, v);
    // A wrong index to start with; reading 4 afterwards shows that the general rule stored its own
    // portrait.
    coop_bb_face[6] = 2;
    EXPECT_EQ(coop_is_bossbar(6), 1);
    EXPECT_EQ(coop_bb_face[6], 4);
    set_switch("MK_COOP_BOSSBAR7", "");
    EXPECT_EQ(coop_is_bossbar(6), 0);
}

TEST_F(HudBossBar, TheGeneralRuleNeedsAFrameAndAPortrait) {
    struct Case {
        const char* what;
        int piece;
        HudItemPlan plan;
        int answer;
    } cases[] = {
        {"the two as planted", 4, piece(59, 128, 64), 1},
        {"a square portrait", 4, piece(59, 64, 64), 1},
        {"a portrait at y 60", 4, piece(60, 128, 64), 0},
        {"a portrait 96 wide", 4, piece(59, 96, 64), 0},
        {"a portrait 65 high", 4, piece(59, 64, 65), 0},
        {"a frame at y 40", 1, piece(40, 256, 64), 0},
        {"a frame 255 wide", 1, piece(39, 255, 64), 0},
        {"a frame 63 high", 1, piece(39, 256, 63), 0},
    };
    // Each row changes one piece of an otherwise good list, so a refusal comes from that one
    // bound.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HudItemPlan> v = general(9);
        v[c.piece] = c.plan;
        plant_list(9, v);
        EXPECT_EQ(coop_is_bossbar(9), c.answer);
    }
}

TEST_F(HudBossBar, TheFirstFrameIsNotAPortraitAndTheFirstPortraitCounts) {
    std::vector<HudItemPlan> v = general(9);
    // Pieces 0 and 4 both have a portrait's shape. The answer 0 shows that the search starts at
    // the first piece and not behind the frame.
    v[0] = piece(20, 64, 64);  // before the frame
    plant_list(9, v);
    EXPECT_EQ(coop_is_bossbar(9), 1);
    EXPECT_EQ(coop_bb_face[9], 0);
}

TEST_F(HudBossBar, PieceCountsFromFiveToThirtyTwo) {
    for (uint32_t count : {4u, 5u, 32u, 33u}) {
        SCOPED_TRACE(count);
        // The list is built with at least five pieces and its count set afterwards, because
        // `general` writes piece 4 even when the count under test is 4.
        std::vector<HudItemPlan> v = general(count < 5 ? 5 : count);
        plant_list(9, v);
        hud_list_set(9, hud_list_table(9), count);
        EXPECT_EQ(coop_is_bossbar(9), count >= 5 && count <= 32 ? 1 : 0);
    }
}

TEST_F(HudBossBar, ListsZeroAndOneAndHiddenOrInvalidListsAreNoBossBars) {
    for (int n : {0, 1, 2, 20}) {
        SCOPED_TRACE(n);
        plant_list(n, general(9));
        EXPECT_EQ(coop_is_bossbar(n), n >= 2 ? 1 : 0);
        wr8(app::Hud::kShowFlags + n, 0);
        EXPECT_EQ(coop_is_bossbar(n), 0);
    }
    // List 20 was accepted above, so 21 is the first number past the end.
    EXPECT_EQ(coop_is_bossbar(21), 0);
    EXPECT_EQ(coop_is_bossbar(-1), 0);
    for (uint32_t table : {0x0000FFFFu, 0x88000000u, 0x87FFFFF0u, 0x87FFF000u}) {
        SCOPED_TRACE(table);
        hud_list_set(9, table, 7);
        // The list is switched on, so the refusal comes from its table address and not from a
        // hidden list.
        hud_list_set_on(9, 1);
        EXPECT_EQ(coop_is_bossbar(9), 0);
    }
}

TEST_F(HudBossBar, ANewPortraitIsNoticedTheFirstTenTimes) {
    std::vector<HudItemPlan> a = general(9), b = general(9);
    b[4] = piece(100, 10, 10);
    b[6] = piece(10, 64, 64);
    const uint32_t ta = plant_list(9, a), tb = plant_list(9, b);
    LogLines log;
    EXPECT_EQ(coop_is_bossbar(9), 1);  // b
    EXPECT_EQ(coop_is_bossbar(9), 1);  // the same portrait: no line
    // The table changes at every step, so the portrait goes 4, 6, 4 and so on. That makes 12
    // changes after the first notice, 13 in all, of which ten are logged; the answer stays 1
    // throughout.
    for (int i = 0; i < 12; i++) {
        hud_list_set(9, i % 2 ? tb : ta, 9);
        EXPECT_EQ(coop_is_bossbar(9), 1);
    }
    EXPECT_EQ(count_of(log.text(), "[BOSSBAR] "), 10u);
    EXPECT_NE(log.text().find("[BOSSBAR] list 9 (9 pieces) taken for a boss bar: frame piece 1, portrait 6\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("[BOSSBAR] list 9 (9 pieces) taken for a boss bar: frame piece 1, portrait 4\n"),
              std::string::npos);
}

TEST_F(HudBossBar, AnyBossBarStopsAtTheFirstAndHonoursTheSwitches) {
    EXPECT_EQ(coop_bossbar_any(), 0);
    plant_list(12, general(9));
    coop_bb_face[12] = 7;
    // List 5 is planted after list 12 but found first, so the search goes by list number. The 7
    // left in list 12's entry shows it was not reached.
    plant_list(5, general(9));
    EXPECT_EQ(coop_bossbar_any(), 1);
    EXPECT_EQ(coop_bb_face[5], 4);
    EXPECT_EQ(coop_bb_face[12], 7);  // not tested after the first
    for (const char* name : {"MK_COOP_NOBOSSBARMOVE", "MK_COOP_HUDNOMOVE"}) {
        SCOPED_TRACE(name);
        set_switch(name, "");
        // The bar is still planted and shown; the switch alone turns the answer to 0, and lifting
        // it brings the 1 back.
        EXPECT_EQ(coop_bossbar_any(), 0);
        set_switch(name, nullptr);
        EXPECT_EQ(coop_bossbar_any(), 1);
    }
}

}  // namespace VAVODO_TEST_FILE
