// A box volume's work on the objects inside it: as an activation area it
// switches the character-like objects inside on or off; as a trigger volume
// each switch reports the objects of its kinds inside it by a message.
#include "guest/actors/message_queue.h"
#include "guest/core/database_walk.h"
#include "guest/spawning/shape_volume.h"
#include "runtime/vavodo.h"

using namespace shape_volume;

namespace {

constexpr uint32_t kActivationKinds = 0x0080000C;  // kind codes 2, 3 and 23
constexpr uint32_t kTriggerKinds = 0x0080001F;     // kind codes 0 to 4 and 23
constexpr uint32_t kFirstActivationBucket = 2;

enum : uint32_t { kEntered = 13, kLeft = 14 };

// The box's face planes in two guest locals; false for any other shape.
bool build_planes(uint32_t volume, uint32_t normals, uint32_t points, uint32_t ra) {
    g_ecx = volume;
    vavodo_call_args(sub_000968E0, ra, {normals, points});
    return (g_eax & 0xFF) != 0;
}

bool inside(uint32_t object, uint32_t normals, uint32_t points, uint32_t ra) {
    vavodo_call_args(sub_000970D0, ra, {object, normals, points});
    return (g_eax & 0xFF) != 0;
}

// The trigger scan: every object of the volume's kinds inside it gets
// reported with `type`, unless a blocking cutscene plays.
void trigger_scan(uint32_t volume, uint32_t type, uint32_t ra) {
    if (rd32(volume + kKind) != kind::kBox) return;
    const uint32_t mark = g_esp;
    const uint32_t normals = vavodo_locals(kPlaneArrayBytes, 16), points = vavodo_locals(kPlaneArrayBytes, 16);
    const uint32_t iterator = vavodo_locals(16, 4);
    if (build_planes(volume, normals, points, ra + 1)) {
        vavodo_call(sub_000175F0, ra + 2);
        if ((g_eax & 0xFF) != 0) {
            const uint32_t database = rd32(kObjectDatabase);
            wr32(iterator, database);
            g_ecx = iterator;
            vavodo_call_args(sub_00019970, ra + 3, {kTriggerKinds});
            for (uint32_t o = g_eax; o != 0;) {
                const bool shut_out = o == rd32(kPlayer) && rd8(kTriggerSwitch) == 0;
                const bool listened = (rd32(volume + kTriggerMask) >> (rd32(o + game_object::kKindCode) & 31)) & 1;
                const uint32_t live = game_object::flag::kActive | game_object::flag::kTriggerable;
                if (!shut_out && listened && (rd32(o + game_object::kFlags) & live) == live &&
                    inside(o, normals, points, ra + 4)) {
                    g_ecx = actors::kMessageQueue;
                    vavodo_call_args(sub_000C7030, ra + 5, {type, volume, o, 0});
                }
                g_ecx = database;
                vavodo_call_args(sub_000196D0, ra + 6, {o, kTriggerKinds, iterator + 8});
                o = g_eax;
            }
        }
    }
    vavodo_locals_release(mark);
}

}  // namespace

// ecx volume; (switch): slot +0x30 with the switch's low byte on every
// character-like, activatable object of kinds 2, 3 and 23 inside; pops 4.
void sub_00097260() {
    const uint32_t volume = g_ecx, on = vavodo_arg(0) & 0xFF;
    const uint32_t mark = g_esp;
    const uint32_t normals = vavodo_locals(kPlaneArrayBytes, 16), points = vavodo_locals(kPlaneArrayBytes, 16);
    if (build_planes(volume, normals, points, 0x00097261)) {
        const BucketCursor cursor{sub_000196D0, rd32(kObjectDatabase), kActivationKinds, vavodo_locals(4, 4)};
        for (uint32_t o = cursor.first(kFirstActivationBucket, 0x00097262); o != 0; o = cursor.next(o, 0x00097263)) {
            if ((rd32(o + game_object::kClassFlags) & game_object::class_flag::kCharacter) == 0) continue;
            vavodo_vcall(o, game_object::slot::kActivatable, 0x00097264);
            if ((g_eax & 0xFF) == 0) continue;
            if (rd32(o + game_object::kFlags) & game_object::flag::kNoAreaActivation) continue;
            if (inside(o, normals, points, 0x00097265))
                vavodo_vcall_args(o, game_object::slot::kActivate, 0x00097266, {on});
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx volume: the objects inside reported as entered; pops 0.
void sub_00097380() {
    trigger_scan(g_ecx, kEntered, 0x00097380);
    vavodo_ret();
}

// ecx volume: the objects inside reported as left; pops 0.
void sub_000974B0() {
    trigger_scan(g_ecx, kLeft, 0x000974B0);
    vavodo_ret();
}

// ecx volume; (on): the volume's active bit set or cleared, then the scan
// that reports what is inside; pops 4.
void sub_000975E0() {
    const uint32_t volume = g_ecx, flags = rd32(volume + game_object::kFlags);
    g_ecx = volume;
    if (vavodo_arg(0) != 0) {
        wr32(volume + game_object::kFlags, flags | game_object::flag::kActive);
        vavodo_call(sub_00097380, 0x000975E1);
    } else {
        wr32(volume + game_object::kFlags, flags & ~game_object::flag::kActive);
        vavodo_call(sub_000974B0, 0x000975E2);
    }
    vavodo_ret(4);
}
