// Showing or hiding a character as a whole (its world record and, on hide,
// the stored placement applied again) and attaching an object to its body.
#include "guest/characters/attached_effects.h"
#include "guest/characters/character.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kCharFlagPlaced = 0x4000;  // cleared on every hide
// Table slots answering the vectors the position and orientation setters hold.
constexpr uint32_t kStoredPosition = 0x58;
constexpr uint32_t kStoredOrientation = 0x60;
}  // namespace

// ecx character; (show, nonzero = show): the shown bit and the attachments;
// the world record made or released when the state changes; a hide puts
// the character back at its stored placement. pops 4.
void sub_000815F0_gen() {
    const uint32_t c = g_ecx, show = vavodo_arg(0);
    const uint32_t shown = (rd32(c + game_object::kFlags) & game_object::flag::kActive) ? 1 : 0;
    const bool changed = show != shown;
    vavodo_call_args(sub_000869E0, 0x000815F1, {show});
    if (show != 0) {
        if (changed) {
            vavodo_call_cdecl(sub_00042ED0, 0x000815F2, {c});
            wr32(c + game_object::kWorldRecord, g_eax);
        }
        vavodo_ret(4);
        return;
    }
    if (changed) vavodo_call_cdecl(sub_000430A0, 0x000815F3, {c});
    wr32(c + character::kCharFlags, rd32(c + character::kCharFlags) & ~kCharFlagPlaced);
    vavodo_vcall(c, kStoredPosition, 0x000815F4);
    uint32_t v = g_eax;
    vavodo_vcall_args(c, character::slot::kSetPosition, 0x000815F5, {rd32(v), rd32(v + 4), rd32(v + 8)});
    vavodo_vcall(c, kStoredOrientation, 0x000815F6);
    v = g_eax;
    vavodo_vcall_args(c, character::slot::kSetOrientation, 0x000815F7, {rd32(v), rd32(v + 4), rd32(v + 8)});
    vavodo_ret(4);
}

// ecx character; (object, key): the object takes the character's area and
// the character as owner, joins the body's table and moves to the
// character's position; pops 8.
void sub_00081570() {
    const uint32_t c = g_ecx, object = vavodo_arg(0), key = vavodo_arg(1);
    attached_effects::give_area_and_owner(c, object, 0x00081571);
    g_ecx = rd32(c + character::kBody);
    vavodo_call_args(sub_00027800, 0x00081573, {object, key});
    const uint32_t p = c + game_object::kPosition;
    vavodo_vcall_args(object, character::slot::kSetPosition, 0x00081574, {rd32(p), rd32(p + 4), rd32(p + 8)});
    vavodo_ret(8);
}
