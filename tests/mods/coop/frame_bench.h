// Co-op frames end to end: the real world update over fakes of its other
// callees, the player update override running the game's real hero update
// for player 1 and, inside each extra player's context, for him (the real
// movement handler, camera update and twin phase among them). Clone mode:
// player 1 at (10, 20, 5) and a twin of his for every extra player, each
// port's stick its own, the shared camera's framing point noted.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/characters/hero_frame_fakes.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "support/fake_fn.h"
#include "world_bench.h"

namespace vavodo_test {

// One stick read: whose update asked (the guest player word), through which
// port, for which analog control.
struct StickRead {
    uint32_t player, port, control;
};
// One movement target asked for: whose update, from which origin, heading.
struct MoveAsked {
    uint32_t player;
    float x, y, heading;
};

class CoopFrameBench : public CoopWorldTest {
protected:
    static constexpr uint32_t kHeroClass = 0x001741C0;
    static constexpr uint32_t kPort = 0x001CB8B4;
    static constexpr uint32_t kHandlerTable = 0x001B0F68;
    static constexpr uint32_t kMovementStep = 0x0009A850;

    void SetUp() override {
        CoopWorldTest::SetUp();
        plant_hero_frame_constants();
        view_ = heap(0x1A0);
        camera_ = heap(0x40);
        wr32(kCamera, view_);
        wr32(view_ + 0x18, camera_);
        wr32(camera_, 2);  // a follow camera, no rail
        wrf(camera_ + 0x10, 5.5f);
        wrf(view_ + 0x60, 0.5f);
        wr32(0x0043B0E0, 1);
        wr32(0x001B0C38, 0x7F000000);  // no input over the threshold
        wr32(0x001B0C5C, 0xFFFFFFFF);  // no feedback request
        // The frame handler table: the real movement step alone.
        for (uint32_t k = 0; k < 19; k++) {
            wr32(kHandlerTable + 12 * k + 4, k == 0 ? kMovementStep : 0);
            wr32(kHandlerTable + 12 * k + 8, k == 0 ? 0 : 2);
        }
        fake_world({0x0009C380, 0x00068DC0});
        hero_update_fakes();
        camera_fakes();
        twin_fakes();
    }
    void TearDown() override {
        fakes_list_.clear();
        callees_.reset();
        heading_.reset();
        ahead_.reset();
        CoopWorldTest::TearDown();
    }

    // A hero at (x, y, 5) with his component and its owner, under pad control.
    uint32_t hero(float x, float y, int32_t health, uint32_t role) {
        const uint32_t c = heap(0x800), body = heap(0x240), owner = heap(0x400);
        wr32(c, kHeroClass);
        wr32(c + 0x494, body);
        wr32(body, 0x8000);
        wr32(body + 4, owner);
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
        wrf(c + 0xF8, 5.0f);
        wrf(c + 0xFC, 1.0f);
        wrf(c + 0xE8, 0.5f);
        wr32(c + 0x2FC, static_cast<uint32_t>(health));
        wr32(c + 0x300, 100);
        wr32(c + 0x114, role);
        return c;
    }
    // Clone co-op: player 1 at (10, 20, 5) and a twin of his in the level
    // for every extra player.
    void plant_game(int players) {
        set_coop_mode(3);
        set_players(players);
        p1_ = hero(10.0f, 20.0f, 77, 1);
        wr32(kPlayer, p1_);
        wr32(kBody, rd32(p1_ + 0x494));
        wr32(kPort, 0);
        coop_first_char = p1_;
        coop_rec_addr = 0x004AB598 + 840 * 2;
        coop_dbrec = 0x00C0FFEE;
        coop_dbrec_seen = 1;
        for (int s = 0; s < players - 1; s++) {
            coop_slot_set(s);
            twins_[s] = coop_twin = hero(0.0f, 0.0f, 40, 2);
        }
        coop_slot_set(0);
        players_ = players;
    }
    // One world update, then `ms` later.
    void frame(uint64_t ms = 100) {
        reads_.clear();
        moves_.clear();
        framed_.clear();
        world_update();
        now() += ms;
    }
    uint32_t p2_of(int slot) {
        uint32_t v = 0;
        coop_slot_peek(slot, &coop_p2, &v, 4);
        return v;
    }

    // Each port's stick: port k pushes left by 0.25 and up by 0.75, turned
    // a quarter of its range per port, so that every player steers his own way.
    static float stick(uint32_t port, uint32_t control) {
        const float lx[4] = {-0.25f, 0.25f, -0.5f, 0.5f}, ly[4] = {0.75f, 0.75f, 0.5f, 0.5f};
        if (port > 3) return 0.0f;
        if (control == 9) return lx[port];
        if (control == 10) return ly[port];
        return 0.0f;
    }

    HeroUpdateCallees& hero_callees() { return *callees_; }
    // A bench whose ports hold real pad records answers true: the game's own
    // analog query reads them instead of the fixed sticks below.
    virtual bool sticks_from_ports() const { return false; }

    uint32_t p1_ = 0, view_ = 0, camera_ = 0;
    uint32_t twins_[3] = {};
    int players_ = 2;
    std::vector<StickRead> reads_;
    std::vector<MoveAsked> moves_;
    std::vector<std::vector<float>> framed_;  // player 1's position at each camera step

private:
    FakeFn& add(uint32_t address, uint32_t pops, uint32_t args = 0) {
        fakes_list_.push_back(std::make_unique<FakeFn>(address, pops));
        fakes_list_.back()->args(args);
        return *fakes_list_.back();
    }
    void hero_update_fakes() {
        callees_ = std::make_unique<HeroUpdateCallees>(false);
        // The analog query of the primary port: the stick of the port the
        // game reads for the player whose update runs.
        if (!sticks_from_ports()) add(0x000E8540, 0, 2).body([this](const FakeCall& k) {
            const uint32_t port = rd32(kPort);
            reads_.push_back({rd32(kPlayer), port, k.arg(1)});
            vavodo_fpush(stick(port, k.arg(1)));
        });
        heading_ = heading_fake();
        ahead_ = ahead_fake([this](const FakeCall& k) {
            moves_.push_back({rd32(kPlayer), rdf(g_edi), rdf(g_edi + 4), as_f32(k.arg(1))});
        });
    }
    // The camera update's own callees: the current camera's step notes where
    // player 1 stands while it runs (the framing point).
    void camera_fakes() {
        add(0x000607C0, 44).body([this](const FakeCall&) {
            const uint32_t p = rd32(kPlayer);
            framed_.push_back({rdf(p + 0xF0), rdf(p + 0xF4), rdf(p + 0xF8)});
            g_eax = 0;
        });
        add(0x00068660, 4).body([](const FakeCall& k) { g_eax = k.arg(0); });
        add(0x000684C0, 0);
        add(0x00060960, 0);
    }
    // The twin's preparation: the stats method and the draw-tree registration.
    void twin_fakes() {
        add(0x00086B30, 4);
        add(0x00042ED0, 0, 1).body([](const FakeCall& k) { wr32(k.arg(0) + 0x118, 0x00030044); });
    }
    std::vector<std::unique_ptr<FakeFn>> fakes_list_;
    std::unique_ptr<HeroUpdateCallees> callees_;
    std::unique_ptr<FakeFn> heading_, ahead_;
};

}  // namespace vavodo_test
