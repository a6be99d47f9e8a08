// The path leg (kind 7): its starter and its update, which plans from the
// subject's point toward the leg's end through the level's zones: inside a
// zone by the zone's planner, across zones through the nearest portal of the
// next-hop list. Zone and portal indexes from the level data are bounded; a
// goal outside every zone ends the leg.
#include "guest/actors/path_leg.h"

#include <cmath>

#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/kind_messages.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

constexpr uint32_t kMaxCandidates = 1024;

uint32_t zone_call(void (*routine)(), uint32_t self, std::initializer_list<uint32_t> args, uint32_t return_address) {
    g_ecx = self;
    vavodo_call_args(routine, return_address, args);
    return g_eax;
}

int32_t zone_of_point(uint32_t point, uint32_t return_address) {
    return static_cast<int32_t>(zone_call(sub_0005CBD0, zones::kTable, {point}, return_address));
}

// The object's zone: its index, or the zone holding its position.
int32_t zone_of(uint32_t object, uint32_t return_address) {
    const int32_t z = static_cast<int32_t>(rd32(object + kActorZone));
    return z >= 0 ? z : zone_of_point(object + game_object::kPosition, return_address);
}

bool zone_ok(int32_t z) {
    return z >= 0 && z < static_cast<int32_t>(zones::kSlots);
}

void copy4(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 16; i += 4) wr32(to + i, rd32(from + i));
}

uint8_t plan(uint32_t zone, uint32_t start, uint32_t target, uint32_t steer, uint32_t mode, uint32_t return_address) {
    return static_cast<uint8_t>(zone_call(sub_0005F130, zone, {start, target, steer, mode}, return_address));
}

// Plans toward an object of the zone's list: it leaves the list for the
// plan and is refreshed there when it was in it.
uint8_t plan_past(uint32_t zone, uint32_t object, uint32_t start, uint32_t target, uint32_t steer, uint32_t mode,
                  uint32_t return_address) {
    bool listed = false;
    if (object) {
        listed = zone_call(sub_0005C250, zone, {object}, return_address) & 0xFF;
        zone_call(sub_0005C200, zone, {object}, return_address + 1);
    }
    const uint8_t ok = plan(zone, start, target, steer, mode, return_address + 2);
    if (listed) zone_call(sub_0005C160, zone, {object}, return_address + 3);
    return ok;
}

// The target through the nearest portal from zone `from` toward `to` on the
// route start -> end, into `target`; false when no candidate is nearer than
// 65000. `probe` says whether the line test runs to X + 2V (else to X).
bool through_portal(uint32_t zone, int32_t from, int32_t to, uint32_t start, uint32_t end, uint32_t target,
                    uint32_t scratch, bool probe, uint32_t return_address) {
    const uint32_t p = scratch, x = scratch + 16, m = scratch + 32, v = scratch + 48;
    double best = 65000.0;
    uint32_t portal = 0, n = 0;
    for (uint32_t c =
             rd32(zones::kNextHops + 4 * (static_cast<uint32_t>(from) * zones::kSlots + static_cast<uint32_t>(to)));
         c; c = rd32(c + zones::kNextCandidate)) {
        if (++n > kMaxCandidates) {
            VAVODO_LOG_ONCE("[ACTOR] path leg: next-hop list of zone %d does not end\n", from);
            break;
        }
        const uint32_t index = rd32(zone + 4 * rd32(c + zones::kSelector));
        if (index >= zones::kSlots) {
            VAVODO_LOG_ONCE("[ACTOR] path leg: portal %u out of range\n", index);
            continue;
        }
        const uint32_t candidate = rd32(zones::kPortals + 4 * index);
        zone_call(sub_000406A0, candidate + zones::kQuery, {start, p}, return_address);
        const double dx = static_cast<double>(rdf(p)) - rdf(start),
                     dy = static_cast<double>(rdf(p + 4)) - rdf(start + 4),
                     dz = static_cast<double>(rdf(p + 8)) - rdf(start + 8);
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < best) {
            best = d;
            portal = candidate;
        }
    }
    if (!portal) return false;
    const uint32_t first = portal + zones::kFirstEnd, second = portal + zones::kSecondEnd;
    const uint32_t esi = g_esi, edi = g_edi, ebx = g_ebx;
    g_ecx = start;
    g_esi = end;
    g_edx = first;
    g_edi = second;
    g_ebx = x;
    vavodo_call(sub_000B61B0, return_address + 1);
    const bool crosses = g_eax & 0xFF;
    g_esi = esi;
    g_edi = edi;
    g_ebx = ebx;
    for (uint32_t i = 0; i < 16; i += 4)
        wrf(m + i, vavodo_f32(rdf(first + i) + (static_cast<double>(rdf(second + i)) - rdf(first + i)) * 0.5));
    const float height = vavodo_f32(static_cast<double>(rdf(zone + zones::kFloor)) + rdf(zones::kFloorLift));
    wrf(m + 8, height);
    copy4(target, m);
    if (crosses) {
        uint32_t probe_to = x;
        if (probe) {
            for (uint32_t i = 0; i < 16; i += 4) wrf(v + i, vavodo_f32(static_cast<double>(rdf(x + i)) - rdf(m + i)));
            vavodo_call_args(sub_000FF043, return_address + 2, {v, v});
            for (uint32_t i = 0; i < 16; i += 4) wrf(p + i, vavodo_f32(rdf(x + i) + 2.0 * rdf(v + i)));
            probe_to = p;
        }
        wrf(x + 8, height);
        if (zone_call(sub_0005D240, zone, {m, probe_to}, return_address + 3) & 0xFF) copy4(target, x);
    }
    return true;
}

}  // namespace

// (subject, start x y z w, end x y z w, goal object): eax the record (0 when
// the pool is full), ecx the goal object, edx the subject.
void sub_000B64C0() {
    const uint32_t subject = vavodo_arg(0), goal = vavodo_arg(9);
    const uint32_t m = start_record(g_ecx, 7, 0x000B64C1);
    if (m) {
        for (uint32_t i = 0; i < 4; i++) {
            wr32(m + leg::kStart + 4 * i, vavodo_arg(1 + i));
            wr32(m + leg::kEnd + 4 * i, vavodo_arg(5 + i));
            wr32(m + leg::kSteer + 4 * i, vavodo_arg(5 + i));
        }
        wr32(m + record::kFlags, (rd32(m + record::kFlags) & 0xFFFFFF00u) | 0x87);
        wr32(m + record::kSender, subject);
        wr32(m + record::kTimer, 0);
        wr32(m + leg::kGoal, goal);
        wr8(m + leg::kSuccess, 1);
    }
    g_eax = m;
    g_ecx = goal;
    g_edx = subject;
    vavodo_ret(40);
}

// Update (record): the steering point of this frame and the success byte.
void sub_000B6550() {
    const uint32_t m = vavodo_arg(0), subject = rd32(m + record::kSender), goal = rd32(m + leg::kGoal);
    const uint32_t start = m + leg::kStart, end = m + leg::kEnd, steer = m + leg::kSteer;
    wr8(m + leg::kSuccess, 1);
    const int32_t c = static_cast<int32_t>(rd32(subject + kActorZone));
    const uint32_t zone = zone_call(sub_0005CC70, zones::kTable, {static_cast<uint32_t>(c)}, 0x000B6551);
    bool order_goal = false;
    int32_t goal_zone;
    const uint32_t goal_kind = goal ? rd32(goal + game_object::kClassFlags) : 0;
    if (goal_kind & game_object::class_flag::kEntity) {
        goal_zone = zone_of(goal, 0x000B6552);
        if ((goal_kind & game_object::class_flag::kCharacter) &&
            (rd32(subject + game_object::kClassFlags) & game_object::class_flag::kCharacter) &&
            rd32(rd32(subject + brain::kInActor) + brain::kOrderTarget) == goal) {
            if (zone && (zone_call(sub_0005ADB0, zone, {end}, 0x000B6553) & 0xFF)) goal_zone = c;
            order_goal = true;
        }
    } else if (zone && (zone_call(sub_0005ADB0, zone, {end}, 0x000B6554) & 0xFF)) {
        goal_zone = c;
    } else {
        goal_zone = zone_of_point(end, 0x000B6555);
    }
    if (!zone) {
        copy4(steer, end);
        vavodo_ret(4);
        return;
    }
    zone_call(sub_0005C200, zone, {subject}, 0x000B6556);
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(5 * 16, 16), target = scratch + 64;
    if (c == goal_zone) {
        const uint32_t mode = goal && rd32(goal + game_object::kKindCode) == 1 && rd8(zones::kPlannerMode) ? 2 : 0;
        copy4(target, end);
        wr8(m + leg::kSuccess, plan_past(zone, goal, start, target, steer, mode, 0x000B6557));
    } else if (!zone_ok(c) || !zone_ok(goal_zone)) {
        VAVODO_LOG_ONCE("[ACTOR] path leg: goal outside every zone\n");
        wr32(m + record::kFlags, rd32(m + record::kFlags) | record::kEnded);
        order_goal = false;
    } else if (through_portal(zone, c, goal_zone, start, end, target, scratch, true, 0x000B655B)) {
        wr8(m + leg::kSuccess, plan(zone, start, target, steer, 0, 0x000B655F));
    } else {
        wr8(m + leg::kSuccess, 0);
    }
    if (order_goal && !rd8(m + leg::kSuccess)) {
        const int32_t h = zone_of(goal, 0x000B6560);
        const uint32_t at = goal + game_object::kPosition;
        if (h == c) {
            copy4(target, at);
            wr8(m + leg::kSuccess, plan_past(zone, goal, start, target, steer, 0, 0x000B6561));
        } else if (h != goal_zone) {
            if (!zone_ok(h)) {
                VAVODO_LOG_ONCE("[ACTOR] path leg: goal outside every zone\n");
            } else if (through_portal(zone, c, h, start, at, target, scratch, false, 0x000B6565)) {
                wr8(m + leg::kSuccess, plan(zone, start, target, steer, 0, 0x000B6569));
            }
        }
    }
    vavodo_locals_release(mark);
    zone_call(sub_0005C160, zone, {subject}, 0x000B656A);
    wr8(zone + zones::kPlanned, 0);
    vavodo_ret(4);
}
