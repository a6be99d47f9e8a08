// The level-select screen end to end: entered from the title screen with
// its asset list loaded through a faked loader, then frames of scripted pad
// input over planted progress. The cursor follows the place links, the
// panel is rebuilt for each place (an available level with its hero rows, a
// closed one with its closed texts), the lit markers follow the place
// rules, and accepting an available level chooses it, starts its hero and
// ends the screen once the fade-out is over.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "answered_fakes.h"
#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using screens::FrontEndAssetSlots;
using screens::LevelEntry;
using screens::LevelSelectScreen;
using screens::PlaceElements;
using screens::PlaceLinks;
using screens::PlaceMarker;
using screens::PlaceTexts;

namespace VAVODO_TEST_FILE {

using Call = screens_test::AnsweredFakes::Call;  // address (or loader slot mark), ecx, arguments

uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

constexpr uint32_t kElementArray = 0x4A02F8, kUnlockAll = 0x430BBC, kRevealBytes = 0x4AB8CC;
constexpr uint32_t kPanelTexts[] = {0x42D330, 0x42D40C, 0x42D4E8};
constexpr uint32_t kRowShown = 0x42D5B4, kRowBytes = 220;
constexpr uint32_t kText = 0x03000000;  // the text of string id n is kText + n
constexpr uint32_t kAssetName = 0x02E00001, kAssetSlot = 5;

// Place rules as planted: place 0 always open, place 12 the secret level,
// every other place open once some hero has the level byte before it.
constexpr uint32_t kAlways = 0x73B22, kByte = 0x739D5, kSecret = 0x73A1A;

// Buttons of the map's direction queries.
constexpr uint32_t kUp = 2, kDown = 3, kLeft = 4, kRight = 5;

class LevelSelectEndToEnd : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        plant_image();
        // Everything outside the level-select routines built so far.
        const struct {
            uint32_t address, pops, args;
        } fakes[] = {
            // enter and the asset list
            {0xD27F0, 0, 1}, {0xEB440, 0, 0}, {0xC32F0, 0, 2}, {0xC3030, 0, 0}, {0xC35C0, 0, 0},
            {0xD1BC0, 0, 0}, {0xD3C00, 0, 2}, {0xCAE90, 12, 3}, {0xCA6D0, 8, 2}, {0xD3A10, 0, 1},
            {0xD3BB0, 0, 2}, {0xD3B00, 0, 2}, {0xD3B50, 0, 2}, {0xF0FA0, 0, 0}, {0xCB0B0, 8, 2},
            {0x3F180, 0, 3}, {0xCAD90, 16, 4}, {0xCAB50, 0, 0}, {0xC9200, 0, 0}, {0xE7940, 0, 0},
            {0x3EBE0, 12, 3}, {0xCA430, 8, 2}, {0xCB880, 0, 0}, {0xCB650, 4, 1}, {0xC9240, 4, 1},
            {0xE32A0, 0, 0}, {0xEC940, 0, 0}, {0xC3610, 0, 0}, {0x3ED30, 0, 0}, {0xDB940, 8, 2},
            // the draw, the layout's text measure; the room's figures
            {0x76EF0, 0, 0}, {0xCAEF0, 16, 4}, {0xCAA10, 8, 2}, {0xCAAD0, 8, 2}, {0x3EEA0, 0, 2},
            {0xCA9A0, 4, 1}, {0xCA9E0, 4, 1},
            // progress, texts and elements
            {0xD2420, 0, 2}, {0xD2610, 0, 1}, {0xD2440, 0, 2}, {0x3FA60, 4, 1}, {0xC90D0, 0, 3},
            {0xC9080, 0, 2}, {0xC9150, 0, 2}, {0xCB130, 8, 2}, {0xCB720, 12, 3},
            // the frame: clock, pads, sounds, lists, leave
            {0xE00E0, 0, 0}, {0xE01E0, 0, 0}, {0xE0370, 0, 3}, {0xE3540, 0, 0}, {0xE8B20, 0, 0},
            {0xE8510, 0, 2}, {0xE8360, 0, 0}, {0x3EC40, 4, 1}, {0xE88B0, 0, 2}, {0xE8960, 0, 2},
            {0xE89B0, 0, 4}, {0xE86D0, 0, 4}, {0xE8460, 0, 0}, {0xE8A20, 0, 1}, {0xE8AA0, 0, 1},
            {0xC3640, 0, 6}, {0xC3680, 0, 7}, {0xC36E0, 0, 1}, {0xC36F0, 0, 1}, {0xC35E0, 0, 0},
            {0xC4010, 0, 0}, {0xE0280, 0, 0}, {0xE08D0, 0, 0}, {0xE6AE0, 0, 0}, {0xE7340, 0, 1},
            {0x3ECD0, 0, 0}, {0xD0560, 0, 0}, {0xD0570, 4, 1}, {0xD05F0, 0, 0}, {0xD0660, 0, 0},
            // the activation
            {0xD2270, 0, 0}, {0xD2300, 0, 1}, {0xD1C00, 0, 1}, {0xCA960, 16, 4}, {0xD2910, 0, 1},
        };
        for (const auto& f : fakes) fakes_.add(f.address, f.pops, f.args);
        const uint32_t loader = heap(16), vtable = heap(0x40);
        wr32(loader, vtable);
        wr32(0x4B8328, loader);
        // The loader's slot for asset code 350.
        FakeVtable(vtable).slot(0x2C, fakes_.add(0, 12, 3, 0x102C));

        answers_[0xD3A10] = [](const FakeCall&) { return 1u; };
        answers_[0xD3BB0] = [](const FakeCall&) { return kAssetName; };
        answers_[0xD3B00] = [](const FakeCall&) { return kAssetSlot; };
        answers_[0xD3B50] = [](const FakeCall&) { return 350u; };
        answers_[0x102C] = [this](const FakeCall&) { return asset_ = heap(16); };
        answers_[0xD2420] = [this](const FakeCall& c) {
            return 0x5A5A5A00u | (beaten_.count({c.arg(0), c.arg(1)}) ? 1u : 0u);
        };
        answers_[0x3FA60] = [](const FakeCall& c) { return kText + c.arg(0); };
        // The fade: a fade-in is over after one frame, and so is a fade-out.
        answers_[0x3EC40] = [](const FakeCall& c) {
            const uint32_t state = rd32(c.ecx);
            if (state == 1) wr32(c.ecx, 2);
            if (state == 3) wr32(c.ecx, 0);
            return 0u;
        };
        // A present pad, sticks at rest on the threshold, nothing pressed.
        answers_[0xE8360] = [](const FakeCall&) { return 1u; };
        answers_[0xE86D0] = [](const FakeCall&) { return bits(0.25f); };
        answers_[0xE8460] = [](const FakeCall&) { return 3u; };
    }

    void plant_image() {
        // The carousel: three heroes' layout angles 1, 3 and 5 (scale 1),
        // a full turn of 6, a step of 0.5 x 0.25 a frame.
        wr32(0x173DA0, bits(1.0f)), wr32(0x173DA4, bits(3.0f)), wr32(0x173DA8, bits(5.0f));
        wr32(0x4312F0, bits(1.0f)), wr32(0x4312EC, bits(1.0f)), wr32(0x430BC0, bits(6.0f));
        wr32(0x173E64, bits(0.5f)), wr32(0x4B8B98, bits(0.25f)), wr32(0x1705F8, bits(1.0f));
        for (uint32_t k = 0; k < 4; k++) wr32(0x7637C + 4 * k, 0x75C00 + 0x40 * k);
        for (uint32_t k = 0; k < 4; k++) wr32(0x7636C + 4 * k, 0x75A00 + 0x40 * k);
        wr32(0x173D9C, 0x40490FDB);
        wr32(0x173D90, 0x3E4CCCCD);
        wr32(0x18AC58, bits(0.25f));  // the stick threshold
        wr32(0x4B8BA0, 0x3D4CCCCD);
        for (uint32_t p = 0; p < LevelEntry::kCount; p++) {
            wr32(0x73B6C + 4 * p, p == 0 ? kAlways : p == 12 ? kSecret : kByte);
            const uint32_t entry = LevelEntry::at(p);
            wr32(entry + LevelEntry::kKind, p < 12 ? 1 : 0);
            wr32(entry + LevelEntry::kLevelNumber, p);
            wr32(PlaceMarker::at(p) + PlaceMarker::kElementIndex, p);
            wr32(PlaceElements::at(p), 500 + p);
            for (uint32_t k = 0; k < 7; k++) wr32(PlaceTexts::at(p, k), 1000 + 10 * p + k);
        }
        // The map: left of place 5 is place 1, above place 1 is place 11,
        // below place 11 is place 1 again.
        wr32(PlaceLinks::at(5, 0), 1);
        wr32(PlaceLinks::at(1, 2), 11);
        wr32(PlaceLinks::at(11, 3), 1);
        // The frame's tables in their code order.
        const uint32_t states[] = {0x772D0, 0x77405, 0x77797, 0x77ACD, 0x77C54, 0x77A5D};
        for (uint32_t k = 0; k < 6; k++) wr32(0x7808C + 4 * k, states[k]);
        const uint32_t room[] = {0x77933, 0x77940, 0x77986, 0x779CB};
        for (uint32_t k = 0; k < 4; k++) wr32(0x780A4 + 4 * k, room[k]);
        // A fade-out ended from the map enters the place; from the hero
        // and start panels it goes back to the map.
        const uint32_t fade[] = {0x77DE1, 0x77DC1, 0x7802E, 0x77DC1, 0x77FAA};
        for (uint32_t k = 0; k < 5; k++) wr32(0x780B4 + 4 * k, fade[k]);
        // The action handler's cases: neighbours 2, 3, 0, 1, activate, nothing.
        const uint32_t a[] = {0x75000, 0x75010, 0x75020, 0x75030, 0x75040, 0x75050};
        const uint32_t actions[] = {a[4], a[2], a[0], a[5], a[1], a[3]};
        for (uint32_t k = 0; k < 6; k++) wr32(0x751F8 + 4 * k, actions[k]);
        const uint8_t index[] = {2, 4, 1, 5, 3, 3, 3, 3, 3, 3, 0};  // codes 2..12
        for (uint32_t k = 0; k < 11; k++) wr8(0x75210 + k, index[k]);
        for (uint32_t k = 0; k < 4; k++) wr32(0x7521C + 4 * k, 0x75100 + 0x10 * k);
        for (uint32_t k = 0; k < 4; k++) wr32(0x7522C + 4 * k, 0x75160 + 0x10 * k);
        for (uint32_t k = 0; k < 4; k++) wr32(0x7523C + 4 * k, 0x751A0 + 0x10 * k);
        // The greeting sounds of the figures, and the carousel's turns.
        const uint32_t greetings[] = {0x73846, 0x73853, 0x73896, 0x738D9};
        for (uint32_t k = 0; k < 4; k++) wr32(0x7391C + 4 * k, greetings[k]);
        for (uint32_t k = 0; k < 4; k++) wr32(0x767E8 + 4 * k, 0x76760 + 0x10 * k);
        for (uint32_t k = 0; k < 4; k++) wr32(0x768A4 + 4 * k, 0x76820 + 0x10 * k);
        // The reveal's cases in their code order.
        const uint32_t reveal[] = {0x73C8B, 0x73E2A, 0x73E7A, 0x73EFE, 0x73F4E, 0x73FD2, 0x74056, 0x740A6, 0x740F6,
                                   0x74146, 0x74196, 0x74208, 0x74245, 0x74298, 0x742F3, 0x7434D, 0x743A7, 0x743FE};
        for (uint32_t k = 0; k < 18; k++) wr32(0x74468 + 4 * k, reveal[k]);
        // The hero rows' cases.
        for (uint32_t k = 0; k < 4; k++) wr32(0x7540C + 4 * k, 0x75300 + 0x30 * k);
        for (uint32_t k = 0; k < 4; k++) wr32(0x7541C + 4 * k, 0x753C0 + 0x10 * k);
    }

    void enter(uint32_t previous) {
        fakes_.clear();
        GuestCall(0x000768C0).ecx(self_).args({previous}).pops(4).result(Result::None).run();
    }
    // One frame with one map button (0 none, 1 accept) pressed.
    uint32_t frame(uint32_t direction, bool accept = false) {
        answers_[0xE89B0] = [direction](const FakeCall& c) { return direction && c.arg(1) == direction ? 1u : 0u; };
        answers_[0xE8AA0] = [accept](const FakeCall&) { return accept ? 1u : 0u; };
        fakes_.clear();
        GuestCall(0x00077040).ecx(self_).pops(0).result(Result::Eax).run();
        return g_eax & 0xFF;
    }
    std::vector<Call> calls_to(uint32_t mark) const { return fakes_.calls_to(mark); }
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (const Call& v : calls_to(0xC3640)) out.push_back(v[2]);
        return out;
    }
    std::vector<uint32_t> lit_markers() const {
        std::vector<uint32_t> out;
        for (const Call& v : calls_to(0xCB130))
            if (v[1] == kElementArray && v[3] == 1 && v[2] >= 500) out.push_back(v[2] - 500);
        return out;
    }
    std::vector<uint32_t> panel() const {
        std::vector<uint32_t> out;
        for (uint32_t t : kPanelTexts) out.push_back(rd32(t) - kText);
        return out;
    }
    std::vector<uint32_t> rows_shown() const {
        std::vector<uint32_t> out;
        for (uint32_t r = 0; r < 4; r++) out.push_back(rd8(kRowShown + kRowBytes * r));
        return out;
    }
    uint32_t place() const { return rd32(self_ + 0x10); }
    uint32_t level() const { return rd32(self_ + 0x14); }

    uint32_t self_ = 0, asset_ = 0;
    std::set<std::pair<uint32_t, uint32_t>> beaten_;  // (level, hero)
    screens_test::AnsweredFakes fakes_;
    std::map<uint32_t, screens_test::AnsweredFakes::Answer>& answers_ = fakes_.answers;
};

TEST_F(LevelSelectEndToEnd, MoveToAnAvailableLevelAndStartIt) {
    // Hero 3 has level 0, hero 1 level 4, hero 2 the last level (11).
    beaten_ = {{0, 3}, {4, 1}, {11, 2}};
    for (uint32_t r = 0; r < 4; r++) wr8(kRowShown + kRowBytes * r, 1);
    // Level 4 newly beaten: its reveal byte opens place 5; the byte of
    // level 10 waits, as nobody has beaten it.
    wr8(kRevealBytes + 5, 1);
    wr8(kRevealBytes + 11, 1);
    wr32(0x1B1B4C + 32 * 5 + 4, 321);
    wr32(0x1B1B4C + 32 * 5 + 8, 123);

    enter(8);
    EXPECT_EQ(calls_to(0x102C), (std::vector<Call>{{0x102C, calls_to(0x102C).at(0)[1], kAssetName, 0, 0}}));
    EXPECT_EQ(rd32(FrontEndAssetSlots::at(kAssetSlot)), asset_);
    EXPECT_EQ(rd32(FrontEndAssetSlots::kLoaded), 1u);
    // The cursor starts on the highest available place; the markers lit
    // are those the place rules open for this progress.
    EXPECT_EQ(place(), 5u);
    EXPECT_EQ(level(), 5u);
    // The reveal lights place 5 once more, restarts its label effect at
    // the place and clears its byte.
    EXPECT_EQ(lit_markers(), (std::vector<uint32_t>{0, 1, 5, 5}));
    EXPECT_EQ(calls_to(0xCB720).back(), (Call{0xCB720, kElementArray, 30, 321, 123}));
    EXPECT_EQ(rd8(kRevealBytes + 5), 0u);
    EXPECT_EQ(rd8(kRevealBytes + 11), 1u);
    EXPECT_EQ(panel(), (std::vector<uint32_t>{1052, 1053, 0}));
    EXPECT_EQ(rows_shown(), (std::vector<uint32_t>{1, 1, 1, 0}));  // three heroes

    // Left: place 1, an available level of the first two, one hero row.
    EXPECT_EQ(frame(kLeft), 0u);
    EXPECT_EQ(place(), 1u);
    EXPECT_EQ(level(), 1u);
    EXPECT_EQ(panel(), (std::vector<uint32_t>{1012, 1013, 0}));
    EXPECT_EQ(rows_shown(), (std::vector<uint32_t>{1, 0, 0, 0}));
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2740, 2741}));

    // Up: place 11, closed: its closed texts and no hero rows, the level
    // number kept all the same.
    EXPECT_EQ(frame(kUp), 0u);
    EXPECT_EQ(place(), 11u);
    EXPECT_EQ(level(), 11u);
    EXPECT_EQ(panel(), (std::vector<uint32_t>{1110, 1111, 1115}));
    EXPECT_EQ(rows_shown(), (std::vector<uint32_t>{0, 0, 0, 0}));

    // Accepting the closed place starts nothing.
    EXPECT_EQ(frame(0, true), 0u);
    EXPECT_EQ(place(), 11u);
    EXPECT_TRUE(calls_to(0xD2300).empty());
    EXPECT_EQ(rd32(self_ + 4), 0u);
    EXPECT_EQ(rd32(self_ + 0x200), 2u);

    // Down: back on place 1.
    EXPECT_EQ(frame(kDown), 0u);
    EXPECT_EQ(place(), 1u);
    EXPECT_EQ(rows_shown(), (std::vector<uint32_t>{1, 0, 0, 0}));

    // Accept: level 1 is chosen with hero 1 (the last level is beaten),
    // the play screen named and the fade-out begun.
    EXPECT_EQ(frame(0, true), 0u);
    EXPECT_EQ(calls_to(0xD1C00), (std::vector<Call>{{0xD1C00, calls_to(0xD1C00).at(0)[1], 1}}));
    EXPECT_EQ(calls_to(0xD2300), (std::vector<Call>{{0xD2300, calls_to(0xD2300).at(0)[1], 1}}));
    EXPECT_TRUE(calls_to(0xD2270).empty());  // only level 0 resets the upgrades
    EXPECT_EQ(rd32(self_ + 4), 6u);
    EXPECT_EQ(rd8(self_ + 0x220), 1u);
    EXPECT_EQ(rd32(self_ + 0x200), 3u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2742, 2743}));

    // The fade-out over and no sound left: the screen is done, its assets
    // to be loaded again on the next enter.
    EXPECT_EQ(frame(0), 1u);
    EXPECT_EQ(calls_to(0xE6AE0).size(), 1u);
    EXPECT_EQ(rd32(FrontEndAssetSlots::kLoaded), 0u);
    EXPECT_EQ(place(), 1u);
    EXPECT_EQ(level(), 1u);

    // Back from the play screen: the assets are loaded again and the
    // cursor searched again from place 12 down.
    enter(6);
    EXPECT_EQ(calls_to(0x102C).size(), 1u);
    EXPECT_EQ(rd32(FrontEndAssetSlots::kLoaded), 1u);
    EXPECT_EQ(place(), 5u);
    EXPECT_EQ(rd32(self_ + 0x20), 1u);
}

// A level from 2 on is started by the room's multi-hero sequence: the
// fade-out over, the place is entered and its hero panel turns the
// carousel one slot per input.
TEST_F(LevelSelectEndToEnd, LevelFromTwoOpensTheHeroCarousel) {
    beaten_ = {{4, 1}, {11, 2}};
    enter(8);
    ASSERT_EQ(place(), 5u);

    EXPECT_EQ(frame(0, true), 0u);
    EXPECT_EQ(calls_to(0xD1C00), (std::vector<Call>{{0xD1C00, calls_to(0xD1C00).at(0)[1], 5}}));
    std::vector<uint32_t> figures;
    for (const Call& v : calls_to(0xCA960)) figures.push_back(v[2]);
    EXPECT_EQ(figures, (std::vector<uint32_t>{0, 1, 2}));  // three heroes
    EXPECT_TRUE(calls_to(0xD2300).empty());
    EXPECT_EQ(rd32(self_ + 4), 0u);
    EXPECT_EQ(rd8(self_ + 0x220), 0u);
    EXPECT_EQ(rd32(self_ + 0x200), 3u);

    // The fade-out over: the place's hero panel, fading in.
    EXPECT_EQ(frame(0), 0u);
    EXPECT_EQ(rd32(self_ + 0x20), 2u);
    EXPECT_EQ(calls_to(0xC9240).at(0)[2], 8u);
    EXPECT_EQ(rd32(self_ + 0x200), 1u);

    const struct {
        uint32_t button, slot, direction;
    } turns[] = {{kRight, 1, 1}, {kRight, 2, 1}, {kRight, 0, 1}, {kLeft, 2, 0}, {kLeft, 1, 0}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.slot);
        EXPECT_EQ(frame(t.button), 0u);
        EXPECT_EQ(rd32(self_ + 0x18), t.slot);
        EXPECT_EQ(rd8(self_ + 0x210), t.direction);
        EXPECT_EQ(sounds(), std::vector<uint32_t>{2711});
    }
    EXPECT_EQ(place(), 5u);
    EXPECT_EQ(level(), 5u);

    // Without input the figures go on turning (angles rising after the last
    // turn) until the chosen one, figure 1, reaches the front and greets.
    std::vector<uint32_t> greeting;
    for (int k = 0; k < 100 && greeting.empty(); k++) {
        frame(0);
        greeting = sounds();
    }
    EXPECT_EQ(greeting, std::vector<uint32_t>{2732});
    EXPECT_EQ(rd32(0x4312F4 + 4), bits(1.0f));
    EXPECT_EQ(calls_to(0xCA960), (std::vector<Call>{{0xCA960, 0x49F440, 1, 37, 0, 100}}));
    EXPECT_EQ(rd32(self_ + 0x214), 0u);  // the greeting's handle, as the faked sound answers
}

}  // namespace
