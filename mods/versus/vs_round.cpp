// The start of a round and the placement of the fighters: vs_place is the
// one way versus moves a character (ground probe, the game's set-position
// method, the kept position copies, the pathmap he now stands over).
#include "mods/versus/vs_round.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/pathmap_record.h"
#include "mods/fixes/game_words.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_cues.h"
#include "mods/versus/vs_downs.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_pickups.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kSetPosition = 0x000865D0;
constexpr uint32_t kLevelWord = 0x001BB2A4;
constexpr uint32_t kBrain = 0x494, kBrainPos = 0xE8;
// kCharacterBytes is measured from the highest of these offsets, 0x628, and must grow if a higher
// one is added.
constexpr uint32_t kPositionCopies[4] = {0x628, 0x140, 0x130, 0x090};
constexpr uint32_t kCharacterBytes = 0x628 + 12;
constexpr uint32_t kContiguousLow = 0x80000000u, kContiguousHigh = 0x87FFFFFFu;

// The ground probe: from just above the asked height, then from higher up,
// down to 40 below it, halved to a tenth of a unit.
constexpr float kProbeNear = 2.5f, kProbeHigh = 12.0f, kProbeDepth = 40.0f;
constexpr int kPlaceLines = 40;
constexpr uint32_t kJiggleMs = 1500;

int s_place_lines = 0;  // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }

float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::atof(v)) : fallback;
}

void write_triple(uint32_t at, float x, float y, float z) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
}

}  // namespace

// Added to heights before vs_place so that its probe starts well above uneven ground. Where ground
// is found, the lift doesn't remain in the final height.
float vs_lift() { return switch_float("MK_VS_LIFT", 8.0f); }

float vs_spacing() {
    if (const char* v = mk_getenv("MK_VS_SPREAD")) return static_cast<float>(std::atof(v));
    // Level 3 gets the short distances; the switch above overrides both them and the team mode's.
    const bool small = rd32(kLevelWord) == 3;
    if (mk_vs_tdm()) return small ? 28.0f : 65.0f;
    return small ? 16.0f : 42.0f;
}

// Finds the height, moves the character by the game's method, writes the kept copies, and settles
// the pathmap last, when the position stands.
void vs_place(uint32_t character, const float* point) {
    // Every write below lies within the character's first bytes.
    if (!fixes::there(character, kCharacterBytes)) return;
    const float x = point[0], y = point[1], asked = point[2];
    float z = asked;
    if (!set("MK_VS_NOGROUNDPLACE")) {
        // The first probe starts only 2.5 above the asked height, so a bridge or roof higher up
        // isn't taken for the floor; the one from 12 above runs only when this finds nothing.
        float ground = vs_ground_between(x, y, asked + kProbeNear, asked - kProbeDepth);
        if (std::isnan(ground)) ground = vs_ground_between(x, y, asked + kProbeHigh, asked - kProbeDepth);
        const bool found = !std::isnan(ground);
        // The ground replaces the asked height: asked 20 with ground at 12 gives 13.2. Without
        // ground the asked height stands.
        if (found) z = ground + switch_float("MK_VS_PLACEUP", 1.2f);
        if (s_place_lines < kPlaceLines) {
            s_place_lines++;
            mk_dbg("[VS] placed at %.1f %.1f: asked %.1f, ground %.2f -> %.2f\n", double(x), double(y), double(asked),
                   double(ground), double(z));
        }
        // The marks below exist here for players 1 and 2 only; other characters are placed without
        // them.
        int k = -1;
        if (character == coop_first_char)
            k = 0;
        else if (character == coop_p2)
            k = 1;
        if (k >= 0) {
            vs_jig_until[k] = (coop_now() | 1u) + kJiggleMs;
            // Only a spot with real ground is kept as safe. One without it leaves the earlier safe
            // spot in force.
            if (found) {
                vs_safe[k][0] = x, vs_safe[k][1] = y, vs_safe[k][2] = z;
                vs_safe_ok[k] = 1;
            }
        }
    }
    // The set-position method, skipped when absent; the caller's registers
    // come back as they were.
    const uint32_t args[3] = {vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)};
    // The game's method comes first and the direct writes after it, so the copies end with exactly
    // these values.
    mk_gcall_at(kSetPosition, VAVODO_GCALL_RETURN, character, 3, args);
    if (!set("MK_VS_OLDPLACE")) {
        for (const uint32_t copy : kPositionCopies) write_triple(character + copy, x, y, z);
        const uint32_t brain = rd32(character + kBrain);
        // The brain pointer is followed only when it lies in the contiguous range and the triple
        // is readable, so a null or stale value leads to no write.
        if (brain >= kContiguousLow && brain <= kContiguousHigh && fixes::there(brain + kBrainPos, 12))
            write_triple(brain + kBrainPos, x, y, z);
    }
    mk_vs_set_pm(character, x, y);
}

namespace {

constexpr uint32_t kPos = 0xF0, kFacing = 0x70;
constexpr uint32_t kHealth = 0x2FC, kMaxHealth = 0x300, kAmmo = 0x304, kAmmo2 = 0x308, kAmmo3 = 0x30C;
constexpr uint32_t kKind = 0x114;
constexpr int32_t kEnemy = 3;
constexpr uint32_t kBannerMs = 1000;
constexpr size_t kBannerBytes = 48;
constexpr float kSpotNear = 12.0f, kSpotFar = 90.0f;
constexpr float kFar = 10000.0f;  // a distance that counts as spread enough
constexpr int kShieldTries = 400;

int level() { return static_cast<int32_t>(rd32(kLevelWord)); }

// A character the round start may read and place.
bool present(uint32_t c) { return fixes::there(c, kCharacterBytes); }

float px(uint32_t c) { return rdf(c + kPos); }
float py(uint32_t c) { return rdf(c + kPos + 4); }
float pz(uint32_t c) { return rdf(c + kPos + 8); }

// The larger of two heights, a NaN one left out.
float higher(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a > b ? a : b;
}

// The maximum is set along with the health, so that a pickup later fills him up to the round's
// health.
void set_health(uint32_t c) {
    const int32_t h = vs_health_max();
    wr32(c + kMaxHealth, static_cast<uint32_t>(h));
    wr32(c + kHealth, static_cast<uint32_t>(h));
}

// The round's ammunition in the low half of +0x304, the high half kept.
uint32_t give_ammo(uint32_t c) {
    uint32_t ammo = 0;
    // Levels 0 and 1 start without arrows, whatever the switch says; elsewhere it is 10 unless the
    // switch sets another count.
    if (level() != 0 && level() != 1) {
        const char* v = mk_getenv("MK_VS_AMMO");
        ammo = (v ? static_cast<uint32_t>(std::atoi(v)) : 10u) & 0xFFFFu;
    }
    wr32(c + kAmmo, (rd32(c + kAmmo) & 0xFFFF0000u) | ammo);
    return ammo;
}

// Player 1 (p 0) or 2 (p 1) revived, his round health, his start spot and ammunition.
void start_player(int p, uint32_t c, bool keep) {
    if (!present(c)) return;
    if (coop_down[p]) {
        coop_respawn(p);
        // Remembered for spread_kept, which moves the loser to a level point only after a real
        // down.
        vs_lost_down = 1;
    }
    set_health(c);
    if (!keep) vs_place(c, vs_spot[p]);
    const uint32_t ammo = give_ammo(c);
    mk_dbg("[VS] P%d at the start: ammo +304 %u +308 %u +30C %u\n", p + 1, ammo, rd32(c + kAmmo2), rd32(c + kAmmo3));
}

// Kept positions pulled apart: the loser set back or away from the winner.
void spread_kept(uint32_t p1, uint32_t p2) {
    // Any value but 1 counts as a win for player 1, so a first or undecided round has a winner
    // here too.
    const bool p2_won = vs_last_win == 1;
    const uint32_t w = p2_won ? p2 : p1, l = p2_won ? p1 : p2;
    const int wn = p2_won ? 2 : 1, ln = p2_won ? 1 : 2;
    const float s = vs_spacing(), lift = vs_lift();
    // Points from the winner to the loser, so the last step pushes the loser further along the
    // side he is already on.
    float dx = px(l) - px(w), dy = py(l) - py(w);
    const int lv = level();
    float out[3];
    if (vs_lost_down == 1 && !set("MK_VS_OLDRESPAWN") && lv != 12 && lv != 6 &&
        mk_vs_spot_from(px(w), py(w), kSpotNear, s, kSpotFar, out)) {
        out[2] += lift * 0.5f;
        vs_place(l, out);
        const float ox = out[0] - px(w), oy = out[1] - py(w);
        mk_dbg("[VS] P%d back at the level's point %.1f %.1f %.1f, %.0f units from P%d\n", ln, double(out[0]),
               double(out[1]), double(out[2]), double(std::sqrt(ox * ox + oy * oy)), wn);
        // Settled: the difference now gives a distance of about 14142, so the nearness test at the
        // end doesn't move him a second time.
        dx = dy = kFar;
    }
    if (set("MK_VS_STUCKFIX") && mk_vs_troll_mode()) {
        int index = 0;
        // The winner is moved only when he stands off walkable ground, and his new spot is sought
        // round the loser, whose position may just have changed above.
        if (!vs_pm_walk_at(px(w), py(w), &index) && mk_vs_spot_from(px(l), py(l), kSpotNear, s, kSpotFar, out)) {
            out[2] += lift * 0.5f;
            vs_place(w, out);
            mk_dbg("[VS] P%d (the winner) stood off walkable ground: to the level's point %.1f %.1f %.1f\n", wn,
                   double(out[0]), double(out[1]), double(out[2]));
            dx = dy = kFar;
        }
    }
    // Still closer than the spacing: the loser goes to a free spot at that distance from the
    // winner.
    if (std::sqrt(dx * dx + dy * dy) < s) {
        float to[3];
        vs_free_spot(w, px(w), py(w), dx, dy, s, &to[0], &to[1]);
        // Starts from the higher of the two plus the lift, so on a slope the probe doesn't begin
        // under the ground.
        to[2] = higher(pz(w), pz(l)) + lift;
        vs_place(l, to);
        mk_dbg("[VS] P%d set %.0f units from P%d to go on\n", ln, double(s), wn);
    }
}

// The 16-bit cell rule on one pathmap: the cell exists and its class (the
// override plane's, else the cell byte's) has bit 0 clear.
bool walkable_16(uint32_t m, float x, float y) {
    // The size is stored as an integer and turned into a float for the division.
    const float size = static_cast<float>(static_cast<int32_t>(rd32(m + PathMap::kCellSize)));
    // Floor and not a cast: -0.2 becomes -1 and is refused, while a cast would make it cell 0.
    const float fx = std::floor((x - rdf(m + PathMap::kOriginX)) / size);
    const float fy = std::floor((y - rdf(m + PathMap::kOriginY)) / size);
    const int32_t w = static_cast<int32_t>(rd32(m + PathMap::kWidth));
    const int32_t h = static_cast<int32_t>(rd32(m + PathMap::kHeight));
    // Written as a negated test so that NaN coordinates are refused, too.
    if (!(fx >= 0.0f && fx < static_cast<float>(w) && fy >= 0.0f && fy < static_cast<float>(h))) return false;
    // Row times width plus column: column 3 of row 2 on a map 100 wide is cell 203. The index is
    // kept to 16 bits, so 65540 would read cell 4.
    const uint32_t cell =
        (static_cast<uint32_t>(fx) + static_cast<uint32_t>(fy) * static_cast<uint32_t>(w)) & 0xFFFFu;
    // Bits 2 and 3 hold the class. A non-zero class in the override plane wins, and zero means the
    // map's own byte decides.
    uint32_t cls = (rd8(PathMap::kOverride + cell) >> 2) & 3u;
    if (cls == 0) cls = (rd8(rd32(m + PathMap::kCells) + cell) >> 2) & 3u;
    // Classes 0 and 2 can be walked on, 1 and 3 can't.
    return (cls & 1u) == 0;
}

// The shield laid on a random walkable point 14 to 30 units from the heroes' midpoint.
void lay_shield(uint32_t p1, uint32_t p2) {
    // An absent player is replaced by the other, so the midpoint becomes the position of the one
    // who is there.
    const uint32_t a = present(p1) ? p1 : p2, b = present(p2) ? p2 : a;
    const float mx = (px(a) + px(b)) / 2.0f, my = (py(a) + py(b)) / 2.0f;
    const float z = present(p1) ? pz(p1) : 0.0f;
    // Used when no random point passes or player 1's pathmap can't be used: 10 units beside the
    // midpoint.
    float sx = mx + 10.0f, sy = my;
    const uint32_t index = present(p1) ? rd32(p1 + PathMap::kAreaWord) : 256u;
    if (index <= 255 && vs_pm_usable(static_cast<int>(index))) {
        const uint32_t m = rd32(PathMap::kTable + 4 * index);
        const float r_arena = switch_float("MK_VS_ARENAR", 0.0f);
        const float cx = (vs_spot[0][0] + vs_spot[1][0]) / 2.0f, cy = (vs_spot[0][1] + vs_spot[1][1]) / 2.0f;
        // Seeded from the clock, so the place differs from one shield to the next; all the tries
        // then run on this one sequence.
        uint32_t s = coop_now() * 0x85EBCA77u + 7u;
        for (int i = 0; i < kShieldTries; i++) {
            s = s * 1103515245u + 12345u;
            // Ten bits make 1024 steps of a full turn, so 256 is a quarter turn.
            const float angle = static_cast<float>((s >> 8) & 0x3FFu) * 0.0061359233f;
            s = s * 1103515245u + 12345u;
            // The remainder gives 0 to 15.99 in hundredths, so the radius runs from 14 to 29.99.
            const float r = static_cast<float>((s >> 8) % 1600u) / 100.0f + 14.0f;
            const float x = mx + r * rc_cosf(angle), y = my + r * rc_sinf(angle);
            if (r_arena > 0.0f) {
                // With an arena radius set, points within 6 units of its edge or beyond are passed
                // over: a radius of 40 admits up to 34 from the middle between the spots.
                const float ex = x - cx, ey = y - cy, lim = r_arena - 6.0f;
                if (ex * ex + ey * ey > lim * lim) continue;
            }
            if (!walkable_16(m, x, y)) continue;
            sx = x, sy = y;
            break;
        }
    }
    vs_sh_x = sx, vs_sh_y = sy;
    vs_npk_out = 0;
    const char* kind = mk_getenv("MK_VS_SHIELDKIND");
    vs_shield = vs_pk_spawn(sx, sy, z + 0.5f, kind ? static_cast<uint32_t>(std::atoi(kind)) : 7u);
    vs_carrier = -1;
    const float dx = sx - mx, dy = sy - my;
    mk_dbg("[VS] the shield is at %.1f %.1f (%.1f from the heroes)\n", double(sx), double(sy),
           double(std::sqrt(dx * dx + dy * dy)));
}

bool is_orc(const char* skin) { return skin && std::strcmp(skin, "orc") == 0; }

// The shield orc's shield hits for every player who plays him.
void arm_shield_orcs() {
    const char* v = mk_getenv("MK_VS_SHIELDHITS");
    const int32_t hits = v ? std::atoi(v) : 6;
    const bool four = mk_vs_tdm() != 0;
    // Player 1 plays a skin only as hero 4's guest.
    const int guest = mk_heroes_guest();
    // Empty names stand for players without a skin of their own, and slots 3 and 4 are looked up
    // only in team mode.
    const char* skins[4] = {guest >= 0 ? mk_heroes_guest_name(guest) : "",
                            mk_coop_p2_char_now ? mk_coop_p2_char_now : "", four ? vs_skin_of4(2) : "",
                            four ? vs_skin_of4(3) : ""};
    bool any = false;
    for (int p = 0; p < 4; p++) {
        vs_shp[p] = is_orc(skins[p]) ? hits : 0;
        any = any || vs_shp[p] != 0;
    }
    // The display is asked for only when at least one player has hits; a switch value of 0 arms
    // nobody.
    if (any) mk_heroes_shield_show(1, static_cast<int>(coop_level_n));
}

// The level's living enemies noted once per level instance, for restarts.
void note_foes(uint32_t p1, uint32_t p2) {
    if (!set("MK_VS_FOERESET")) return;
    // A level already noted is not scanned again, so enemies killed since then stay in the notes
    // with their first positions.
    if (vs_foe0_level == static_cast<int32_t>(coop_level_n) && vs_nfoe0 >= 0) return;
    // Set before the scan, so a level without enemies counts as noted too.
    vs_foe0_level = static_cast<int32_t>(coop_level_n);
    vs_nfoe0 = 0;
    const int n = coop_nchars < kCoopChars ? coop_nchars : kCoopChars;
    for (int i = 0; i < n && vs_nfoe0 < kVsFoe0; i++) {
        const uint32_t c = coop_chars[i];
        if (!present(c) || c == p1 || c == p2) continue;
        // Only living characters of the enemy kind are noted; the dead would otherwise return at a
        // restart.
        if (static_cast<int32_t>(rd32(c + kKind)) != kEnemy || static_cast<int32_t>(rd32(c + kHealth)) <= 0) continue;
        // The object's first word is kept beside its address.
        vs_foe0[vs_nfoe0++] = {c, rd32(c), px(c), py(c), pz(c), static_cast<int32_t>(rd32(c + kMaxHealth))};
    }
    if (vs_nfoe0 > 0) mk_dbg("[VS] %d enemies noted for restarts\n", vs_nfoe0);
}

// Runs after vs_round has gone up, so the first round reads "ROUND 1". Free-for-all is tested
// before team mode, because its text must win when both hold. snprintf cuts a text that is too
// long for the buffer.
void round_banner() {
    char text[kBannerBytes];
    if (vs_shield_mode()) {
        std::snprintf(text, sizeof text, vs_carrier < 0 ? "FIND THE SHIELD   P1 %d - %d P2" : "P1 %d - %d P2",
                      vs_score[0], vs_score[1]);
    } else if (mk_vs_ffa()) {
        std::snprintf(text, sizeof text, "ROUND %d   P1 %d  P2 %d  P3 %d  P4 %d", vs_round, mk_vs_ffa_score[0],
                      mk_vs_ffa_score[1], mk_vs_ffa_score[2], mk_vs_ffa_score[3]);
    } else if (mk_vs_tdm()) {
        std::snprintf(text, sizeof text, "ROUND %d   TEAM 1 %d - %d TEAM 2", vs_round, vs_score[0], vs_score[1]);
    } else {
        std::snprintf(text, sizeof text, "ROUND %d   P1 %d - %d P2", vs_round, vs_score[0], vs_score[1]);
    }
    vs_say(text, kBannerMs);
    mk_vs_play_mode_wav("round_start.wav", 1.0f);
}

}  // namespace

// Order matters here: players 1 and 2 stand first, since the extra players, the shield and the
// noted start positions are all worked out from where they are.
void vs_round_start() {
    const uint32_t p1 = coop_first_char, p2 = coop_p2;
    // The first round always uses the start spots. Later ones keep the positions unless a switch
    // resets them, and shield mode ignores that switch.
    bool keep = vs_round > 0 && (vs_shield_mode() || !set("MK_VS_RESETSPOTS"));
    if (level() == 13 && !set("MK_VS_OBSINOWALL")) keep = false;
    if (mk_vs_tdm() && !set("MK_VS_TDMKEEP")) keep = false;

    // Cleared before start_player, which sets it again for a player who was down.
    vs_lost_down = 0;
    for (int p = 0; p < 4; p++) {
        vs_fell[p] = vs_stab_n[p] = vs_k2p[p] = 0;
        vs_kicked_t[p] = 0;
        vs_kick_by[p] = -1;
    }
    start_player(0, p1, keep);
    start_player(1, p2, keep);
    if (keep && present(p1) && present(p2)) spread_kept(p1, p2);

    if (mk_vs_tdm())
        for (int32_t& placed : vs_px_placed) placed = 0;
    // Slots 1 and 2 are players 3 and 4: four players give both, three give slot 1 and two give
    // none.
    for (int slot = 1; slot <= mk_coop_nplayers() - 2 && slot <= 2; slot++) {
        if (coop_mode() != 3) break;
        vs_px_placed[slot] = vs_px_start(slot);
    }

    if (vs_shield_mode()) {
        // A shield in someone's hands carries over to the next round; it is laid anew only in the
        // first one or when nobody holds it.
        if (vs_round == 0 || vs_carrier < 0) lay_shield(p1, p2);
    } else if (set("MK_VS_PKATSTART")) {
        vs_round_pickups();
    }
    arm_shield_orcs();
    // The damage totals as they stand at the start of the round.
    for (int s = 0; s < 2; s++) vs_taken0[s] = mk_vs_st[s].taken;
    const uint32_t pc[2] = {p1, p2};
    for (int p = 0; p < 2; p++)
        if (present(pc[p])) vs_rs_pos[p][0] = px(pc[p]), vs_rs_pos[p][1] = py(pc[p]), vs_rs_pos[p][2] = pz(pc[p]);
    // From here on the push-loop watch may set heroes back to these positions instead of the start
    // spots.
    vs_rs_ok = 1;
    note_foes(p1, p2);

    // Raised only now, because the choices above test for round 0, and before the banner, which
    // prints it.
    vs_round++;
    // The pickup step and the push-loop watch work in state 0 only, so both rest until the state
    // changes.
    vs_state = 3;
    vs_t = coop_now();
    round_banner();
}

// Returns 1 when the extra player was placed and 0 for a slot outside 1 to 2 or when he or his
// partner isn't there.
int vs_px_start(int slot) {
    if (slot < 1 || slot > 2) return 0;
    // Player 2 is slot 0's, whichever slot is live.
    const uint32_t c = coop_slot_actor(slot), p1 = coop_first_char, p2 = coop_slot_actor(0);
    // Player 3 goes with player 1 and player 4 with player 2.
    const uint32_t partner = slot == 1 ? p1 : p2;
    if (!present(c) || !present(partner)) return 0;

    const int live = coop_slot_cur;
    // coop_down[1] and coop_respawn(1) act on the live slot's player, so his slot is made live for
    // the revival and the earlier one is restored straight after.
    coop_slot_set(slot);
    if (coop_down[1]) coop_respawn(1);
    coop_slot_set(live);
    set_health(c);

    const float lift = vs_lift();
    const bool ffa = mk_vs_ffa() != 0, both = present(p1) && present(p2);
    float spot[3];
    // A spot from vs_ffa_spot_all is tried first; the computed one to the side of players 1 and 2
    // serves when there is none or the switch asks for it.
    bool found = ffa && both && !set("MK_VS_OLDFFASPOT") && vs_ffa_spot_all(slot, spot, 0);
    if (!found && ffa && both) {
        // Off the line between players 1 and 2, player 3 on one side and 4 on the other.
        const float dx = px(p2) - px(p1), dy = py(p2) - py(p1);
        const float len = std::sqrt(dx * dx + dy * dy);
        const float unit = len > 1.0f ? len : 1.0f;
        // When players 1 and 2 are less than a unit apart their line has no clear direction, so
        // the y axis is used.
        float nx = -0.0f, ny = 1.0f;
        if (!(len < 1.0f)) nx = -dy / unit, ny = dx / unit;
        const float sign = slot == 1 ? 1.0f : -1.0f;
        // Six tenths of their distance, at least 10: 42 apart gives 25.2, 12 apart gives 10.
        const float reach = 0.6f * unit > 10.0f ? 0.6f * unit : 10.0f;
        vs_free_spot(partner, (px(p1) + px(p2)) / 2.0f, (py(p1) + py(p2)) / 2.0f, sign * nx, sign * ny, reach, &spot[0],
                     &spot[1]);
        spot[2] = higher(pz(p1), pz(p2)) + lift;
        found = true;
    }
    if (!found) {
        // Beside the partner: his sides first, then behind and before him.
        float fx = rdf(partner + kFacing), fy = rdf(partner + kFacing + 4);
        const float fl = std::sqrt(fx * fx + fy * fy);
        // A facing that is flat zero or NaN can't be normalised, so the x axis stands in.
        if (fl < 0.01f || std::isnan(fl))
            fx = 1.0f, fy = 0.0f;
        else
            fx /= fl, fy /= fl;
        // The facing turned by a quarter: facing (1, 0) gives the side (0, 1), so the four
        // candidates lie 3 units along +y, -y, -x and +x.
        const float sx = -fy, sy = fx;
        const float x = px(partner), y = py(partner), z = pz(partner);
        const float cands[4][2] = {
            {x + 3.0f * sx, y + 3.0f * sy}, {x - 3.0f * sx, y - 3.0f * sy},
            {x - 3.0f * fx, y - 3.0f * fy}, {x + 3.0f * fx, y + 3.0f * fy}};
        if (!set("MK_VS_OLDSIDE")) {
            for (const auto& cand : cands) {
                // The partner must be more than 1 above the floor value at the candidate; the
                // negated test also passes over a NaN floor.
                if (!(z > vs_floor(cand[0], cand[1]) + 1.0f)) continue;
                spot[0] = cand[0], spot[1] = cand[1], spot[2] = z + lift;
                found = true;
                break;
            }
        }
        // The last resort is right beside the partner, 0.8 off, where ground is likeliest since he
        // stands there himself.
        if (!found) spot[0] = x + 0.8f, spot[1] = y, spot[2] = z + lift + 0.5f;
    }
    vs_place(c, spot);

    const int p = slot + 1;
    // Kept without the lift, so this is near the height of the ones he was placed by and not 8
    // above it.
    vs_rs_pos[p][0] = spot[0], vs_rs_pos[p][1] = spot[1], vs_rs_pos[p][2] = spot[2] - lift;
    // The safe spot of the last round is dropped, since vs_place marks one for players 1 and 2
    // only.
    vs_safe_ok[p] = 0;
    for (uint32_t& t : vs_wt[p]) t = 0;
    vs_back_t[p] = 0;
    give_ammo(c);
    if (ffa)
        mk_dbg("[VS] P%d (free-for-all, %d) at the start off P%d\n", slot + 2, (slot + 1) % 2 + 1, slot);
    else
        mk_dbg("[VS] P%d (team %d) at the start beside P%d\n", slot + 2, (slot + 1) % 2 + 1, slot);
    return 1;
}

void vs_round_reset_for_tests() { s_place_lines = 0; }
