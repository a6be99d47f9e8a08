// Held and stuck players. The game was made for one hero: in a match heroes
// end up pressed against walls they cannot pass, in moves that ignore the
// stick, or standing so still that the physics goes to sleep under them.
// Four steps of the versus frame watch players 1 and 2 for these cases and
// free them.
#include "mods/versus/vs_stuck.h"

#include <cmath>
#include <cstdlib>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/pathmap_record.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_walkto.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

namespace {

// Character fields.
constexpr uint32_t kPos = 0xF0, kPrevPos = 0x90, kFacing = 0x70, kPathmapIndex = 0x2EC, kHealth = 0x2FC;
constexpr uint32_t kPending = 0x3E0, kStartInputs = 0x410, kBlockA = 0x428, kBlockB = 0x42C, kState = 0x408;
constexpr uint32_t kKind = 0x114, kFlags = 0x110, kWord464 = 0x464, kFlags49C = 0x49C, kByte500 = 0x500;
constexpr uint32_t kTurn = 0x164, kTurnA = 0x34, kTurnB = 0x38;
constexpr uint32_t kBody = 0x494, kBodyPos = 0xE8;
// Places in the character that mirror his position, three floats each. The last one ends at 0x628
// + 12 = 0x634, which is the length kCharacterBytes asks for.
constexpr uint32_t kPositionCopies[4] = {0x090, 0x130, 0x140, 0x628};
constexpr uint32_t kCharacterBytes = 0x634;
constexpr uint32_t kFoeKind = 3, kWalking = 10, kStanding = 1;

// Guest words: the controller records, player 1's port, the play camera.
constexpr uint32_t kPads = 0x006B2758, kVirtualPads = 0x006B28A4, kPadBytes = 332, kPortWord = 0x001CB8B4;
// Byte offsets inside one controller record of kPadBytes; the stick words are floats, kButtons is
// a bit mask.
constexpr uint32_t kStickX = 0x14, kStickY = 0x18, kButtons = 0x34, kPadWord30 = 0x30;
constexpr uint32_t kCameraWord = 0x0043B164, kCamLook = 0x40, kCamEye = 0x50;
constexpr int32_t kVolcanoLevel = 0;

// Inputs posted to a hero to break him out of a move: the expired one is tried first, the damage
// one when that did not help.
constexpr int kTakeDamage = 5, kExpired = 30;
constexpr int kP2BotSetting = 4;
constexpr float kPi = 3.14159265358979323846f;

// The jiggle.
constexpr float kJiggle = 0.03f, kJiggleMoved2 = 0.0025f;
// A hero counts as still after this long within 0.05 units, the root of kJiggleMoved2.
constexpr uint32_t kStillMs = 500;

// The wall unstick.
constexpr uint32_t kFallMs = 1500, kStepGapMs = 119, kHeldMs = 349, kFallHoldMs = 2000, kThickHoldMs = 1500;
// The names ending in 2 are squares, compared without a root: 0.15 units for a move, 0.3 units for
// a far move, and half a stick push for idle.
constexpr float kFallDrop = 8.0f, kBackUp = 0.5f, kMoved2 = 0.0225f, kFarMoved2 = 0.09f, kIdleStick2 = 0.25f;
constexpr float kAhead1 = 1.0f, kAhead2 = 2.5f, kStep = 0.6f, kStepUp = 2.0f;
constexpr int kMaxSteps = 7;

// The turn fix.
constexpr float kPushed2 = 0.36f, kFacing2 = 0.01f, kFacingTurn = 0.17f, kSwing = 1.75f;
// The facing may drift 0.17 radians, about 10 degrees, and still count as held; the stick must
// swing 1.75 radians, about 100 degrees.
constexpr uint32_t kTurnWatchMs = 2501, kFixRunMs = 6000;

// The held-still watch.
constexpr uint32_t kWalkPushMs = 800, kAttackMs = 2000, kRestMs = 15000, kFirstTryMs = 2500, kTryGapMs = 1000;
// The first three are squared distances: 5 units to an enemy, 4 to the other player, 0.2 of drift
// while held. kSafeFar is a plain distance.
constexpr float kFoeNear2 = 25.0f, kAttackerNear2 = 16.0f, kHeldNear2 = 0.04f, kSafeFar = 1.0f;
constexpr uint32_t kFreeButtons = 0x000F0000u;  // bits 16 to 19 do not count as buttons
constexpr int kTries = 3;
constexpr int kEnemies = 64;

// Presence alone turns a switch on, whatever text it holds.
bool set(const char* name) { return mk_getenv(name) != nullptr; }

// Gives 0 when the character's whole block is not there, so callers need one test before they read
// any field up to kCharacterBytes.
uint32_t character_of(int p) {
    const uint32_t c = p == 0 ? coop_first_char : coop_p2;
    return fixes::there(c, kCharacterBytes) ? c : 0u;
}

struct Xyz {
    float x, y, z;
};
Xyz position(uint32_t c) { return {rdf(c + kPos), rdf(c + kPos + 4), rdf(c + kPos + 8)}; }
int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
int32_t level_number() { return static_cast<int32_t>(rd32(fixes::kLevelNumber)); }
bool down(int p) { return coop_down[p] != 0; }
bool excluded(uint32_t state) { return state == 32 || (state >= 44 && state <= 49) || state == 52; }
// A time stored as "until" is reached once the clock stands at or past it.
bool reached(uint32_t now, uint32_t until) { return static_cast<int32_t>(now - until) >= 0; }

// Player 1 reads the record of his port, with a port above 3 falling back to record 0. Player 2
// reads the virtual record of the current slot. The virtual records start 0x14C = 332 bytes after
// kPads, so virtual record 0 is also port 1's record.
uint32_t pad_of(int p) {
    if (p != 0) return kVirtualPads + kPadBytes * static_cast<uint32_t>(coop_slot_cur);
    const uint32_t port = rd32(kPortWord);
    return kPads + (port > 3 ? 0u : kPadBytes * port);
}

float wrap(float a) {
    if (!std::isfinite(a)) return 0.0f;
    a = std::fmod(a + kPi, 2.0f * kPi);
    if (a < 0.0f) a += 2.0f * kPi;
    return a - kPi;
}

void put(uint32_t c, float x, float y, float z) {
    const float point[3] = {x, y, z};
    vs_place(c, point);
}

// The state of a character for the logs: his pending inputs, blocks, inputs
// at the state's start, and the pad's words.
struct Diag {
    uint32_t state, pending, block_a, block_b, input_a, input_b, pad0, pad30, pad34, w464, f49c, flags;
};
Diag diag_of(uint32_t c, uint32_t pad) {
    return {rd32(c + kState),       rd32(c + kPending),     rd32(c + kBlockA),     rd32(c + kBlockB),
            rd32(c + kStartInputs), rd32(c + kStartInputs + 4), rd32(pad),     rd32(pad + kPadWord30),
            rd32(pad + kButtons),   rd32(c + kWord464),     rd32(c + kFlags49C), rd32(c + kFlags)};
}

// Posts an input to his input component with his health kept as it was.
void post_keeping_health(uint32_t c, int input) {
    // The health is read before the input goes out and written back after it, so damage taken
    // inside the call does not stay. Without this, the damage input could cost him health.
    const uint32_t health = rd32(c + kHealth);
    coop_hero_state(c, input);
    wr32(c + kHealth, health);
}

const char* input_name(int input) { return input == kExpired ? "INP_EXPIRED" : "INP_TAKEDAMAGE"; }

// --- the jiggle ---------------------------------------------------------------------

struct jiggle_memory {
    // off is the shift now added to his x, 0 or about kJiggle; lx and ly are his place without
    // that shift when he last moved; still is the time since when he has stood there.
    float off[2], lx[2], ly[2];
    uint32_t still[2];
};
jiggle_memory s_jig;  // not per player: players 1 and 2 by index

// --- the wall unstick --------------------------------------------------------------

struct unstick_memory {
    // px and py are the reference place for telling whether he moved. sx, sy and sz2 are the place
    // before the first step, the way back if the steps fail. tmv is the last move, tstep the last
    // step, hold the time before which no step is made, and steps the length of the current run.
    float px[2], py[2];
    float sx[2], sy[2], sz2[2];
    uint32_t tmv[2], tstep[2], hold[2];
    int steps[2];
    uint32_t lv;
    bool lv_set;
};
unstick_memory s_un;  // not per player: players 1 and 2 by index

// --- the turn fix -------------------------------------------------------------------

struct turn_watch {
    // t0 is 0 while no watch runs. a0 and f0 are the stick and facing angles at its start, amax
    // the widest stick swing since. fixes and last_fix outlive a watch, so that repeated fixes can
    // be told from a first one.
    uint32_t t0;
    float a0, f0, amax;
    int fixes;
    uint32_t last_fix;
};
turn_watch s_turn[2];  // not per player: players 1 and 2 by index

// --- the held-still watch ------------------------------------------------------------

struct held_watch {
    // lx and ly follow him until he is held and then stay put, so slow drift adds up against the
    // limit. step counts the tries made, st0 is the state at the start, rest the time of the last
    // try of a full set, and wk the last time he was seen walking.
    float lx, ly;
    uint32_t t0;
    int step;
    uint32_t st0, rest, wk;
};
held_watch s_held[2];  // not per player: players 1 and 2 by index

bool p2_is_bot() { return set("MK_COOP_P2BOT") || coop_slot_cur != 0 || mk_coop_setting(kP2BotSetting) != 0; }

// The camera's ground-plane forward direction, false when there is none.
bool camera_forward(float* fx, float* fy) {
    const uint32_t cam = rd32(kCameraWord);
    if (!fixes::there(cam, kCamEye + 12)) return false;
    const float x = rdf(cam + kCamLook) - rdf(cam + kCamEye), y = rdf(cam + kCamLook + 4) - rdf(cam + kCamEye + 4);
    const float l = std::sqrt(x * x + y * y);
    // Fails when the camera looks straight down, where no ground direction exists; written so that
    // a NaN length fails too.
    if (!(l >= 0.001f)) return false;
    *fx = x / l;
    *fy = y / l;
    return true;
}

// The pathmap `index` of the table holds (x, y) in its box.
bool pathmap_box_holds(uint32_t index, float x, float y) {
    // The range and usable tests must come before the table read below, since the index comes
    // straight from the character and may name no map.
    if (index >= PathMap::kAreas || !vs_pm_usable(static_cast<int>(index))) return false;
    const uint32_t pm = rd32(PathMap::kTable + 4 * index);
    return rdf(pm + 0x48) <= x && x <= rdf(pm + 0x58) && rdf(pm + 0x4C) <= y && y <= rdf(pm + 0x5C);
}

// Moves him 0.6 units along a unit direction and 2 units up, past the edge he is pressed against.
void unstick_step(int p, uint32_t c, const Xyz& at, float dx, float dy) {
    const float tx = at.x + kStep * dx, ty = at.y + kStep * dy;
    int index = -1;
    // His map index changes only when a walkable map lies at the target and the box of his present
    // map does not hold it. Where boxes overlap he keeps the map he has.
    if (vs_pm_walk_at(tx, ty, &index) && index >= 0 && !pathmap_box_holds(rd32(c + kPathmapIndex), tx, ty))
        wr32(c + kPathmapIndex, static_cast<uint32_t>(index));
    put(c, tx, ty, at.z + kStepUp);
    s_un.steps[p] += 1;
    // The reference moves with him, so the step itself does not count as a move. tmv is left
    // alone, which lets the next step follow after kStepGapMs instead of a new kHeldMs wait.
    s_un.px[p] = tx;
    s_un.py[p] = ty;
    if (set("MK_VS_UNSTICKLOG"))
        mk_dbg("[VS] P%d held against a wall at %.1f %.1f: a step on (%d)\n", p + 1, double(at.x), double(at.y),
               s_un.steps[p]);
}

void unstick_player(int p, uint32_t c, uint32_t now) {
    unstick_memory& u = s_un;
    const Xyz at = position(c);
    // Stepped past the wall and off the map: back at the good place.
    if (u.tstep[p] != 0 && now - u.tstep[p] < kFallMs && at.z < u.sz2[p] - kFallDrop) {
        // Reached when he is more than 8 units below his starting height within 1500 ms of the
        // latest step.
        const float bz = u.sz2[p] + kBackUp;
        put(c, u.sx[p], u.sy[p], bz);
        // The previous position is set to the same point, so the jump back does not remain as a
        // difference between the two.
        wrf(c + kPrevPos, u.sx[p]);
        wrf(c + kPrevPos + 4, u.sy[p]);
        wrf(c + kPrevPos + 8, bz);
        // Ends the fall check for this run; the hold then keeps him from being stepped into the
        // same wall for 2 seconds.
        u.tstep[p] = 0;
        u.steps[p] = 0;
        u.hold[p] = now + kFallHoldMs;
        u.tmv[p] = now;
        u.px[p] = u.sx[p];
        u.py[p] = u.sy[p];
        for (uint32_t& t : vs_wt[p]) t = 0;
        if (p == 0) {
            // The place noted is where he was found falling, read before he was put back.
            mk_walk_fall[0] = at.x;
            mk_walk_fall[1] = at.y;
            mk_walk_fall[2] = 1.0f;
        }
        if (set("MK_VS_UNSTICKLOG"))
            mk_dbg("[VS] P%d fell past the wall at %.1f %.1f: back at %.1f %.1f\n", p + 1, double(at.x), double(at.y),
                   double(u.sx[p]), double(u.sy[p]));
        return;
    }
    const float mx = at.x - u.px[p], my = at.y - u.py[p], d2 = mx * mx + my * my;
    // Read through the common stick reader, so the automatic stick of player 1 counts as pushing
    // here too.
    const VsStickXY stick = vs_player_stick(p);
    const bool idle = !(stick.x * stick.x + stick.y * stick.y > kIdleStick2);
    // The negated comparison makes a NaN position count as moved. Any of these cases starts the
    // held timer again from where he stands now.
    if (!(d2 <= kMoved2) || vs_state != 0 || down(p) || idle) {
        // A slide of 0.15 to 0.3 units restarts the timer but keeps the step count, so creeping
        // along inside a wall cannot win more than the allowed steps. With a slide of 0.2, the
        // square 0.04 lies between 0.0225 and 0.09.
        if (!(d2 <= kFarMoved2) || idle) u.steps[p] = 0;
        u.px[p] = at.x;
        u.py[p] = at.y;
        u.tmv[p] = now;
        return;
    }
    // Needs the gap since the last step, 349 ms without a move, and the hold run out. The unsigned
    // differences stay right when the clock wraps.
    if (!(now - u.tstep[p] > kStepGapMs && now - u.tmv[p] > kHeldMs && reached(now, u.hold[p]))) return;
    // Held against a wall: the stick turned into the ground plane by the camera.
    float fx, fy;
    if (!camera_forward(&fx, &fy)) return;
    // The right-hand direction is (fy, -fx). With the camera looking along +y, forward is (0, 1),
    // and a stick pushed right gives dx = 1, dy = 0.
    float dx = stick.y * fx + stick.x * fy, dy = stick.y * fy - stick.x * fx;
    // Scaled to length 1, so a half-pushed stick still makes a full step.
    const float l = std::sqrt(dx * dx + dy * dy);
    if (!(l >= 0.001f)) return;
    dx /= l;
    dy /= l;
    if (u.steps[p] == 0) {
        // A run starts only if there is walkable ground both 1 and 2.5 units ahead; otherwise the
        // wall is the edge of the level and he stays. Later steps do not ask again, as they may
        // stand inside the wall.
        if (!vs_pm_walk_at(at.x + kAhead1 * dx, at.y + kAhead1 * dy, nullptr) ||
            !vs_pm_walk_at(at.x + kAhead2 * dx, at.y + kAhead2 * dy, nullptr))
            return;
        // Saved before the first step and kept for the whole run, since both ways back, after a
        // fall and from a thick wall, use it.
        u.sx[p] = at.x;
        u.sy[p] = at.y;
        u.sz2[p] = at.z;
        u.tstep[p] = now | 1;
        unstick_step(p, c, at, dx, dy);
        return;
    }
    // Set anew at each step, so the time allowed for noticing a fall counts from the latest one.
    u.tstep[p] = now | 1;
    // Seven steps cover 7 x 0.6 = 4.2 units; if he is still held after those, the eighth attempt
    // takes him back to the start instead.
    if (u.steps[p] >= kMaxSteps) {
        put(c, u.sx[p], u.sy[p], u.sz2[p] + kBackUp);
        u.steps[p] = 0;
        u.hold[p] = now + kThickHoldMs;
        u.tmv[p] = now;
        u.px[p] = u.sx[p];
        u.py[p] = u.sy[p];
        if (set("MK_VS_UNSTICKLOG"))
            mk_dbg("[VS] P%d: a thick wall, back at %.1f %.1f\n", p + 1, double(u.sx[p]), double(u.sy[p]));
        return;
    }
    unstick_step(p, c, at, dx, dy);
}

void turn_player(int p, uint32_t c, uint32_t now) {
    turn_watch& w = s_turn[p];
    const uint32_t pad = pad_of(p);
    uint32_t buttons = 0;
    const VsStickXY stick = vs_player_stick(p, &buttons);
    // The character is tested first, as the later tests read his fields. Ending a watch leaves
    // fixes and last_fix as they are.
    if (!c || !(vs_have & 1) || vs_state != 0 || down(p) || health_of(c) < 1) {
        w.t0 = 0;
        return;
    }
    const float fx = rdf(c + kFacing), fy = rdf(c + kFacing + 4);
    const uint32_t state = rd32(c + kState);
    // A light push, a facing with almost no length or an excluded state gives no angle worth
    // comparing.
    if (!(stick.x * stick.x + stick.y * stick.y >= kPushed2) || !(fx * fx + fy * fy >= kFacing2) || excluded(state)) {
        w.t0 = 0;
        return;
    }
    const float s = static_cast<float>(rc_atan2(stick.y, stick.x));
    // The test switch pins the facing at 0, so he seems never to turn and the fix can be provoked
    // by swinging the stick.
    const float h = set("MK_VS_TURNTEST") ? 0.0f : static_cast<float>(rc_atan2(fy, fx));
    // Stick and facing are each compared with their own start, never with each other, so the
    // camera's heading does not matter. Once the facing has moved over 0.17 the watch begins
    // again, carrying the fix history over.
    if (w.t0 == 0 || std::fabs(wrap(h - w.f0)) > kFacingTurn) {
        w = {now | 1, s, h, 0.0f, w.fixes, w.last_fix};
        return;
    }
    w.amax = std::fmax(w.amax, std::fabs(wrap(s - w.a0)));
    // Time alone is not enough: running straight ahead holds the facing too, but keeps the swing
    // small.
    if (now - w.t0 < kTurnWatchMs || !(w.amax > kSwing)) return;
    const Diag d = diag_of(c, pad);
    const uint32_t turn = rd32(c + kTurn);
    // The turn record is reached through a pointer that may not be there; the log then shows 0 for
    // both values.
    const bool has_turn = fixes::there(turn, kTurnB + 4);
    mk_dbg("[VS] P%d will not turn: the stick swung %.0f degrees in %.1f s, his facing held (%.2f %.2f) | state %u "
           "+3E0 %08X block %08X %08X inputs %08X %08X | c+0 %08X c+30 %08X c+34 %08X | +464 %08X +49C %08X +110 "
           "%08X | turn %.2f %.2f | buttons %08X\n",
           p + 1, double(w.amax * 180.0f / kPi), double(now - w.t0) / 1000.0, double(fx), double(fy), d.state,
           d.pending, d.block_a, d.block_b, d.input_a, d.input_b, d.pad0, d.pad30, d.pad34, d.w464, d.f49c, d.flags,
           has_turn ? double(rdf(turn + kTurnA)) : 0.0, has_turn ? double(rdf(turn + kTurnB)) : 0.0, buttons);
    if (!set("MK_VS_NOTURNFIX")) {
        // A fix within 6 seconds of the last one raises the count, a later one sets it to 0. So a
        // first fix sends the expired input, and one 3 seconds after it makes fixes 1 and sends
        // the damage input.
        w.fixes = w.last_fix != 0 && now - w.last_fix < kFixRunMs ? w.fixes + 1 : 0;
        w.last_fix = now | 1;
        wrf(c + kBlockA, 0.0f);
        wrf(c + kBlockB, 0.0f);
        const int input = w.fixes > 0 ? kTakeDamage : kExpired;
        post_keeping_health(c, input);
        mk_dbg("[VS] P%d: his moves' blocks cleared, %s (state now %u)\n", p + 1, input_name(input),
               rd32(c + kState));
    }
    w.t0 = 0;
}

// Squared and in the ground plane; a difference in height does not count.
float distance2(uint32_t a, uint32_t b) {
    const float dx = rdf(a + kPos) - rdf(b + kPos), dy = rdf(a + kPos + 4) - rdf(b + kPos + 4);
    return dx * dx + dy * dy;
}

// A level enemy standing near, or a blow thrown near him lately.
bool busy(int p, uint32_t c, uint32_t other, uint32_t state, uint32_t now, const held_watch& w) {
    const int n = coop_nchars < kEnemies ? coop_nchars : kEnemies;
    for (int i = 0; i < n; i++) {
        const uint32_t e = coop_chars[i];
        // The two players are left out, as they are dealt with below by their attack times.
        if (e == c || e == other || !fixes::there(e, kCharacterBytes)) continue;
        if (rd32(e + kKind) == kFoeKind && health_of(e) >= 1 && distance2(c, e) < kFoeNear2) return true;
    }
    const uint32_t theirs = vs_atk_t[p ^ 1], mine = vs_atk_t[p];
    // The other player's blow counts only within 4 units, while his own, on the next line, counts
    // at any distance.
    if (other && theirs != 0 && now - theirs < kAttackMs && distance2(c, other) < kAttackerNear2) return true;
    if (mine != 0 && now - mine < kAttackMs) return true;
    // A state other than the one at the watch's start means a move is under way. It also means
    // that a try which changes his state ends the watch on the next frame and sets the tries back
    // to 0.
    if (w.t0 != 0 && state != w.st0) {
        const bool walk_or_stand = (state == kStanding && w.st0 == kWalking) || (state == kWalking && w.st0 == kStanding);
        if (!(set("MK_VS_STUCKFIX") && walk_or_stand)) return true;
    }
    return false;
}

void free_held(int p, uint32_t c, held_watch& w, uint32_t pad, const VsStickXY& stick, uint32_t now) {
    // The copies are brought in line first, so that none of them still holds an older place when
    // the input is handled.
    vs_copies_to_position(c);
    const Xyz at = position(c);
    // Putting him back is kept for the third try, needs a recorded safe ground, and is skipped
    // within 1 unit of it, where it would change little.
    if (w.step == 2 && vs_safe_ok[p] && !set("MK_VS_NOFREEPUT")) {
        const float dx = vs_safe[p][0] - at.x, dy = vs_safe[p][1] - at.y;
        if (dx * dx + dy * dy > kSafeFar * kSafeFar) {
            put(c, vs_safe[p][0], vs_safe[p][1], vs_safe[p][2] + kBackUp);
            mk_dbg("[VS] P%d put back on his last safe ground\n", p + 1);
        }
    }
    // Taken before the blocks are cleared and the input is posted, so the log shows the words that
    // held him.
    const Diag d = diag_of(c, pad);
    mk_dbg("[VS]   P%d held: state %u +3E0 %08X block %08X %08X inputs %08X %08X | c+0 %08X c+30 %08X c+34 %08X | "
           "+464 %08X +49C %08X +110 %08X +500 %02X | stick %.2f %.2f walking %d\n",
           p + 1, d.state, d.pending, d.block_a, d.block_b, d.input_a, d.input_b, d.pad0, d.pad30, d.pad34, d.w464,
           d.f49c, d.flags, rd8(c + kByte500), double(stick.x), double(stick.y), d.state == kWalking ? 1 : 0);
    if (set("MK_VS_STUCKFIX") && w.step > 0) {
        wrf(c + kBlockA, 0.0f);
        wrf(c + kBlockB, 0.0f);
    }
    // The first try sends the expired input, the second and third the damage input.
    const int input = w.step == 0 ? kExpired : kTakeDamage;
    post_keeping_health(c, input);
    mk_dbg("[VS] P%d held still %.1f s with the stick pushed (state %u -> %u): %s\n", p + 1,
           double(now - w.t0) / 1000.0, w.st0, rd32(c + kState), input_name(input));
    w.step += 1;
    // The rest starts after the third try. It makes the hold test fail for 15 seconds, which also
    // clears t0 and step, so a new set of three can follow.
    if (w.step == kTries) w.rest = now | 1;
}

void held_player(int p, uint32_t c, uint32_t now) {
    held_watch& w = s_held[p];
    const uint32_t other = character_of(p ^ 1);
    const uint32_t state = rd32(c + kState);
    if (state == kWalking) w.wk = now | 1;
    uint32_t buttons = 0;
    const VsStickXY stick = vs_player_stick(p, &buttons);
    // Any button outside the free bits means he is asking for a move, and standing still may then
    // be right.
    bool pushing = stick.x * stick.x + stick.y * stick.y > kPushed2 && (buttons & ~kFreeButtons) == 0;
    // Under this switch a hero seen walking in the last 800 ms counts as pushing even without the
    // stick.
    if (set("MK_VS_STUCKFIX") && w.wk != 0 && coop_age(now, w.wk) < kWalkPushMs) pushing = true;
    const Xyz at = position(c);
    const float dx = at.x - w.lx, dy = at.y - w.ly;
    const bool holds = (vs_have & 1) && vs_state == 0 && !down(p) && pushing &&
                       (w.rest == 0 || coop_age(now, w.rest) >= kRestMs) && !busy(p, c, other, state, now, w) &&
                       dx * dx + dy * dy <= kHeldNear2;
    // One failed condition drops the whole watch, tries included, and the drift is measured from
    // here on the next frame.
    if (!holds) {
        w.t0 = 0;
        w.step = 0;
        w.lx = at.x;
        w.ly = at.y;
        return;
    }
    if (w.t0 == 0) {
        w.t0 = now | 1;
        w.st0 = state;
    }
    // The three tries come after more than 2500, 3500 and 4500 ms of one unbroken watch.
    if (w.step < kTries && coop_age(now, w.t0) > kFirstTryMs + kTryGapMs * static_cast<uint32_t>(w.step))
        free_held(p, c, w, pad_of(p), stick, now);
}

}  // namespace

// The buttons come from the pad record even when player 1's stick is replaced by the automatic
// one, whose full push of 32767 becomes 1.0.
VsStickXY vs_player_stick(int p, uint32_t* buttons) {
    const uint32_t pad = pad_of(p);
    if (buttons) *buttons = rd32(pad + kButtons);
    if (p == 0 && mk_p1_autostick_on.load(std::memory_order_acquire)) {
        const uint32_t word = mk_p1_autostick.load(std::memory_order_acquire);
        return {vs_autostick_x(word) / 32767.0f, vs_autostick_y(word) / 32767.0f};
    }
    return {rdf(pad + kStickX), rdf(pad + kStickY)};
}

// The main position at kPos is the source and is not written; the copies in the character and the
// one in his body take its value.
void vs_copies_to_position(uint32_t c) {
    if (!fixes::there(c, kCharacterBytes)) return;
    const Xyz at = position(c);
    for (const uint32_t copy : kPositionCopies) {
        wrf(c + copy, at.x);
        wrf(c + copy + 4, at.y);
        wrf(c + copy + 8, at.z);
    }
    const uint32_t body = rd32(c + kBody);
    // The body word is used only if it lies in the guest's main memory range and its position can
    // be reached; otherwise just the character's own copies are written.
    if (body >= 0x80000000u && body <= 0x87FFFFFFu && fixes::there(body + kBodyPos, 12)) {
        wrf(body + kBodyPos, at.x);
        wrf(body + kBodyPos + 4, at.y);
        wrf(body + kBodyPos + 8, at.z);
    }
}

void vs_jiggle() {
    if (set("MK_VS_NOJIGGLE")) return;
    const uint32_t now = coop_now();
    jiggle_memory& j = s_jig;
    for (int p = 0; p < 2; p++) {
        const uint32_t c = character_of(p);
        if (!c) continue;
        float x = rdf(c + kPos);
        const float y = rdf(c + kPos + 4);
        // The shift is taken off before comparing, so the jiggle does not count as his own
        // movement and end itself.
        const float mx = x - j.off[p] - j.lx[p], my = y - j.ly[p];
        if (!(mx * mx + my * my <= kJiggleMoved2)) {
            j.lx[p] = x - j.off[p];
            j.ly[p] = y;
            j.still[p] = now | 1;
        } else if (j.still[p] == 0) {
            j.still[p] = now | 1;
        }
        // Two causes: a request that runs until vs_jig_until, with or without a match, and half a
        // second of stillness during one.
        const bool forced = (vs_jig_until[p] != 0 && !reached(now, vs_jig_until[p])) ||
                            ((vs_have & 1) && coop_age(now, j.still[p]) > kStillMs);
        if (forced) {
            // Goes to and fro between his true x and 0.03 beside it: an offset of 0 becomes 0.03,
            // the next frame takes it back to 0.
            const float step = j.off[p] > 0.0f ? -kJiggle : kJiggle;
            wrf(c + kPos, x + step);
            j.off[p] += step;
            continue;
        }
        // A shift still standing when the jiggle ends is removed, so he does not creep sideways
        // over many jiggles.
        if (j.off[p] != 0.0f) {
            x -= j.off[p];
            wrf(c + kPos, x);
            j.off[p] = 0.0f;
        }
        // An expired time is cleared because the signed comparison would take it for a future one
        // about 25 days later.
        if (vs_jig_until[p] != 0 && reached(now, vs_jig_until[p])) vs_jig_until[p] = 0;
    }
}

void vs_unstick() {
    if (set("MK_VS_NOUNSTICK") || !fixes::there(rd32(kCameraWord), kCamEye + 12) || !(vs_have & 1)) return;
    // On this level the steps are off unless the switch asks for them, as the versus frame moves
    // players itself there.
    if (level_number() == kVolcanoLevel && !set("MK_VS_CINDERKEEP")) return;
    const uint32_t now = coop_now();
    // A new level instance drops the step count, so a run begun in the last level cannot go on
    // with its old starting place.
    if (!s_un.lv_set || s_un.lv != coop_level_n) {
        s_un.lv_set = true;
        s_un.lv = coop_level_n;
        for (int p = 0; p < 2; p++) s_un.steps[p] = 0, s_un.tmv[p] = 0;
    }
    // Player 1 is watched only under the switch; player 2 is watched in either case.
    for (int p = set("MK_VS_UNSTICK") ? 0 : 1; p < 2; p++)
        if (const uint32_t c = character_of(p)) unstick_player(p, c, now);
}

void vs_turnfix_frame() {
    const uint32_t now = coop_now();
    for (int p = 0; p < 2; p++) {
        // A bot's watch is kept at 0, so that a person taking over starts with a fresh one.
        if (p == 1 && p2_is_bot()) {
            s_turn[p].t0 = 0;
            continue;
        }
        turn_player(p, character_of(p), now);
    }
}

void vs_held_watch() {
    if (set("MK_VS_NOFREE")) return;
    const uint32_t now = coop_now();
    // Unlike the turn fix, this watches player 2 even when he is a bot.
    for (int p = 0; p < 2; p++)
        if (const uint32_t c = character_of(p)) held_player(p, c, now);
}

void vs_stuck_reset_for_tests() {
    s_jig = {};
    s_un = {};
    for (turn_watch& w : s_turn) w = {};
    for (held_watch& w : s_held) w = {};
}
