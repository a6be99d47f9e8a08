// Distance between two characters: straight when they share a target node,
// else along the level's route table (a route's length plus the legs from
// each character to the route's end waypoints).
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

namespace {
const uint32_t kNoRouteDistance = 0x00170618;  // f32 of the image
const uint32_t kTargetTable = 0x0041F428;      // the target-record table object
const uint32_t kWaypoints = 0x0041F430;        // guest pointer per waypoint id
const uint32_t kRoutes = 0x0041F4B0;           // 32 x 32 route record pointers
const uint32_t kNodes = 32;
const uint32_t kWaypointIds = 32;              // the pointer table ends at the routes

// |a - b| over x, y and z through the vector library, a local for the difference.
double leg(uint32_t a, uint32_t b, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t diff = vavodo_locals(16, 4);
    g_ecx = a;
    vavodo_call_args(sub_0001BC10, ra, {diff, b});
    g_ecx = diff;
    vavodo_call(sub_0001CC10, ra + 1);
    const double length = vavodo_fpop();
    vavodo_locals_release(mark);
    return length;
}

// The other character's aim point (its slot +0x24, eax the point).
uint32_t aim_point(uint32_t other, uint32_t ra) {
    vavodo_vcall(other, character::slot::kPoint24, ra);
    return g_eax;
}

void finish(double d) {
    vavodo_fpush(d);
    vavodo_ret(4);
}
}  // namespace

// ecx character; (other): x87 the distance; pops 4. Node and waypoint ids
// come from level data: one outside the tables gives the no-route distance.
void sub_00081820() {
    const uint32_t self = g_ecx, other = vavodo_arg(0);
    const int32_t from = static_cast<int32_t>(rd32(self + character::kTargetRecordIndex));
    const int32_t to = static_cast<int32_t>(rd32(other + character::kTargetRecordIndex));
    const uint32_t position = self + game_object::kPosition;
    if (from == to) {
        finish(leg(position, aim_point(other, 0x00081821), 0x00081822));
        return;
    }
    const double none = rdf(kNoRouteDistance);
    if (from == -1 || to == -1 || (rd32(self + character::kCharFlags) & character::char_flag::kNoRouteDistance)) {
        finish(none);
        return;
    }
    if (static_cast<uint32_t>(from) >= kNodes || static_cast<uint32_t>(to) >= kNodes) {
        VAVODO_LOG_ONCE("[CHARACTER] route between nodes %d and %d outside the table\n", from, to);
        finish(none);
        return;
    }
    const uint32_t route = rd32(kRoutes + 4 * (static_cast<uint32_t>(to) + kNodes * static_cast<uint32_t>(from)));
    if (route == 0) {
        finish(none);
        return;
    }
    g_ecx = kTargetTable;
    vavodo_call_args(sub_0005CC70, 0x00081824, {static_cast<uint32_t>(from)});
    const uint32_t record = g_eax;
    const uint32_t id_a = rd32(record + 4 * rd32(route)), id_b = rd32(route + 4);
    if (id_a >= kWaypointIds || id_b >= kWaypointIds) {
        VAVODO_LOG_ONCE("[CHARACTER] route waypoint %u or %u outside the table\n", id_a, id_b);
        finish(none);
        return;
    }
    const uint32_t a = rd32(kWaypoints + 4 * id_a), b = rd32(kWaypoints + 4 * id_b);
    const double to_a = leg(position, a, 0x00081825);
    const double from_b = leg(aim_point(other, 0x00081827), b, 0x00081828);
    finish(static_cast<double>(rdf(route + 8)) + to_a + from_b);
}
