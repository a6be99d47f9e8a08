// Versus pickups: versus makes no pickup objects of its own. It takes one
// of the level's dynamic pickups that is not in use, sets it up with a
// position, a rotation and a kind through the game's own pickup routines,
// and lists it among the pickups out; the frame's pickup step hands a
// listed pickup's health or arrows to the first fighter on it who needs them.
#include "mods/versus/vs_pickups.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guest/weapons/pickup.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hook_calls.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/versus/vs_downs.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_strings.h"

// Allocated by the first vs_pk_spawn and reused by later ones. Each spawn overwrites its first 32
// bytes, position in bytes 0 to 15 and rotation in 16 to 31, so nothing may rely on its contents
// between calls.
uint32_t vs_pk_mem;  // not per player

namespace {

// The game's pickup routines, each run with the pickup as its object.
constexpr uint32_t kReadyFn = 0x0008F700, kSetUpFn = 0x0008F410, kShowFn = 0x0008F640;
constexpr uint32_t kSoundFn = 0x000C3640;
constexpr uint32_t kLevelWord = 0x001BB2A4;

// Pickup words (guest/weapons/pickup.h).
constexpr uint32_t kPos = game_object::kPosition;
constexpr uint32_t kLogWord = 0x110;
// A pickup whose flags have this bit is never taken by versus (the game has it out).
constexpr uint32_t kInUse = pickup::flag::kShown;
// The same bit as kInUse, read from the other side: free_pickup needs it clear before versus takes
// an object, and the frame's step needs it set before a listed pickup can be handed out.
constexpr uint32_t kTakeable = pickup::flag::kShown;
constexpr float kFar = 10000000.0f;  // written into both reach words
constexpr uint32_t kRecName = 8;
constexpr char kDynamic[] = "dynamicPickupObj";
// The terminator is left out, 16 characters, so that names are compared by prefix.
constexpr size_t kDynamicChars = sizeof kDynamic - 1;

// Character words.
constexpr uint32_t kHealth = 0x2FC, kMaxHealth = 0x300, kAmmo = 0x304;
// Ends just after the ammunition word, 0x304 + 4 = 0x308, so one there() check covers the health,
// the maximum and the ammunition that give and pick_test touch.
constexpr uint32_t kCharacterBytes = kAmmo + 4;

constexpr int kOutLines = 30;
constexpr int kCandidates = 1024;
constexpr float kNear2 = 2025.0f;  // 45 from the middle
// Compared with squared distances, like kNear2, so no square root is needed in the loops.
constexpr float kApart2 = 64.0f;   // 8 from every other health pickup
constexpr float kReach2 = 1.7f * 1.7f, kAbove = 4.0f, kBelow = -5.0f;
constexpr int32_t kHealthTop = 50000;
constexpr uint32_t kSoundHealth = 2501, kSoundAmmo = 2513;
// Kinds below this are treated as health, kinds from it up as arrows; give and take both split on
// it.
constexpr int kFirstAmmoKind = 4;

// The first 30 pickups of the process are logged.
int s_spawn_n = 0;               // not per player
// Three floats (x, y, z) per candidate, about 12 KB, kept out of the stack. Each call of
// health_about_the_map fills it again.
float s_cands[3 * kCandidates];  // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }
int switch_int(const char* name, int fallback) {
    const char* v = mk_getenv(name);
    return v ? std::atoi(v) : fallback;
}
double d(float v) { return static_cast<double>(v); }

// The address must be readable before its first word is compared; the vtable test then rejects
// memory that now holds some other object.
bool a_pickup(uint32_t p) { return fixes::there(p, pickup::kBytes) && rd32(p) == pickup::kVtable; }

void run_on(uint32_t fn, uint32_t p) { hook_call_guest(fn, kHostCallReturn, p, {}); }

// Glow copies and pickups already taken count as listed too, so neither is given out again before
// the list is emptied.
bool listed(uint32_t p) {
    for (int i = 0; i < vs_npk_out && i < kVsPkOut; i++)
        if (vs_pk_out[i] == p) return true;
    return false;
}

// Matches by prefix: a name with a number after "dynamicPickupObj" passes as well. Only the 16
// characters compared have to be readable.
bool dynamic_record(uint32_t record) {
    if (!fixes::there(record + kRecName, static_cast<uint32_t>(kDynamicChars))) return false;
    char name[kDynamicChars + 1];
    vavodo_guest_cstr(name, sizeof name, record + kRecName);
    return std::strncmp(name, kDynamic, kDynamicChars) == 0;
}

// The first noted dynamic pickup not in use and not out, 0 none.
uint32_t free_pickup() {
    // vs_pk and vs_pk_rec run in parallel, so entry i of one belongs to entry i of the other.
    for (int i = 0; i < vs_npk && i < kVsPickups; i++) {
        const uint32_t p = vs_pk[i];
        if (!a_pickup(p) || !dynamic_record(vs_pk_rec[i]) || listed(p)) continue;
        // The flag is tested apart from the list, because the game can show one of these pickups
        // without versus having laid it.
        if (rd32(p + pickup::kFlags) & kInUse) continue;
        return p;
    }
    return 0;
}

void spawn_log(uint32_t p, uint32_t kind) {
    if (set("MK_VS_PICKLOG")) {
        mk_dbg("[VSPICK] spawned %08X kind %d: 3D0 %08X 3D4 %08X 3D8 %08X 3DC %08X 3E0 %08X 3E4 %08X 3E8 %08X 3EC "
               "%08X 3F0 %08X 3F8 %08X\n",
               p, static_cast<int>(kind), rd32(p + 0x3D0), rd32(p + 0x3D4), rd32(p + 0x3D8), rd32(p + 0x3DC),
               rd32(p + 0x3E0), rd32(p + 0x3E4), rd32(p + 0x3E8), rd32(p + 0x3EC), rd32(p + 0x3F0),
               rd32(p + pickup::kFlags));
        // The kind tables the set-up reads, in its order: models, animations, glows.
        static constexpr uint32_t kTables[4] = {pickup::kTableA, pickup::kTableB, pickup::kTableC, pickup::kTableGlow};
        // A row takes 40 characters for a one-digit kind and 41 for a two-digit one, so 48 per row
        // leaves slack for fourteen rows.
        char rows[14 * 48] = {};
        size_t at = 0;
        for (uint32_t i = 0; i < pickup::kKinds; i++)
            at += static_cast<size_t>(std::snprintf(rows + at, sizeof rows - at, " [%u] %08X %08X %08X %08X", i,
                                                    rd32(kTables[0] + 4 * i), rd32(kTables[1] + 4 * i),
                                                    rd32(kTables[2] + 4 * i), rd32(kTables[3] + 4 * i)));
        mk_dbg("[VSPICK] tables:%s\n", rows);
    }
    if (s_spawn_n < kOutLines) {
        s_spawn_n++;
        mk_dbg("[VS] pickup %08X of kind %d out at %.1f %.1f %.1f (flags %08X, +110 %08X)\n", p, static_cast<int>(kind),
               d(rdf(p + kPos)), d(rdf(p + kPos + 4)), d(rdf(p + kPos + 8)), rd32(p + pickup::kFlags),
               rd32(p + kLogWord));
    }
}

// --- the round's pickups ----------------------------------------------------------------

void put_away_pickups_out() {
    // Takes back the objects of the last round. An entry that is no longer a pickup is passed over
    // without a write, since its memory may now belong to something else.
    for (int i = 0; i < vs_npk_out && i < kVsPkOut; i++) {
        const uint32_t p = vs_pk_out[i];
        if (!a_pickup(p)) continue;
        if (rd32(p + pickup::kFlags) != 0) run_on(kReadyFn, p);
        // With the flags at zero and the list emptied below, free_pickup can hand the object out
        // again.
        wr32(p + pickup::kFlags, 0);
    }
    vs_npk_out = 0;
}

// Test: six pickups of consecutive kinds between the start spots, player 1 hurt and short of arrows.
void pick_test(int k) {
    const float* a = vs_spot[0];
    const float* b = vs_spot[1];
    for (int i = 0; i < 6; i++) {
        // The six points lie at 0.2, 0.32, 0.44, 0.56, 0.68 and 0.8 of the way from the first spot
        // to the second.
        const float t = 0.2f + 0.12f * static_cast<float>(i);
        vs_pk_spawn(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + 0.3f, static_cast<uint32_t>(k + i));
    }
    const uint32_t p1 = coop_first_char;
    if (fixes::there(p1, kCharacterBytes)) {
        wr32(p1 + kHealth, 300);
        // Only the low half holds the arrow count, so the high half is kept. With the default cap
        // of 10, one arrow pickup takes these 3 to 8.
        wr32(p1 + kAmmo, (rd32(p1 + kAmmo) & 0xFFFF0000u) | 3u);
    }
}

// The health pickups about the map: the near candidates, each one chosen
// farthest from the middle and the ones laid before it.
int health_about_the_map(float cx, float cy, uint32_t kind, float* across) {
    const int n = mk_vs_spot_cands(s_cands, kCandidates, 1);
    int near[kCandidates];
    int nn = 0;
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int i = 0; i < n && i < kCandidates; i++) {
        const float dx = s_cands[3 * i] - cx, dy = s_cands[3 * i + 1] - cy;
        // Written as a negated test so that a candidate with a NaN coordinate is dropped too.
        if (!(dx * dx + dy * dy <= kNear2)) continue;
        const float x = s_cands[3 * i], y = s_cands[3 * i + 1];
        // The first near candidate seeds the box; starting from the zeros above would stretch it
        // to the world's origin.
        if (nn == 0) x0 = x1 = x, y0 = y1 = y;
        x0 = std::fmin(x0, x), x1 = std::fmax(x1, x), y0 = std::fmin(y0, y), y1 = std::fmax(y1, y);
        near[nn++] = i;
    }
    *across = nn > 0 && x1 - x0 > 0.0f ? std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)) : 0.0f;
    int want;
    if (const char* v = mk_getenv("MK_VS_HEALTHN")) {
        const int k = std::atoi(v);
        // The switch counts the middle pickup as well, so one is taken off: 4 asks for 3 here, 9
        // is held to 6 and asks for 5, and anything under 2 asks for none.
        want = k < 2 ? 0 : (k < 6 ? k : 6) - 1;
    } else {
        // A box of 18 by 24 is 30 across and gets 3 more; just under that gets 2, and from 60 up
        // it is 4.
        want = *across < 30.0f ? 2 : *across < 60.0f ? 3 : 4;
    }
    // The middle is entry 0, as the round's first health pickup lies there. There is room for
    // eight points and at most six are used: the middle and five more.
    float placed[2 * 8] = {cx, cy};
    int np = 1, laid = 0;
    for (; laid < want; laid++) {
        int best = -1;
        // Starting at the minimum gap instead of zero means that a candidate within 8 units of a
        // laid pickup can't win.
        float best_d = kApart2;
        for (int j = 0; j < nn; j++) {
            const float* c = s_cands + 3 * near[j];
            float m = 0.0f;
            for (int q = 0; q < np; q++) {
                const float dx = c[0] - placed[2 * q], dy = c[1] - placed[2 * q + 1];
                const float dd = dx * dx + dy * dy;
                if (q == 0 || dd < m) m = dd;
            }
            if (m > best_d) best = j, best_d = m;
        }
        // No candidate is far enough from the others, and laying more would only narrow the gaps,
        // so fewer than wanted is a normal result.
        if (best < 0) break;
        const float* c = s_cands + 3 * near[best];
        vs_pk_spawn_bright(c[0], c[1], c[2] + 0.5f, kind);
        mk_dbg("[VS] a health pickup about the map at %.1f %.1f %.1f\n", d(c[0]), d(c[1]), d(c[2]));
        // Recorded at once, because the next step measures against this point too.
        placed[2 * np] = c[0], placed[2 * np + 1] = c[1];
        np++;
    }
    return laid;
}

// --- the pickups taken --------------------------------------------------------------

// Whether the fighter stands on the pickup: near enough across, and not on
// a ledge far above or below it.
bool on_it(uint32_t c, uint32_t p) {
    // The distance across is taken in the plane and the height apart: 1.2 by 1.2 units off gives
    // 2.88 against 2.89 and still counts. The fighter may be up to 4 above the pickup or 5 below
    // it.
    const float dx = rdf(c + kPos) - rdf(p + kPos), dy = rdf(c + kPos + 4) - rdf(p + kPos + 4);
    const float dz = rdf(c + kPos + 8) - rdf(p + kPos + 8);
    return dx * dx + dy * dy <= kReach2 && !(dz > kAbove) && !(dz < kBelow);
}

// Gives the fighter what the pickup holds when he needs it: 1 when taken.
bool give(uint32_t c, int32_t kind) {
    // Five arrows, held to the cap: with a cap of 10, 3 become 8 and 7 become 10, while a fighter
    // who has 10 is refused and the pickup stays for someone else.
    if (kind >= kFirstAmmoKind) {
        const int cap = switch_int("MK_VS_AMMO", 10);
        const uint32_t word = rd32(c + kAmmo);
        const int64_t count = word & 0xFFFFu;
        if (!(count < cap)) return false;
        const int64_t now = count + 5 < cap ? count + 5 : cap;
        wr32(c + kAmmo, (word & 0xFFFF0000u) | (static_cast<uint32_t>(now) & 0xFFFFu));
        return true;
    }
    const int32_t h = vs_health_max();
    const int32_t max = static_cast<int32_t>(rd32(c + kMaxHealth));
    // The smaller of the two maxima when both are positive, else the positive one: a round health
    // of 1000 with a character maximum of 600 gives 600, with 3000 or 0 it gives 1000.
    const int32_t cap = h > 0 && !(max > 0 && max <= h) ? h : max;
    const int32_t health = static_cast<int32_t>(rd32(c + kHealth));
    // Health below 1 is refused so that a pickup can't bring a dead fighter back, and values above
    // kHealthTop are not taken for a health at all.
    if (health < 1 || health > kHealthTop || health >= cap) return false;
    // A third of the cap is added: with a cap of 1000, 500 becomes 833 and 800 is held to 1000.
    // The sum is done in 64 bits so that it can't overflow.
    const int64_t now = int64_t{health} + cap / 3;
    wr32(c + kHealth, static_cast<uint32_t>(now < cap ? now : cap));
    return true;
}

// Called after give has paid out, so the log shows the new values. The entry stays in the list
// with its flags at zero: the frame's step then skips it, and the object isn't laid again until
// the list is emptied.
void take(int i, int p, uint32_t c) {
    const uint32_t pk = vs_pk_out[i];
    const bool ammo = vs_pk_kind[i] >= kFirstAmmoKind;
    run_on(kReadyFn, pk);
    // The glow copies name their main pickup by its list index, so this index must not shift while
    // pickups are out. They go with it, or the glow would stay behind.
    for (int j = 0; j < vs_npk_out && j < kVsPkOut; j++) {
        const uint32_t copy = vs_pk_out[j];
        if (j == i || vs_pk_main[j] != i || !a_pickup(copy) || rd32(copy + pickup::kFlags) == 0) continue;
        run_on(kReadyFn, copy);
        wr32(copy + pickup::kFlags, 0);
    }
    wr32(pk + pickup::kFlags, 0);
    hook_call_guest(kSoundFn, kHostCallReturn, 0,
                    {ammo ? kSoundAmmo : kSoundHealth, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
    // The event is raised for players 1 and 2 alone; players 3 and 4 still get the pickup, the
    // sound and the log line.
    if (p < 2) mk_ach_vs_event(4, p, 0, 0, nullptr);
    mk_dbg("[VS] P%d takes the %s pickup: health %d, ammo %u\n", p + 1, ammo ? "ammo" : "health",
           static_cast<int32_t>(rd32(c + kHealth)), rd32(c + kAmmo) & 0xFFFFu);
}

}  // namespace

// The order matters: an object is picked and quieted, set up through the scratch block, placed,
// shown, and listed last.
uint32_t vs_pk_spawn(float x, float y, float z, uint32_t kind) {
    if (!vs_pk_mem) vs_pk_mem = xbox_ContiguousAlloc(64, 16);
    const uint32_t block = vs_pk_mem;
    if (!block) return 0;
    // The noted pickups belong to another level instance, so they are dropped rather than touched.
    // Storing the new number lets later calls through once pickups have been noted again.
    if (vs_pk_level != coop_level_n) {
        vs_npk = 0;
        vs_pk_level = coop_level_n;
        return 0;
    }
    const uint32_t p = free_pickup();
    if (!p) return 0;
    // A free pickup has kShown clear but may still carry other flags; these are ended through the
    // game's routine before the object is set up anew.
    if (rd32(p + pickup::kFlags) != 0) {
        run_on(kReadyFn, p);
        wr32(p + pickup::kFlags, 0);
    }
    // The position with a fourth word of 1, then the rotation 0, 0, 0, 1, which as a quaternion
    // means no turn.
    const float words[8] = {x, y, z, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < 8; i++) wrf(block + 4 * i, words[i]);
    hook_call_guest(kSetUpFn, kHostCallReturn, p, {block, block + 16, kind});
    // Written again after the set-up, so that kShowFn starts from exactly the asked point whatever
    // the set-up left there.
    wrf(p + kPos, x);
    wrf(p + kPos + 4, y);
    wrf(p + kPos + 8, z);
    wr32(p + pickup::kFlags, 0);
    run_on(kShowFn, p);
    // Set after both game routines have run, so neither can overwrite the two reach words.
    wrf(p + pickup::kReachRadius, kFar);
    wrf(p + pickup::kReachHeight, kFar);
    if (vs_npk_out < kVsPkOut) {
        const int n = vs_npk_out;
        vs_pk_kind[n] = static_cast<int32_t>(kind);
        // -1 marks a pickup that can be taken itself; vs_pk_spawn_bright changes it to the main
        // pickup's index for a glow copy.
        vs_pk_main[n] = -1;
        vs_pk_out[n] = p;
        vs_npk_out = n + 1;
    }
    spawn_log(p, kind);
    return p;
}

// Each copy uses up a free pickup of its own. When these run out, the main pickup stands with
// fewer copies.
void vs_pk_spawn_bright(float x, float y, float z, uint32_t kind) {
    const int copies = switch_int("MK_VS_PKGLOW", 3);
    // The index the main pickup is about to get; the copies are tied to it below.
    const int first = vs_npk_out;
    // The probe starts 3 above the asked height, so a point slightly under the floor still finds
    // it. Without ground there, the asked height is used as it is.
    const float ground = mk_vs_ground_below(x, y, z + 3.0f, 14.0f);
    const float height = std::isnan(ground) ? z : ground + 0.5f;
    if (!vs_pk_spawn(x, y, height, kind)) return;
    for (int i = 2; i <= copies && vs_npk_out < kVsPkOut; i++) {
        const int before = vs_npk_out;
        if (!vs_pk_spawn(x, y, height + static_cast<float>(i - 1) * 0.02f, kind)) return;
        // Only an entry that was really added is marked. The mark keeps the copy from being taken
        // by itself and lets take remove it together with the main one.
        if (vs_npk_out > before) vs_pk_main[before] = first;
    }
}

void vs_round_pickups() {
    const uint32_t ammo_kind = static_cast<uint32_t>(switch_int("MK_VS_PKAMMO", 4));
    const uint32_t health_kind = static_cast<uint32_t>(switch_int("MK_VS_PKHEALTH", 0));
    if (set("MK_VS_NOPICKUPS")) return;
    // Done before anything is laid, since the objects of the last round are needed again for this
    // one.
    put_away_pickups_out();
    if (const char* k = mk_getenv("MK_VS_PICKTEST")) return pick_test(std::atoi(k));

    const float cx = (vs_spot[0][0] + vs_spot[1][0]) / 2.0f, cy = (vs_spot[0][1] + vs_spot[1][1]) / 2.0f;
    const uint32_t p1 = coop_first_char, p2 = coop_p2;
    const bool both = fixes::there(p1, kCharacterBytes) && fixes::there(p2, kCharacterBytes);
    // The division covers whichever sum is chosen: heroes at heights 8 and 10 give 9, plus 0.5
    // makes 9.5. Their real heights are preferred, and the start spots serve when a hero is absent
    // or the switch asks for them.
    const float h = (both && !set("MK_VS_PKATSTART") ? rdf(p1 + kPos + 8) + rdf(p2 + kPos + 8)
                                                      : vs_spot[0][2] + vs_spot[1][2]) /
                        2.0f +
                    0.5f;
    vs_pk_spawn_bright(cx, cy, h, health_kind);

    if (static_cast<int32_t>(rd32(kLevelWord)) >= 2) {
        float ux = vs_spot[1][0] - vs_spot[0][0], uy = vs_spot[1][1] - vs_spot[0][1];
        const float len = std::sqrt(ux * ux + uy * uy);
        // Spots that nearly coincide give no usable direction, so the x axis stands in and the
        // division by a tiny length is avoided.
        if (len < 0.1f)
            ux = 1.0f, uy = 0.0f;
        else
            ux /= len, uy /= len;
        // The line between the spots turned by a quarter, so the arrows lie to either side of it.
        const float nx = -uy, ny = ux;
        // The two arrow pickups mirror each other through the middle: with the spots along x they
        // lie at (-2, +6) and (+2, -6) from it, so neither player's side is favoured.
        vs_pk_spawn_bright(cx + 6.0f * nx - 2.0f * ux, cy + 6.0f * ny - 2.0f * uy, h, ammo_kind);
        vs_pk_spawn_bright(cx - 6.0f * nx + 2.0f * ux, cy - 6.0f * ny + 2.0f * uy, h, ammo_kind);
    }
    if (set("MK_VS_NOMOREHEALTH")) return;

    float across = 0.0f;
    const int laid = health_about_the_map(cx, cy, health_kind, &across);
    mk_dbg("[VS] round pickups: %d out (%d health about the map, the arena %.0f across)\n", vs_npk_out, laid,
           d(across));
}

void vs_pickups_frame() {
    // Pickups are handed out only in state 0, and in shield mode not at all by this step.
    if (vs_state != 0 || vs_shield_mode()) return;
    const bool age0 = set("MK_VS_PKAGE0");
    const int players = mk_vs_tdm() ? 4 : 2;
    for (int i = 0; i < vs_npk_out && i < kVsPkOut; i++) {
        const uint32_t pk = vs_pk_out[i];
        // Glow copies, objects that are no longer pickups and ones already taken (flag clear) are
        // passed over.
        if (vs_pk_main[i] >= 0 || !a_pickup(pk) || !(rd32(pk + pickup::kFlags) & kTakeable)) continue;
        if (age0) wrf(pk + pickup::kAge, 0.0f);
        // Players are tried in order, so when two who need it stand on the same pickup, the lower
        // number gets it.
        for (int p = 0; p < players; p++) {
            const uint32_t c = coop_hero_n(p);
            if (!fixes::there(c, kCharacterBytes) || coop_hero_down_n(p) || !on_it(c, pk)) continue;
            // A fighter who needs nothing doesn't block the pickup: the search goes on to the next
            // one standing on it.
            if (!give(c, vs_pk_kind[i])) continue;
            take(i, p, c);
            break;
        }
    }
}

void vs_pickups_reset_for_tests() {
    vs_pk_mem = 0;
    s_spawn_n = 0;
}
