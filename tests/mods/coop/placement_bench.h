// The placement step's bench: clone co-op with two players, player 1 on a
// planted pathmap at the centre of cell (10, 10) = (-0.5, 7.75, 0), the
// extra player of slot 0 (taken over by hand, no twin) 4 units to his +x,
// and frames of 16 ms on the test clock with the HUD drawn unless a
// cutscene runs.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>

#include "coop_test.h"
#include "kernel/handles.h"
#include "mods/coop/coop_step.h"
#include "pathmap_planter.h"

namespace vavodo_test {

inline constexpr int kPlaceFrameMs = 16;

class CoopPlaceBench : public CoopTest {
protected:
    static constexpr int kFrameMs = kPlaceFrameMs;
    static constexpr uint32_t kPort1 = 0x006B2758 + 332;  // slot 0's controller port record

    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        pm_ = std::make_unique<PathmapPlanter>();
        character_plan plan;
        plan.role = 1;
        p1_ = plant_character(plan);
        pm_->stand(p1_, 10, 10);
        wr32(kPlayer, p1_);
        coop_first_char = p1_;
        c_ = plant_character(0, 0, 2);
        pm_->stand(c_, 12, 10);
        take_by_hand(0, c_);
        coop_twin = 0;  // another hero's character: no twin refresh
        coop_p2_t0 = static_cast<uint32_t>(now()) | 1u;
        mk_hud_drawn_ms = now();
    }
    void TearDown() override {
        g_movie_handle = 0;
        pm_.reset();
        CoopTest::TearDown();
    }

    // One frame: the clock on, the HUD drawn unless a scene runs, the step.
    void frame() {
        now() += kFrameMs;
        elapsed_ += kFrameMs;
        if (!scene_) mk_hud_drawn_ms = now();
        coop_place();
    }
    void run_ms(int ms) {
        for (int t = 0; t < ms; t += kFrameMs) frame();
    }
    // A cutscene from now on (the HUD last drawn 301 ms ago, then no more), or none.
    void scene(bool on) {
        scene_ = on;
        set_in_scene(on);
    }
    void stick(float x, float y) {
        wrf(kPort1 + 0x14, x);
        wrf(kPort1 + 0x18, y);
    }
    static void at(uint32_t c, float x, float y, float z) {
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
        wrf(c + 0xF8, z);
    }
    float plane_distance() const {
        const float dx = rdf(c_ + 0xF0) - rdf(p1_ + 0xF0), dy = rdf(c_ + 0xF4) - rdf(p1_ + 0xF4);
        return std::sqrt(dx * dx + dy * dy);
    }

    std::unique_ptr<PathmapPlanter> pm_;
    uint32_t p1_ = 0, c_ = 0;
    bool scene_ = false;
    int elapsed_ = 0;  // ms of frames run
};

}  // namespace vavodo_test
