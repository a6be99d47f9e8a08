// The cinematic actor: a level object that starts its cutscene with the
// alternative number the game's mode picks, hands its cutscene record to
// three cutscene routines and is told by the cutscene through message 16.
#include "guest/actors/actor_layout.h"
#include "guest/actors/message_queue.h"
#include "guest/spawning/game_object.h"
#include "guest/weapons/actor_kinds.h"
#include "runtime/vavodo.h"

namespace {

using actors::kActorVtable;
constexpr uint32_t kCleared16C = 0x16C;    // +0x16C..+0x188, eight words
constexpr uint32_t kRecord = 0x170;        // cutscene record; its +0x0C the number
constexpr uint32_t kStartWord1 = 0x174;
constexpr uint32_t kStartWord2 = 0x178;
constexpr uint32_t kAlternatives = 0x17C;  // fallback, mode 1, mode 2, word 3
constexpr uint32_t kAlternativeWord3 = 0x188;
constexpr uint32_t kFlag3 = 0x18C, kFlag4 = 0x190, kWord5 = 0x194, kWord6 = 0x198;
constexpr uint32_t kCutsceneNumber = 0x0C;
constexpr uint32_t kClassBits = game_object::class_flag::kActor | game_object::class_flag::kCinematicActor;
constexpr uint32_t kBusyText = 0x00174590;
constexpr uint32_t kOffText = 0x001745D8, kOnText = 0x001745D0;
constexpr uint32_t kStartWord = 0x0043B164;
constexpr uint32_t kCutsceneMessage = 16;

// 0 for the off text (and any other), 1 for the on text.
uint32_t flag_of(uint32_t text, uint32_t ra) {
    vavodo_call_cdecl(sub_001012E4, ra, {text, kOffText});
    if (g_eax == 0) return 0;
    vavodo_call_cdecl(sub_001012E4, ra + 1, {text, kOnText});
    return g_eax == 0 ? 1 : 0;
}

// A cutscene routine on the record with its number; caller pops.
void hand_record(void (*routine)(), uint32_t ra) {
    const uint32_t record = rd32(g_ecx + kRecord);
    g_ecx = record;
    vavodo_call_cdecl(routine, ra, {rd32(record + kCutsceneNumber)});
    vavodo_ret();
}

}  // namespace

// ecx object: the game object with the actor table, its tracker reset and
// its cutscene words cleared; eax this; pops 0.
void sub_00089260() {
    const uint32_t o = g_ecx;
    actor_kind::build_actor(o, 0x00089261);
    for (uint32_t i = 0; i < 32; i += 4) wr32(o + kCleared16C + i, 0);
    actor_kind::set_actor_flags(o, kClassBits);
    wr32(o + game_object::kVtable, kActorVtable);
    g_eax = o;
    vavodo_ret();
}

// ecx object; (record, word, word): the cutscene record and the two start
// words; pops 12.
void sub_000892E0() {
    const uint32_t o = g_ecx;
    wr32(o + kRecord, vavodo_arg(0));
    wr32(o + kStartWord1, vavodo_arg(1));
    wr32(o + kStartWord2, vavodo_arg(2));
    vavodo_ret(12);
}

// ecx object; (value, index): alternative word `index` (0..3 the table)
// set; pops 8.
void sub_00089310() {
    wr32(g_ecx + kAlternatives + 4 * vavodo_arg(1), vavodo_arg(0));
    vavodo_ret(8);
}

// ecx object; (flags, word, text, text, word, word): the cutscene started
// unless one runs already (then only the busy text is printed); pops 24.
void sub_00089330() {
    const uint32_t o = g_ecx, flags = vavodo_arg(0), w2 = vavodo_arg(1), text3 = vavodo_arg(2);
    const uint32_t text4 = vavodo_arg(3), w5 = vavodo_arg(4), w6 = vavodo_arg(5);
    vavodo_call(sub_000175A0, 0x00089331);
    if ((g_eax & 0xFF) != 0) {
        vavodo_call_cdecl(sub_000E3CA0, 0x00089332, {kBusyText});
        vavodo_ret(24);
        return;
    }
    wr32(o + kFlag3, 0);
    wr32(o + kFlag3, flag_of(text3, 0x00089333));
    wr32(o + kWord5, w5);
    wr32(o + kFlag4, 0);
    wr32(o + kFlag4, flag_of(text4, 0x00089335));
    wr32(o + kWord6, w6);
    wr32(o + kAlternativeWord3, w2);

    vavodo_call(sub_000F0FA0, 0x00089337);
    const uint32_t mode = g_eax;
    uint32_t alternative = mode == 1 ? rd32(o + kAlternatives + 4) : mode == 2 ? rd32(o + kAlternatives + 8) : 0;
    if (alternative == 0) alternative = rd32(o + kAlternatives);
    const uint32_t mark = g_esp, start = vavodo_locals(28, 4);
    wr32(start, flags & 7);
    wr32(start + 4, rd32(rd32(o + kRecord) + kCutsceneNumber));
    wr32(start + 8, o);
    wr32(start + 12, alternative);
    wr32(start + 16, rd32(kStartWord));
    wr32(start + 20, rd32(o + kStartWord1));
    wr32(start + 24, rd32(o + kStartWord2));
    vavodo_call_cdecl(sub_0001B740, 0x00089338, {start});
    vavodo_locals_release(mark);
    vavodo_ret(24);
}

// ecx object: its cutscene record handed on, one routine each; pops 0.
void sub_000894B0() { hand_record(sub_0001B540, 0x000894B1); }
void sub_000894D0() { hand_record(sub_000176D0, 0x000894D1); }
void sub_000894F0() { hand_record(sub_00017730, 0x000894F1); }

// ecx object: message 16 from the object to itself; eax the poster's; pops 0.
void sub_00089510() {
    const uint32_t o = g_ecx;
    g_ecx = actors::kMessageQueue;
    vavodo_call_args(sub_000C7030, 0x00089511, {kCutsceneMessage, o, o, 0});
    vavodo_ret();
}
