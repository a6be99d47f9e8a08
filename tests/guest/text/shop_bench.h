// The shop bench: an upgrade shop made by the real constructor on the
// front-end screen base, a hero (id, level, seen level, points, owned
// upgrades), a planted catalogue and odd image constants, and fakes at the
// borders: the progress queries answer from the hero; the menu-list
// operations keep real lists in guest memory; the string lookup answers a
// text per id ("T" and the id, or one set by the test); the UTF-16 helpers
// copy, append and format as the menu area does; the room, element array,
// sound and loading-screen calls are recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "guest/text/screen_fade.h"
#include "guest/text/upgrade_shop.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace text_test {

using namespace vavodo_test;
using text::MenuElement;
using text::MenuList;
using text::ShopElements;
using text::ShopPictures;
using text::UpgradeRecord;
using text::UpgradeShopScreen;

// One catalogue record's values (the cost text is the list building's).
struct Upgrade {
    int32_t id;
    int32_t needs1 = -1, needs2 = -1;
    uint32_t name = 300;
    uint32_t min_level = 0;
    int32_t cost = 100;
    int32_t demo = -1;
    int32_t picture = 0;
    uint32_t description = 0;
};

inline std::u16string wtext(uint32_t at) {
    std::u16string s;
    for (uint32_t k = 0; k < 256; k++) {
        const uint16_t c = rd16(at + 2 * k);
        if (c == 0) break;
        s.push_back(static_cast<char16_t>(c));
    }
    return s;
}

inline void put_wtext(uint32_t at, const std::u16string& s) {
    for (size_t k = 0; k < s.size(); k++) wr16(at + 2 * static_cast<uint32_t>(k), s[k]);
    wr16(at + 2 * static_cast<uint32_t>(s.size()), 0);
}

inline std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The hero tables the shop's routines read: entry h - 1 names slot 1, 2, 3
// or 0 by its code address. Planted permuted: hero 1 takes slot 3, hero 2
// slot 0, hero 3 slot 1, hero 4 slot 2, so base = 5 x the slot.
struct HeroTableSpec {
    uint32_t table;
    uint32_t slot1, slot2, slot3, slot0;
};
constexpr int32_t kPermutedSlot[4] = {3, 0, 1, 2};
inline int32_t permuted_base(int32_t h) { return h >= 1 && h <= 4 ? 5 * kPermutedSlot[h - 1] : 0; }

inline void plant_hero_table(const HeroTableSpec& t) {
    const uint32_t by_slot[4] = {t.slot0, t.slot1, t.slot2, t.slot3};
    for (int32_t h = 1; h <= 4; h++) ImagePlanter().u32(t.table + 4 * static_cast<uint32_t>(h - 1), by_slot[kPermutedSlot[h - 1]]);
}

constexpr HeroTableSpec kShopHeroTables[] = {
    {0x0006E338, 0x0006E2E6, 0x0006E2ED, 0x0006E2F4, 0x0006E2FB},
    {0x0006E3F8, 0x0006E367, 0x0006E36E, 0x0006E375, 0x0006E37C},
    {0x0006E474, 0x0006E426, 0x0006E42D, 0x0006E434, 0x0006E43B},
    {0x0006F220, 0x0006EFAB, 0x0006EFB2, 0x0006EFB9, 0x0006EFC0},
    {0x0006E820, 0x0006E5DA, 0x0006E5E1, 0x0006E5E8, 0x0006E5EF},
    {0x0006EF20, 0x0006E852, 0x0006E859, 0x0006E860, 0x0006E867},
    {0x0006EF30, 0x0006E9D7, 0x0006E9DE, 0x0006E9E5, 0x0006E9EC},
    {0x0006EF40, 0x0006EA84, 0x0006EA8B, 0x0006EA92, 0x0006EA99},
    {0x0006EF50, 0x0006EC40, 0x0006EC47, 0x0006EC4E, 0x0006EC55},
};

// Image constants at odd values.
constexpr float kIntroLength = 2.5f, kSecondFraction = 0.375f, kListDelay = 0.75f, kFadeSpeed = 1.75f;
constexpr float kLargestRoomStep = 0.0625f, kRoomStepScale = 1.5f;
constexpr float kFirstFraction = 0.625f, kZero = 0.125f, kOne = 1.25f;  // the role constants

// An entry of a package area's text table.
struct TableEntry {
    uint32_t type, index, data;
};

class ShopBench : public GuestCodeTest {
protected:
    static constexpr uint32_t kShop = UpgradeShopScreen::kObject;
    static constexpr uint32_t kPictureBase = 0x00E10000;  // picture k planted as base + 0x10 k

    int32_t hero = 2, level = 5, seen = 5;
    int32_t points = 1000;
    std::set<std::pair<int32_t, int32_t>> owned;  // (upgrade id, hero)
    std::map<uint32_t, uint32_t> texts;           // string id -> guest text
    uint32_t language = 0;
    uint32_t next_sound = 0x5100;
    std::set<uint32_t> valid_sounds;

    std::vector<std::unique_ptr<FakeFn>> fakes;
    std::map<uint32_t, FakeFn*> by_address;

    FakeFn& fake(uint32_t address, uint32_t pops) {
        fakes.push_back(std::make_unique<FakeFn>(address, pops));
        by_address[address] = fakes.back().get();
        return *fakes.back();
    }
    FakeFn& f(uint32_t address) { return *by_address.at(address); }
    size_t calls(uint32_t address) { return f(address).calls.size(); }

    void SetUp() override {
        GuestCodeTest::SetUp();
        // The game's own count-down: the fixes' timed one has its own tests.
        vavodo_test_override_set(0x0006E830, sub_0006E830_gen);
        plant_constants();
        for (const HeroTableSpec& t : kShopHeroTables) plant_hero_table(t);
        plant_tab_marker_table();
        // The idle table: hero 3 takes the shared item and idle 160, the
        // others their own item and idle 34.
        ImagePlanter().words(0x0006E1C4, {0x0006E155, 0x0006E155, 0x0006E187, 0x0006E155});
        for (uint32_t k = 0; k < 64; k++) wr32(ShopPictures::at(k), kPictureBase + 0x10 * k);
        make_progress_fakes();
        make_list_fakes();
        make_text_fakes();
        make_recorded_fakes();
        g_ecx = kShop;
        vavodo_call(sub_0006E540, 0x00012345);
    }

    void plant_constants() {
        ImagePlanter().roles();
        ImagePlanter()
            .f32(0x00173B64, kIntroLength)
            .f32(0x00170580, kSecondFraction)
            .f32(0x00173B68, kListDelay)
            .f32(0x00173B58, kFadeSpeed)
            .f32(0x001705F8, kLargestRoomStep)
            .f32(0x001702F8, kRoomStepScale)
            .u32(0x0019D26C, 3);  // row pictures used
        ImagePlanter().wstr(0x0017B4CC, u"%d");
    }

    // The tab marker table: x by tab through code addresses, permuted.
    static constexpr uint32_t kMarkerTargets[5] = {0x0006E4BE, 0x0006E4CD, 0x0006E4DC, 0x0006E4EB, 0x0006E4FA};
    static constexpr uint32_t kMarkerX[5] = {132, 196, 262, 328, 394};
    static constexpr uint32_t kMarkerOrder[5] = {4, 2, 0, 3, 1};  // tab t -> target index
    static void plant_tab_marker_table() {
        for (uint32_t t = 0; t < 5; t++) ImagePlanter().u32(0x0006E520 + 4 * t, kMarkerTargets[kMarkerOrder[t]]);
    }

    // The catalogue: category base + tab of hero h.
    static uint32_t record(int32_t h, int32_t tab, int32_t item) {
        return UpgradeRecord::at(permuted_base(h), tab, item);
    }
    static void plant_upgrade(uint32_t rec, const Upgrade& u) {
        ImagePlanter()
            .u32(rec + UpgradeRecord::kId, static_cast<uint32_t>(u.id))
            .u32(rec + UpgradeRecord::kNeeds1, static_cast<uint32_t>(u.needs1))
            .u32(rec + UpgradeRecord::kNeeds2, static_cast<uint32_t>(u.needs2))
            .u32(rec + UpgradeRecord::kName, u.name)
            .u32(rec + UpgradeRecord::kMinLevel, u.min_level)
            .u32(rec + UpgradeRecord::kCost, static_cast<uint32_t>(u.cost))
            .u32(rec + UpgradeRecord::kDemo, static_cast<uint32_t>(u.demo))
            .u32(rec + UpgradeRecord::kPicture, static_cast<uint32_t>(u.picture))
            .u32(rec + UpgradeRecord::kDescription, u.description);
    }
    // A tab's upgrades then the end mark (when fewer than ten).
    void plant_tab(int32_t h, int32_t tab, const std::vector<Upgrade>& ups) {
        for (size_t k = 0; k < ups.size(); k++) plant_upgrade(record(h, tab, static_cast<int32_t>(k)), ups[k]);
        if (ups.size() < 10) {
            Upgrade end{UpgradeRecord::kEndMark};
            plant_upgrade(record(h, tab, static_cast<int32_t>(ups.size())), end);
        }
    }

    uint32_t text_of(uint32_t id) {
        auto it = texts.find(id);
        if (it != texts.end()) return it->second;
        const uint32_t at = heap(32);
        put_wtext(at, u16("T" + std::to_string(id)));
        texts[id] = at;
        return at;
    }
    void set_text(uint32_t id, const std::u16string& s) {
        const uint32_t at = heap(2 * static_cast<uint32_t>(s.size()) + 2);
        put_wtext(at, s);
        texts[id] = at;
    }

    void make_progress_fakes() {
        fake(0x000D2310, 0).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(hero); });
        fake(0x000D25F0, 0).args(1).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(level); });
        fake(0x000D2610, 0).args(1).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(seen); });
        fake(0x000D2670, 0).args(1).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(points); });
        fake(0x000D25B0, 0).args(2).body([this](const FakeCall& c) {
            g_eax = owned.count({static_cast<int32_t>(c.arg(0)), static_cast<int32_t>(c.arg(1))}) ? 0x0101 : 0x0100;
        });
        fake(0x000D2630, 0).args(1);
    }

    // The menu lists as the menu area keeps them.
    static void list_empty(uint32_t l) {
        for (uint32_t i = 0; i < MenuList::kCapacity; i++) {
            wr32(l + MenuList::kItems + 4 * i, 0);
            wr8(l + MenuList::kEnabled + i, 1);
            wr32(l + MenuList::kValues + 4 * i, 0xFFFFFFFF);
        }
        wr32(l + MenuList::kSelected, 0);
        wr32(l + 0xF4, 0);
        wr32(l + MenuList::kCount, 0);
        wr32(l + MenuList::kRows, 5);
    }
    void make_list_fakes() {
        fake(0x000D0450, 0).body([](const FakeCall& c) {
            list_empty(c.ecx);
            wr8(c.ecx + MenuList::kWrap, 1);
            wr8(c.ecx + MenuList::kFocus, 0);
            wr32(c.ecx + 0x1C4, 1);
        });
        fake(0x000D04B0, 0).body([](const FakeCall& c) { list_empty(c.ecx); });
        fake(0x000D0510, 4).body([](const FakeCall& c) {
            const uint32_t n = rd32(c.ecx + MenuList::kCount);
            if (n >= MenuList::kCapacity) {
                g_eax = 0;
                return;
            }
            wr32(c.ecx + MenuList::kItems + 4 * n, c.arg(0));
            wr32(c.ecx + MenuList::kCount, n + 1);
            g_eax = 1;
        });
        fake(0x000D0560, 0).body([](const FakeCall& c) { g_eax = rd32(c.ecx + MenuList::kSelected); });
        fake(0x000D0570, 4).body([](const FakeCall& c) {
            if (c.arg(0) < rd32(c.ecx + MenuList::kCount)) wr32(c.ecx + MenuList::kSelected, c.arg(0));
        });
        fake(0x000D05D0, 8).body([](const FakeCall& c) {
            if (c.arg(0) < rd32(c.ecx + MenuList::kCount)) wr32(c.ecx + MenuList::kValues + 4 * c.arg(0), c.arg(1));
        });
        fake(0x000D06C0, 4).body([](const FakeCall& c) { wr8(c.ecx + MenuList::kWrap, static_cast<uint8_t>(c.arg(0))); });
        fake(0x000D06D0, 4).body([](const FakeCall& c) { wr8(c.ecx + MenuList::kFocus, static_cast<uint8_t>(c.arg(0))); });
        fake(0x000D06E0, 4).body([](const FakeCall& c) { wr32(c.ecx + MenuList::kRows, c.arg(0)); });
        fake(0x000D06F0, 4).body([](const FakeCall& c) { wr32(c.ecx + 0x1C4, c.arg(0)); });
        fake(0x000C9240, 4);
        fake(0x000D0700, 8);
        fake(0x000C9B60, 0);
    }

    // The text table of the package areas: `entries` for `table_kind`, none
    // for the other kinds.
    std::vector<TableEntry> entries;
    uint32_t table_kind = 0xFFFFFFFF;  // every kind
    void make_table_fakes() {
        fake(0x000D3A10, 0).args(1).body([this](const FakeCall& c) {
            g_eax = table_kind == 0xFFFFFFFF || c.arg(0) == table_kind ? static_cast<uint32_t>(entries.size()) : 0;
        });
        fake(0x000D3BB0, 0).args(2).body([this](const FakeCall& c) { g_eax = entries.at(c.arg(0)).data; });
        fake(0x000D3B00, 0).args(2).body([this](const FakeCall& c) { g_eax = entries.at(c.arg(0)).index; });
        fake(0x000D3B50, 0).args(2).body([this](const FakeCall& c) { g_eax = entries.at(c.arg(0)).type; });
    }

    // A bench over the real string lookup answers false.
    virtual bool fake_string_lookup() const { return true; }

    // The game's string set, language 0: a table of (id, text) sorted by id.
    void install_game_strings(const std::vector<std::pair<uint32_t, std::u16string>>& strings) {
        uint32_t bytes = 0x10 + 8 * static_cast<uint32_t>(strings.size());
        for (const auto& s : strings) bytes += 2 * static_cast<uint32_t>(s.second.size()) + 2;
        const uint32_t table = heap(bytes, 4);
        wr32(table + 0x0C, static_cast<uint32_t>(strings.size()) - 1);
        uint32_t at = 0x10 + 8 * static_cast<uint32_t>(strings.size());
        for (size_t i = 0; i < strings.size(); i++) {
            wr32(table + 0x10 + 8 * static_cast<uint32_t>(i), strings[i].first);
            wr32(table + 0x14 + 8 * static_cast<uint32_t>(i), at);
            put_wtext(table + at, strings[i].second);
            at += 2 * static_cast<uint32_t>(strings[i].second.size()) + 2;
        }
        wr32(0x003A7B44, table);
    }

    void make_text_fakes() {
        if (fake_string_lookup()) fake(0x0003FA60, 4).body([this](const FakeCall& c) { g_eax = text_of(c.arg(0)); });
        fake(0x000C88A0, 0).args(4).body([](const FakeCall& c) {
            for (uint32_t i = 0; i < c.arg(2) * c.arg(3); i += 4) wr32(c.arg(1) + i, rd32(c.arg(0) + i));
        });
        fake(0x000C90D0, 0).args(3).body([](const FakeCall& c) {
            uint32_t k = 0;
            for (; k + 1 < c.arg(2); k++) {
                const uint16_t u = rd16(c.arg(1) + 2 * k);
                if (u == 0) break;
                wr16(c.arg(0) + 2 * k, u);
            }
            wr16(c.arg(0) + 2 * k, 0);
        });
        fake(0x000C9150, 0).args(2).body([](const FakeCall& c) {
            put_wtext(c.arg(0), wtext(c.arg(0)) + wtext(c.arg(1)));
        });
        fake(0x000C91A0, 0).args(2).body([](const FakeCall& c) {
            put_wtext(c.arg(0), u16(std::to_string(static_cast<int32_t>(c.arg(1)))));
        });
    }

    void make_recorded_fakes() {
        // Front-end elements, room, views and element array.
        for (auto [address, pops] : std::vector<std::pair<uint32_t, uint32_t>>{
                 {0x000C8940, 0}, {0x000CA930, 8}, {0x000CB490, 4}, {0x000CA430, 8}, {0x000CA960, 16},
                 {0x000CAA10, 8}, {0x000CAAD0, 8}, {0x000CAEF0, 16}, {0x000CAB50, 0}, {0x000CA6D0, 8},
                 {0x000CAE90, 12}, {0x000CB0B0, 8}, {0x000CAD90, 16}, {0x000CB7E0, 0}, {0x000CB130, 8},
                 {0x000CB4C0, 4}})
            fake(address, pops);
        fake(0x000CA9A0, 4).returns_eax(1);
        fake(0x000CA9E0, 4).returns_eax(0xFFFFFFFF);
        // Sounds: handles from 0x5100 up, valid until stopped.
        auto play = [this](const FakeCall&) {
            g_eax = next_sound++;
            valid_sounds.insert(g_eax);
        };
        fake(0x000C3680, 0).args(7).body(play);
        fake(0x000C3640, 0).args(6).body(play);
        fake(0x000C36B0, 0).args(7).body(play);
        fake(0x000C36E0, 0).args(1).body([this](const FakeCall& c) { valid_sounds.erase(c.arg(0)); });
        fake(0x000C36F0, 0).args(1).body([this](const FakeCall& c) { g_eax = valid_sounds.count(c.arg(0)) ? 1 : 0; });
        fake(0x000C3130, 0).body([](const FakeCall&) { vavodo_fpush(0.875); });
        fake(0x000C33A0, 0).args(1);
        fake(0x000C3420, 0).args(1);
        // Game core and loading screen.
        fake(0x000E7340, 0).args(1);
        fake(0x000E7940, 0);
        fake(0x000E32A0, 0);
        fake(0x000E94F0, 0).args(1);
        fake(0x000E9030, 0).returns_eax(0x61);
        fake(0x000E9040, 0).returns_eax(0x62);
        fake(0x000E6CC0, 0).args(2);
        fake(0x000F0FA0, 0).body([this](const FakeCall&) { g_eax = language; });
        fake(0x000D3C00, 0).args(2);
    }

    // Element n of the shop.
    static uint32_t el(uint32_t n) { return ShopElements::at(n); }
    static uint32_t pic(uint32_t k) { return kPictureBase + 0x10 * k; }
    static uint32_t list_a() { return kShop + UpgradeShopScreen::kListA; }
    static uint32_t list_b() { return kShop + UpgradeShopScreen::kListB; }
    static uint32_t list_item(uint32_t list, uint32_t i) { return rd32(list + MenuList::kItems + 4 * i); }
    static uint32_t list_value(uint32_t list, uint32_t i) { return rd32(list + MenuList::kValues + 4 * i); }
    static uint32_t list_count(uint32_t list) { return rd32(list + MenuList::kCount); }

    void call(uint32_t address) { GuestCall(address).ecx(kShop).run(); }
    uint32_t call_item(uint32_t address, uint32_t item, Result r) {
        return GuestCall(address).ecx(kShop).args({item}).pops(4).result(r).run().eax;
    }
};

}  // namespace text_test
