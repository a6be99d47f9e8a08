// Recording stand-ins for every phase of the extra player's step: each call
// is noted with the phase's name, the live slot, the extra player's
// character and its argument. The fixture's reset puts the real phases back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"

namespace vavodo_test {

struct PhaseCall {
    std::string name;
    int slot;
    uint32_t p2;   // coop_p2 at the call
    uint32_t arg;  // the argument of the phases that take one, else 0
};

class StepRecorder {
public:
    // What the scene-camera stand-in answers, and what runs inside a phase
    // after its record (by name; null none).
    static int& scene_answer() {
        static int v;
        return v;
    }
    static void (*&inside())(const PhaseCall&) {
        static void (*fn)(const PhaseCall&);
        return fn;
    }
    static std::vector<PhaseCall>& calls() {
        static std::vector<PhaseCall> v;
        return v;
    }
    // The names of the calls, in order; those of one slot only when given.
    static std::vector<std::string> names(int slot = -1) {
        std::vector<std::string> v;
        for (const PhaseCall& c : calls())
            if (slot < 0 || c.slot == slot) v.push_back(c.name);
        return v;
    }

    // Puts the stand-ins in place (after the fixture's reset, which puts the
    // phases back).
    static void install() {
        calls().clear();
        scene_answer() = 0;
        inside() = nullptr;
        coop_step_phase_fns& p = coop_step_phases;
        p.floor_follow = [] { note("floor_follow", 0); };
        p.trigger_watch = [] { note("trigger_watch", 0); };
        p.scene_cam = [] {
            note("scene_cam", 0);
            return scene_answer();
        };
        p.scene_hiding = [](int scene) { note("scene_hiding", static_cast<uint32_t>(scene)); };
        p.hud_vis_log = [] { note("hud_vis_log", 0); };
        p.place = [] { note("place", 0); };
        p.listener_watch = [] { note("listener_watch", 0); };
        p.sync_listeners = [] { note("sync_listeners", 0); };
        p.p2_target = [] { note("p2_target", 0); };
        p.p2_axe_hand = [] { note("p2_axe_hand", 0); };
        p.threat_track = [] { note("threat_track", 0); };
        p.hp_scale = [] { note("hp_scale", 0); };
        p.death_preamble = [] { note("death_preamble", 0); };
        p.vs_step = [] { note("vs_step", 0); };
        p.death_frame = [] { note("death_frame", 0); };
        p.replace_allies = [] { note("replace_allies", 0); };
        p.hud_frame = [] { note("hud_frame", 0); };
        p.p2_unstick = [] { note("p2_unstick", 0); };
        p.p2_meter = [] { note("p2_meter", 0); };
        p.exp_frame = [] { note("exp_frame", 0); };
        p.ring_frame = [] { note("ring_frame", 0); };
        p.px_hud_frame = [] { note("px_hud_frame", 0); };
        p.closing_phases = [] { note("closing_phases", 0); };
        p.p1_ctl_back = [] { note("p1_ctl_back", 0); };
        p.ctl_logs = [] { note("ctl_logs", 0); };
        p.lock_mirror = [] { note("lock_mirror", 0); };
        p.twin_phase = [](uint32_t p1) { note("twin_phase", p1); };
        p.guest_step = [](uint32_t p1) { note("guest_step", p1); };
        p.turn_speed = [] { note("turn_speed", 0); };
        p.turn_log = [] { note("turn_log", 0); };
    }

private:
    static void note(const char* name, uint32_t arg) {
        const PhaseCall call{name, coop_slot_cur, coop_p2, arg};
        calls().push_back(call);
        if (inside()) inside()(call);
    }
};

}  // namespace vavodo_test
