// The actor message, sweep and checkpoint commands: the timed value ramp,
// geometry and render-entry messages posted to a named object, the
// cancelling of the messages an object has sent, calls on every selected
// object of a database bucket, and the player's state stored as a
// checkpoint. Every one answers eax 0 except the checkpoint (1). A name
// that names no object skips the body with one line.
#include "guest/characters/character.h"
#include "guest/core/database_walk.h"
#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kInput = 0x3D8;
const uint32_t kActorBucket = 3, kActorMask = 0x8, kMessageBucket = 5, kMessageMask = 0x20;
const uint32_t kReactSlot = 0xA8, kReactTime = 10000, kReactKind = 6, kWakeSlot = 0x30;
const uint32_t kSweepMessage = 51;
const uint32_t kOne = 0x3F800000;
// The words scripts index from +0x170: up to the next field of the
// character record.
const uint32_t kRenderTable = character::kSweep;
const int32_t kRenderEntries = static_cast<int32_t>((character::kSceneField2A0 - character::kSweep) / 4);
// The checkpoint: 48 bytes; the player's method and value, then the hero
// progress record's words.
const uint32_t kCheckpointBytes = 48, kPlayerStateSlot = 0xA4, kPlayerValue = 0x304;
const uint32_t kProgressFloat = 0x90, kProgressWords = 0x94, kProgressWordCount = 8;

// Every object of `bucket` whose flags hold all of `select`.
template <typename Act>
void sweep(CommandFrame& f, uint32_t bucket, uint32_t mask, uint32_t select, Act act) {
    const uint32_t ra = f.next_ra();
    f.next_ra();
    database_walk(rd32(g_object_database), mask, bucket, ra, [&](uint32_t o) {
        if ((rd32(o + game_object::kFlags) & select) == select) act(o);
    });
}

// The row's checks and reads; false (with the line for a missing object)
// when the body is skipped.
bool object_row(CommandFrame& f, const char* kinds, RowArgs& a) {
    return f.row(kinds, a) && f.found(kinds, a);
}

// The current hero's progress record, fetched for each word; 0 with a line.
uint32_t progress(CommandFrame& f) {
    vavodo_call(sub_00098EE0, f.next_ra());
    if (g_eax == 0) VAVODO_LOG_ONCE("[SCRIPT] sub_000B0FB0: no hero progress record\n");
    return g_eax;
}

// The 48-byte record in the frame, {n, -1, -1, 0 ...} overwritten word by
// word, handed to the level state; nothing stored without a progress
// record.
void store_checkpoint(CommandFrame& f, uint32_t player, uint32_t n) {
    const uint32_t mark = g_esp;
    const uint32_t r = vavodo_locals(kCheckpointBytes, 4);
    wr32(r, n);
    wr32(r + 4, 0xFFFFFFFF);
    wr32(r + 8, 0xFFFFFFFF);
    for (uint32_t k = 12; k < kCheckpointBytes; k += 4) wr32(r + k, 0);
    vavodo_vcall(player, kPlayerStateSlot, f.next_ra());
    wr32(r + 4, g_eax);
    wr32(r + 8, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rd16(player + kPlayerValue)))));
    uint32_t p = progress(f);
    if (p != 0) wr32(r + 12, static_cast<uint32_t>(f.truncate(static_cast<double>(rdf(p + kProgressFloat)))));
    for (uint32_t k = 0; p != 0 && k < kProgressWordCount; k++) {
        p = progress(f);
        if (p != 0) wr32(r + 16 + 4 * k, rd32(p + kProgressWords + 4 * k));
    }
    if (p != 0) vavodo_call_cdecl(sub_000D24F0, f.next_ra(), {r});
    vavodo_locals_release(mark);
}

}  // namespace

// (state) 1: int n: the player's state stored as checkpoint n when n is
// above the stored one; 1 in every case (a failed check too), nothing
// pushed.
void sub_000B0FB0() {
    CommandFrame f(0x000B0FB0);
    RowArgs a;
    if (f.row("i", a)) {
        const uint32_t player = rd32(g_player_character);
        if (player == 0) f.no_player();
        else store_checkpoint(f, player, a[1]);
    }
    f.done(1);
}

// (state), nothing read: every actor of bucket 3 with flags 0x1000 and
// 0x4000 gets input 1 and reacts.
void sub_000B1490() {
    CommandFrame f(0x000B1490);
    sweep(f, kActorBucket, kActorMask, game_object::flag::kActiveAndTriggerable, [&](uint32_t o) {
        f.method(sub_00053090, o + kInput, f.next_ra(), {1});
        vavodo_vcall_args(o, kReactSlot, f.next_ra(), {kReactTime, kReactKind});
    });
    f.done(0);
}

// (state), nothing read: the same actors' method with 0.
void sub_000B1560() {
    CommandFrame f(0x000B1560);
    sweep(f, kActorBucket, kActorMask, game_object::flag::kActiveAndTriggerable,
          [&](uint32_t o) { vavodo_vcall_args(o, kWakeSlot, f.next_ra(), {0}); });
    f.done(0);
}

// (state), nothing read: every object of bucket 5 with flag 0x100000 sent
// message 51.
void sub_000B1620() {
    CommandFrame f(0x000B1620);
    sweep(f, kMessageBucket, kMessageMask, game_object::flag::kPostOnSleep, [&](uint32_t o) {
        f.method(sub_000C7100, g_message_queue, f.next_ra(), {o, kSweepMessage});
    });
    f.done(0);
}

// (state) 1: object, 2: start, 3: rate, 4: duration, 5: int notify: the
// kind-28 value ramp posted to the object.
void sub_000B1AF0() {
    CommandFrame f(0x000B1AF0);
    RowArgs a;
    if (object_row(f, "oxxxi", a)) f.helper_words(sub_000C67C0, a, 5);
    f.done(0);
}

// (state) 1: object: the messages it has sent cancelled.
void sub_000B1BE0() {
    CommandFrame f(0x000B1BE0);
    RowArgs a;
    if (object_row(f, "o", a)) f.helper(sub_000C62E0, {a[1]});
    f.done(0);
}

// (state) 1: string: checked, not read.
void sub_000B1C30() {
    CommandFrame f(0x000B1C30);
    f.checks(1, {kTagString});
    f.done(0);
}

// (state) 1: object, 2-6: numbers: the kind-31 geometry message posted.
void sub_000B1F70() {
    CommandFrame f(0x000B1F70);
    RowArgs a;
    if (object_row(f, "oxxxxx", a)) f.helper_words(sub_000C67D0, a, 6);
    f.done(0);
}

// (state) 1: object, 2-5: numbers, 6: flag, 7: int i: the kind-33 render
// entry posted with the object's entry i; an index outside the table, or
// an empty entry, posts nothing (logged once).
void sub_000B2120() {
    CommandFrame f(0x000B2120);
    RowArgs a;
    if (object_row(f, "oxxxxfi", a)) {
        const int32_t i = static_cast<int32_t>(a[7]);
        const uint32_t e = i >= 0 && i < kRenderEntries ? rd32(a[1] + kRenderTable + 4 * static_cast<uint32_t>(i)) : 0;
        if (e == 0) VAVODO_LOG_ONCE("[SCRIPT] sub_000B2120: render entry %d out of range\n", i);
        else f.helper(sub_000C6830, {a[1], e, a[2], a[3], a[4], kOne, a[5], a[6]});
    }
    f.done(0);
}
