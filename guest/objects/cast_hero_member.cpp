// The add-hero-cast-member command: a cast entry for one of the playable
// heroes, played by the user's own character, an object of the level, the
// module's double object or a character made for the scene, or left out when
// another hero is played. Reached through the image's handler table.
#include "guest/objects/cast_actor.h"
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;
using namespace cast_actor;

namespace {

const uint32_t kFormatAdded = 0x001704EC;
const uint32_t kLengthConstant = 0x00170504;  // f32: the length of the longest layout
// The player's flag 0x02 also has heroes played by stand-ins, and 0x40 keeps
// borrowed objects from being activated.
const uint32_t kFlagStandIns = kFlagCameraVariant;
const uint32_t kFlagNoActivation = kFlagLeaveWorld;

uint32_t current_hero(uint32_t ra) {
    vavodo_call(sub_000D2310, ra);
    return g_eax;
}

}  // namespace

// ecx the cinematic object; (command, not read): eax the new cast count;
// pops 4. The frame: 0x5C bytes, the saved registers at its base and the name
// buffer at +0x3C up to the return address.
void sub_0001A7B0() {
    const uint32_t o = g_ecx;
    const SavedFrame frame(0x4C, g_ebp, g_esi, g_edi, g_ebx);
    const uint32_t buffer = g_esp + 0x3C;

    if (cast_table_full(o, 0x0001A7B1)) {
        frame.leave(4, g_eax);
        return;
    }
    const uint32_t count = rd32(o + kCastCount);

    // The length is compared as the guest does: converted, against the
    // image's float (a NaN there matches nothing).
    const uint32_t rec = rd32(o + kCurrentEvent);
    const uint16_t length = rd16(rec + kEventSize);
    const bool longest = static_cast<double>(length) == static_cast<double>(rdf(kLengthConstant));
    const uint32_t keys[3] = {rd32(rec + 4), rd32(rec + 8), rd32(rec + 12)};
    uint32_t key_d = 0, key_e = 0, scale = vavodo_bits(1.0f), t = rec + 12;
    if (length == 64 || length == 68 || longest) {
        t += 4;
        key_d = rd32(t);
    }
    if (length == 68 || longest) {
        t += 4;
        key_e = rd32(t);
    }
    if (longest) {
        t += 4;
        scale = rd32(t);
    }
    const uint32_t selector = rd32(t + 4), any_hero = rd32(t + 8), entry_key = rd32(t + 12);

    uint32_t mapped[3];
    for (uint32_t i = 0; i < 3; i++) {
        g_ecx = o;
        vavodo_call_args(sub_00017800, 0x0001A7B2, {keys[i]});
        mapped[i] = g_eax;
    }

    bool include = false, create = false;
    if (selector == 1) {
        include = true;
        create = rd32(kPlayerCharacter) == 0;
    } else {
        uint32_t hero = 1;
        if (selector == 2) hero = current_hero(0x0001A7B3) == 4 ? 4 : 1;
        else if (selector == 3) hero = 2;
        else if (selector == 4) hero = 3;
        if (any_hero != 0 || current_hero(0x0001A7B4) == hero) {
            include = true;
            create = current_hero(0x0001A7B5) != hero || (rd32(o + kFlags) & kFlagStandIns);
        }
    }

    const uint32_t e = o + kCastTable + count * kCastSize;
    wr32(e + kCastFlags, (rd32(e + kCastFlags) & ~0x1FEu) | 0x4A);
    wr32(e + kCastId, entry_key);
    start_cast_tracks(e, t + 20, 0x0001A7B6);
    vavodo_fill(e + kCastWeapons, 0, 16);
    wr32(e + kCastBorrowed, 0);
    wr32(e + kCastObject, 0);
    wr32(e + kCastTint, 0);

    uint32_t actor = 0;
    bool bound = false;
    if (include) {
        wr32(e + kCastFlags, rd32(e + kCastFlags) | 1);
        account_arena(o);
        for (uint32_t k = 0; k < 4; k++) {
            wr32(e + kCastAttached + 4 * k, 0);
            wr32(e + kCastEffects + 4 * k, 0);
        }
        wr32(e + kCastBorrowed, 0);
        wr32(e + kCastObject, 0);
        wr32(e + kCastBlock, 0);

        const uint32_t flags = rd32(o + kFlags);
        bool borrowed = true;
        if (!create) {
            actor = rd32(kPlayerCharacter);
        } else if (any_hero != 0) {
            vavodo_call_args(sub_0001A120, 0x0001A7B8, {rd32(t + 16)});
            if (g_eax) {
                // Looked up again, and that answer is the one bound.
                vavodo_call_args(sub_0001A120, 0x0001A7B9, {rd32(t + 16)});
                actor = g_eax;
            } else {
                borrowed = false;
            }
        } else if (flags & kFlagStandIns) {
            actor = rd32(kStartObject);
        } else {
            borrowed = false;
        }
        if (borrowed) {
            wr32(e + kCastBorrowed, actor);
            if (!(flags & kFlagNoActivation)) vavodo_vcall_args(actor, kSlotActivate, 0x0001A7BA, {1});
        } else {
            const Recipe recipe{o,     e,      mapped[0], mapped[1], mapped[2], key_d, key_e, entry_key,
                                t + 20, scale, buffer};
            actor = create_character(recipe, 0x0001A7BB);
            // No character: the entry stays as a member left out of the scene.
            if (actor == 0) wr32(e + kCastFlags, rd32(e + kCastFlags) & ~1u);
        }
        bound = borrowed || actor != 0;
    } else {
        wr32(e + kCastFlags, rd32(e + kCastFlags) & ~1u);
    }

    if (bound) {
        wr32(e + kCastObject, actor);
        if (rd8(actor + kHidden) == 0) vavodo_vcall_args(actor, kSlotStage, 0x0001A7D2, {});
        wr32(o + kFlags, rd32(o + kFlags) & ~kFlagPlayerCast);
        g_ecx = rd32(actor + kModelNode);
        vavodo_call_args(sub_000263E0, 0x0001A7D3, {0});
        bind_cast_walk(o, e, actor, 0x0001A7D4);
    }
    vavodo_call_cdecl(sub_000E5220, 0x0001A7D5, {4, kFormatAdded, entry_key});
    const uint32_t now = rd32(o + kCastCount) + 1;
    wr32(o + kCastCount, now);
    frame.leave(4, now);
}
