// Magic bolts of the bolt-casting skins: the launch turns their shot into a
// bolt (projectile type 15) and marks it; after the launch the bolt flies to
// the end of its path at once with the caster's weapon model and its colour,
// and a trail of particle effects runs from the staff tip to that end.
// Effects must be made in player 1's context, so player 2's trails wait in
// a queue of four that the dispatcher drains outside his context.
//
// Beyond the game: the staff search follows a candidate's model word only
// when it points into guest RAM and reads only words that are there.
#include "mods/fixes/hook_bolts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_queries.h"
#include "mods/fixes/bolt_colours.h"
#include "mods/fixes/effect_calls.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_calls.h"
#include "mods/fixes/projectile_table.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/skin_weapons.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/vavodo.h"

using fixes::guest_ram;
using fixes::kHeroByte;
using fixes::kPlayer;
using fixes::readable;
using fixes::there;

// Finishes a shot in two halves around the game's launch. The mark functions run before it and
// store the projectile's address in a ring of eight, one ring for the hero and one for player 2.
// bolt_send runs after it, looks s_launching up in those rings, then takes the bolt through
// aiming, model and flight, colour and trail. The rings, s_shooter and s_launching are globals
// shared with the launch hooks, so a mark has to precede its send. Trails of player 2 are copied
// by value into the queue below and made later by the drain.
BoltTrail s_p2beam[kTrailsWaiting];
// Entries 0 to s_p2beam_n - 1 are filled. When all four are taken, a further trail is dropped, not
// written over an older one.
int s_p2beam_n;

namespace {

constexpr uint32_t kBoltType = 15;
// Offsets from esp at the launch's entry: the return address is at +0, so the first argument is at
// +4 and the type is the fourth.
constexpr uint32_t kArgLauncher = 4, kArgType = 16;
// The projectile: start, end, current and previous positions, model.
constexpr uint32_t kStart = 1000, kEnd = 1016, kNow = 1032, kBefore = 1048, kModel = 1172;
// 1172 + 4 = 1176 bytes: the model word is the highest of the fields above, so one check of this
// size covers them all.
constexpr uint32_t kProjectileBytes = kModel + 4;
// A character: position, facing, and (player 2's) the record of his lock.
constexpr uint32_t kPosition = 240, kFacing = 112, kLockRecord = 1172, kLockTarget = 152;
constexpr uint32_t kCharacterClass = 0x001741C0, kTargetState = 276, kTargetAlive = 764;
constexpr uint32_t kDefaultWeaponKey = 0x6E0B0E00;
constexpr uint32_t kModelHeaderA = 0x47425820, kModelHeaderB = 0x62787270;
// The staff search window around the shooter, and the staff's four points.
constexpr uint32_t kSearchBelow = 0x4494, kSearchAbove = 0x4000;
// The points lie 16 bytes apart at 288, 304, 320 and 336; the last one needs 12 bytes, so the
// block ends at 348.
constexpr uint32_t kStaffPoints = 288, kStaffBytes = 336 + 12;
// Skin rows whose trail starts at fixed offsets instead of at a staff found in memory, unless
// MK_NOSHIELD is set.
constexpr int kFixedTipRows[] = {0, 1, 12};
constexpr int kBeamLogLines = 12;

struct Vec {
    float x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec read_vec(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8)}; }
void write_vec(uint32_t at, Vec v) {
    wrf(at, v.x);
    wrf(at + 4, v.y);
    wrf(at + 8, v.z);
}
// A vector of an object that may not be there (zeros then), for the logs.
Vec vec_if_there(uint32_t at) { return there(at, 12) ? read_vec(at) : Vec{0, 0, 0}; }
uint32_t word_if_there(uint32_t at) { return there(at, 4) ? rd32(at) : 0; }

// One player 2 bolt being followed: its address, the tick it was first seen, its update count and
// the tick of its last log line.
struct BoltLog {
    uint32_t seen, first, updates, last;
};
// The shot counters drive the alternating colours; progress runs parallel to the slots of
// s_beam_p2obj_log.
struct BoltState {
    uint32_t vaxarath_shots, corvath_shots;
    int beam_log_lines;
    BoltLog progress[8];
};
BoltState s_bolts;

// Only the presence of the variable counts; its text is not looked at.
bool on(const char* name) { return mk_getenv(name) != nullptr; }
// Text that is no number reads as 0, not as the default, because strtof returns 0 for it.
float float_switch(const char* name, float otherwise) {
    const char* v = mk_getenv(name);
    return v ? std::strtof(v, nullptr) : otherwise;
}

// The range check lets callers pass -1 for no skin.
bool bolt_flag(int skin) { return skin >= 0 && skin < kSkins && s_skins[skin].bolt != 0; }
bool named(int skin, const char* key) {
    const char* k = skin >= 0 && skin < kSkins ? s_skins[skin].key : nullptr;
    return k && std::strcmp(k, key) == 0;
}
bool fixed_tip(int skin) { return std::find(std::begin(kFixedTipRows), std::end(kFixedTipRows), skin) != std::end(kFixedTipRows); }

void make_effect(uint32_t effect, Vec at, float life) { fixes::create_effect(effect, at.x, at.y, at.z, life); }
// count + 1 effects from start along delta.
void make_trail(uint32_t effect, int count, Vec start, Vec delta, float life) {
    fixes::scratch_identity();
    // The loop includes both ends: a count of 4 places effects at 0, 0.25, 0.5, 0.75 and 1 of
    // delta. The count must be at least 1, since 0 would divide 0 by 0 and give a position that is
    // no number.
    for (int i = 0; i <= count; i++)
        make_effect(effect, start + delta * (static_cast<float>(i) / static_cast<float>(count)), life);
}

// Player 2's own aim in co-op: his lock target, else ahead of him.
void coop_aim(uint32_t p, uint32_t p2) {
    const Vec start = read_vec(p + kStart), end = read_vec(p + kEnd);
    const float l0 = length(end - start);
    // The launch's own length is kept from 20 to 200, ends included; anything else becomes 60, so
    // a path of 350 is cut to 60.
    float beam = l0 > 200.0f || l0 < 20.0f ? 60.0f : l0;
    uint32_t target = 0;
    if (there(p2, kLockRecord + 4)) {
        const uint32_t record = rd32(p2 + kLockRecord);
        const uint32_t t = there(record, kLockTarget + 4) ? rd32(record + kLockTarget) : 0;
        // A lock counts only for an object of the character class in state 3 whose word at +764 is
        // at least 1. The signed compare makes values with the top bit set negative, hence no
        // target.
        if (there(t, kTargetAlive + 4) && rd32(t) == kCharacterClass && rd32(t + kTargetState) == 3 &&
            static_cast<int32_t>(rd32(t + kTargetAlive)) >= 1)
            target = t;
    }
    Vec aim;
    if (target) {
        aim = read_vec(target + kPosition);
        aim.z += float_switch("MK_COOP_BEAMAIMZ", 2.6f);
    } else {
        // Without a readable facing, or with one that is almost vertical, the bolt goes along +x.
        float fx = 1.0f, fy = 0.0f;
        if (there(p2, kFacing + 8)) {
            const float x = rdf(p2 + kFacing), y = rdf(p2 + kFacing + 4), h = std::sqrt(x * x + y * y);
            if (h >= 0.001f) fx = x / h, fy = y / h;
        }
        // Only the direction of this point matters, as the end is rescaled to the beam's length
        // below. It has the start's height, so a shot without a lock flies level.
        aim = {start.x + 10.0f * fx, start.y + 10.0f * fy, start.z};
    }
    const float d = length(aim - start);
    // Closer than this the direction is too short to scale, and the end set by the launch stays.
    if (d > 0.5f) {
        // The beam reaches at least 6 units past the target: with a beam of 60, a target at 80
        // makes it 86 and one at 30 leaves it at 60.
        if (target) beam = std::max(beam, d + 6.0f);
        write_vec(p + kEnd, start + (aim - start) * (beam / d));
    }
    if (on("MK_COOP_BEAMLOG"))
        mk_dbg("[COOPBEAM] aimed at %s %08X: %.2f %.2f %.2f, the beam %.1f long\n", target ? "his lock" : "(no lock) ahead",
               target, static_cast<double>(aim.x), static_cast<double>(aim.y), static_cast<double>(aim.z),
               static_cast<double>(beam));
}

void coop_bolt(uint32_t p) {
    const uint32_t p2 = coop_p2_actor();
    if (on("MK_COOP_BEAMLOG") && s_bolts.beam_log_lines < kBeamLogLines) {
        s_bolts.beam_log_lines++;
        const Vec s = read_vec(p + kStart), e = read_vec(p + kEnd), q = vec_if_there(p2 + kPosition);
        const uint32_t player = rd32(kPlayer);
        const Vec pp = vec_if_there(player + kPosition);
        mk_dbg("[COOPBEAM] start %.2f %.2f %.2f aim %.2f %.2f %.2f | P2 %.2f %.2f %.2f | player %08X %.2f %.2f %.2f\n",
               static_cast<double>(s.x), static_cast<double>(s.y), static_cast<double>(s.z), static_cast<double>(e.x),
               static_cast<double>(e.y), static_cast<double>(e.z), static_cast<double>(q.x), static_cast<double>(q.y),
               static_cast<double>(q.z), player, static_cast<double>(pp.x), static_cast<double>(pp.y),
               static_cast<double>(pp.z));
    }
    // The start must be moved before coop_aim, which measures its direction and length from it.
    if (on("MK_COOP_P2GAMESTART") && !on("MK_COOP_BEAMGAMESTART") && there(p2, kPosition + 12)) {
        Vec start = read_vec(p2 + kPosition);
        start.z += float_switch("MK_COOP_BEAMZ", 1.4f);
        write_vec(p + kStart, start);
    }
    if (!on("MK_COOP_BEAMGAMEAIM")) coop_aim(p, p2);
}

// Takes the bolt out of its slots; false when no slot held it.
bool take_from(uint32_t (&slots)[8], uint32_t p) {
    bool held = false;
    // The loop runs on after a hit, because a reused address may sit in more than one slot and a
    // leftover would mark a later projectile. A p of 0 matches the empty slots; bolt_send returns
    // on 0 without using the answer.
    for (uint32_t& slot : slots)
        if (slot == p) slot = 0, held = true;
    return held;
}

void shot_log(uint32_t p) {
    proj_record(kBoltType);
    auto header = [](uint32_t w) { return w == kModelHeaderA || w == kModelHeaderB; };
    for (uint32_t o = 0; o <= 1532; o += 4) {
        const uint32_t w = rd32(p + o);
        // Sixteen bytes are asked for because the words up to +12 are read and printed.
        if (w >= 0x83FFFF00u || !there(w, 16)) continue;
        const uint32_t via = rd32(w + 12);
        if (header(rd32(w)) || (there(via, 4) && header(rd32(via))))
            mk_dbg("[BEAM]   +%03X %08X -> %08X %08X %08X %08X\n", o, w, rd32(w), rd32(w + 4), rd32(w + 8), via);
    }
    const uint32_t model = rd32(p + kModel), bow = word_if_there(s_shooter + kModel);
    mk_dbg("[BEAM] bolt %08X model %08X (key %08X), the bow hand's %08X (key %08X)\n", p, model,
           word_if_there(model + 4), bow, word_if_there(bow + 4));
}

// The caster's weapon model, and the bolt at its end at once.
void send_to_the_end(uint32_t p) {
    if (on("MK_SHOTLOG")) shot_log(p);
    if (!on("MK_BEAMARROW")) {
        // The bolt takes over the address of the shooter's model, not a copy. It does so only when
        // that model has the default weapon key and the bolt's own model word is 0 or points into
        // guest RAM.
        const uint32_t bow = rd32(s_shooter + kModel), model = rd32(p + kModel);
        if (there(bow, 8) && (model == 0 || guest_ram(model)) && rd32(bow + 4) == kDefaultWeaponKey)
            wr32(p + kModel, bow);
    }
    if (on("MK_BEAMFLY")) return;
    const Vec start = read_vec(p + kStart), end = read_vec(p + kEnd), path = end - start;
    const float u = length(path);
    // Very short and implausibly long paths keep the game's flight; a length that is no number
    // fails both tests too.
    if (u > 3.0f && u < 1000.0f) {
        // The bolt stands 1.5 units short of its end: on a path of 60 it is moved back by 1.5 / 60
        // = 0.025 of the path. With the previous position at the start, the two span nearly the
        // whole path.
        write_vec(p + kNow, end - path * (1.5f / u));
        write_vec(p + kBefore, start);
        if (on("MK_SHOTLOG")) mk_dbg("[BEAM] bolt sent to its end (%.1f units)\n", static_cast<double>(u));
    }
}

void colour(int skin) {
    // The old count is tested, so the first counted shot gives 0, the next 1, then 0 again. The
    // counter moves only while ranged_top() holds.
    if (named(skin, "vaxarath")) s_bolt_blue = ranged_top() ? static_cast<int>(s_bolts.vaxarath_shots++ & 1) : 0;
    if (named(skin, "corvath")) s_bolt_blue = ranged_top() ? static_cast<int>(s_bolts.corvath_shots++ & 1) : 0;
    if (bolt_mode() >= 0) effect_colour(bolt_mode());
}

// The staff: the object near the shooter whose model word (+1172) is the
// second hand's resource or a model of the hand-1 weapon key; 0 none.
uint32_t find_staff(int skin) {
    // Keeps the window from wrapping round. The first address read is shooter - 0x4494 + 0x494 =
    // shooter - 0x4000, which is 0 at the lower limit; the end is 0xFFFFFFFF at the upper one.
    if (s_shooter < 0x4000 || s_shooter > 0xFFFFBFFFu) return 0;
    const char* path = nullptr;
    uint32_t key = 0, extra = 0;
    // Without a hand-1 weapon the key is 0, and only s_sword_res can still match.
    if (!skin_weapon(skin, 1, &path, &key, &extra)) key = 0;
    // The loop walks over model words, not object starts, so a hit is turned back into its object
    // by taking off kModel. The lowest matching address wins.
    for (uint32_t at = s_shooter - kSearchBelow + kModel; at < s_shooter + kSearchAbove; at += 4) {
        if (at - kModel == s_shooter || !readable(at)) continue;
        const uint32_t model = rd32(at);
        if (!guest_ram(model)) continue;
        if ((s_sword_res && model == s_sword_res) || (readable(model + 4) && key && rd32(model + 4) == key))
            return at - kModel;
    }
    return 0;
}

// The default tip: offsets forward, to the side and up along the path.
Vec default_tip(int skin, Vec start, Vec delta) {
    float fwd = 1.0f, side = -1.1f, up = 2.5f;
    if (fixed_tip(skin) && !on("MK_NOSHIELD")) fwd = 1.2f, side = 1.4f, up = 3.6f;
    if (const char* v = mk_getenv("MK_TIP")) {
        // All three numbers are needed; with fewer the offsets above stay.
        float t[3];
        if (std::sscanf(v, "%f,%f,%f", &t[0], &t[1], &t[2]) == 3) fwd = t[0], side = t[1], up = t[2];
    }
    const float h = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    // On a nearly vertical path there is no forward direction, and the start is returned unmoved,
    // not even raised.
    if (h > 0.01f) {
        const float nx = delta.x / h, ny = delta.y / h;
        // For a path along +x, (nx, ny) is (1, 0), and the default offsets move the start by +1.0
        // in x, +1.1 in y and +2.5 in z.
        start.x += fwd * nx + side * ny;
        start.y += fwd * ny - side * nx;
        start.z += up;
    }
    return start;
}

// floor(reach / step) held to 1..72 (a step of 0 gives 72).
int step_count(float reach, float step) {
    const float q = reach / step;
    // Written as a negation so that 0 / 0, which is no number, also gives 1. The upper bound is
    // tested before the cast, so infinity does not reach the integer conversion.
    if (!(q >= 1.0f)) return 1;
    return q >= 72.0f ? 72 : static_cast<int>(std::floor(q));
}

void trail(uint32_t p, int skin, bool p2) {
    uint32_t effect = 309;
    if (const char* v = mk_getenv("MK_BEAMPART")) effect = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
    const float step = float_switch("MK_BEAMSTEP", 1.0f);
    Vec start = read_vec(p + kStart);
    const Vec end = read_vec(p + kEnd);
    Vec delta = end - start;
    bool tip_found = false;
    // Player 2's trail skips the search, since bolt_mark_p2 does not set s_shooter and the window
    // would lie around another launcher.
    if (!p2 && s_shooter && (!fixed_tip(skin) || on("MK_NOSHIELD"))) {
        if (const uint32_t staff = find_staff(skin)) {
            if (on("MK_TIP")) {
                tip_found = true;
            } else if (there(staff + kStaffPoints, kStaffBytes - kStaffPoints)) {
                Vec t{0, 0, 0};
                for (uint32_t k = 0; k < 4; k++) t = t + read_vec(staff + kStaffPoints + 16 * k);
                t = t * 0.25f;
                // The mean of the four points is taken only within 20 units of the path's start on
                // each axis; otherwise the match is not believed and the default tip is used.
                if (std::fabs(t.x - start.x) <= 20.0f && std::fabs(t.y - start.y) <= 20.0f &&
                    std::fabs(t.z - start.z) <= 20.0f) {
                    start = t;
                    delta = end - t;
                    tip_found = true;
                }
            }
        }
    }
    if (!tip_found) {
        start = default_tip(skin, start, delta);
        // Taken again from the moved start, so that the trail still points at the bolt's end.
        delta = end - start;
    }
    const float l = length(delta);
    // A longer path keeps its direction, but its trail stops after 120 units. With a step of 1, a
    // path of 200 gives a count of 72, so 73 effects about 1.67 apart.
    if (l > 120.0f) delta = delta * (120.0f / l);
    const float reach = std::min(l, 120.0f);
    const int count = step_count(reach, step);
    int made = 0;
    if (!p2 || on("MK_COOP_BEAMNOW")) {
        if (!on("MK_BEAMNOPART")) {
            make_trail(effect, count, start, delta, float_switch("MK_COOP_BEAMLIFE", 0.6f));
            made = count + 1;
        }
    } else if (s_p2beam_n < kTrailsWaiting) {
        // The entry holds values only, so the drain does not need the projectile to exist any
        // more.
        s_p2beam[s_p2beam_n++] = {effect, count, {start.x, start.y, start.z}, {delta.x, delta.y, delta.z}};
    }
    if (on("MK_PROJLOG"))
        mk_dbg("[BEAM] %d particles %X over %.1f from %.2f %.2f %.2f\n", made, effect, static_cast<double>(reach),
               static_cast<double>(start.x), static_cast<double>(start.y), static_cast<double>(start.z));
}

}  // namespace

void bolt_mark_hero(const HookRegs& regs) {
    const uint32_t launcher = rd32(regs.esp + kArgLauncher);
    if (!mk_heroes_on() || rd8(kHeroByte) != 4 || !bolt_flag(s_guest) || on("MK_NOBEAM") || s_launch_p2 ||
        !shot_res_is(launcher, s_bow_res))
        return;
    // The ring's ninth unsent mark replaces its oldest. The counter runs freely and only its
    // remainder picks the slot.
    s_beam_obj[s_beam_n % 8] = regs.ecx;
    s_beam_n++;
    s_shooter = launcher;
    // Changes the argument on the guest stack before the game's launch reads it. With MK_KEEPPROJ
    // the type stays, yet the shot is still marked and sent.
    if (!on("MK_KEEPPROJ")) wr32(regs.esp + kArgType, kBoltType);
}

void bolt_mark_p2(const HookRegs& regs, int skin) {
    if (!bolt_flag(skin) || on("MK_NOBEAM")) return;
    const uint32_t slot = s_beam_p2n % 8;
    // The second ring is not cleared by bolt_send, so bolt_progress_log can follow the bolt after
    // its mark is gone. The skin is kept beside it because bolt_send needs it for colour and
    // trail.
    s_beam_p2obj[slot] = s_beam_p2obj_log[slot] = regs.ecx;
    s_beam_p2skin[slot] = skin;
    s_beam_p2n++;
}

void bolt_send() {
    if (on("MK_NOBEAM")) return;
    const uint32_t p = s_launching;
    int skin = -1;
    bool p2 = false;
    // There is no break, so if an address stands in two slots the higher slot's skin counts.
    for (int k = 0; k < 8 && p; k++)
        if (s_beam_p2obj[k] == p) skin = s_beam_p2skin[k], p2 = true;
    if (!p2) {
        if (s_launch_p2 || !mk_heroes_on() || rd8(kHeroByte) != 4 || !bolt_flag(s_guest)) return;
        skin = s_guest;
    }
    // The mark is dropped even when the object is not there; left behind, it would match a later
    // projectile at the same address.
    if (!p || !there(p, kProjectileBytes)) {
        take_from(p2 ? s_beam_p2obj : s_beam_obj, p);
        return;
    }
    // Comes before the flight and the trail, because both read the start and end it may rewrite.
    if (p2) coop_bolt(p);
    // The real filter for the hero: a shot that bolt_mark_hero passed over is in no slot and stays
    // as the game made it.
    if (!take_from(p2 ? s_beam_p2obj : s_beam_obj, p)) return;
    if (there(s_shooter, kModel + 4)) send_to_the_end(p);
    colour(skin);
    trail(p, skin, p2);
}

void bolt_progress_log(const HookRegs& regs) {
    if (!on("MK_COOP_BEAMLOG") || regs.ecx == 0) return;
    const uint32_t p = regs.ecx;
    for (int k = 0; k < 8; k++) {
        if (s_beam_p2obj_log[k] != p) continue;
        BoltLog& log = s_bolts.progress[k];
        const uint32_t now = static_cast<uint32_t>(mk_sim_tick());
        // A slot taken by another projectile starts its record anew, so updates and times belong
        // to one bolt.
        if (log.seen != p) log = {p, now, 0, now};
        log.updates++;
        // Holds the log to one line per second for each bolt; the unsigned difference stays right
        // when the tick wraps.
        if (now - log.last > 1000 && there(p, kNow + 12)) {
            log.last = now;
            const Vec a = read_vec(p + kPosition), e = read_vec(p + kEnd), c = read_vec(p + kNow);
            mk_dbg("[COOPBEAM] bolt %08X at %lu ms: %u updates, at %.1f %.1f %.1f, +3F8 %.1f %.1f %.1f, +408 %.1f %.1f "
                   "%.1f\n",
                   p, static_cast<unsigned long>(now - log.first), log.updates, static_cast<double>(a.x),
                   static_cast<double>(a.y), static_cast<double>(a.z), static_cast<double>(e.x),
                   static_cast<double>(e.y), static_cast<double>(e.z), static_cast<double>(c.x),
                   static_cast<double>(c.y), static_cast<double>(c.z));
        }
        return;
    }
}

void mk_heroes_drain_p2_trails() {
    if (s_p2beam_n == 0) return;
    const uint32_t p2 = coop_p2_actor();
    // When the live player is player 2's actor the trails stay queued for a later hooked call.
    // Without a player 2 actor they are made at once.
    if (p2 != 0 && p2 == rd32(kPlayer)) return;
    // Taken off the queue first: the effects' creation may reach a hooked
    // call, which drains again.
    BoltTrail waiting[kTrailsWaiting];
    const int n = s_p2beam_n;
    std::copy(s_p2beam, s_p2beam + n, waiting);
    s_p2beam_n = 0;
    const float life = float_switch("MK_COOP_BEAMLIFE", 0.6f);
    for (int k = 0; k < n; k++) {
        const BoltTrail& t = waiting[k];
        if (t.n < 1) continue;  // a queued trail has 1 to 72 steps
        make_trail(t.effect, t.n, {t.start[0], t.start[1], t.start[2]}, {t.delta[0], t.delta[1], t.delta[2]}, life);
    }
    if (on("MK_COOP_BEAMLOG")) mk_dbg("[COOPBEAM] %d beam(s) of player 2 spawned out of his context\n", n);
}

// The mark rings are not touched here; hero_hooks_reset clears them itself.
void hook_bolts_reset() {
    s_bolts = {};
    s_p2beam_n = 0;
    std::fill(std::begin(s_p2beam), std::end(s_p2beam), BoltTrail{});
}
