// The shop bench with the update's borders: scripted input (digital kinds
// pressed this frame, the two analog values, the lock, back and accept
// presses, each consumed when asked), the frame services, the progress
// operations of a purchase, the dialog list operations and the sounds'
// pause, resume and volume, all recorded; the real fade over a planted
// step table.
#pragma once
#include <set>

#include "shop_bench.h"

namespace text_test {

// A digital press lasts for one query, not for the whole frame. The two analog values are not
// consumed and hold until a test changes them.
struct PadScript {
    std::set<uint32_t> kinds;  // 2 up, 3 down, 4 left, 5 right
    float horizontal = 0.125f, vertical = 0.125f;  // at the planted 0.0: no direction
    bool lock = false, back = false, accept = false;
};

// A test scripts pad, points or tweak, runs frame() and reads the recorded fake calls back through
// sounds(), flags() and shown_entries(). The records pile up over frames, so clear_calls() goes
// between two frames that are checked apart.
class ShopUpdateBench : public ShopBench {
protected:
    PadScript pad;
    bool attached = true, port_assigned = true;
    uint32_t tweak = 0;  // the refund tweak's word; 0 = no tweak
    int32_t level_number = 5;

    void SetUp() override {
        ShopBench::SetUp();
        make_input_fakes();
        make_frame_fakes();
        make_purchase_fakes();
        // The five words hold one and the same address, so an index of 0 to 4 makes no difference
        // here.
        for (uint32_t k = 0; k < 5; k++) ImagePlanter().u32(0x0003ECB8 + 4 * k, 0x0003EC50);
        // The entries go by hero minus 1, in the same order as the bases in update_base; change
        // both together.
        ImagePlanter().words(0x00070E34, {0x0006FDD1, 0x0006FDD8, 0x0006FDC6, 0x0006FDCD});  // bases 15, 0, 5, 10
        // Each 32-byte record n starts with 100 + n, which flags() turns back into n: record 7
        // holds 107 and is reported as 7.
        for (uint32_t n = 0; n < 32; n++) wr32(0x001B1684 + 32 * n, 100 + n);
        wr32(kShop + UpgradeShopScreen::kFade, 2);  // shown
        wrf(kShop + UpgradeShopScreen::kFade + 4, 1.0f);
        wrf(kShop + UpgradeShopScreen::kIntroTimer, 0.0f);
        wrf(kShop + UpgradeShopScreen::kListDelay, 0.0f);
        wrf(0x004B8BA0, 0.25f);
    }
    // The hero base the update reads for hero h through 0x70E34.
    static int32_t update_base(int32_t h) {
        const int32_t bases[4] = {15, 0, 5, 10};
        // Heroes outside 1 to 4 give 0, which is also hero 2's base, so a 0 alone does not tell
        // them apart.
        return h >= 1 && h <= 4 ? bases[h - 1] : 0;
    }

    void make_input_fakes() {
        fake(0x000E8740, 0).args(1).body([this](const FakeCall&) { g_eax = attached ? 0x00401000 : 0; });
        fake(0x000E8830, 0);
        // The answer is in two registers: eax says whether there is a port, ecx gives its number,
        // 0 or -1 for none.
        fake(0x000E8360, 0).body([this](const FakeCall&) {
            g_eax = port_assigned ? 1 : 0;
            g_ecx = port_assigned ? 0 : 0xFFFFFFFF;
        });
        fake(0x000E8460, 0).returns_eax(0);
        fake(0x000E8510, 0).args(2).returns_eax(0);
        fake(0x000E8960, 0).args(2).body([this](const FakeCall& c) {
            // Only a query for kind 13 sees and uses up the lock press; a query for another kind
            // gets 0 and leaves it waiting.
            g_eax = c.arg(1) == 13 && pad.lock ? 1 : 0;
            if (c.arg(1) == 13) pad.lock = false;
        });
        fake(0x000E86D0, 0).args(4).body([this](const FakeCall& c) {
            // The float goes back on the x87 stack, not in eax. Kind 9 reads horizontal, and
            // whatever else is asked reads vertical.
            vavodo_fpush(c.arg(1) == 9 ? pad.horizontal : pad.vertical);
        });
        // erase returns how many elements it removed, so with kinds = {3} the first query for 3
        // gets 1 and the next gets 0.
        fake(0x000E89B0, 0).args(4).body([this](const FakeCall& c) { g_eax = pad.kinds.erase(c.arg(1)) ? 1 : 0; });
        fake(0x000E8A20, 0).args(1).body([this](const FakeCall&) {
            g_eax = pad.back ? 1 : 0;
            pad.back = false;
        });
        fake(0x000E8AA0, 0).args(1).body([this](const FakeCall&) {
            g_eax = pad.accept ? 1 : 0;
            pad.accept = false;
        });
    }
    void make_frame_fakes() {
        for (uint32_t a : {0x000E00E0u, 0x000E01E0u, 0x000E3540u, 0x000E8B20u, 0x000E0280u, 0x000E08D0u,
                           0x000E6AE0u, 0x000C35B0u, 0x000C35C0u, 0x000C35E0u})
            fake(a, 0);
        fake(0x000E0370, 0).args(3);
        fake(0x000E11B0, 0).args(5);
        fake(0x000C3750, 0).args(1);
        fake(0x000C3760, 0).args(1);
        fake(0x000EDD60, 0).args(2);
    }
    void make_purchase_fakes() {
        fake(0x000E3AF0, 0).args(1).body([this](const FakeCall&) {
            // A zero tweak is answered with a null pointer, not with a pointer to a zero word;
            // otherwise each call hands out a fresh word holding the value.
            if (tweak == 0) {
                g_eax = 0;
                return;
            }
            const uint32_t word = heap(4);
            wr32(word, tweak);
            g_eax = word;
        });
        fake(0x000D2570, 0).args(3).body([this](const FakeCall& c) {
            const std::pair<int32_t, int32_t> key{static_cast<int32_t>(c.arg(0)), static_cast<int32_t>(c.arg(2))};
            // The middle argument chooses between giving and taking away; the first and third form
            // the key.
            if (c.arg(1))
                owned.insert(key);
            else
                owned.erase(key);
        });
        fake(0x000D2680, 0).args(2).body([this](const FakeCall& c) {
            // A price above the balance changes nothing: 50 points less 80 stay 50, while exactly
            // 80 go down to 0.
            if (points >= static_cast<int32_t>(c.arg(1))) points -= static_cast<int32_t>(c.arg(1));
        });
        fake(0x000D26B0, 0).args(2).body([this](const FakeCall& c) { points += static_cast<int32_t>(c.arg(1)); });
        fake(0x000D2B90, 0).args(2);
        fake(0x000D1BF0, 0).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(level_number); });
        fake(0x000D1C00, 0).args(1);
        fake(0x000C9200, 0).body([](const FakeCall& c) {
            list_empty(c.ecx);
            wr32(c.ecx + MenuList::kItems, 60);
            wr32(c.ecx + MenuList::kItems + 4, 61);
            wr32(c.ecx + MenuList::kCount, 2);
            wr32(c.ecx + MenuList::kTitle, 62);
        });
        // Next and previous enabled item, without wrapping.
        fake(0x000D05F0, 0).body([](const FakeCall& c) {
            const uint32_t n = rd32(c.ecx + MenuList::kCount);
            // The sum is unsigned, so a selection of 0xFFFFFFFF wraps and the search starts at
            // item 0. With no enabled item further on, the selection stays.
            for (uint32_t i = rd32(c.ecx + MenuList::kSelected) + 1; i < n; i++)
                if (rd8(c.ecx + MenuList::kEnabled + i)) {
                    wr32(c.ecx + MenuList::kSelected, i);
                    return;
                }
        });
        fake(0x000D0660, 0).body([](const FakeCall& c) {
            // The index is signed so that the loop can end below 0; from selection 0 it starts at
            // -1 and does nothing.
            for (int32_t i = static_cast<int32_t>(rd32(c.ecx + MenuList::kSelected)) - 1; i >= 0; i--)
                if (rd8(c.ecx + MenuList::kEnabled + static_cast<uint32_t>(i))) {
                    wr32(c.ecx + MenuList::kSelected, static_cast<uint32_t>(i));
                    return;
                }
        });
    }

    // One frame; the update's answer.
    uint8_t frame() {
        // The answer is in al alone, so the upper bits of eax are masked off.
        return static_cast<uint8_t>(GuestCall(0x0006FCA0).ecx(kShop).result(Result::Al).run().eax & 0xFF);
    }
    std::vector<uint32_t> sounds() {
        std::vector<uint32_t> v;
        for (const FakeCall& c : f(0x000C3680).calls) v.push_back(c.arg(0));
        return v;
    }
    std::vector<std::pair<uint32_t, uint32_t>> flags() {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const FakeCall& c : f(0x000CB130).calls) v.push_back({c.arg(0) - 100, c.arg(1)});
        return v;
    }
    std::vector<uint32_t> shown_entries() {
        std::vector<uint32_t> v;
        for (const FakeCall& c : f(0x000CB4C0).calls) v.push_back(c.arg(0));
        return v;
    }
    void clear_calls() {
        // Only the records go; the fakes' bodies, the pad script, points and owned items keep
        // their state.
        for (auto& fk : fakes) fk->calls.clear();
    }
    uint32_t mode() { return rd32(kShop + UpgradeShopScreen::kDialogMode); }
};

}  // namespace text_test
