// The push-loop watch. Two heroes that overlap are pushed back and forth by
// the game's own character messages in tiny steps, so that one stays in
// place while the game believes him moving; a hero can also sink under the
// ground or walk on the spot against something the game does not report.
// One record per hero (vs_pl, shared with the co-op combat's message
// handler) tells these apart and frees him.
#include "mods/versus/vs_pushloop.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_stuck.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kPos = 0xF0, kFacing = 0x70, kHealth = 0x2FC, kState = 0x408;
constexpr uint32_t kBlockA = 0x428, kBlockB = 0x42C, kTurn = 0x164, kTurnA = 0x34, kTurnB = 0x38;
// Covers the last character word used here, kBlockB at 0x42C, along with the position copies
// vs_place writes, which end at 0x634.
constexpr uint32_t kCharacterBytes = 0x634;
constexpr uint32_t kWalking = 10;
constexpr int kExpired = 30;
constexpr int kHeroes = 4;

constexpr uint32_t kWindowFrames = 3, kHistoryMs = 1500, kWalkGoneMs = 800, kWalkMs = 3001;
constexpr uint32_t kExpireMs = 800, kCaughtBackMs = 2000, kSunkBackMs = 1000;
constexpr float kCaughtMoved = 1.25f, kProbeUp = 3.0f, kProbeDepth = 14.0f, kSunkBelow = 1.5f, kGroundNear = 1.0f;
constexpr float kOtherNear = 7.0f, kOtherClose = 3.5f, kOtherAhead = 0.3f, kWalkFar = 1.5f, kGoodFar = 0.5f;
constexpr float kPushed2 = 0.36f;
constexpr uint32_t kTestMs = 4000, kTestLineMs = 1001;

bool set(const char* name) { return mk_getenv(name) != nullptr; }
// In these states a hero is not judged as sunk or walking in place, and his position is not noted
// as good ground.
bool excluded(uint32_t state) { return state == 32 || (state >= 44 && state <= 49) || state == 52; }
// Read as signed, so a health driven below zero counts as dead and not as a huge value.
int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
bool alive(uint32_t c) { return fixes::there(c, kCharacterBytes) && health_of(c) >= 1; }

struct Xyz {
    float x, y, z;
};
Xyz position(uint32_t c) { return {rdf(c + kPos), rdf(c + kPos + 4), rdf(c + kPos + 8)}; }
float plane(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

// The [VSTURN] memory of each record, and the test hold of MK_VS_PLTEST.
struct turn_seen {
    uint32_t character, state;
    float a, b;
};
turn_seen s_turn_seen[kVsPushRecords];  // not per player: by record
struct pl_test {
    uint32_t first;   // the first frame of the watch (clock | 1)
    bool held;        // the fixed point is taken
    float x, y, z;
    uint32_t line_t;  // the last [VSPL] line
};
pl_test s_test;  // not per player: player 1 alone

// The log's player number: 1 for player 1, slot + 2 for an extra player.
int player_number(uint32_t c, int hero) {
    // The slot comes first, because the hero index passed for the live slot's player is fixed at 1
    // and need not match his own number.
    const int slot = coop_slot_of(c);
    if (slot >= 0) return slot + 2;
    if (c == coop_first_char) return 1;
    return hero + 1;
}

// Writes the position raw, without a ground probe, so the test can hold a hero at exactly one
// point. put_back goes through vs_place instead.
void set_at(uint32_t c, float x, float y, float z) {
    wrf(c + kPos, x);
    wrf(c + kPos + 4, y);
    wrf(c + kPos + 8, z);
    vs_copies_to_position(c);
}

// The height passed in is mainly where vs_place begins its probe: when it finds ground, the hero
// ends a little above that ground and not at z.
void put_back(uint32_t c, float x, float y, float z) {
    const float point[3] = {x, y, z};
    vs_place(c, point);
    vs_copies_to_position(c);
}

// The counts of both windows and the two timers go; the good ground, the history and the walk
// timer stay. stuck_t goes only when with_mark is set, after the hero has been set back.
void clear_counts(VsPushLoop& r, bool with_mark) {
    r.pushes = r.pushes_prev = r.frames = r.frames_prev = 0;
    r.caught_t = r.sunk_t = 0;
    if (with_mark) r.stuck_t = 0;
}

void turn_log(int i, uint32_t c, int number) {
    const uint32_t turn = rd32(c + kTurn);
    // The turn object hangs off a pointer in the character, so it is checked up to the last float
    // read.
    if (!fixes::there(turn, kTurnB + 4)) return;
    const uint32_t state = rd32(c + kState);
    const float a = rdf(turn + kTurnA), b = rdf(turn + kTurnB);
    turn_seen& seen = s_turn_seen[i];
    // One line per change: the same character with the same state and both floats equal prints
    // nothing.
    if (seen.character == c && seen.state == state && seen.a == a && seen.b == b) return;
    seen = {c, state, a, b};
    mk_dbg("[VSTURN] P%d state %u turn %.3f %.3f\n", number, state, double(a), double(b));
}

// Player 1 held at a fixed point for 4 s, from the switch's milliseconds
// after the watch's first frame, with two extra small pushes a frame.
void hold_test(VsPushLoop& r, uint32_t c, uint32_t now, int slot) {
    const uint32_t from = static_cast<uint32_t>(std::strtoul(mk_getenv("MK_VS_PLTEST"), nullptr, 10));
    if (s_test.first == 0) s_test.first = now | 1;
    const uint32_t since = coop_age(now, s_test.first);
    // A half-open span: with the switch at 2000, the hold runs from 2000 up to 5999 ms after the
    // first frame.
    if (since < from || since - from >= kTestMs) return;
    if (!s_test.held) {
        const Xyz at = position(c);
        // The point is taken once, when the hold begins; taken each frame, it would follow the
        // hero and hold nothing.
        s_test = {s_test.first, true, at.x, at.y, at.z, 0};
    }
    set_at(c, s_test.x, s_test.y, s_test.z);
    // Two pushes for one frame lie well over the 0.6 a frame that caught_rule asks for.
    r.pushes += 2;
    if (s_test.line_t != 0 && now - s_test.line_t < kTestLineMs) return;
    s_test.line_t = now | 1;
    mk_dbg("[VSPL] P1 slot %d win %u/%u prev %u/%u d %.1f caught %d since %u good %d\n", slot, r.pushes, r.frames,
           r.pushes_prev, r.frames_prev, double(r.moved), r.caught_t != 0 ? 1 : 0,
           r.caught_t ? coop_age(now, r.caught_t) : 0u, static_cast<int>(r.ground_ok));
}

// Judges by the last full window, at least 3 frames with pushes in 60 percent of them: 6 in 10
// frames pass, 5 don't. The running window can only veto, once it has over 5 frames and pushes in
// fewer than half. He must also have moved less than 1.25, which the test switch waives.
bool caught_rule(const VsPushLoop& r, bool test) {
    return r.frames_prev >= kWindowFrames && r.pushes_prev * 10 >= r.frames_prev * 6 &&
           !(r.frames > 5 && r.pushes * 2 < r.frames) && (r.moved < kCaughtMoved || test);
}

// Another hero near enough to explain walking on the spot.
bool someone_in_the_way(uint32_t c, const Xyz& at) {
    // Within 3.5 units another hero counts in any direction; from there to 7 only when he is
    // ahead, with a cosine above 0.3, about 72 degrees to either side. Facing (1, 0), one at (3,
    // 4) is 5 away with cosine 0.6 and counts; one at (0, 5) doesn't.
    const float fx = rdf(c + kFacing), fy = rdf(c + kFacing + 4), fl = plane(fx, fy);
    for (int h = 0; h < kHeroes; h++) {
        const uint32_t o = coop_hero_n(h);
        if (o == c || !alive(o)) continue;
        const Xyz other = position(o);
        const float dx = other.x - at.x, dy = other.y - at.y, d = plane(dx, dy);
        if (!(d < kOtherNear)) continue;
        if (d < kOtherClose) return true;
        if (fl >= 0.01f && d > 0.0f && (fx * dx + fy * dy) / (fl * d) > kOtherAhead) return true;
    }
    return false;
}

// Keeps one anchor point and its time. Leaving the anchor by more than 1.5 units starts it anew;
// staying near it for 3 seconds while trying to walk sets the hero back.
void walk_watch(VsPushLoop& r, uint32_t c, int number, bool player1, uint32_t state, const Xyz& at, uint32_t now) {
    if (state == kWalking) r.state10_t = now | 1;
    bool off = excluded(state) || set("MK_VS_NOWALKFREE");
    // When state 10 is over 800 ms old, the walk can only be shown by the stick, which is read for
    // player 1 alone and must be pushed beyond 0.6 (0.36 is its square).
    if (!off && (r.state10_t == 0 || coop_age(now, r.state10_t) >= kWalkGoneMs)) {
        const VsStickXY stick = vs_player_stick(0);
        off = !(player1 && stick.x * stick.x + stick.y * stick.y > kPushed2);
    }
    if (off || someone_in_the_way(c, at)) {
        // Another hero in the way explains standing still, so the time starts from zero and
        // doesn't add up across such stretches.
        r.walk_t = 0;
        return;
    }
    if (r.walk_t != 0 && plane(at.x - r.walk_pos[0], at.y - r.walk_pos[1]) <= kWalkFar) {
        if (coop_age(now, r.walk_t) < kWalkMs) return;
        // The newest point comes first, so he goes back no farther than needed; points within 1.5
        // units are skipped, as they would leave him at the same obstacle.
        for (uint32_t k = 0; k < r.history_n && k < 4; k++) {
            const float* h = r.history[k];
            if (!(plane(h[0] - at.x, h[1] - at.y) > kWalkFar)) continue;
            put_back(c, h[0], h[1], h[2] + kGoodFar);
            const Xyz to = position(c);
            mk_dbg("[VS] P%d walked in place 3 s at %.1f %.1f %.1f (state %u): set back at %.1f %.1f %.1f%s\n", number,
                   double(at.x), double(at.y), double(at.z), state, double(to.x), double(to.y), double(to.z), "");
            // The remaining points were noted before the move, so new ones have to be gathered
            // before he can be set back this way again.
            r.history_n = 0;
            break;
        }
        // Reset even when no point was far enough, so the next attempt comes after another full
        // wait and not every frame.
        r.walk_t = 0;
        return;
    }
    r.walk_t = now | 1;
    r.walk_pos[0] = at.x;
    r.walk_pos[1] = at.y;
}

// One frame for one hero, from the mildest remedy to the strongest: note good ground, free him
// from walking in place, send the expired input, set him back.
void watch(uint32_t c, int hero, uint32_t now) {
    // With all records taken he goes unwatched this frame.
    const int i = vs_pl_find(c);
    if (i < 0) return;
    VsPushLoop& r = vs_pl[i];
    const int number = player_number(c, hero);
    if (set("MK_VS_TURNLOG")) turn_log(i, c, number);
    vs_pl_roll(i);
    r.frames += 1;
    const bool test = set("MK_VS_PLTEST");
    if (test && c == coop_first_char) hold_test(r, c, now, coop_slot_cur);

    const bool caught = caught_rule(r, test);
    if (caught) r.stuck_t = now | 1;

    const Xyz at = position(c);
    const uint32_t state = rd32(c + kState);
    // Probes from 3 above the feet, so ground that he has sunk below by less than that is still
    // found.
    const float g = mk_vs_ground_below(at.x, at.y, at.z + kProbeUp, kProbeDepth);
    const bool ground = !std::isnan(g);
    // With ground at 10 he counts as sunk below 8.5. Without ground under the probe he is never
    // sunk, as there is nothing to measure against.
    const bool sunk = ground && at.z < g - kSunkBelow && !excluded(state);
    // Only a spot where he stands within 1 unit of walkable ground, neither caught nor sunk, is
    // worth returning to.
    if (!caught && !sunk && ground && std::fabs(at.z - g) < kGroundNear && !excluded(state) &&
        vs_union_walk(at.x, at.y) == 1) {
        r.candidate[0] = at.x, r.candidate[1] = at.y, r.candidate[2] = at.z;
        r.candidate_ok = 1;
    }
    // Sampled every 1.5 seconds and not each frame, so the four history points reach back over a
    // stretch of his path instead of crowding round his last steps.
    if (!caught && !sunk && now - r.ground_t >= kHistoryMs) {
        r.ground_t = now;
        if (r.candidate_ok) {
            std::memcpy(r.ground, r.candidate, sizeof r.ground);
            r.ground_ok = 1;
            // The three newest points move down one and the oldest falls out; the ranges overlap,
            // hence memmove.
            std::memmove(r.history[1], r.history[0], 3 * sizeof r.history[0]);
            std::memcpy(r.history[0], r.candidate, sizeof r.history[0]);
            if (r.history_n < 4) r.history_n++;
        }
    }
    walk_watch(r, c, number, c == coop_first_char, state, at, now);

    // Once he is free, the expired input may be sent again the next time he is caught.
    if (!caught) r.caught_t = 0, r.expired_sent = 0;
    else if (r.caught_t == 0) r.caught_t = now | 1;
    if (!sunk) r.sunk_t = 0;
    else if (r.sunk_t == 0) r.sunk_t = now | 1;
    if (r.caught_t != 0 && !r.expired_sent && coop_age(now, r.caught_t) >= kExpireMs) {
        // Marked as sent, so the input goes out once per capture while the 2 second limit keeps
        // running.
        r.expired_sent = 1;
        wrf(c + kBlockA, 0.0f);
        wrf(c + kBlockB, 0.0f);
        // The health is saved and written back round the state change, so the change can't cost or
        // give him any.
        const uint32_t health = rd32(c + kHealth);
        coop_hero_state(c, kExpired);
        wr32(c + kHealth, health);
        mk_dbg("[VS] P%d caught in the game's pushes in state %u: INP_EXPIRED (state now %u)\n", number, state,
               rd32(c + kState));
    }
    // Being caught is given 2 seconds, which leaves the expired input 1.2 seconds to work; being
    // sunk gets 1 second.
    const bool caught_long = r.caught_t != 0 && coop_age(now, r.caught_t) > kCaughtBackMs;
    const bool sunk_long = r.sunk_t != 0 && coop_age(now, r.sunk_t) > kSunkBackMs;
    if (!caught_long && !sunk_long) return;
    float to[3];
    // For a caught hero the noted ground must lie more than 0.5 away, or he would be put back into
    // the same pushes. A sunk hero may return to the same spot, since only his height is wrong.
    if (r.ground_ok && (sunk || plane(r.ground[0] - at.x, r.ground[1] - at.y) > kGoodFar)) {
        to[0] = r.ground[0], to[1] = r.ground[1], to[2] = r.ground[2] + kGoodFar;
    } else {
        // An index outside 0 to 3 counts as player 2. There are start positions for four heroes
        // but only two spots, so heroes 2 and 3 fall back on spots 0 and 1.
        const int entry = hero >= 0 && hero < kHeroes ? hero : 1;
        const float* start = vs_rs_ok ? vs_rs_pos[entry] : vs_spot[entry & 1];
        to[0] = start[0], to[1] = start[1], to[2] = start[2] + 1.0f;
    }
    put_back(c, to[0], to[1], to[2]);
    mk_dbg("[VS] P%d %s at %.1f %.1f %.1f (ground %.2f, state %u): set back on good ground at %.1f %.1f %.1f\n", number,
           caught_long ? "caught in the game's pushes" : "sunk under the ground", double(at.x), double(at.y),
           double(at.z), double(g), state, double(to[0]), double(to[1]), double(to[2]));
    // The old candidate was noted before he got stuck, so a new one must be earned after the move.
    r.candidate_ok = 0;
    clear_counts(r, true);
}

}  // namespace

int vs_pl_find(uint32_t character) {
    if (character == 0) return -1;
    for (int i = 0; i < kVsPushRecords; i++)
        if (vs_pl[i].character == character) return i;
    // A free record is taken only after the whole table has been searched, so a character can't
    // get a second one further down.
    for (int i = 0; i < kVsPushRecords; i++) {
        if (vs_pl[i].character != 0) continue;
        // The whole record is cleared, so nothing of an earlier character reaches the new one.
        std::memset(&vs_pl[i], 0, sizeof vs_pl[i]);
        vs_pl[i].character = character;
        return i;
    }
    return -1;
}

void vs_pushloop_frame() {
    if (!set("MK_VS_STUCKFIX") || set("MK_VS_KEEPPUSH")) return;
    // Outside state 0 the counts are dropped, so pushes from before a pause don't mix with those
    // after it; stuck_t is left as it is.
    if (!(vs_have & 1) || vs_state != 0) {
        for (VsPushLoop& r : vs_pl) clear_counts(r, false);
        return;
    }
    const uint32_t now = coop_now();
    for (int h = 0; h < kHeroes; h++) {
        const uint32_t c = coop_hero_n(h);
        if (!alive(c) || coop_hero_down_n(h)) continue;
        watch(c, h, now);
    }
    // The live slot's player may be someone other than hero 1; when they are the same, the test
    // keeps his frame from being counted twice.
    if (coop_p2 != coop_hero_n(1) && alive(coop_p2)) watch(coop_p2, 1, now);
}

void vs_pushloop_reset_for_tests() {
    for (turn_seen& s : s_turn_seen) s = {};
    s_test = {};
}
