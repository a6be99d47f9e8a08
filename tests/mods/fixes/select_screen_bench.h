// The character-select screen for the extra heroes' hooks: a select screen
// record, the front-end room's routines as recording fakes (each item's
// running animation and flag from tables, its position and alpha kept per
// item), the room point, the sounds, the matrices and the element draw, and
// the eleven places' room actors with their ids. Extra heroes on, the seven
// extra places spawned and every place open (the final and the secret level
// finished, Halvard's wins enough for all).
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include "hero_hook_test.h"
#include "mods/fixes/hook_select.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/select_places.h"
#include "support/fake_fn.h"

namespace vavodo_test {

class SelectScreenBench : public HeroHookTest {
protected:
    static constexpr uint32_t kRoomCentre[3] = {0x40A00000u, 0xC0400000u, 0x41200000u};  // 5, -3, 10
    struct RoomFakes {
        FakeFn action{0x000CA960, 16}, flag{0x000CA9A0, 4}, value{0x000CA9E0, 4};
        FakeFn position{0x000CAA10, 8}, alpha{0x000CAAD0, 8}, room_point{0x000CAEF0, 16};
        FakeFn item_point{0x000CA670, 8}, item_offset{0x000CAA50, 8};
        FakeFn view{0x0004EAF0, 0}, projection{0x0004EB00, 0};
        FakeFn format{0x000C91A0, 0}, draw{0x000C8940, 0};
        FakeFn sound_stop{0x000C36E0, 0}, sound_play{0x000C3640, 0};
    };
    std::unique_ptr<RoomFakes> f_;
    uint32_t screen = 0, actors = 0;
    std::map<uint32_t, uint32_t> anim, done;  // per item: running animation (-1 none), flag
    struct Placed {
        float x, y, z;
    };
    std::map<uint32_t, Placed> placed;
    std::map<uint32_t, float> alpha_of;

    void SetUp() override {
        HeroHookTest::SetUp();
        f_ = std::make_unique<RoomFakes>();
        s_on = 1;
        s_fe_extra = 7;
        set_locks(99);
        screen = guest_ram(0x1000);
        actors = guest_ram(0x2000);
        for (uint32_t i = 0; i < kPlaces; i++) {
            s_actor[i] = actors + 0x200 * i;
            wr32(s_actor[i] + 440, i);
        }
        f_->format.args(2);
        f_->sound_stop.args(1);
        f_->sound_play.args(6).returns_eax(0x5A5A0001);
        f_->value.body([this](const FakeCall& c) {
            const auto it = anim.find(c.arg(0));
            g_eax = it == anim.end() ? 34 : it->second;
        });
        f_->flag.body([this](const FakeCall& c) {
            const auto it = done.find(c.arg(0));
            g_eax = 0xABCDEF00u | (it == done.end() ? 0 : it->second);
        });
        f_->room_point.body([](const FakeCall& c) {
            for (uint32_t k = 0; k < 3; k++) wr32(c.arg(2) + 4 * k, kRoomCentre[k]);
        });
        f_->position.body([this](const FakeCall& c) {
            const uint32_t p = c.arg(1);
            placed[c.arg(0)] = {rdf(p), rdf(p + 4), rdf(p + 8)};
        });
        f_->alpha.body([this](const FakeCall& c) {
            float a;
            const uint32_t bits = c.arg(1);
            std::memcpy(&a, &bits, sizeof a);
            alpha_of[c.arg(0)] = a;
        });
    }
    // A call of hook `id` in `phase` on the screen, as its wrapper makes it.
    int hook(int id, int phase, HookRegs* out = nullptr) {
        HookRegs r{0x1111, screen, 0x2222, g_esp};
        const int answered = mk_hk(id, phase, &r);
        if (out) *out = r;
        return answered;
    }
    // The game's progress with the final and the secret level finished by a
    // hero and Halvard's wins (places open by them); -1: neither level
    // finished, hero 4's place and the extra places locked.
    static void set_locks(int wins) {
        const uint8_t finished = wins >= 0 ? 1 : 0;
        wr8(0x004AB6AB, finished);  // level 13 of the first hero
        wr8(0x004AB6B8, finished);  // level 11 of the second
        s_halvard_wins = wins < 0 ? 0 : wins;
    }
    // The menu file's resources of skins 0 to 6 as the game's loader leaves
    // them in guest memory: headers {0, key, 0, data} of the models (" XBG")
    // and animation sets ("aniz") under key 0x21 + k and of the weapons
    // ("prxb") under 0x31 + k, and mesh objects {0x1709C4, 0, key, 0, pointer}.
    // Skin `missing` gets no model; `weapons` false plants none.
    struct MenuResources {
        uint32_t model[7], anim[7], object[7], weapon[7], weapon_object[7];
    };
    MenuResources plant_menu(int missing = -1, bool weapons = true) {
        MenuResources m{};
        const uint32_t block = guest_ram(0x4000), data = block + 0x2000, owned = block + 0x3800;
        const auto header = [](uint32_t at, uint32_t key, uint32_t to) {
            wr32(at + 4, key);
            wr32(at + 12, to);
        };
        const auto object = [owned](uint32_t at, uint32_t key) {
            wr32(at, 0x001709C4);
            wr32(at + 8, key);
            wr32(at + 16, owned);
        };
        for (uint32_t k = 0; k < 7; k++) {
            const uint32_t at = block + 0x100 * k, d = data + 0x100 * k;
            vavodo_copy_in(d, " XBG", 4);
            vavodo_copy_in(d + 0x40, "aniz", 4);
            vavodo_copy_in(d + 0x80, "prxb", 4);
            if (static_cast<int>(k) != missing) header(at, 0x21 + k, d), m.model[k] = d;
            header(at + 0x20, 0x21 + k, d + 0x40), m.anim[k] = d + 0x40;
            object(at + 0x40, 0x21 + k), m.object[k] = at + 0x40;
            if (!weapons) continue;
            header(at + 0x60, 0x31 + k, d + 0x80), m.weapon[k] = d + 0x80;
            object(at + 0x80, 0x31 + k), m.weapon_object[k] = at + 0x80;
        }
        return m;
    }
    void set_item_ids(std::initializer_list<uint32_t> ids) {
        uint32_t i = 0;
        for (uint32_t id : ids) wr32(s_actor[i++] + 440, id);
    }
};

}  // namespace vavodo_test
