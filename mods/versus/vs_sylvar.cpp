// The Sylvar in versus: blows on the level's enemies, his hands at his reach
// and out of the way of his own contact pass; the impact sound and the kill
// of a character that every versus hit uses.
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_sylvar.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/sound_rules.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_guard.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_voices.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_math.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

// Weapons seen in each side's attack boxes, 0 for a free entry. mk_vs_sylvar_box_weapon fills
// them, and place_hands moves them with the other hands and clears them on a new level.
uint32_t vs_sylvar_bw[2][kVsSylvarBoxWeapons];    // not per player
// The three variables from here on carry one hide to its unhide: entry k of vs_sylvar_hidden is
// where weapon k of vs_sylvar_hid stood, and only the first vs_sylvar_nhid entries count.
uint32_t vs_sylvar_hid[kVsSylvarHands];           // not per player
vs_sylvar_spot vs_sylvar_hidden[kVsSylvarHands];  // not per player
int vs_sylvar_nhid;                               // not per player

namespace {

// Characters and weapon objects share these fields.
constexpr uint32_t kOrientation = 0x60, kOrientationFloats = 12, kFacingX = 0x70, kFacingY = 0x74;
// Position and its previous copy are always written together in this file, so a moved weapon shows
// no jump between the two.
constexpr uint32_t kPrev = 0x90, kPos = 0xF0, kFlags110 = 0x110, kKind = 0x114, kOwner = 0x11C, kHealth = 0x2FC;
constexpr uint32_t kShieldWord = 0x5EC, kShieldRaised = 1;
constexpr uint32_t kWeaponClass = 0x00174980;
constexpr int32_t kEnemy = 3;
// What each kind of object is read to.
constexpr uint32_t kCharacterBytes = kHealth + 4, kHandBytes = kOwner + 4, kShieldBytes = kShieldWord + 4;
// The game's routines.
constexpr uint32_t kInputDispatch = 0x00053090, kDieMethod = 0x000838E0, kPropHit = 0x00091920;
// The hit record the prop-hit handler reads.
constexpr uint32_t kHitRecordBytes = 128, kHitDamage = 0x14, kHitKind = 0x18, kHitAttacker = 0x1C;
constexpr int kDieInput = 1, kHitInput = 5, kStaggerInput = 2, kStaggerKind = 9;
constexpr uint32_t kDefaultHitSound = 225;

// kArc is a cosine, about 80 degrees to each side, and applies only beyond kArcFrom.
constexpr float kReach = 6.5f, kHeightSpan = 4.0f, kArcFrom = 1.0f, kArc = 0.17f;
constexpr int32_t kBlowSpacingMs = 350, kLeastDamage = 60, kMostDamage = 400;
// The swing rate is in radians per millisecond, so one full sweep takes about 524 ms.
constexpr float kHandsAhead = 3.0f, kHandsSwing = 3.0f, kHandsUp = 3.5f, kSwingRate = 0.012f;
// The nearest and farthest limits are squared distances: 49 is 7 units, 0.0001 is 0.01 units. The
// arc of 0.26 is a cosine, about 75 degrees to each side.
constexpr float kFoeNearest = 0.0001f, kFoeFarthest = 49.0f, kFoeArc = 0.26f, kOnFoeSwing = 1.5f, kOnFoeUp = 2.0f;
constexpr float kHiddenDepth = 2000.0f;
constexpr uint32_t kHandsLineMs = 1000;
constexpr int kShieldListTargets = 20, kShieldLines = 30, kBlowLines = 40, kPropListCalls = 3, kHideLines = 20;

// The Sylvar's statics of one slot.
struct SylvarSlot {
    uint32_t last[2];   // each side's last judged blow (time OR 1, 0 none)
    uint32_t hr;        // the hit record, allocated on first use
    // Starts at -1, so that the first real level counts as a change.
    int32_t lv[2];      // the level instance each side's box weapons belong to
    int shield_lists;   // judged targets whose weapons were listed
    int shield_lines;
    int blow_lines;
    int hide_calls;     // hide calls of a Sylvar's box
    uint32_t hands_line_t;
    uint8_t placed_said[2];
};
constexpr SylvarSlot kSlotStart = {{0, 0}, 0, {-1, -1}, 0, 0, 0, 0, 0, {0, 0}};
COOP_PP(SylvarSlot, s_slot, kSlotStart);

bool set(const char* name) { return mk_getenv(name) != nullptr; }
double d(float v) { return static_cast<double>(v); }

bool plays_sylvar(int side) {
    const char* key = vs_skin_name(side);
    return key && std::strcmp(key, "sylvar") == 0;
}
uint32_t character_of(int side) { return side == 0 ? coop_first_char : coop_p2; }
bool character_there(uint32_t c) { return fixes::there(c, kCharacterBytes); }
// The address is checked before its first word is read; the order of the two tests matters.
bool weapon_object(uint32_t w) { return fixes::there(w, kHandBytes) && rd32(w) == kWeaponClass; }
int32_t health_of(uint32_t object) { return static_cast<int32_t>(rd32(object + kHealth)); }

struct Vec {
    float x, y, z;
};
Vec position(uint32_t object) { return {rdf(object + kPos), rdf(object + kPos + 4), rdf(object + kPos + 8)}; }

// The character's facing on the ground, (0, 1) when it has none.
void facing(uint32_t c, float& fx, float& fy) {
    fx = rdf(c + kFacingX);
    fy = rdf(c + kFacingY);
    const float length = std::sqrt(fx * fx + fy * fy);
    // A facing shorter than 0.001 is not divided by; the fixed direction keeps the later
    // arithmetic finite.
    if (length > 0.001f) {
        fx /= length;
        fy /= length;
    } else {
        fx = 0.0f;
        fy = 1.0f;
    }
}

// Holds a list's count inside its array: with room for 20, a count of 25 reads 20 and a negative
// one reads none.
int list_count(int n, int most) { return n < 0 ? 0 : n > most ? most : n; }

// A level enemy standing: another character than the players', kind 3, health left.
bool standing_foe(uint32_t e) {
    return character_there(e) && static_cast<int32_t>(rd32(e + kKind)) == kEnemy && health_of(e) > 0;
}

void copy_label(uint32_t object, char (&out)[64]) {
    std::strncpy(out, coop_nm(object), sizeof out - 1);
    // strncpy leaves no terminator when the name fills the space, so the last byte is set by hand.
    out[sizeof out - 1] = 0;
}

// The enemy's raised shield with the most health (the first on equal), 0 none.
uint32_t raised_shield(uint32_t e) {
    uint32_t best = 0;
    int32_t best_health = 0;
    const int n = list_count(coop_nwobjs, kCoopWeaponObjects);
    for (int i = 0; i < n; i++) {
        const uint32_t w = coop_wobjs[i];
        // weapon_object only vouches for the bytes up to the owner. The shield word lies further
        // on and needs its own check before it is read.
        if (!weapon_object(w) || !fixes::there(w, kShieldBytes) || rd32(w + kOwner) != e) continue;
        if (!(rd32(w + kShieldWord) & kShieldRaised)) continue;
        const int32_t h = health_of(w);
        // A raised shield with no health left protects nobody and is passed over.
        if (h > 0 && (!best || h > best_health)) best = w, best_health = h;
    }
    return best;
}

// For the log: it skips the class test that raised_shield makes, so weapons of another class show
// up with their first word.
void list_weapons_of(uint32_t e) {
    char foe[64], label[64];
    copy_label(e, foe);
    const int n = list_count(coop_nwobjs, kCoopWeaponObjects);
    for (int i = 0; i < n; i++) {
        const uint32_t w = coop_wobjs[i];
        if (!fixes::there(w, kShieldBytes) || rd32(w + kOwner) != e) continue;
        copy_label(w, label);
        mk_dbg("[VSSYLVAR] %s's %s: vt %08X hp %d +5EC %08X\n", foe, label, rd32(w), health_of(w),
               rd32(w + kShieldWord));
    }
}

// The shield takes the blow through the game's prop-hit handler, a clang plays.
void blow_on_shield(int side, uint32_t me, uint32_t e, uint32_t shield, int32_t damage, int32_t kind) {
    SylvarSlot& s = s_slot;
    const int32_t before = health_of(shield);
    // Allocated once per slot and reused for later blows. If the allocation fails the prop-hit
    // handler is not called, though the clang and the log line still come.
    if (!s.hr) s.hr = xbox_ContiguousAlloc(kHitRecordBytes, 16);
    if (s.hr) {
        // The record still holds the previous blow, so it is emptied before the three fields are
        // set.
        vavodo_fill(s.hr, 0, kHitRecordBytes);
        wr32(s.hr + kHitDamage, static_cast<uint32_t>(damage));
        wr32(s.hr + kHitKind, static_cast<uint32_t>(kind));
        wr32(s.hr + kHitAttacker, me);
        const uint32_t record = s.hr;
        // mk_gcall_at gives the caller's registers back and skips a routine that is missing.
        mk_gcall_at(kPropHit, VAVODO_GCALL_RETURN, shield, 1, &record);
    }
    vs_clang(e);
    if (s.shield_lines < kShieldLines) {
        s.shield_lines++;
        mk_dbg("[VS] P%d the Sylvar's blow on %s's shield: %d -> %d\n", side + 1, coop_nm(e), before,
               health_of(shield));
    }
}

// Takes the damage off the enemy's own health. With 100 health a blow of 60 leaves 40, which is
// stored before the hit input is sent; the next one gives -20, and vs_foe_die stores 0 instead.
void blow_lands(int side, uint32_t e, float h, int32_t damage, int input) {
    vs_impact(e);
    const int32_t left = health_of(e) - damage;  // health above 0, damage at most 400
    if (left > 0) {
        wr32(e + kHealth, static_cast<uint32_t>(left));
        coop_hero_state(e, input);
    } else {
        vs_foe_die(e);
    }
    SylvarSlot& s = s_slot;
    if (s.blow_lines < kBlowLines) {
        s.blow_lines++;
        mk_dbg("[VS] P%d the Sylvar's blow on %s, %.1f away: %d, health %d\n", side + 1, coop_nm(e), d(h), damage,
               left);
    }
}

bool owned_by_side(uint32_t w, int side) {
    const uint32_t owner = rd32(w + kOwner);
    if (side == 0) return owner == coop_first_char;
    // Side 1 may own weapons through the player's character or the twin. The tests against 0 keep
    // a weapon without an owner from matching a character that is absent.
    return (coop_p2 && owner == coop_p2) || (coop_twin && owner == coop_twin);
}

bool listed(const uint32_t* list, int n, uint32_t w) {
    for (int i = 0; i < n; i++)
        if (list[i] == w) return true;
    return false;
}

// Callers make sure there is room in the list first. The position is saved before the height is
// lowered by 2000, from 10 to -1990 for example; x and y stay as they are.
void move_away(uint32_t w) {
    const int k = vs_sylvar_nhid;
    const Vec at = position(w);
    vs_sylvar_hid[k] = w;
    vs_sylvar_hidden[k] = {at.x, at.y, at.z};
    vs_sylvar_nhid = k + 1;
    const float z = at.z - kHiddenDepth;
    wrf(w + kPos + 8, z);
    wrf(w + kPrev + 8, z);
}

// Log only, for the first 20 calls in a slot; the first three also list the level's prop objects
// near which the box may have landed.
void hide_lines(uint32_t attacker, uint32_t weapon) {
    SylvarSlot& s = s_slot;
    if (s.hide_calls >= kHideLines) return;
    s.hide_calls++;
    const Vec a = position(attacker);
    if (s.hide_calls <= kPropListCalls) {
        const int n = list_count(mk_nallobj, kAllObjects);
        for (int i = 0; i < n; i++) {
            const uint32_t o = mk_allobj[i];
            char name[64];
            if (!fixes::there(o, kCharacterBytes) || !coop_actor_name(o, name) || std::strncmp(name, "propObj", 7))
                continue;
            const Vec p = position(o);
            mk_dbg("[VSSYLVAR]   %s %08X at %.1f %.1f %.1f owner %08X +114 %u hp %d +110 %08X (attacker at %.1f "
                   "%.1f %.1f)\n",
                   name, o, d(p.x), d(p.y), d(p.z), rd32(o + kOwner), rd32(o + kKind), health_of(o),
                   rd32(o + kFlags110), d(a.x), d(a.y), d(a.z));
        }
    }
    const bool readable = fixes::there(weapon, kHandBytes);
    mk_dbg("[VSSYLVAR] box on %08X '%s' (a hand: %d, owner %08X): %d hands hidden\n", weapon,
           readable ? coop_nm(weapon) : "-",
           listed(coop_wobjs, list_count(coop_nwobjs, kCoopWeaponObjects), weapon) ? 1 : 0,
           readable ? rd32(weapon + kOwner) : 0u, vs_sylvar_nhid);
}

// The side's hands, in order: his weapon objects of the level's list, for
// side 1 the live player's own, then the box weapons not yet among them.
int gather_hands(int side, uint32_t (&hands)[kVsSylvarHands]) {
    int n = 0;
    const int nw = list_count(coop_nwobjs, kCoopWeaponObjects);
    for (int i = 0; i < nw && n < kVsSylvarHands; i++)
        if (weapon_object(coop_wobjs[i]) && owned_by_side(coop_wobjs[i], side)) hands[n++] = coop_wobjs[i];
    if (side == 1) {
        const int np = list_count(coop_np2w, kCoopP2Objects);
        for (int i = 0; i < np && n < kVsSylvarHands; i++)
            if (weapon_object(coop_p2w[i])) hands[n++] = coop_p2w[i];
    }
    // Box weapons need no class test: having been used in this side's attack box is enough. The
    // check against the list keeps one from being entered twice.
    for (uint32_t w : vs_sylvar_bw[side])
        if (n < kVsSylvarHands && w && fixes::there(w, kHandBytes) && !listed(hands, n, w)) hands[n++] = w;
    return n;
}

// The nearest standing enemy within 7 in front of G, 0 none.
uint32_t foe_in_reach(const Vec& g, float fx, float fy, float& q_best) {
    uint32_t best = 0;
    const int n = list_count(coop_nchars, kCoopChars);
    for (int i = 0; i < n; i++) {
        const uint32_t e = coop_chars[i];
        if (e == coop_first_char || e == coop_p2 || !standing_foe(e)) continue;
        const Vec p = position(e);
        const float dx = p.x - g.x, dy = p.y - g.y;
        const float q = dx * dx + dy * dy;
        if (!(q >= kFoeNearest && q < kFoeFarthest) || dx * fx + dy * fy < kFoeArc * std::sqrt(q)) continue;
        if (!best || q < q_best) best = e, q_best = q;
    }
    return best;
}

// Puts each hand weapon of one side at a single point: ahead of him and sweeping sideways, or on
// the nearest foe in reach. He must be present and play the Sylvar; the level check comes before
// the hands are gathered.
void place_hands(int side) {
    const uint32_t me = character_of(side);
    if (!character_there(me) || !plays_sylvar(side)) return;
    SylvarSlot& s = s_slot;
    // The noted box weapons are addresses from the former level and must be forgotten before
    // gather_hands reads through them.
    if (s.lv[side] != static_cast<int32_t>(coop_level_n)) {
        for (uint32_t& w : vs_sylvar_bw[side]) w = 0;
        s.lv[side] = static_cast<int32_t>(coop_level_n);
    }
    uint32_t hands[kVsSylvarHands];
    const int n = gather_hands(side, hands);

    const uint32_t now = coop_now();
    const Vec g = position(me);
    float fx, fy;
    facing(me, fx, fy);
    // His facing turned by a right angle, the direction of the sweep: facing (0, 1) gives (1, 0).
    const float px = fy, py = -fx;
    const float sw = static_cast<float>(rc_sin(static_cast<double>(now) * static_cast<double>(kSwingRate)));
    // At the full sweep, sw 1, and facing (0, 1), the hands are 3 units ahead, 3 to the side and
    // 3.5 up.
    Vec reach = {g.x + kHandsAhead * fx + kHandsSwing * sw * px, g.y + kHandsAhead * fy + kHandsSwing * sw * py,
                 g.z + kHandsUp};
    if (!set("MK_VS_NOSYLVARREACH")) {
        float q = 0.0f;
        // A foe in reach replaces the point ahead: the hands sweep 1.5 units across his position,
        // 2 up, so that they pass through him.
        if (const uint32_t e = foe_in_reach(g, fx, fy, q)) {
            const Vec p = position(e);
            reach = {p.x + kOnFoeSwing * sw * px, p.y + kOnFoeSwing * sw * py, p.z + kOnFoeUp};
            if (set("MK_VS_SYLVARHIDELOG") && (!s.hands_line_t || coop_age(now, s.hands_line_t) >= kHandsLineMs)) {
                s.hands_line_t = now | 1;
                mk_dbg("[VSSYLVAR] P%d's hands on %s, %.1f away\n", side + 1, coop_nm(e), d(std::sqrt(q)));
            }
        }
    }
    for (int i = 0; i < n; i++) {
        const uint32_t w = hands[i];
        // Twelve words from 0x60 run to 0x8F and stop just before the previous position at 0x90.
        // They are copied as raw words, so no float conversion touches them.
        for (uint32_t k = 0; k < kOrientationFloats; k++) wr32(w + kOrientation + 4 * k, rd32(me + kOrientation + 4 * k));
        for (uint32_t at : {kPos, kPrev}) {
            wrf(w + at, reach.x);
            wrf(w + at + 4, reach.y);
            wrf(w + at + 8, reach.z);
        }
    }
    if (n > 0 && !s.placed_said[side]) {
        s.placed_said[side] = 1;
        mk_dbg("[VS] P%d the Sylvar: %d hand weapons placed at his reach\n", side + 1, n);
    }
}

// Text that strtod cannot read gives a reach of 0, not the default.
float reach_switch() {
    const char* v = mk_getenv("MK_VS_SYLVARR");
    return v ? static_cast<float>(std::strtod(v, nullptr)) : kReach;
}

}  // namespace

void mk_vs_sylvar_box_weapon(int side, uint32_t weapon) {
    if (side < 0 || side > 1 || !plays_sylvar(side)) return;
    uint32_t(&entries)[kVsSylvarBoxWeapons] = vs_sylvar_bw[side];
    int free_at = -1;
    // The loop runs on past the first free entry, since the weapon may be listed further along.
    for (int i = 0; i < kVsSylvarBoxWeapons; i++) {
        if (entries[i] == weapon) return;
        if (!entries[i] && free_at < 0) free_at = i;
    }
    // With the list full, further weapons are left out until place_hands clears it for a new
    // level.
    if (free_at < 0 || !fixes::there(weapon, kHandBytes)) return;
    entries[free_at] = weapon;
    const Vec at = position(weapon);
    mk_dbg("[VS] P%d the Sylvar's blow on %08X (at %.1f %.1f %.1f)\n", side + 1, weapon, d(at.x), d(at.y), d(at.z));
}

// One swing can strike several enemies: each standing one within reach, height and arc is dealt
// with in list order, on his raised shield if he has one, else on his health.
void mk_vs_sylvar_blow(int side, int32_t damage, int32_t kind) {
    const float reach = reach_switch();
    if (side < 0 || side > 1 || !mk_vs_on() || set("MK_VS_NOSYLVARJUDGE") || !plays_sylvar(side) || vs_state != 0)
        return;
    const uint32_t me = character_of(side);
    if (!character_there(me) || coop_down[side]) return;
    SylvarSlot& s = s_slot;
    const uint32_t now = coop_now();
    // The stored time has its lowest bit set and may be 1 ms ahead of the clock: 1000 is kept as
    // 1001. The signed difference makes that -1, which is refused, where an unsigned one would
    // look like a huge age.
    if (s.last[side] != 0 && static_cast<int32_t>(now - s.last[side]) < kBlowSpacingMs) return;
    // Taken before the search, so a swing that meets nobody also starts the 350 ms.
    s.last[side] = now | 1;
    // A damage of 20 becomes 60, 250 stays, 900 becomes 400. The lower bound also gives a box
    // without damage an effect.
    const int32_t dealt = damage < kLeastDamage ? kLeastDamage : damage > kMostDamage ? kMostDamage : damage;
    const int input = kind == kStaggerKind ? kStaggerInput : kHitInput;
    float fx, fy;
    facing(me, fx, fy);
    const Vec at = position(me);
    const bool shields = !set("MK_VS_SYLVARNOSHIELD");

    const int n = list_count(coop_nchars, kCoopChars);
    for (int i = 0; i < n; i++) {
        const uint32_t e = coop_chars[i];
        if (e == coop_first_char || e == coop_p2 || e == coop_twin || !standing_foe(e)) continue;
        const Vec p = position(e);
        const float dx = p.x - at.x, dy = p.y - at.y;
        const float h = std::sqrt(dx * dx + dy * dy);
        // The comparisons are negated so that a NaN position counts as out of reach.
        if (!(h <= reach) || !(std::fabs(p.z - at.z) <= kHeightSpan)) continue;
        // Within 1 unit the facing does not matter. Beyond it, facing (0, 1), an enemy at (3, 1)
        // gives 1 against about 0.54 and is hit; one at (3, -1) gives -1 and is missed.
        if (h > kArcFrom && !(dx * fx + dy * fy >= kArc * h)) continue;
        const uint32_t shield = raised_shield(e);
        if (set("MK_VS_SYLVARSHIELDLOG") && s.shield_lists < kShieldListTargets) {
            s.shield_lists++;
            list_weapons_of(e);
        }
        // A raised shield takes the blow in place of the enemy's health; MK_VS_SYLVARNOSHIELD
        // sends it to the health all the same.
        if (shield && shields) blow_on_shield(side, me, e, shield, dealt, kind);
        else blow_lands(side, e, h, dealt, input);
    }
}

// Lowers the side's other hand weapons and returns how many. mk_vs_sylvar_unhide has to follow
// before the next hide, which starts the list afresh and would lose the saved heights. A refused
// call leaves the list empty, so an unhide after it does nothing.
int mk_vs_sylvar_hide(uint32_t attacker, uint32_t weapon) {
    vs_sylvar_nhid = 0;
    if (!mk_vs_on() || attacker < 0x10000u || set("MK_VS_NOSYLVARHIDE")) return 0;
    int side;
    if (attacker == coop_first_char) side = 0;
    else if ((coop_twin && attacker == coop_twin) || (coop_p2 && attacker == coop_p2)) side = 1;
    else return 0;
    if (!plays_sylvar(side)) return 0;
    const int nw = list_count(coop_nwobjs, kCoopWeaponObjects);
    for (int i = 0; i < nw && vs_sylvar_nhid < kVsSylvarHands; i++) {
        const uint32_t w = coop_wobjs[i];
        // The weapon the box belongs to stays where it is, as it is the one making the blow.
        if (w != weapon && weapon_object(w) && owned_by_side(w, side)) move_away(w);
    }
    if (side == 1) {
        const int np = list_count(coop_np2w, kCoopP2Objects);
        for (int i = 0; i < np && vs_sylvar_nhid < kVsSylvarHands; i++) {
            const uint32_t w = coop_p2w[i];
            // A weapon can be in both lists. Moved twice, its lowered height would be saved as the
            // second entry, and the unhide would finish by leaving it at, say, -1990 instead of
            // 10.
            if (w != weapon && weapon_object(w) && !listed(vs_sylvar_hid, vs_sylvar_nhid, w)) move_away(w);
        }
    }
    if (set("MK_VS_SYLVARHIDELOG") && character_there(attacker)) hide_lines(attacker, weapon);
    return vs_sylvar_nhid;
}

void mk_vs_sylvar_unhide() {
    const int n = list_count(vs_sylvar_nhid, kVsSylvarHands);
    for (int i = 0; i < n; i++) {
        const uint32_t w = vs_sylvar_hid[i];
        // A weapon that has gone since the hide is skipped, so nothing is written to its old
        // address.
        if (!fixes::there(w, kHandBytes)) continue;
        wrf(w + kPos + 8, vs_sylvar_hidden[i].z);
        wrf(w + kPrev + 8, vs_sylvar_hidden[i].z);
    }
    // Emptied so that a second unhide cannot put weapons back to outdated heights.
    vs_sylvar_nhid = 0;
}

void mk_vs_sylvar_hands() {
    if (!mk_vs_on() || set("MK_VS_NOSYLVARHANDS")) return;
    place_hands(0);
    place_hands(1);
}

void vs_impact(uint32_t character) {
    // The impact list is a ring: the mask picks the entry, which needs kVsImpacts to be a power of
    // two. Counting unsigned lets the index wrap without signed overflow. The impact is noted even
    // when the sound is switched off.
    const uint32_t i = static_cast<uint32_t>(vs_imp_i);
    vs_imp_v[i & (kVsImpacts - 1)] = character;
    vs_imp_t[i & (kVsImpacts - 1)] = coop_now() | 1;
    vs_imp_i = static_cast<int32_t>(i + 1);
    if (character < 0x10000u || set("MK_VS_NOHITSND")) return;
    const char* own = mk_getenv("MK_VS_HITSND");
    // Base 0 lets the switch be given in decimal or, with 0x, in hexadecimal.
    const uint32_t own_id = own ? static_cast<uint32_t>(std::strtol(own, nullptr, 0)) : 0;
    const uint32_t id = own ? own_id : mk_snd3d_hit_id ? mk_snd3d_hit_id : kDefaultHitSound;
    // When this sound plays, the game's own is not started on top of it.
    if (mk_vs_hero_sound("blow", id, 1.0f)) return;
    if (!fixes::there(character, kPos + 12)) return;
    // The game's own sound takes the switch's id or its usual one, never the noticed id.
    const Vec at = position(character);
    const uint32_t bits[3] = {vavodo_bits(at.x), vavodo_bits(at.y), vavodo_bits(at.z)};
    vs_game_sound_at(own ? own_id : kDefaultHitSound, 0.75f, bits);
}

// Health goes to 0 first, so standing_foe no longer accepts him whichever way the death is then
// started. If the input dispatcher is not found no input is sent, but the health stays 0.
void vs_foe_die(uint32_t character) {
    if (character < 0x10000u || character >= 0x88000000u || !character_there(character)) return;
    wr32(character + kHealth, 0);
    if (set("MK_VS_FOEDIEOLD")) {
        mk_gcall_at(kDieMethod, VAVODO_GCALL_RETURN, character, 0, nullptr);
    } else if (vavodo_lookup(kInputDispatch)) {
        coop_hero_state(character, kDieInput);
    }
}

void vs_sylvar_reset_for_tests() {
    std::memset(vs_sylvar_bw, 0, sizeof vs_sylvar_bw);
    std::memset(vs_sylvar_hid, 0, sizeof vs_sylvar_hid);
    std::memset(vs_sylvar_hidden, 0, sizeof vs_sylvar_hidden);
    vs_sylvar_nhid = 0;
    // The live slot's copy; the co-op reset gives the other slots theirs.
    if (s_slot.hr) xbox_ContiguousFree(s_slot.hr);  // a test's memory goes back with it
    // Also clears the record's address, so the next shield blow allocates a new one instead of
    // using the freed memory.
    s_slot = kSlotStart;
}
