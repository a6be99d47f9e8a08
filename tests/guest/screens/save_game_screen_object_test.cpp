// The save game screen's level text lookup at its bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "guest/app/menu_list.h"
#include "guest/screens/save_game_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::SaveGameElements;

namespace VAVODO_TEST_FILE {

// Calls the screen's guest routines by address and checks what they leave in guest memory, in eax
// and in the calls recorded by fakes. Much of it turns on one shared array, fifteen element
// records of 220 bytes at 0x435FE0: the init routine copies them in, and others flag, colour,
// label and draw them. The tests write the page, state and selection fields straight into a heap
// block instead of running the constructor first. Fields are often preset to odd values, so that
// an untouched field can be told from one the routine wrote.
class SaveGameScreenObject : public GuestCodeTest {};

TEST_F(SaveGameScreenObject, LevelTextRecordByIndex) {
    // Fourteen words are planted although only indexes 0 to 12 are valid, so the 0 expected for
    // index 13 must come from the bound and not from an empty slot.
    for (uint32_t n = 0; n < 14; n++) wr32(0x4AB644 + 4 * n, 0x51000 + 0x10 * n);
    // The two huge indexes are negative if read as signed, so a signed upper check alone would let
    // them through. With 32-bit addressing 4 * 0x80000000 wraps to 0, which would wrongly return
    // the first record, 0x51000.
    for (const auto& [n, want] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0, 0x51000}, {5, 0x51050}, {12, 0x510C0}, {13, 0}, {0x80000000u, 0}, {0xFFFFFFFF, 0}}) {
        EXPECT_EQ(GuestCall(0x0007CFD0).args({n}).pops(0).result(Result::Eax).run().eax, want) << n;
    }
}

TEST_F(SaveGameScreenObject, ConstructorAndInit) {
    const uint32_t screen = heap(0x400);
    FakeFn base(0x0006DE80, 0);
    // The fake hands back its object in eax, as the constructor itself is expected to do.
    base.body([](const FakeCall& c) { g_eax = c.ecx; });
    // Filled with non-zero bytes so that the two zero list counts below can only be the
    // constructor's own writes.
    for (uint32_t i = 0; i < 0x400; i += 4) wr32(screen + i, 0xCDCDCDCD);
    EXPECT_EQ(GuestCall(0x0007D400).ecx(screen).pops(0).result(Result::Eax).run().eax, screen);
    EXPECT_EQ(base.calls.at(0).ecx, screen);
    EXPECT_EQ(rd32(screen), 0x17402Cu);
    EXPECT_EQ(rd32(screen + 0x18 + app::MenuList::kCount), 0u);
    EXPECT_EQ(rd32(screen + 0x21C + app::MenuList::kCount), 0u);
    // The pattern repeats every 256 bytes, not every 220, so neighbouring records differ: record 0
    // starts with 3, record 1 with (220 * 11 + 3) % 256 = 119. A copy from the wrong record
    // therefore shows.
    for (uint32_t i = 0; i < 15 * 220; i++) wr8(0x1AFC48 + i, static_cast<uint8_t>(i * 11 + 3));
    wr32(screen + 0x1F4, 3);
    GuestCall(0x0007CFA0).ecx(screen).pops(0).result(Result::None).run();
    for (uint32_t i = 0; i < 15 * 220; i++) ASSERT_EQ(rd8(0x435FE0 + i), static_cast<uint8_t>(i * 11 + 3)) << i;
    // The byte just past the fifteenth record must stay zero, which catches a copy that runs too
    // long.
    EXPECT_EQ(rd8(0x435FE0 + 15 * 220), 0u);
    EXPECT_EQ(rd32(screen + 0x1F4), 0u);
}

TEST_F(SaveGameScreenObject, SlotLinesByPage) {
    const uint32_t screen = heap(0x400);
    struct Case {
        const char* name;
        uint32_t page, selected;
        uint32_t result;  // al alone for page 1
        uint8_t shown;
    } cases[] = {
        {"start prompt", 0, 2, 0x436C0C, 0},
        {"slot list, slot 0", 1, 0, 1, 1},
        {"slot list, slot 9", 1, 9, 1, 1},
        {"overwrite question", 2, 4, 1, 0x77},
        {"idle", 11, 4, 10, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t e = 0; e < 15; e++) {
            wr8(SaveGameElements::element(e) + 0x24, 0x77);
            wr32(SaveGameElements::element(e) + 0x20, 0x12345678);
        }
        wr32(screen + 0x10, c.page);
        wr32(screen + 0x214, c.selected);
        const uint32_t eax = GuestCall(0x0007CFF0).ecx(screen).pops(0).result(Result::Eax).run().eax;
        // Page 1 defines only the low byte of eax, so the rest is masked off. Page 0 returns
        // 0x435FE0 + 14 * 220 + 0x24, the flag address one element past the last one cleared;
        // pages 2 and 11 return the page less one.
        EXPECT_EQ(c.page == 1 ? (eax & 0xFF) : eax, c.result);
        for (uint32_t e = 0; e < 15; e++) {
            EXPECT_EQ(rd8(SaveGameElements::element(e) + 0x24), e >= 3 && e <= 13 ? c.shown : 0x77) << e;
            uint32_t colour = 0x12345678;
            // Slots 0 to 9 are elements 4 to 13, so selected slot 9 highlights element 13. Element
            // 3 is shown with them but keeps its colour.
            if (c.page == 1 && e >= 4 && e <= 13) colour = e == 4 + c.selected ? 0xFF4DDAF4 : 0xFFD2D2D2;
            EXPECT_EQ(rd32(SaveGameElements::element(e) + 0x20), colour) << e;
        }
    }
}

TEST_F(SaveGameScreenObject, ShowsOneLinePerSaveAndANewOne) {
    const uint32_t screen = heap(0x400);
    ImagePlanter().f32(0x173E90, 200.9f).f32(0x174014, 37.25f).words(0x1B1A64, {5}).words(0x1B1A84, {6}).words(0x1B1AA4, {8});
    // The line count is saves + 1, capped at ten: 3 saves give 4 lines, while 9, 10 and 12 all
    // give 10.
    for (const auto& [saves, lines] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {3, 4}, {9, 10}, {10, 10}, {12, 10}}) {
        SCOPED_TRACE(saves);
        FakeFn listed(0x000EF9A0, 0), label(0x0007D6B0, 0), music(0x000C3380, 0), fade(0x000C3610, 0),
            show(0x000CB130, 8), place(0x000CB590, 12);
        listed.returns_eax(saves);
        label.args(2).body([](const FakeCall& c) { wr16(c.arg(1), static_cast<uint16_t>(u'a' + c.arg(0))); });
        // Every line starts with text, so the lines beyond the count read 0 only if the routine
        // blanks them.
        for (uint32_t c = 0; c < 10; c++) wr16(SaveGameElements::line_text(c), u'?');
        // Only the first case starts with this byte clear; music and fade are then called once and
        // the byte is set. With it already set, neither is called.
        wr8(0x436FCD, saves == 0 ? 0 : 1);
        wr32(screen + 0x214, 7);
        GuestCall(0x0007D7C0).ecx(screen).pops(0).result(Result::None).run();
        EXPECT_EQ(music.calls.size(), saves == 0 ? 1u : 0u);
        EXPECT_EQ(fade.calls.size(), saves == 0 ? 1u : 0u);
        EXPECT_EQ(rd8(0x436FCD), 1u);
        EXPECT_EQ(listed.calls.at(0).ecx, 0x6B9AC0u);
        EXPECT_EQ(rd32(0x436FC8), lines);
        ASSERT_EQ(label.calls.size(), lines);
        for (uint32_t c = 0; c < 10; c++) {
            // 0x436388 is 0x38 bytes into element 4, so line c has its text in element 4 + c.
            EXPECT_EQ(rd16(0x436388 + 220 * c), c < lines ? u'a' + c : 0u) << c;
            if (c < lines) { EXPECT_EQ(label.calls[c].args, (std::vector<uint32_t>{c, 0x436388 + 220 * c})); }
        }
        EXPECT_EQ(rd32(screen + 0x10), 1u);
        EXPECT_EQ(rd32(screen + 0x214), 0u);
        ASSERT_EQ(show.calls.size(), 3u);
        EXPECT_EQ(show.calls[0].args, (std::vector<uint32_t>{5, 0}));
        EXPECT_EQ(show.calls[1].args, (std::vector<uint32_t>{6, 0}));
        EXPECT_EQ(show.calls[2].args, (std::vector<uint32_t>{8, 1}));
        ASSERT_EQ(place.calls.size(), 1u);
        EXPECT_EQ(place.calls[0].args, (std::vector<uint32_t>{33, 320, 200}));
        EXPECT_EQ(place.calls[0].ecx, 0x4A02F8u);
    }
}

TEST_F(SaveGameScreenObject, DrawsByPageAndState) {
    const uint32_t screen = heap(0x400);
    wrf(0x4B8BA0, 0.0166f);
    struct Case {
        const char* name;
        uint32_t page, state;
        uint8_t popup;
        bool elements, questions;
    } cases[] = {
        {"start prompt", 0, 0, 0, true, false},
        {"slot list, popup", 1, 0, 1, true, false},
        {"overwrite question", 2, 0, 0, true, true},
        {"page 3", 3, 0, 0, false, false},
        {"idle, message state 1", 11, 1, 0, false, true},
        {"state 8", 1, 8, 0, true, true},
        {"state 9", 2, 9, 0, true, false},
        {"state 12", 2, 12, 1, true, false},
        {"state 13", 1, 13, 0, true, true},
    };
    // Page and state decide the question list together: page 2 draws it in state 0 but not in
    // states 9 or 12, and states 1, 8 and 13 draw it on other pages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn element(0x000C8940, 0), objects(0x000CB490, 4), list(0x000C9B60, 0);
        wr32(screen + 0x10, c.page);
        wr32(screen + 0x14, c.state);
        wr8(screen + 0x3F4, c.popup);
        GuestCall(0x0007D060).ecx(screen).pops(0).result(Result::None).run();
        ASSERT_EQ(element.calls.size(), c.elements ? 15u : 0u);
        for (uint32_t e = 0; e < element.calls.size(); e++) EXPECT_EQ(element.calls[e].ecx, 0x435FE0 + 220 * e);
        ASSERT_EQ(objects.calls.size(), 1u);
        EXPECT_EQ(objects.calls[0].ecx, 0x4A02F8u);
        // The float travels as a raw 32-bit argument, so its bits are compared.
        EXPECT_EQ(objects.calls[0].arg(0), vavodo_bits(0.0166f));
        std::vector<uint32_t> lists;
        for (const FakeCall& l : list.calls) lists.push_back(l.ecx);
        std::vector<uint32_t> want;
        if (c.popup) want.push_back(screen + 0x21C);
        if (c.questions) want.push_back(screen + 0x18);
        EXPECT_EQ(lists, want);
    }
}

}  // namespace
