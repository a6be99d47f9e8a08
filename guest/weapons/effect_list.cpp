// The effect list: 64 effect objects made at level start sit on a free list;
// a start moves one to the running list and hands out a handle (throwing out
// the oldest when 64 run), stops fade an effect out or end it at once, and
// the per-frame step ends finished effects and fades out those whose time
// is up.
#include "guest/weapons/effect_object.h"

#include "runtime/vavodo.h"

using namespace effect_object;

namespace {
const int32_t kNoEffect = -1;

uint32_t database() { return rd32(kObjectDatabasePointer); }

// The first running node whose word at `field` equals `value`, 0 when none.
uint32_t find_running(uint32_t field, uint32_t value) {
    uint32_t n = rd32(kRunning + kListHead);
    for (uint32_t walked = 0; n != 0; walked++, n = rd32(n + node::kNext)) {
        if (walked == kWalkLimit) {
            VAVODO_LOG_ONCE("[EFFECT] running list longer than %u nodes\n", kWalkLimit);
            return 0;
        }
        if (rd32(n + field) == value) return n;
    }
    return 0;
}

// Fades the node's effect out (once), or ends it at once: emitters
// released, object detached and out of bucket 9, node back on the free list.
// `ra` is the first of four return addresses of the calling routine.
void stop_node(uint32_t n, bool fade, uint32_t ra) {
    const uint32_t object = rd32(n + node::kObject);
    const uint32_t group = group_of(object);
    if (fade) {
        if ((rd8(object + kState) & kStopping) == 0) {
            if (group != 0) {
                g_ecx = group;
                vavodo_call(sub_0003B510, ra);
            }
            wr8(object + kState, rd8(object + kState) | kStopping);
        }
        return;
    }
    if (group != 0) {
        g_ecx = group;
        vavodo_call(sub_0003B580, ra + 1);
    }
    g_ecx = object;
    vavodo_call(sub_0008E710, ra + 2);
    g_ecx = database();
    vavodo_call_args(sub_000198D0, ra + 3, {object, kKindCode});
    vavodo_call_cdecl(sub_0008E150, ra + 4, {n});
}
}  // namespace

// (): the 64 objects with their groups, names and nodes; pops 0.
void sub_0008E270() {
    wr32(kLiveCount, 0);
    for (uint32_t i = 0; i < 12; i += 4) {
        wr32(kRunning + i, 0);
        wr32(kFree + i, 0);
    }
    wr32(kClock, 0);
    wr32(kNextHandle, 1);
    const uint32_t mark = g_esp;
    const uint32_t name = vavodo_locals(64, 4);
    for (uint32_t i = 0; i < kCap; i++) {
        vavodo_call_cdecl(sub_000E6B50, 0x0008E271, {kBytes});
        if (g_eax == 0) {
            wr32(kObjects + 4 * i, 0);
            continue;
        }
        g_ecx = g_eax;
        vavodo_call(sub_0008E5D0, 0x0008E272);
        const uint32_t object = g_eax;
        g_ecx = object;
        vavodo_call(sub_0008E6A0, 0x0008E273);
        vavodo_call_cdecl(sub_000FF763, 0x0008E274, {name, kNameFormat, i});
        wr32(kObjects + 4 * i, object);
        wr32(object + game_object::kKindCode, kKindCode);
        g_ecx = object + game_object::kRegistry;
        vavodo_call_args(sub_00097A80, 0x0008E275, {name});
        vavodo_call_cdecl(sub_000E6B50, 0x0008E276, {node::kBytes});
        const uint32_t n = g_eax;
        if (n == 0) continue;
        g_ecx = n;
        vavodo_call(sub_000EB600, 0x0008E277);
        wr32(n + node::kObject, object);
        g_ecx = kFree;
        vavodo_call_args(sub_000D09D0, 0x0008E278, {n});
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (id, position, angles, duration): start an effect from a free node; eax
// the handle, 0 when nothing started; the caller pops.
void sub_0008E470_gen() {
    const uint32_t id = vavodo_arg(0), position = vavodo_arg(1), angles = vavodo_arg(2);
    const uint32_t duration = vavodo_arg(3);
    if (static_cast<int32_t>(id) == kNoEffect) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    if (static_cast<int32_t>(rd32(kRunning)) >= static_cast<int32_t>(kCap)) {
        double oldest = rdf(kOldestStart);
        uint32_t chosen = 0;
        uint32_t n = rd32(kRunning + kListHead);
        for (uint32_t walked = 0; n != 0 && walked < kWalkLimit; walked++, n = rd32(n + node::kNext)) {
            const double start = rdf(n + node::kStartTime);
            if (start < oldest) {
                oldest = start;
                chosen = n;
            }
        }
        if (chosen == 0) {
            g_eax = 0;
            vavodo_ret();
            return;
        }
        vavodo_call_cdecl(sub_0008E1B0, 0x0008E471, {rd32(chosen + node::kHandle), 0});
        if (static_cast<int32_t>(rd32(kRunning)) >= static_cast<int32_t>(kCap)) {
            g_eax = 0;
            vavodo_ret();
            return;
        }
    }
    g_ecx = kFree;
    vavodo_call(sub_000D0990, 0x0008E472);
    const uint32_t n = g_eax;
    if (n == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    g_ecx = kRunning;
    vavodo_call_args(sub_000D09D0, 0x0008E473, {n});
    wr32(kLiveCount, rd32(kLiveCount) + 1);
    wr32(n + node::kStartTime, rd32(kClock));
    const uint32_t object = rd32(n + node::kObject);
    if (object == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    vavodo_vcall_args(object, game_object::slot::kSetPosition, 0x0008E474,
                      {rd32(position), rd32(position + 4), rd32(position + 8)});
    vavodo_vcall_args(object, game_object::slot::kSetRotation, 0x0008E475,
                      {rd32(angles), rd32(angles + 4), rd32(angles + 8)});
    g_ecx = object;
    vavodo_call_args(sub_0008E770, 0x0008E476, {id});
    if (static_cast<uint8_t>(g_eax) != 1) {
        vavodo_call_cdecl(sub_0008E150, 0x0008E479, {n});
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t db = database();
    const uint32_t head = rd32(db + kDatabaseBucketHead);
    g_ecx = object + game_object::kRegistryLink;
    vavodo_call_args(sub_00097AD0, 0x0008E477, {head != 0 ? head + game_object::kRegistryLink : 0});
    wr16(db + kDatabaseCount, static_cast<uint16_t>(rd16(db + kDatabaseCount) + 1));
    wr32(db + kDatabaseBucketHead, object);
    g_ecx = db;
    vavodo_call_args(sub_00019770, 0x0008E478, {object});
    const uint32_t handle = rd32(kNextHandle);
    wr32(n + node::kHandle, handle);
    wr32(n + node::kDuration, duration);
    wr32(kNextHandle, handle + 1);
    g_eax = handle;
    vavodo_ret();
}

// (handle): eax the running node with that handle, 0 when none; the caller
// pops.
void sub_0008E190() {
    g_eax = find_running(node::kHandle, vavodo_arg(0));
    vavodo_ret();
}

// (handle, fade): fade the effect out or end it at once; the caller pops.
void sub_0008E1B0() {
    const uint32_t n = find_running(node::kHandle, vavodo_arg(0));
    if (n != 0) stop_node(n, (vavodo_arg(1) & 0xFF) != 0, 0x0008E1B1);
    vavodo_ret();
}

// (object, fade): the same for the node that carries the object; the
// caller pops.
void sub_0008E210() {
    const uint32_t n = find_running(node::kObject, vavodo_arg(0));
    if (n != 0) stop_node(n, (vavodo_arg(1) & 0xFF) != 0, 0x0008E211);
    vavodo_ret();
}

// (frame time): advance the effect clock; end finished effects, fade out
// those older than their duration; the caller pops.
void sub_0008E360() {
    const double dt = static_cast<double>(vavodo_argf(0));
    wrf(kClock, vavodo_f32(static_cast<double>(rdf(kClock)) + dt));
    uint32_t n = rd32(kRunning + kListHead);
    for (uint32_t walked = 0; n != 0; walked++) {
        if (walked == kWalkLimit) {
            VAVODO_LOG_ONCE("[EFFECT] running list longer than %u nodes\n", kWalkLimit);
            break;
        }
        const uint32_t next = rd32(n + node::kNext);
        const uint32_t handle = rd32(n + node::kHandle);
        const uint32_t group = group_of(rd32(n + node::kObject));
        bool finished = true;
        if (group != 0) {
            g_ecx = group;
            vavodo_call(sub_0003BBA0, 0x0008E361);
            finished = static_cast<uint8_t>(g_eax) == 1;
        }
        if (finished) {
            vavodo_call_cdecl(sub_0008E1B0, 0x0008E362, {handle, 0});
        } else {
            const double duration = rdf(n + node::kDuration);
            if (!(duration < rdf(kNoLimitBound))) {
                const double age = static_cast<double>(rdf(kClock)) - static_cast<double>(rdf(n + node::kStartTime));
                if (age > duration) vavodo_call_cdecl(sub_0008E1B0, 0x0008E363, {handle, 1});
            }
        }
        n = next;
    }
    vavodo_ret();
}
