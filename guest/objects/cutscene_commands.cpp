// Cutscene command handlers of one family: the camera path, and the commands
// that give a cast member an animation, an effect in one of its four slots, a
// sound, a visibility flag or a tint, add effect entries and switch effects,
// objects and lights on and off. The tick reaches every one through the
// image's handler table with ecx the cinematic object and the command as the
// one stack argument, which each pops; the command itself is read from the
// object's current-event word.
#include "guest/objects/cast_actor.h"
#include "guest/objects/cutscene_effects.h"
#include "guest/objects/cutscene_layout.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace cutscene;

namespace {

const uint32_t kTintScale = 0x00170458;   // f32
const uint32_t kFormatFull = 0x0017045C;  // the effect table is full
const uint32_t kPathBufferBytes = 272;
const uint32_t kPathKind = 5;             // the kind of path that needs the buffer

// Actor fields.
const uint32_t kActorModel = 0x3D0;
const uint32_t kModelAttachedCount = 0x174;
const uint32_t kSwitchSlot = 0xC4;        // virtual slot 49
const uint32_t kNodeObject = 0x0C;        // effect node: the effect's attachable object

const uint32_t kPropKey = 0x00;
const uint32_t kLightSize = kRenderSize;
const uint32_t kLightBytes = 0x3C;        // the light description handed to the renderer

const uint32_t kMinusOne = 0xBF800000u;   // -1.0f
const uint32_t kOne = 0x3F800000u;        // 1.0f

uint32_t command_of(uint32_t o) {
    return rd32(o + kCurrentEvent);
}

// The first of `count` records of `size` bytes from `table` whose word at
// `key` is `id`, or 0.
uint32_t find_record(uint32_t table, uint32_t count, uint32_t size, uint32_t key, uint32_t id) {
    for (int32_t i = 0; i < static_cast<int32_t>(count); i++) {
        const uint32_t e = table + static_cast<uint32_t>(i) * size;
        if (rd32(e + key) == id) return e;
    }
    return 0;
}

// The cast entry a command names by its word +4, when present; else 0.
uint32_t find_cast(uint32_t o, uint32_t cmd) {
    return cast_actor::find_cast(o, rd32(cmd + 4));
}

void set_hidden(uint32_t actor, bool on) {
    const uint32_t flags = rd32(actor + game_object::kFlags);
    wr32(actor + game_object::kFlags,
         on ? flags | game_object::flag::kSecondDrawPath : flags & ~game_object::flag::kSecondDrawPath);
}

}  // namespace

// Camera path. ecx the cinematic object; (command): eax the result of the
// track load, or the resource record when the scene does not steer the
// camera; pops 4. A path of N keys is N * 32 + 20 bytes long when it
// carries an extra word before its keys.
void sub_00018F80() {
    const uint32_t o = g_ecx;
    const uint32_t asset = rd32(o + kAsset);
    if ((rd32(o + kFlags) & kFlagCameraVariant) == 0 && rd8(asset + kAssetDrivesCamera) == 0) {
        g_eax = asset;
        vavodo_ret(4);
        return;
    }
    const uint32_t cmd = command_of(o);
    const uint32_t keys = rd32(cmd + 12);
    const bool extra = rd16(cmd + kEventSize) == keys * 32 + 20;
    const uint32_t extra_word = extra ? rd32(cmd + 16) : 0;
    const uint32_t first_key = extra ? cmd + 20 : cmd + 16;
    const uint32_t kind = rd32(cmd + 8);
    const uint32_t mark = g_esp;
    const uint32_t count = vavodo_locals(4, 4);
    wr32(count, keys);
    if (kind == kPathKind && rd32(o + kPathBuffer) == 0) {
        cast_actor::select_arena(0x00018F81);
        wr32(o + kPathBuffer, cast_actor::allocate(kPathBufferBytes, 0x00018F82));
        cast_actor::deselect_arena(0x00018F83);
        cast_actor::account_arena(o);
    }
    wr32(o + kTargetWord, rd32(cmd + 4));
    wr32(o + kPathExtra, extra_word);
    g_ecx = o + kPositionTrack;
    vavodo_call_args(sub_0001CA90, 0x00018F84, {kind, count, first_key});
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
void sub_00018F7E() {  // filler bytes fall into the routine
    vavodo_jump(sub_00018F80);
}

// Cast animation. ecx the cinematic object; (command): pops 4. The block is
// the command's offset into the resource record; a block that is not an
// animation of the expected format is recorded but not handed to the model.
void sub_00019070() {
    const uint32_t o = g_ecx;
    const uint32_t cmd = command_of(o);
    const uint32_t e = find_cast(o, cmd);
    if (e != 0) {
        const uint32_t block = rd32(o + kAsset) + rd32(cmd + 8);
        wr32(e + kCastBlock, block);
        g_ecx = block;
        vavodo_call(sub_00025380, 0x00019071);
        if (g_eax & 0xFF) {
            g_ecx = rd32(rd32(e + kCastObject) + kActorModel);
            vavodo_call_args(sub_000263E0, 0x00019072, {block});
        }
    }
    vavodo_ret(4);
}

// Cast effect slot. ecx the cinematic object; (command): eax the result of
// the attachment, or 0; pops 4. Frame: 0x24 bytes of locals (the start's
// position at +0, its orientation at +0x10) under the saved ebp, esi, edi.
// Entry 0x000191CF at the new effect's start: edi the cast entry, the effect
// type, the attachment point and the slot's address pushed on the frame (the
// type on top). A selector above 3 names no slot: nothing is done.
static void body_000190E0(int at) {
    static const uint32_t kPoints[4] = {0, 1, 8, 12};
    switch (at) {
    case 0: break;
    case 1: goto start;
    }
    {
        const uint32_t o = g_ecx;
        const uint32_t cmd = command_of(o);
        g_esp -= 0x24;
        vavodo_push32(g_ebp);
        vavodo_push32(g_esi);
        vavodo_push32(g_edi);
        const uint32_t e = find_cast(o, cmd);
        const uint32_t selector = rd32(cmd + 12);
        g_eax = 0;
        if (e == 0 || selector > 3) goto leave;
        const uint32_t slot = e + kCastEffects + 4 * selector;
        release_effect_slot(e, slot, {0x000190E1, 0x000190E2, 0x000190E3});
        g_eax = 0;
        if (rd32(cmd + 16) == 0) goto leave;
        g_edi = e;
        vavodo_push32(slot);
        vavodo_push32(kPoints[selector]);
        vavodo_push32(rd32(cmd + 8));
        VAVODO_LABEL(0x000191CF);
    }
start:
    {
        const uint32_t position = g_esp + 24, orientation = position + 16;
        for (uint32_t v : {position, orientation}) {
            wr32(v, 0);
            wr32(v + 4, 0);
            wr32(v + 8, 0);
            wr32(v + 12, kOne);
        }
        vavodo_call_cdecl(sub_0008E470, 0x000190E4, {rd32(g_esp), position, orientation, kMinusOne});
        const uint32_t id = g_eax;
        wr32(rd32(g_esp + 8), id);
        vavodo_call_cdecl(sub_0008E190, 0x000190E5, {id});
        if (g_eax != 0) {
            const uint32_t node = g_eax;
            g_ecx = rd32(g_edi + kCastObject);
            vavodo_call_args(sub_00081570, 0x000190E6, {rd32(node + kNodeObject), rd32(g_esp + 4)});
        }
        g_esp += 12;
    }
leave:
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebp = vavodo_pop32();
    g_esp += 0x24;
    vavodo_ret(4);
}
void sub_000190E0() {
    body_000190E0(0);
}
void sub_000191CF() {
    body_000190E0(1);
}

// Cast sound. ecx the cinematic object; (command): pops 4. Entry 0x00019247
// in the search: eax the entry to test, ecx the cast count, edx its index,
// esi the command + 4, the saved esi on the stack.
static void body_00019230(int at) {
    switch (at) {
    case 0: break;
    case 1: goto search;
    }
    vavodo_push32(g_esi);
    {
        const uint32_t o = g_ecx;
        g_esi = command_of(o) + 4;
        g_ecx = rd32(o + kCastCount);
        g_edx = 0;
        g_eax = o + kCastTable;
        if (static_cast<int32_t>(g_ecx) <= 0) goto leave;
    }
    VAVODO_LABEL(0x00019247);
search:
    while (rd32(g_eax + kCastId) != rd32(g_esi)) {
        g_edx++;
        g_eax += kCastSize;
        if (static_cast<int32_t>(g_edx) >= static_cast<int32_t>(g_ecx)) goto leave;
    }
    if (rd32(g_eax + kCastFlags) & kCastPresent) {
        const uint32_t actor = rd32(g_eax + kCastObject);
        const uint32_t after = g_esp;
        vavodo_call_args(
            sub_000C3B90, 0x00019231,
            {rd32(g_esi + 4), kOne, 0, rd32(actor + game_object::kPosition), rd32(actor + game_object::kPosition + 4),
             rd32(actor + game_object::kPosition + 8), rd32(actor + game_object::kPosition + 12), kMinusOne, 0, 0});
        // The caller removes the ten words, whatever the callee popped.
        g_esp = after;
    }
leave:
    g_esi = vavodo_pop32();
    vavodo_ret(4);
}
void sub_00019230() {
    body_00019230(0);
}
void sub_00019247() {
    body_00019230(1);
}

// Cast visibility flag. ecx the cinematic object; (command): pops 4. The
// actor and every object attached to its model are hidden or shown; the
// attachment count is read again each pass, as an object may leave the
// model while it is told.
void sub_000192B0() {
    const uint32_t o = g_ecx;
    const uint32_t cmd = command_of(o);
    const uint32_t e = find_cast(o, cmd);
    if (e != 0) {
        const bool on = rd32(cmd + 8) != 0;
        const uint32_t actor = rd32(e + kCastObject);
        set_hidden(actor, on);
        const uint32_t model = rd32(actor + kActorModel);
        for (int32_t j = 0; j < static_cast<int32_t>(rd32(model + kModelAttachedCount)); j++) {
            g_ecx = model;
            vavodo_call_args(sub_000261B0, 0x000192B1, {static_cast<uint32_t>(j)});
            set_hidden(rd32(g_eax), on);
        }
    }
    vavodo_ret(4);
}

// Cast tint. ecx the cinematic object; (command): pops 4. Frame: a word of
// locals (pushed from ecx; the colour is assembled in it) under the saved
// esi and edi. Entry 0x00019418 at the end: the saved edi, esi and that word
// on the stack, restored (the word into ecx) before the return.
static void body_00019380(int at) {
    switch (at) {
    case 0: break;
    case 1: goto leave;
    }
    vavodo_push32(g_ecx);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    {
        const uint32_t o = g_ecx;
        const uint32_t cmd = command_of(o);
        const uint32_t e = find_cast(o, cmd);
        if (e != 0) {
            if (rd32(cmd + 8) == 0) {
                wr32(e + kCastTint, 0);
            } else {
                const uint32_t colour = g_esp + 8;
                for (uint32_t i = 0; i < 4; i++) {
                    vavodo_fpush(static_cast<double>(rdf(cmd + 12 + 4 * i)) * static_cast<double>(rdf(kTintScale)));
                    vavodo_call(sub_000FF7BC, 0x00019381);
                    wr8(colour + i, static_cast<uint8_t>(g_eax));
                }
                wr32(e + kCastTint, rd32(colour));
                wr32(e + kCastTintAmount, rd32(cmd + 28));
            }
        }
    }
    VAVODO_LABEL(0x00019418);
leave:
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ecx = vavodo_pop32();
    vavodo_ret(4);
}
void sub_00019380() {
    body_00019380(0);
}
void sub_00019418() {
    body_00019380(1);
}

// Add an effect entry. ecx the cinematic object; (command): eax the new
// count; pops 4. A full table (15) prints its report and adds nothing.
void sub_00019440() {
    const uint32_t o = g_ecx;
    const uint32_t count = rd32(o + kEffectCount);
    if (count == kEffectMax) {
        vavodo_call_cdecl(sub_000E3CA0, 0x00019441, {kFormatFull});
        vavodo_ret(4);
        return;
    }
    const uint32_t cmd = command_of(o);
    const uint32_t e = o + kEffectTable + count * kEffectSize;
    wr32(e + kEffectKey, rd32(cmd + 8));
    wr32(e + kEffectType, rd32(cmd + 4));
    g_ecx = e + kEffectPositionTrack;
    vavodo_call(sub_0001CA50, 0x00019442);
    for (uint32_t i = 0; i < 12; i += 4) wr32(e + kEffectPosition + i, rd32(cmd + 12 + i));
    g_ecx = e + kEffectRotationTrack;
    vavodo_call(sub_0001CCC0, 0x00019443);
    for (uint32_t i = 0; i < 16; i += 4) wr32(e + kEffectRotation + i, rd32(cmd + 24 + i));
    wr32(e + kEffectId, 0);
    const uint32_t now = rd32(o + kEffectCount) + 1;
    wr32(o + kEffectCount, now);
    g_eax = now;
    vavodo_ret(4);
}

// Effect entry on or off. ecx the cinematic object; (command): pops 4.
// Frame: 48 bytes of locals (the rotation's copy at +0, the orientation at
// +0x10, the position at +0x20). Entry 0x00019597 at the end: the locals on
// the stack, released before the return. An effect switched off dies out by
// itself.
static void body_000194D0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto leave;
    }
    g_esp -= 48;
    {
        const uint32_t o = g_ecx;
        const uint32_t cmd = command_of(o);
        const uint32_t e = find_record(o + kEffectTable, rd32(o + kEffectCount), kEffectSize, kEffectKey, rd32(cmd + 4));
        if (e != 0) {
            const uint32_t rotation = g_esp, orientation = g_esp + 0x10, position = g_esp + 0x20;
            const bool on = rd32(cmd + 8) != 0;
            const uint32_t running = rd32(e + kEffectId);
            if (on && running == 0) {
                for (uint32_t i = 0; i < 16; i += 4) wr32(rotation + i, rd32(e + kEffectRotation + i));
                g_ecx = rotation;
                vavodo_call_args(sub_000F8890, 0x000194D1, {orientation});
                for (uint32_t i = 0; i < 16; i += 4) wr32(position + i, rd32(e + kEffectPosition + i));
                vavodo_call_cdecl(sub_0008E470, 0x000194D2, {rd32(e + kEffectType), position, orientation, kMinusOne});
                wr32(e + kEffectId, g_eax);
            } else if (!on && running != 0) {
                vavodo_call_cdecl(sub_0008E1B0, 0x000194D3, {running, 1});
                wr32(e + kEffectId, 0);
            }
        }
    }
    VAVODO_LABEL(0x00019597);
leave:
    g_esp += 48;
    vavodo_ret(4);
}
void sub_000194D0() {
    body_000194D0(0);
}
void sub_00019597() {
    body_000194D0(1);
}

// Object switch. ecx the cinematic object; (command): eax the method's
// result when it is called; pops 4. An object with a switch method gets it
// in place of this handler: the argument slot is rewritten to the on bit
// with bits 8 to 26 from its switch word, and the method returns straight
// to the handler's caller.
void sub_000195A0() {
    const uint32_t o = g_ecx;
    const uint32_t cmd = command_of(o);
    const uint32_t e = find_record(o + kPropTable, rd32(o + kPropCount), kPropSize, kPropKey, rd32(cmd + 4));
    if (e != 0) {
        const uint32_t object = rd32(e + kPropObject);
        const uint32_t word = rd32(object + game_object::kClassFlags);
        if (word & game_object::class_flag::kWeaponObject) {
            vavodo_set_arg(0, (rd32(cmd + 8) != 0 ? 1u : 0u) | ((word >> 5) & 0x07FFFF00u));
            vavodo_vjump(object, kSwitchSlot);
            return;
        }
    }
    vavodo_ret(4);
}

// Light on or off. ecx the cinematic object; (command): pops 4. Frame: the
// 60-byte light description under the saved esi and edi. Entries, all with
// esi the light entry once it is found:
// - 0x00019620 in the search: eax the index, ecx the light count, edx the
//   command + 4, esi the entry to test, edi the id sought;
// - 0x0001965A with description +0..+12 written and eax, ecx, edx holding
//   the words for +16, +36 and +40;
// - 0x00019687 with the description written up to its range word and ecx
//   holding that word.
// The 16 bytes at +20 are written as zeros so that the renderer never reads
// what the stack held before.
static void body_00019600(int at) {
    switch (at) {
    case 0: break;
    case 1: goto search;
    case 2: goto fill;
    case 3: goto range;
    }
    g_esp -= kLightBytes;
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    {
        const uint32_t o = g_ecx;
        g_edx = command_of(o) + 4;
        g_edi = rd32(g_edx);
        g_ecx = rd32(o + kRenderCount);
        g_eax = 0;
        g_esi = o + kRenderTable;
        if (static_cast<int32_t>(g_ecx) <= 0) goto leave;
    }
    VAVODO_LABEL(0x00019620);
search:
    while (rd32(g_esi + kRenderKey) != g_edi) {
        g_eax++;
        g_esi += kLightSize;
        if (static_cast<int32_t>(g_eax) >= static_cast<int32_t>(g_ecx)) goto leave;
    }
    {
        const bool on = rd32(g_edx + 4) != 0;
        const int32_t index = static_cast<int32_t>(rd32(g_esi + kRenderIndex));
        if (!on) {
            if (index >= 0) {
                vavodo_call_cdecl(sub_000235E0, 0x00019601, {static_cast<uint32_t>(index)});
                wr32(g_esi + kRenderIndex, 0xFFFFFFFFu);
            }
            goto leave;
        }
        if (index >= 0) goto leave;
        const uint32_t d = g_esp + 8;
        wr32(d, 0);
        for (uint32_t i = 0; i < 12; i += 4) wr32(d + 4 + i, rd32(g_esi + kRenderPosition + i));
        g_eax = rd32(g_esi + kRenderPosition + 12);
        g_ecx = rd32(g_esi + kRenderColour);
        g_edx = rd32(g_esi + kRenderColour + 4);
        VAVODO_LABEL(0x0001965A);
    }
fill:
    {
        const uint32_t d = g_esp + 8;
        wr32(d + 16, g_eax);
        for (uint32_t i = 20; i < 36; i += 4) wr32(d + i, 0);
        wr32(d + 36, g_ecx);
        wr32(d + 40, g_edx);
        wr32(d + 44, rd32(g_esi + kRenderColour + 8));
        g_ecx = rd32(g_esi + kRenderRange);
        VAVODO_LABEL(0x00019687);
    }
range:
    {
        const uint32_t d = g_esp + 8;
        wr32(d + 48, g_ecx);
        wr32(d + 52, 0);
        wr32(d + 56, 0);
        vavodo_call_cdecl(sub_00023410, 0x00019602, {d});
        wr32(g_esi + kRenderIndex, g_eax);
    }
leave:
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_esp += kLightBytes;
    vavodo_ret(4);
}
void sub_00019600() {
    body_00019600(0);
}
void sub_00019620() {
    body_00019600(1);
}
void sub_0001965A() {
    body_00019600(2);
}
void sub_00019687() {
    body_00019600(3);
}
