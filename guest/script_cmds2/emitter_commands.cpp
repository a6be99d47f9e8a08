// The sound emitter and sound object commands: emitters created, moved and
// switched by their handles, objects registered in the sound interface's
// two lists (or messaged), the lists emptied, an object's own sound
// switched and a sound message posted. An emitter handle is a record's
// guest address carried as raw float bits; one that names no record in use
// changes nothing. Every one takes the state and answers in eax the number
// of values pushed.
#include "guest/script/report_texts.h"
#include "guest/script_commands/frame_words.h"
#include "guest/sound/interface_globals.h"
#include "guest/spawning/game_object.h"
#include "runtime/log_once.h"

using namespace script;
using namespace script_commands;

namespace {

using sound::kEmitterBytes;
using sound::kEmitterCount;
using sound::kEmitterRoom;
using sound::kEmitters;
const uint32_t kNotASoundObject = 0x0017AB20;
const uint32_t kRegisterMessage = 9;

bool has(uint32_t o, uint32_t bit) { return (rd32(o + game_object::kClassFlags) & bit) != 0; }

// True for 0 (no emitter: the sound interface ignores it) and for a record
// in use; anything else is refused with one line per handler.
template <uint32_t handler>
bool emitter_ok(uint32_t handle) {
    if (handle == 0) return true;
    int32_t count = static_cast<int32_t>(rd32(kEmitterCount));
    if (count > static_cast<int32_t>(kEmitterRoom)) count = static_cast<int32_t>(kEmitterRoom);
    const uint32_t offset = handle - kEmitters;
    if (handle >= kEmitters && offset % kEmitterBytes == 0 && count > 0 && offset / kEmitterBytes < static_cast<uint32_t>(count))
        return true;
    VAVODO_LOG_ONCE("[SCRIPT] sub_%08X: no emitter %08X\n", handler, handle);
    return false;
}

// (state) 1: emitter handle: the interface's switch or query `fn` on it;
// its result, 0 after a failed check or for a refused handle.
template <uint32_t handler>
uint32_t switch_emitter(vavodo_fn fn) {
    CommandFrame f(handler);
    RowArgs a;
    if (!f.row("x", a) || !emitter_ok<handler>(a[1])) return 0;
    vavodo_call_cdecl(fn, f.next_ra(), {a[1]});
    return g_eax;
}

}  // namespace

// (state) 1: sound id, 2-4: position, 5: on, 6, 7: numbers: a new emitter;
// its handle pushed as bits (0 when the table is full), nil after a failed
// check.
void sub_000B3BA0() {
    CommandFrame f(0x000B3BA0);
    RowArgs a;
    if (!f.row("ixxxixx", a)) {
        f.push_nil();
        f.done(1);
        return;
    }
    vavodo_call_cdecl(sub_000C3970, f.next_ra(), {a[1], a[2], a[3], a[4], vavodo_bits(1.0f), a[5], a[6], a[7]});
    push_bits(f, g_eax);
    f.done(1);
}

// (state) 1: emitter as an integer, 2-4: position: that record moved.
void sub_000B3E60() {
    CommandFrame f(0x000B3E60);
    RowArgs a;
    if (f.row("ixxx", a) && emitter_ok<0x000B3E60>(a[1])) {
        const FrameVec4 position(a[2], a[3], a[4], vavodo_bits(1.0f));
        vavodo_call_cdecl(sub_000C39E0, f.next_ra(), {a[1], position.at});
    }
    f.done(0);
}

// (state) 1: emitter handle: switched on, off.
void sub_000B32C0() {
    switch_emitter<0x000B32C0>(sub_000C34F0);
    g_eax = 0;
    vavodo_ret();
}

void sub_000B3310() {
    switch_emitter<0x000B3310>(sub_000C3500);
    g_eax = 0;
    vavodo_ret();
}

// (state) 1: emitter handle: its on byte pushed (0 after a failed check or
// for a refused handle).
void sub_000B3360() {
    const uint32_t on = switch_emitter<0x000B3360>(sub_000C3510) & 0xFF;
    CommandFrame f(0x000B3360);
    f.push_integer(static_cast<int32_t>(on));
    f.done(1);
}

// (state) 1: object, 2: flag: a listed object goes to the first list (flag
// set) or the second, a messaged one gets message 9, another is reported.
void sub_000B3D80() {
    CommandFrame f(0x000B3D80);
    RowArgs a;
    if (f.row("of", a) && a[1] != 0) {
        if (has(a[1], game_object::class_flag::kCharacter) || has(a[1], game_object::class_flag::kSpawner))
            vavodo_call_cdecl(sub_000C3490, f.next_ra(), {a[1], a[2]});
        else if (has(a[1], game_object::class_flag::kPlainActor))
            f.method(sub_000C7100, g_message_queue, f.next_ra(), {a[1], kRegisterMessage});
        else report_print(kNotASoundObject, "", {}, f.next_ra());
    }
    f.done(0);
}

// (state): both object lists emptied; no checks.
void sub_000B3440() {
    CommandFrame f(0x000B3440);
    vavodo_call_cdecl(sub_000C3480, f.next_ra(), {});
    f.done(0);
}

// (state) 1: object: its own sound switched (an object with the sound bit).
void sub_000B3D30() {
    CommandFrame f(0x000B3D30);
    RowArgs a;
    if (f.row("o", a) && a[1] != 0 && has(a[1], game_object::class_flag::kPathSoundEmitter)) {
        g_ecx = a[1];
        vavodo_call(sub_000C54A0, f.next_ra());
    }
    f.done(0);
}

// (state) 1: object: message 45 posted to a listed object.
void sub_000B4150() {
    CommandFrame f(0x000B4150);
    RowArgs a;
    if (f.row("o", a) && a[1] != 0 && has(a[1], game_object::class_flag::kCharacter)) {
        const uint32_t one = vavodo_bits(1.0f);
        f.method(sub_000C7690, g_message_queue, f.next_ra(), {a[1], 7, 0, 0, 0, 0, one, 0xFFFFFFFF, 0, one, 0, 0});
    }
    f.done(0);
}
