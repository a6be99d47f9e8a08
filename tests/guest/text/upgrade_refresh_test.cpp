// The shop's detail refresh: tab pictures, buttons, the selected upgrade's
// picture, rectangle or demonstration row, the description and the points
// count-down; and its entries, each against the run from the start.
#include <gtest/gtest.h>

#include <functional>

#include "shop_bench.h"
#include "support/entry_probe.h"
#include "support/unreached_entries.h"


namespace VAVODO_TEST_FILE {
using namespace text_test;

using U = UpgradeShopScreen;
using E = MenuElement;

// Runs the shop's refresh at 0x0006E830 over planted records, tables and shop fields, then reads
// back the screen elements it wrote and the calls it made. List focus comes first: without it the
// details are cleared, and with it the selected upgrade's picture or demonstration decides what is
// filled in. ShopRefreshEntries runs the same routine from its start, takes the machine state at
// an inner label, enters there again with that state and compares the two outcomes. Points and
// intro timer are kept in the shop between refreshes, so a test must set them before calling.
constexpr uint32_t kRows = 0x0019D274;
// Rectangles are 28 bytes apart and number from -1, so the first one sits 28 bytes below this
// address.
constexpr uint32_t kRectangles = 0x0019FF54;

// Hero 1 at level 4 is on tab 2. Shown points equal the real ones and the intro timer is 0, so
// neither the count-down nor the intro's locked tab interferes unless a test sets it up.
class ShopRefresh : public ShopBench {
protected:
    void SetUp() override {
        ShopBench::SetUp();
        hero = 1;
        level = 4;
        wr32(kShop + U::kTab, 2);
        wr32(kShop + U::kShownPoints, static_cast<uint32_t>(points));
        wrf(kShop + U::kIntroTimer, 0.0f);
        // The rectangle pick: p 16 + i selects table index i; the table holds
        // the six targets permuted, so index i gives k = kRectOf[i].
        for (uint32_t i = 0; i < 21; i++) ImagePlanter().u8(0x0006EF68 + 16 + i, static_cast<uint8_t>(i % 6));
        // targets[k - 1] is the label that picks rectangle k. Picture 21 has i = 5 and kRectOf[5]
        // is 2, so it jumps to 0x0006ECD1. The six pointers end at 0x0006EF78, exactly where the
        // byte for picture 16 begins, so the pointer table has no room to grow.
        const uint32_t targets[6] = {0x0006ECCA, 0x0006ECD1, 0x0006ECD8, 0x0006ECDF, 0x0006ECE6, 0x0006ECED};
        for (uint32_t i = 0; i < 6; i++) ImagePlanter().u32(0x0006EF60 + 4 * i, targets[kRectOf[i] - 1]);
        // Each word names its own place: word 2 of rectangle 4 holds 0x70000502. For k = -1 the
        // unsigned product wraps around, and the address comes out 28 bytes below the table.
        for (int32_t k = -1; k <= 6; k++)
            for (uint32_t w = 0; w < 7; w++)
                ImagePlanter().u32(kRectangles + 28 * static_cast<uint32_t>(k) + 4 * w,
                                   0x70000000u + 0x100 * static_cast<uint32_t>(k + 1) + w);
    }
    static constexpr uint32_t kRectOf[6] = {4, 6, 1, 3, 5, 2};

    // Both writes matter: without list focus the refresh clears the details whatever the selection
    // is.
    void select(uint32_t item) {
        wr8(kShop + U::kListFocus, 1);
        wr32(list_a() + MenuList::kSelected, item);
    }
    // A demonstration row: title then eight picture indexes.
    static void row(uint32_t d, uint32_t title, std::initializer_list<uint32_t> pictures) {
        ImagePlanter().u32(kRows + 36 * d, title);
        uint32_t k = 1;
        for (uint32_t p : pictures) ImagePlanter().u32(kRows + 36 * d + 4 * k++, p);
    }
    void refresh() { call(0x0006E830); }
    uint32_t text_ptr(uint32_t n) { return rd32(el(n) + E::kTextPointer); }
    std::vector<uint32_t> room_calls() {
        std::vector<uint32_t> v;
        for (const FakeCall& c : f(0x000CA430).calls) v.push_back(c.arg(1));
        return v;
    }
};

// A tab is open when its first record's minimum is at most the level, so 4 at level 4 is open and
// 6 is not. Tab t is drawn on element 9 - t, with picture 1 + t when open and 47 + t when locked.
TEST_F(ShopRefresh, TabPicturesByMinimumLevel) {
    // Hero 1 is slot 3 in the permuted table: base 15.
    for (int32_t t = 0; t < 5; t++) {
        Upgrade u{1};
        u.min_level = static_cast<uint32_t>(2 * t);
        plant_upgrade(UpgradeRecord::at(15 + t, 0, 0), u);
    }
    // The comparison is unsigned: taken as signed, -1 would be below level 4 and the tab would
    // open.
    ImagePlanter().u32(UpgradeRecord::at(15 + 4, 0, 0) + UpgradeRecord::kMinLevel, 0xFFFFFFFF);
    level = 4;
    refresh();
    const uint32_t want[5] = {pic(1), pic(2), pic(3), pic(50), pic(51)};  // min 0, 2, 4, 6, -1
    for (uint32_t t = 0; t < 5; t++) EXPECT_EQ(rd32(el(9 - t) + E::kPicture), want[t]) << t;
}

// Tab 3 follows the current tab 2 and is drawn locked while the timer is above 0.625 x 2.5 =
// 1.5625, although its minimum allows it. 1.5626 still locks it and exactly 1.5625 doesn't, the
// same boundary at which the intro step changes the tab.
TEST_F(ShopRefresh, TheNextTabShowsLockedDuringTheIntro) {
    for (int32_t t = 0; t < 5; t++) plant_upgrade(UpgradeRecord::at(15 + t, 0, 0), Upgrade{1});
    struct Case {
        float timer;
        bool locked;
    } cases[] = {{kIntroLength, true}, {kFirstFraction * kIntroLength, false}, {1.5626f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        wrf(kShop + U::kIntroTimer, c.timer);
        refresh();
        EXPECT_EQ(rd32(el(6) + E::kPicture), c.locked ? pic(50) : pic(4)) << c.timer;  // tab 2: element 8 - 2
    }
}

// Elements 11 and 13 are the picture and colour for button 1, and 12 and 14 those for button 2.
// List focus gives both buttons their unfocused look, whichever is chosen. The 7 planted
// beforehand tells an untouched element from one set to unfocused.
TEST_F(ShopRefresh, ButtonsByFocusAndVisit) {
    struct Case {
        uint8_t list;
        uint32_t button, from_play;
        uint32_t e11, e12, e13, e14;
    } cases[] = {
        {0, 1, 0, pic(38), pic(39), 0xFF4DDAF4, 0xFF678192},
        {0, 2, 0, pic(37), pic(40), 0xFF678192, 0xFF4DDAF4},
        {0, 0, 0, pic(37), pic(39), 0xFF678192, 0xFF678192},
        {1, 2, 0, pic(37), pic(39), 0xFF678192, 0xFF678192},
        {0, 3, 0, 7, 7, 7, 7},                     // another value: nothing changes
        {0, 1, 1, 7, pic(39), 7, 0xFF678192},      // from play: 11 and 13 untouched
        {0, 2, 1, 7, pic(40), 7, 0xFF4DDAF4},
        {1, 0, 1, 7, pic(39), 7, 0xFF678192},
    };
    for (const Case& c : cases) {
        for (uint32_t n : {11u, 12u, 13u, 14u}) {
            wr32(el(n) + E::kPicture, 7);
            wr32(el(n) + E::kColour, 7);
        }
        wr8(kShop + U::kListFocus, c.list);
        wr32(kShop + U::kButtonFocus, c.button);
        wr32(kShop + U::kFromPlay, c.from_play);
        f(0x000D06D0).calls.clear();
        refresh();
        EXPECT_EQ(rd32(el(11) + E::kPicture), c.e11) << int(c.list) << c.button << c.from_play;
        EXPECT_EQ(rd32(el(12) + E::kPicture), c.e12) << int(c.list) << c.button << c.from_play;
        EXPECT_EQ(rd32(el(13) + E::kColour), c.e13) << int(c.list) << c.button << c.from_play;
        EXPECT_EQ(rd32(el(14) + E::kColour), c.e14) << int(c.list) << c.button << c.from_play;
        ASSERT_EQ(calls(0x000D06D0), 2u);
        EXPECT_EQ(f(0x000D06D0).calls[0].ecx, list_a());
        EXPECT_EQ(f(0x000D06D0).calls[1].ecx, list_b());
        EXPECT_EQ(f(0x000D06D0).calls[0].arg(0), c.list);
    }
}

// The fields are planted again for each kind of visit because the first pass has cleared them.
// From play, 19 and 20 are hidden and no room call is made; otherwise the room call gets 0 and 19
// stays as it was.
TEST_F(ShopRefresh, WithoutListFocusTheDetailsClear) {
    for (uint32_t from_play : {0u, 1u}) {
        for (auto& fk : fakes) fk->calls.clear();
        wr32(kShop + U::kFromPlay, from_play);
        wr8(kShop + U::kListFocus, 0);
        for (uint32_t n : {1u, 21u, 22u, 23u, 24u}) wr32(el(n) + E::kPicture, 9);
        wr8(el(19) + E::kShown, 1);
        wr8(el(20) + E::kShown, 1);
        refresh();
        EXPECT_EQ(rd32(el(1) + E::kPicture), 0u);
        for (uint32_t n : {21u, 22u, 23u}) EXPECT_EQ(rd32(el(n) + E::kPicture), 0u);
        EXPECT_EQ(rd32(el(24) + E::kPicture), 9u) << "three row pictures used";
        EXPECT_EQ(text_ptr(28), text_of(0));
        EXPECT_EQ(text_ptr(18), text_of(0));
        if (from_play == 0) {
            EXPECT_EQ(room_calls(), (std::vector<uint32_t>{0}));
            EXPECT_EQ(f(0x000CA430).calls[0].arg(0), 0u);  // hero 1's item
            EXPECT_EQ(rd8(el(19) + E::kShown), 1u);
        } else {
            EXPECT_TRUE(room_calls().empty());
            EXPECT_EQ(rd8(el(19) + E::kShown), 0u);
            EXPECT_EQ(rd8(el(20) + E::kShown), 0u);
        }
    }
}

// Pictures 16 to 36 find their rectangle through the tables planted in SetUp, and pictures outside
// that range get rectangle -1. Picture 36 has i = 20, 20 % 6 is 2 and kRectOf[2] is 1.
TEST_F(ShopRefresh, PictureUpgradeWithItsRectangle) {
    struct Case {
        int32_t picture;
        int32_t k;
    } cases[] = {{15, -1}, {16, 4}, {17, 6}, {19, 3}, {21, 2}, {36, 1}, {37, -1}, {5, -1}};
    for (const Case& c : cases) {
        Upgrade u{6};
        u.picture = c.picture, u.description = 812;
        plant_tab(1, 2, {Upgrade{1}, u});
        select(1);
        wr32(kShop + U::kFromPlay, 1);
        wr8(el(19) + E::kShown, 1);
        refresh();
        EXPECT_EQ(rd32(el(1) + E::kPicture), pic(static_cast<uint32_t>(c.picture)));
        EXPECT_EQ(rd32(el(1) + E::kColour), 0xFFFFFFFFu);
        for (uint32_t w = 0; w < 6; w++)
            EXPECT_EQ(rd32(el(1) + E::kPlacement + 4 * w), 0x70000000u + 0x100 * static_cast<uint32_t>(c.k + 1) + w)
                << c.picture;
        EXPECT_EQ(rd8(el(19) + E::kShown), 0u) << "a picture upgrade hides 19 and 20";
        EXPECT_EQ(text_ptr(18), text_of(812));
        EXPECT_EQ(text_ptr(28), text_of(0));
    }
    // Rectangle 4 is the six words at 0x19FFC4.
    EXPECT_EQ(kRectangles + 28 * 4, 0x0019FFC4u);
}

// Minimum 9 at level 4 blocks the upgrade, and the alpha byte drops from 0xFF to 0x66, which is
// 102 / 255 = 0.4. Ownership by hero 1 restores it with the level unchanged.
TEST_F(ShopRefresh, BlockedPictureIsFaint) {
    Upgrade u{6};
    u.picture = 3, u.min_level = 9;
    plant_tab(1, 2, {u});
    select(0);
    refresh();
    EXPECT_EQ(rd32(el(1) + E::kColour), 0x66FFFFFFu);
    owned = {{6, 1}};
    refresh();
    EXPECT_EQ(rd32(el(1) + E::kColour), 0xFFFFFFFFu);
    EXPECT_EQ(room_calls(), (std::vector<uint32_t>{0, 0}));
}

// An upgrade with neither kind of detail clears the picture but makes no room call, unlike missing
// list focus, which makes one with 0.
TEST_F(ShopRefresh, NoPictureNoDemonstration) {
    Upgrade u{6};
    u.description = 0;
    plant_tab(1, 2, {u});
    select(0);
    wr32(el(1) + E::kPicture, 9);
    refresh();
    EXPECT_EQ(rd32(el(1) + E::kPicture), 0u);
    EXPECT_EQ(text_ptr(18), text_of(0));
    EXPECT_TRUE(room_calls().empty());
}

// The row has four pictures but the count at 0x0019D26C is 3, so 46 never reaches element 24. The
// -1 gives picture 0 without ending the row, as 12 is still drawn after it. Minimum 9 at level 4
// makes the colours faint.
TEST_F(ShopRefresh, DemonstrationRow) {
    Upgrade u{6};
    u.demo = 4, u.min_level = 9;
    plant_tab(1, 2, {Upgrade{1}, Upgrade{2}, u});
    row(4, 733, {45, 0xFFFFFFFF, 12, 46});
    select(2);
    for (uint32_t n : {21u, 22u, 23u, 24u}) wr32(el(n) + E::kPicture, 9), wr32(el(n) + E::kColour, 9);
    for (uint32_t from_play : {0u, 1u}) {
        f(0x000CA430).calls.clear();
        wr32(kShop + U::kFromPlay, from_play);
        wr8(el(19) + E::kShown, 0);
        refresh();
        EXPECT_EQ(rd32(el(21) + E::kPicture), pic(45));
        EXPECT_EQ(rd32(el(21) + E::kColour), 0x66FFFFFFu);
        EXPECT_EQ(rd32(el(22) + E::kPicture), 0u);
        EXPECT_EQ(rd32(el(23) + E::kPicture), pic(12));
        EXPECT_EQ(rd32(el(24) + E::kPicture), 9u) << "count 3";
        EXPECT_EQ(text_ptr(28), text_of(733));
        EXPECT_EQ(rd32(el(19) + E::kColour), 0x66FFFFFFu);
        EXPECT_EQ(rd32(el(20) + E::kColour), 0x66FFFFFFu);
        EXPECT_EQ(rd32(el(1) + E::kPicture), 0u);
        if (from_play) {
            EXPECT_EQ(rd8(el(19) + E::kShown), 1u);
            EXPECT_EQ(rd8(el(20) + E::kShown), 1u);
            EXPECT_TRUE(room_calls().empty());
        } else {
            EXPECT_EQ(room_calls(), (std::vector<uint32_t>{1}));
        }
    }
    // With count 0 the title text stays as it was.
    ImagePlanter().u32(0x0019D26C, 0);
    wr32(el(28) + E::kTextPointer, 0x1234);
    refresh();
    EXPECT_EQ(text_ptr(28), 0x1234u);
    // Count 9 uses eight (the row has eight words).
    ImagePlanter().u32(0x0019D26C, 9);
    // Eight pictures fill elements 21 to 28, so a ninth would land on element 29, 220 bytes after
    // 28. The word planted there must survive.
    wr32(el(28) + 0xB8 + 220, 0x4321);
    refresh();
    EXPECT_EQ(rd32(el(29) + E::kPicture), 0x4321u) << "nothing past element 28";
}

// A refresh takes at most 100 off the shown points and never goes below the real total: 1250,
// 1150, 1050, 1000. The sound stops one frame after that, in the first refresh that begins with
// the two equal, and isn't stopped again.
TEST_F(ShopRefresh, PointsCountDownAndTheirText) {
    points = 1000;
    wr32(kShop + U::kShownPoints, 1250);
    set_text(5, u" pts");
    wr32(kShop + U::kPurchaseSound, 0x5100);
    valid_sounds = {0x5100};
    std::vector<std::u16string> shown;
    std::vector<size_t> stops;
    for (int frame = 0; frame < 5; frame++) {
        refresh();
        shown.push_back(wtext(el(17) + E::kText));
        stops.push_back(calls(0x000C36E0));
    }
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"1150 pts", u"1050 pts", u"1000 pts", u"1000 pts", u"1000 pts"}));
    EXPECT_EQ(stops, (std::vector<size_t>{0, 0, 0, 1, 1}));
    // Points added: nothing counts down.
    points = 2000;
    wr32(kShop + U::kShownPoints, 1500);
    // The handle must be valid again for a second stop to be recorded. Shown points below the
    // total also count as settled, so the stop comes in this refresh while 1500 stays.
    valid_sounds = {0x5100};
    refresh();
    EXPECT_EQ(rd32(kShop + U::kShownPoints), 1500u);
    EXPECT_EQ(calls(0x000C36E0), 2u);
}

// 1000 and 80 x make 84 units, cut to 63. Text 5 is emptied so that nothing is appended and the
// length shows the cut alone.
TEST_F(ShopRefresh, PointsTextIsBounded) {
    // A long number format: cut at the local buffer (63 units), then copied.
    std::u16string format = u"%d";
    for (int k = 0; k < 80; k++) format += u'x';
    ImagePlanter().wstr(0x0017B4CC, format);
    set_text(5, u"");
    refresh();
    const std::u16string text = wtext(el(17) + E::kText);
    EXPECT_EQ(text.size(), 63u);
    EXPECT_EQ(text.substr(0, 4), u"1000");
}

// The entries: each run from the start passes the entry's label with the
// state its table gives; entered there with that state, the rest of the
// routine does what the run from the start did after it.
class ShopRefreshEntries : public ShopRefresh {
protected:
    static constexpr uint32_t kTop = 0x0119FF00, kCaller = 0x00012345;
    struct Outcome {
        vavodo_gpr_snapshot gprs;
        uint32_t ebp;
        std::vector<uint8_t> memory;
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> calls;
    };
    // Takes in elements 0 to 28, then the shop's own bytes. Calls of all the fakes are merged into
    // one sequence, so their order across fakes is compared too, with ecx added as the last value.
    Outcome outcome() {
        Outcome o{vavodo_save_gprs(), g_ebp, {}, {}};
        for (uint32_t a = ShopElements::kArray; a < ShopElements::kArray + 29 * 220; a++) o.memory.push_back(rd8(a));
        for (uint32_t a = kShop; a < kShop + U::kBytes; a++) o.memory.push_back(rd8(a));
        std::vector<MarkedFake> all;
        for (auto& fk : fakes) all.push_back(fk.get());
        for (const OrderedCall& c : calls_in_order(all)) {
            std::vector<uint32_t> v = c.call.args;
            v.push_back(c.call.ecx);
            o.calls.push_back({c.address, v});
        }
        return o;
    }
    struct Expect {
        uint32_t esi, eax, ecx, edi;
        bool check_esi, check_eax, check_ecx;
    };
    // Poisons what the entry's path writes after its label, so a path that
    // skipped a write fails.
    void run(uint32_t entry, vavodo_fn fn, const Expect& want, const std::vector<std::pair<uint32_t, uint32_t>>& poison) {
        // The first run goes from the start to the return, with a snapshot taken at the label; the
        // second restores that snapshot and runs only the rest. Calls are cleared in between, so
        // part holds just those made after the label.
        for (auto& fk : fakes) fk->calls.clear();
        Outcome whole;
        {
            EntryProbe probe(entry, 20);
            g_esp = kTop;
            vavodo_push32(kCaller);
            g_ebx = 0x0B0B0B0B, g_ebp = 0x0E0E0E0E, g_esi = 0x05050505, g_edi = 0x0D0D0D0D;
            g_ecx = kShop;
            sub_0006E830_gen();
            ASSERT_TRUE(probe.hit()) << std::hex << entry;
            whole = outcome();
            const vavodo_full_snapshot& s = probe.snapshot();
            EXPECT_EQ(s.ebp, kShop) << std::hex << entry;
            EXPECT_EQ(s.gprs.ebx, static_cast<uint32_t>(hero)) << std::hex << entry;
            EXPECT_EQ(s.gprs.edi, want.edi) << std::hex << entry;
            if (want.check_esi) {
                EXPECT_EQ(s.gprs.esi, want.esi) << std::hex << entry;
            }
            if (want.check_eax) {
                EXPECT_EQ(s.gprs.eax, want.eax) << std::hex << entry;
            }
            if (want.check_ecx) {
                EXPECT_EQ(s.gprs.ecx, want.ecx) << std::hex << entry;
            }
            // At the label the stack holds edi, esi, ebp, ebx and the return address, lowest
            // first: five words, the 20 bytes given to the probe. The second run's return takes
            // its register values and return address from these words.
            EXPECT_EQ(probe.stack(0), 0x0D0D0D0Du);
            EXPECT_EQ(probe.stack(1), 0x05050505u);
            EXPECT_EQ(probe.stack(2), 0x0E0E0E0Eu);
            EXPECT_EQ(probe.stack(3), 0x0B0B0B0Bu);
            EXPECT_EQ(probe.stack(4), kCaller);
            EXPECT_EQ(probe.esp() + 20, kTop);
            // The poison must follow the capture of whole, or the expected memory would hold
            // 0xEEEEEEEE as well.
            for (auto& p : poison)
                for (uint32_t a = p.first; a < p.first + p.second; a += 4) wr32(a, 0xEEEEEEEE);
            for (auto& fk : fakes) fk->calls.clear();
            probe.restore();
            fn();
        }
        const Outcome part = outcome();
        EXPECT_EQ(whole.gprs.eax, part.gprs.eax);
        EXPECT_EQ(whole.gprs.ecx, part.gprs.ecx);
        EXPECT_EQ(whole.gprs.edx, part.gprs.edx);
        EXPECT_EQ(part.gprs.ebx, 0x0B0B0B0Bu);
        EXPECT_EQ(part.gprs.esi, 0x05050505u);
        EXPECT_EQ(part.gprs.edi, 0x0D0D0D0Du);
        EXPECT_EQ(part.ebp, 0x0E0E0E0Eu);
        EXPECT_EQ(whole.gprs.esp, kTop);
        EXPECT_EQ(part.gprs.esp, kTop);
        EXPECT_EQ(whole.memory, part.memory) << std::hex << entry;
        // An empty tail would match any run, and one longer than whole would make the comparison
        // below start before whole's first call.
        ASSERT_FALSE(part.calls.empty());
        ASSERT_LE(part.calls.size(), whole.calls.size());
        EXPECT_TRUE(std::equal(part.calls.begin(), part.calls.end(), whole.calls.end() - static_cast<std::ptrdiff_t>(part.calls.size())))
            << std::hex << entry;
    }
    static std::pair<uint32_t, uint32_t> field(uint32_t n, uint32_t off, uint32_t bytes = 4) {
        return {el(n) + off, bytes};
    }
};

// A label is reached only with a hero or picture that leads to it: heroes 3, 4, 1 and 2 take the
// four labels from 0x0006E9D7 to 0x0006E9EC, and picture 18 takes 0x0006ECCA. Where the branches
// meet, the table also checks the value they bring, such as esi 3 for hero 1 at 0x0006E9EE and ecx
// -1 for picture 7 at 0x0006ECF2.
TEST_F(ShopRefreshEntries, EveryEntryMatchesTheRunFromTheStart) {
    // Slots by hero through the permuted tables: hero 1 -> 3, 2 -> 0, 3 -> 1, 4 -> 2.
    struct Case {
        uint32_t entry;
        vavodo_fn fn;
        int32_t hero;
        int kind;  // 0 no picture, 1 picture of index p, 2 demonstration
        int32_t p;
        Expect want;
    };
    const Case cases[] = {
        {0x0006E9D7, sub_0006E9D7, 3, 0, 0, {0, 0, 0, 1, false, false, false}},
        {0x0006E9DE, sub_0006E9DE, 4, 1, 5, {0, 0, 0, 1, false, false, false}},
        {0x0006E9E5, sub_0006E9E5, 1, 2, 0, {0, 0, 0, 1, false, false, false}},
        {0x0006E9EC, sub_0006E9EC, 2, 0, 0, {0, 0, 0, 1, false, false, false}},
        {0x0006E9EE, sub_0006E9EE, 1, 0, 0, {3, 0, 0, 1, true, false, false}},
        {0x0006E9EE, sub_0006E9EE, 4, 2, 0, {2, 0, 0, 1, true, false, false}},
        {0x0006EA84, sub_0006EA84, 3, 2, 0, {0, 0, 0, 1, false, false, false}},
        {0x0006EA8B, sub_0006EA8B, 4, 2, 0, {0, 0, 0, 1, false, false, false}},
        {0x0006EA92, sub_0006EA92, 1, 2, 0, {0, 0, 0, 1, false, false, false}},
        {0x0006EA99, sub_0006EA99, 2, 2, 0, {0, 0, 0, 1, false, false, false}},
        {0x0006EA9B, sub_0006EA9B, 3, 2, 0, {0, 1, 0, 1, false, true, false}},
        {0x0006EC40, sub_0006EC40, 3, 1, 5, {0, 0, 0, 1, false, false, false}},
        {0x0006EC47, sub_0006EC47, 4, 1, 5, {0, 0, 0, 1, false, false, false}},
        {0x0006EC4E, sub_0006EC4E, 1, 1, 5, {0, 0, 0, 1, false, false, false}},
        {0x0006EC55, sub_0006EC55, 2, 1, 5, {0, 0, 0, 1, false, false, false}},
        {0x0006EC57, sub_0006EC57, 4, 1, 5, {0, 2, 0, 1, false, true, false}},
        {0x0006ECCA, sub_0006ECCA, 1, 1, 18, {0, 0, 0, 1, false, false, false}},
        {0x0006ECD1, sub_0006ECD1, 1, 1, 27, {0, 0, 0, 1, false, false, false}},
        {0x0006ECD8, sub_0006ECD8, 1, 1, 19, {0, 0, 0, 1, false, false, false}},
        {0x0006ECDF, sub_0006ECDF, 1, 1, 16, {0, 0, 0, 1, false, false, false}},
        {0x0006ECE6, sub_0006ECE6, 1, 1, 20, {0, 0, 0, 1, false, false, false}},
        {0x0006ECED, sub_0006ECED, 1, 1, 17, {0, 0, 0, 1, false, false, false}},
        {0x0006ECF2, sub_0006ECF2, 1, 1, 20, {0, 0, 5, 1, false, false, true}},
        {0x0006ECF2, sub_0006ECF2, 2, 1, 7, {0, 0, 0xFFFFFFFF, 1, false, false, true}},
    };
    row(4, 733, {45, 0xFFFFFFFF, 12});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " hero " << c.hero);
        hero = c.hero;
        Upgrade u{6};
        u.description = 812;
        u.min_level = 9;
        if (c.kind == 1) u.picture = c.p;
        if (c.kind == 2) u.demo = 4;
        plant_tab(c.hero, 2, {Upgrade{1}, u});
        select(1);
        // What every path writes after its label, then what only some do:
        // element 1's picture after the detail and row labels, its
        // rectangle on the picture paths.
        std::vector<std::pair<uint32_t, uint32_t>> poison = {field(17, E::kText, 12), field(18, E::kTextPointer),
                                                             field(28, E::kTextPointer)};
        // From 0x0006EC40 on, element 1's picture has already been written, so poison there would
        // stay and fail a correct entry.
        if (c.entry < 0x0006EC40) poison.push_back(field(1, E::kPicture));
        if (c.kind == 1) poison.push_back(field(1, E::kPlacement, 24));
        run(c.entry, c.fn, c.want, poison);
        // Both runs could agree on a wrong text, so the description is also checked against its
        // known number.
        EXPECT_EQ(text_ptr(18), text_of(812));
    }
}

// Googletest runs suites whose names end in DeathTest ahead of the others, so these checks need a
// fixture with that ending.
class ShopRefreshDeathTest : public ShopRefresh {};

TEST_F(ShopRefreshDeathTest, InnerEntriesAreUnreached) {
    // The last three addresses lie beyond the refresh: 0x0006F25C and 0x0006F3FA between the
    // starts of the first-tab and intro-step routines, 0x0006F4CE after the start of the intro
    // step.
    expect_unreached({0x0006E840, 0x0006E86E, 0x0006E9CB, 0x0006EBC6, 0x0006ED60, 0x0006ED9F, 0x0006EDE0, 0x0006F25C,
                      0x0006F3FA, 0x0006F4CE});
}

}  // namespace
