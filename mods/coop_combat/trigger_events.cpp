// Trigger events of the extra players: trigger planes, camera planes and the
// level's other triggers post their events (types 13 to 15) with the actor
// that set them off as the sender. In clone mode the triggers and the camera
// stay player 1's, while damage and pickup planes still react to the extra
// players; the damage planes each extra player entered are noted for the fire
// hurt filter. Also the object registration's bookkeeping: the object
// registered last, and the list of every registered object for the
// object-near queries and versus. Game thread only.
#include "mods/coop_combat/trigger_events.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// Object fields: the name pointer, the position, the plane's four floats
// (logged only).
constexpr uint32_t kName = 0x18, kPosition = 0xF0, kPlaneFloats = 0xE0;
constexpr uint32_t kEventFirst = 13, kEventLast = 15;
// Event types the event logs pass over.
constexpr uint32_t kTickType = 6, kCameraType = 21, kQuietFirst = 32, kQuietLast = 37;
// The stack words the prop event line looks through, and the code range the
// words it lists lie in.
constexpr uint32_t kStackBytes = 512, kCodeLow = 0x00011000, kCodeHigh = 0x0015EFFF;
constexpr int kStackItems = 16, kMethodEntries = 40;
constexpr int kClone = 3, kVersusCameraLevel = 11;

// Budgets: per player unless marked.
constexpr int kProjLines = 40, kPropLines = 30, kEventLines = 3000, kTrigLines = 400;
constexpr int kFireLines = 20;  // in all
constexpr int kTestLines = 12, kVersusLines = 6, kDownCamLines = 12, kTriggerLines = 12, kCameraLines = 8;

COOP_PP(int32_t, s_proj_lines, 0);
COOP_PP(int32_t, s_prop_lines, 0);
COOP_PP(int32_t, s_methods_shown, 0);
COOP_PP(int32_t, s_event_lines, 0);
COOP_PP(int32_t, s_trig_lines, 0);
COOP_PP(int32_t, s_test_lines, 0);
COOP_PP(int32_t, s_versus_lines, 0);
COOP_PP(int32_t, s_down_cam_lines, 0);
COOP_PP(int32_t, s_trigger_lines, 0);
COOP_PP(int32_t, s_camera_lines, 0);
int32_t s_fire_lines = 0;  // not per player
int s_trig_log = -1;       // not per player: MK_COOP_TRIGLOG, -1 not read yet

bool take_line(int32_t& lines, int most) {
    if (lines >= most) return false;
    lines++;
    return true;
}

uint32_t word_at(uint32_t p, uint32_t offset) {
    return coop_read_ok(p, offset, 4) ? rd32(p + offset) : 0u;
}

float float_at(uint32_t p, uint32_t offset) {
    return coop_read_ok(p, offset, 4) ? rdf(p + offset) : 0.0f;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` begins with `prefix`, in any case.
bool starts_any_case(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++)
        if (lower(*text) != lower(*prefix)) return false;
    return true;
}

// `piece` stands anywhere in `text`, in any case.
bool contains_any_case(const char* text, const char* piece) {
    for (; *text; text++)
        if (starts_any_case(text, piece)) return true;
    return false;
}

bool is_damage_plane(const char* name) {
    return std::strstr(name, "damage_box") || starts_any_case(name, "dmgBox");
}

// The slot whose extra player's own character `actor` is, or -1.
int player_slot(uint32_t actor) {
    if (!coop_valid(actor) || actor == coop_first_char) return -1;
    const int slot = coop_slot_of(actor);
    return slot >= 0 && slot < 3 && coop_slot_actor(slot) == actor ? slot : -1;
}

struct plane_name {
    uint32_t pointer;  // the name pointer as stored (0: unnamed)
    char text[64];     // its text, "?" when it points at nothing
    bool known;        // the text was read
};

plane_name name_of(uint32_t object) {
    plane_name n;
    n.pointer = word_at(object, kName);
    n.known = coop_actor_name(object, n.text);
    return n;
}

float distance(uint32_t a, uint32_t b) {
    const float dx = float_at(a, kPosition) - float_at(b, kPosition);
    const float dy = float_at(a, kPosition + 4) - float_at(b, kPosition + 4);
    const float dz = float_at(a, kPosition + 8) - float_at(b, kPosition + 8);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// --- the event logs (they never change the message) --------------------------

void projectile_line(uint32_t type, uint32_t recipient, uint32_t sender, uint32_t parameter) {
    if (!mk_getenv("MK_COOP_PROJSTACK")) return;
    const plane_name to = name_of(recipient), from = name_of(sender);
    const int which = to.known && starts_any_case(to.text, "dynamicProjectile")     ? 2
                      : from.known && starts_any_case(from.text, "dynamicProjectile") ? 3
                                                                                      : 0;
    if (!which || !take_line(s_proj_lines, kProjLines)) return;
    mk_dbg("[PROJEV] type %u from %08X arg %08X %08X (the projectile is arg %d) | called from %06X, then %06X%c", type,
           recipient, sender, parameter, which, vavodo_caller_ra(), word_at(g_esp, 20), '\n');
}

void prop_line(uint32_t type, uint32_t recipient, uint32_t sender) {
    if (!mk_getenv("MK_COOP_PROPHITLOG") || type == kTickType || type == kCameraType) return;
    if (word_at(recipient, 0) != coop_words::kWeaponClass || !take_line(s_prop_lines, kPropLines)) return;
    char line[512];
    int at = std::snprintf(line, sizeof line, "[PROPEV] type %u from %08X '%s' arg %08X player %08X, stack:", type,
                           recipient, coop_nm(recipient), sender, rd32(coop_words::kPlayer));
    int items = 0;
    for (uint32_t offset = 0; offset < kStackBytes && items < kStackItems; offset += 4) {
        const uint32_t w = word_at(g_esp, offset);
        if (w < kCodeLow || w > kCodeHigh) continue;
        at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " +%X:%06X", offset, w);
        items++;
    }
    mk_dbg("%s\n", line);
}

void event_lines(uint32_t type, uint32_t recipient, uint32_t sender, uint32_t parameter) {
    if (!mk_getenv("MK_COOP_EVLOG")) return;
    const plane_name to = name_of(recipient);
    if (type == kCameraType && to.known && starts_any_case(to.text, "camera") && !s_methods_shown) {
        s_methods_shown = 1;
        const uint32_t methods = word_at(recipient, 0);
        char line[768];
        int at = std::snprintf(line, sizeof line, "[EVLOG] %s %08X: vtable %08X:", to.text, recipient, methods);
        for (int k = 0; k < kMethodEntries; k++)
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %d:%06X", k,
                                word_at(methods, 4u * static_cast<uint32_t>(k)));
        mk_dbg("%s\n", line);
    }
    if (type == kTickType || type == kCameraType || (type >= kQuietFirst && type <= kQuietLast)) return;
    if (!take_line(s_event_lines, kEventLines)) return;
    const char* who = coop_valid(sender) && sender == coop_p2           ? " (player 2)"
                      : coop_valid(sender) && sender == coop_first_char ? " (player 1)"
                                                                   : "";
    mk_dbg("[EVLOG] t %u type %u from %08X '%s' arg %08X%s %08X (ret %06X)\n", coop_now(), type, recipient,
           to.known ? to.text : "", sender, who, parameter, vavodo_caller_ra());
}

bool trig_log() {
    if (s_trig_log < 0) s_trig_log = mk_getenv("MK_COOP_TRIGLOG") ? 1 : 0;
    return s_trig_log != 0;
}

void trigger_lines(uint32_t type, uint32_t plane, const plane_name& name, uint32_t actor) {
    if (!trig_log()) return;
    if (std::strstr(name.text, "damage"))
        mk_dbg("[TRIGLOG] box '%s' at %.1f %.1f %.1f, +E0 %.1f %.1f %.1f %.1f, actor at %.1f %.1f %.1f\n", name.text,
               float_at(plane, kPosition), float_at(plane, kPosition + 4), float_at(plane, kPosition + 8),
               float_at(plane, kPlaneFloats), float_at(plane, kPlaneFloats + 4), float_at(plane, kPlaneFloats + 8),
               float_at(plane, kPlaneFloats + 12), float_at(actor, kPosition), float_at(actor, kPosition + 4),
               float_at(actor, kPosition + 8));
    if (!take_line(s_trig_lines, kTrigLines)) return;
    const char* who = coop_valid(actor) && actor == coop_p2           ? "player 2"
                      : coop_valid(actor) && actor == coop_first_char ? "player 1"
                                                                 : "other";
    mk_dbg("[TRIGLOG] t %u event %u plane %08X '%s' actor %08X (%s)\n", coop_now(), type, plane, name.text, actor, who);
}

// --- the rules ------------------------------------------------------------------

// Whether the trigger event goes to the queue.
bool posts(uint32_t type, uint32_t plane, uint32_t actor) {
    if (coop_mode() != kClone || !coop_valid(coop_p2) || type < kEventFirst || type > kEventLast || !coop_valid(plane))
        return true;
    const plane_name name = name_of(plane);
    const bool named = name.pointer != 0;
    trigger_lines(type, plane, name, actor);

    if (coop_valid(actor) && named && is_damage_plane(name.text) && actor != coop_first_char) {
        const int slot = player_slot(actor);
        if (slot >= 0) coop_dmgbox_note(slot + 2, plane, actor);
    }
    if (named && mk_getenv("MK_COOP_TESTDROPALL")) {
        if (take_line(s_test_lines, kTestLines))
            mk_dbg("[COOPTRIG] test: event %u on '%s' by %08X dropped%s\n", type, name.text, actor, "");
        return false;
    }
    const bool camera_anywhere = contains_any_case(name.text, "camera");
    if (mk_vs_on() && static_cast<int32_t>(rd32(fixes::kLevelNumber)) == kVersusCameraLevel &&
        !mk_getenv("MK_VS_CAMPLANES") && camera_anywhere) {
        if (take_line(s_versus_lines, kVersusLines))
            mk_dbg("[VS] camera plane '%s' (event %u) left alone: the camera is ours here\n", name.text, type);
        return false;
    }
    if (camera_anywhere && actor == coop_p2 && coop_down[0] && !mk_getenv("MK_COOP_NOP2DOWNCAM")) {
        if (take_line(s_down_cam_lines, kDownCamLines))
            mk_dbg("[COOPCAM] player 1 down: player 2's event %u on '%s' taken\n", type, name.text);
        return true;
    }
    // The player rules: only for an extra player's own character on a named plane.
    if (!named || player_slot(actor) < 0) return true;
    const bool camera = starts_any_case(name.text, "camera");
    const bool reacts = camera || starts_any_case(name.text, "dynamicPickup") || is_damage_plane(name.text);
    if (!reacts && !mk_getenv("MK_COOP_P2TRIGGERS")) {
        if (take_line(s_trigger_lines, kTriggerLines))
            mk_dbg("[COOPTRIG] player 2's event %u on '%s' dropped: triggers are player 1's\n", type, name.text);
        return false;
    }
    if (camera && !mk_getenv("MK_COOP_P2CAMTRIG")) {
        if (take_line(s_camera_lines, kCameraLines))
            mk_dbg("[COOPCAM] player 2's event %u on '%s' dropped: the camera is player 1's\n", type, name.text);
        return false;
    }
    return true;
}

}  // namespace

void coop_dmgbox_note(int player, uint32_t plane, uint32_t character) {
    if (player < 2 || player > 4) return;
    const float d = distance(plane, character);
    if (coop_level_n != coop_dmgbox_lv) {
        coop_dmgbox_lv = coop_level_n;
        std::memset(coop_dmgbox, 0, sizeof coop_dmgbox);
        coop_zero(coop_ndmgbox);
    }
    coop_plane_note* notes = coop_dmgbox[player];
    int32_t& n = coop_ndmgbox[player];
    if (n < 0 || n > kCoopPlaneNotes) n = n < 0 ? 0 : kCoopPlaneNotes;
    for (int i = 0; i < n; i++) {
        if (notes[i].plane != plane) continue;
        if (d > notes[i].distance) notes[i].distance = d;
        return;
    }
    if (n == kCoopPlaneNotes) {
        std::memmove(notes, notes + 1, sizeof(coop_plane_note) * (kCoopPlaneNotes - 1));
        n--;
    }
    notes[n++] = {plane, d};
    if (take_line(s_fire_lines, kFireLines))
        mk_dbg("[COOPFIRE] player %d into '%s' (%.1f from its middle)\n", player, name_of(plane).text, d);
}

// The message poster: this = the queue; (type, recipient, sender, parameter),
// pops 16, eax the enqueue's. A dropped event answers 0.
void sub_000C7030() {
    const uint32_t type = vavodo_arg(0) & 0xFFu, recipient = vavodo_arg(1), sender = vavodo_arg(2),
                   parameter = vavodo_arg(3);
    projectile_line(type, recipient, sender, parameter);
    prop_line(type, recipient, sender);
    event_lines(type, recipient, sender, parameter);
    if (!posts(type, recipient, sender)) {
        vavodo_take_over(0, 16);
        return;
    }
    sub_000C7030_gen();
}

// The object registration: this = the database; (object, bucket), pops 8,
// the body's registers.
void sub_00019880() {
    const uint32_t object = vavodo_arg(0), bucket = vavodo_arg(1);
    sub_00019880_gen();
    coop_last_obj = object;
    if (!mk_vs_on() && !mk_getenv("MK_OBJNEAR")) return;
    if (mk_nallobj < 0 || mk_nallobj > kAllObjects) mk_nallobj = mk_nallobj < 0 ? 0 : kAllObjects;
    for (int i = 0; i < mk_nallobj; i++)
        if (mk_allobj[i] == object) return;
    if (mk_nallobj == kAllObjects) return;
    mk_allobj[mk_nallobj] = object;
    mk_allobj_t[mk_nallobj] = bucket;
    mk_nallobj++;
}

void trigger_events_reset_for_tests() {
    s_fire_lines = 0;
    s_trig_log = -1;
}
