// AttackBoxBench: the attack box's step (sub_000BE0D0) over faked callees:
// a scripted object query answering `results`, the blade sweep test
// answering `touched` at (55, 66), the roll answering `draw`, the guard's
// cone answering `blocks`; an attacker with a pose and a weapon whose two
// poses differ, the weapon's record, and the image's floats planted odd.
// AttackBoxBenchOn<Base> lays the same over another bench of guest code.
//
//   results = {victim()};
//   step(box(2));
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

namespace combat_test {

template <class Base>
class AttackBoxBenchOn : public CombatBenchOn<Base> {
protected:
    struct Fakes {
        vavodo_test::FakeFn profile{0x000E6080, 0}, transform{0x00024500, 0}, lookup{0x0006DD70, 0},
            query{0x0006A160, 0};
        vavodo_test::FakeFn sweep{0x000BA110, 20}, contact{0x000C7130, 8}, hit{0x000C7610, 60},
            effect32{0x000C67E0, 40};
        vavodo_test::FakeFn input{0x00053090, 4}, first{0x00082EB0, 24}, second{0x00083000, 28}, hold{0x00098970, 0};
        vavodo_test::FakeFn random{0x000F8980, 0}, water{0x0004A470, 0}, splash{0x0008E470, 0};
        // reset: the real cone
        std::unique_ptr<vavodo_test::FakeFn> cone = std::make_unique<vavodo_test::FakeFn>(0x000BE040, 0);
    };
    void SetUp() override {
        CombatBenchOn<Base>::SetUp();
        vavodo_test::ImagePlanter().f32(0x001706C4, 0.5f).f32(0x0018AC34, 0.4375f).f32(0x0018AC50, 0.75f).f32(
            0x0017AFC0, 2.0f);
        fk = std::make_unique<Fakes>();
        fk->transform.args(4);
        fk->lookup.args(1);
        fk->lookup.body([this](const vavodo_test::FakeCall&) { g_eax = record; });
        fk->query.args(1).body([this](const vavodo_test::FakeCall& c) {
            const uint32_t q = c.arg(0);
            queried.clear();
            for (uint32_t k = 0; k < 0x4C; k += 4) queried.push_back(rd32(q + k));
            if (results.empty()) return;
            wr8(q + 0x6C, 1);
            wr32(q + 0x70, static_cast<uint32_t>(results.size()));
            for (uint32_t k = 0; k < results.size(); k++) wr32(q + 0x74 + 4 * k, results[k]);
        });
        fk->sweep.body([this](const vavodo_test::FakeCall& c) {
            wrf(c.arg(2), 55.0f);
            wrf(c.arg(3), 66.0f);
            vavodo_fpush(touched);
        });
        fk->random.body([this](const vavodo_test::FakeCall&) { vavodo_fpush(draw); });
        fk->water.args(3);
        fk->splash.args(4);
        fk->cone->args(2).body([this](const vavodo_test::FakeCall&) { g_eax = blocks; });
        attacker = this->sender();
        wr32(attacker + 0x49C, 0x100);
        wr8(attacker + 0x466, 1);
        weapon = this->sender();
        for (uint32_t r = 0; r < 4; r++) {
            wrf(weapon + 0x60 + 20 * r, 1.0f);
            wrf(weapon + 0xA0 + 20 * r, 1.0f);
        }
        wrf(weapon + 0x60 + 48, 10.0f);
        wrf(weapon + 0xA0 + 48, 9.0f);
        wrf(weapon + 0x60 + 60, 1.0f);
        wrf(weapon + 0xA0 + 60, 1.0f);
        wr32(weapon + game_object::kClassFlags, 0x10);
        record = this->heap(0xB0);
        wrf(record + 0x44, 1.0f);
        wrf(record + 0x48, 3.0f);
    }
    uint32_t box(int32_t type, uint32_t with_weapon = 1) {
        using namespace combat;
        const uint32_t b = this->heap(0xA0);
        wr32(b + message::kFlags, message::kLive | 25u);
        wr32(b + attack_box::kAttacker, attacker);
        wr32(b + attack_box::kWeapon, with_weapon ? weapon : 0);
        wr32(b + attack_box::kHitA, 0xA1);
        wr32(b + attack_box::kHitB, 0xB2);
        wrf(b + attack_box::kRadius, 0.5f);
        wr32(b + attack_box::kBoxType, static_cast<uint32_t>(type));
        wr32(b + attack_box::kTargetMask, 0x1000088);
        return b;
    }
    void step(uint32_t b) { vavodo_test::GuestCall(0x000BE0D0).ecx(this->handler(25)).args({b}).pops(4).run(); }
    uint32_t victim(uint32_t kind_bits = 0) {
        const uint32_t v = this->sender();
        wr32(v + game_object::kClassFlags, kind_bits);
        return v;
    }
    std::unique_ptr<Fakes> fk;
    uint32_t attacker = 0, weapon = 0, record = 0, blocks = 0;
    std::vector<uint32_t> results, queried;
    double touched = -1.0, draw = 0.25;
};

// The combat tests' bench, over the game's bodies alone.
class AttackBoxBench : public AttackBoxBenchOn<CombatBodiesAlone> {};

}  // namespace combat_test
