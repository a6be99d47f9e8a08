// The co-op status report, written once a second by the frame driver while
// co-op runs: the players of a game of three or four, the once-a-second
// diagnostic switches, player 2 beside player 1 with port 1's input, with a
// camera the fight around them, and the counters of the step and the
// context, cleared once printed.
#include "mods/coop/status_report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_frame_driver.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_words.h"
#include "mods/fixes/game_words.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kSetPosition = 0x000865D0;
constexpr uint32_t kCurrentHero = 0x000D2310;
constexpr uint32_t kExperienceOfRecord = 0x004AB628;  // f32 of record i at + 840 i
constexpr uint32_t kPorts = 0x006B2758, kPortBytes = 332;
constexpr uint32_t kPortHeld = 0x34, kPortStick = 0x14, kPortDevice = 0x144;
constexpr uint32_t kContactManager = 0x0049E8DC;
// counter_lines prints these as floats twice: player 2's saved values and the live ones.
constexpr uint32_t kStateWords[5] = {0x0043B168, 0x0043B170, 0x0043B194, 0x0043B1B0, 0x0043B1B8};
constexpr uint32_t kControlsOff = 0x0043B1C0;
// Character words.
constexpr uint32_t kPos = 0xF0, kFlags = 0x110, kRole = 0x114, kOwner = 0x11C, kHealth = 0x2FC;
constexpr uint32_t kState = 0x408, kLock = 0x464, kTracker = 0x494, kFlagsWord = 0x49C;
constexpr uint32_t kTrackerTarget = 0x98;
constexpr uint32_t kEnemy = 3;
// Larger than the distances compared with it, so the first living enemy replaces it. With no enemy
// the report prints 1000000000.0.
constexpr float kNone = 1e9f;

}  // namespace

// The report's own counters: the leash count last reported, the reports
// that reached the contact manager's step and the every-fifth step.
// The driver runs in slot 0: none of them is per player.
static uint32_t s_leash_reported;   // not per player
static uint32_t s_manager_reports;  // not per player
static uint32_t s_fifth_reports;    // not per player

namespace coop_report {

// Tests the range first, then the first and last byte for being mapped. The largest object asked
// for by size here, 1536 bytes, is shorter than a 4096-byte page and so touches two pages at most,
// both of which hold an end that is tested.
bool there(uint32_t object, uint32_t bytes) {
    if (object < 0x00010000u || object > 0x87FFFFFFu || bytes == 0) return false;
    // Sixty-four bits keep the sum from wrapping. An object at 0x87FFFFFE with 4 bytes ends at
    // 0x88000001 and is refused.
    const uint64_t last = static_cast<uint64_t>(object) + bytes - 1;
    return last <= 0x87FFFFFFu && fixes::readable(object) && fixes::readable(static_cast<uint32_t>(last));
}

// Addresses below 0x10000 also give 0, so a field can be read straight off a null pointer: word(0
// + 0x98) is 0.
uint32_t word(uint32_t address) { return there(address, 4) ? rd32(address) : 0u; }

// A take-over clock of 0 means none has happened. The test is strict, so with ms 0 at least one
// millisecond must have passed.
bool after_take_over(uint32_t now, uint32_t ms) { return coop_p2_t0 != 0 && now - coop_p2_t0 > ms; }

long switch_ms(const char* name) {
    const char* v = mk_getenv(name);
    // Text without a leading number gives 0, which the timed switches treat as "at once"; a
    // negative number leaves them off, like an unset switch.
    return v ? std::strtol(v, nullptr, 10) : -1;
}

void put_at(uint32_t character, float x, float y, float z) {
    uint32_t args[3];
    const float xyz[3] = {x, y, z};
    // The call takes 32-bit words, so the bits are copied unchanged: 1.0f goes over as 0x3F800000.
    // A cast would pass the integer 1.
    for (int i = 0; i < 3; i++) std::memcpy(&args[i], &xyz[i], 4);
    mk_gcall(kSetPosition, character, 3, args);
}

bool living_enemy(uint32_t c) {
    // there() comes first because the reads after it are unchecked. The health is compared as
    // signed: 0xFFFFFFFF is -1 and counts as dead, where an unsigned test would take it for alive.
    return there(c, 0x500) && rd32(c + kRole) == kEnemy && static_cast<int32_t>(rd32(c + kHealth)) > 0 &&
           mk_coop_player_of(c) == 0;
}

// Leaves height out and checks nothing, so both objects must be known to be readable up to their
// positions.
float plane_distance(uint32_t a, uint32_t b) {
    const float dx = rdf(a + kPos) - rdf(b + kPos), dy = rdf(a + kPos + 4) - rdf(b + kPos + 4);
    return std::sqrt(dx * dx + dy * dy);
}

uint32_t contiguous_end() { return XBOX_CONTIG_VA + XBOX_CONTIG_BYTES; }

}  // namespace coop_report

using namespace coop_report;

namespace {

struct position {
    float x = 0, y = 0, z = 0;
};
// Gives 0, 0, 0 for a character that cannot be read, so report lines can print him without a test
// of their own.
position at(uint32_t c) {
    if (!there(c, kPos + 12)) return {};
    return {rdf(c + kPos), rdf(c + kPos + 4), rdf(c + kPos + 8)};
}
int32_t health(uint32_t c) { return there(c, 0x500) ? static_cast<int32_t>(rd32(c + kHealth)) : 0; }
// Needs no test for a missing tracker: 0 + 0x98 lies below the range word() accepts and comes back
// as 0, meaning no target.
uint32_t tracker_target(uint32_t c) {
    const uint32_t tracker = there(c, 0x500) ? rd32(c + kTracker) : 0;
    return word(tracker + kTrackerTarget);
}
double d(float v) { return static_cast<double>(v); }

// The player index (0 to 3) whose character `target` is, -1 none.
int player_index(uint32_t target) {
    // Turns away 0 before the comparison, so an enemy without a target cannot match a player who
    // has no character.
    if (target < 0x10000u) return -1;
    const int n = mk_coop_nplayers();
    for (int p = 0; p < n && p < 4; p++)
        if (coop_hero_n(p) == target) return p;
    return -1;
}

// The hero record's level experience in slot `slot`'s image.
float slot_experience(int slot) {
    float xp = 0;
    coop_slot_peek(slot, coop_s2 + kCoopRecordAt + 0x90, &xp, sizeof xp);
    return xp;
}

// Player 1's experience comes from the game's own record table, the extra players' from their slot
// images. The line is built in pieces in one buffer, and its length is tested before each further
// piece.
void four_players_line() {
    const uint32_t i = mk_gcall(kCurrentHero, 0, 0, nullptr);
    // The index comes from a game call, so one of 16 or more prints 0 and does not read past the
    // records.
    const float xp = i < 16 ? rdf(kExperienceOfRecord + coop_words::kHeroRecordBytes * i) : 0.0f;
    const uint32_t p1 = coop_first_char;
    const position p = at(p1);
    char line[768];
    int n = std::snprintf(line, sizeof line, "[COOP4] t %u P1 xp %.0f %.1f %.1f %.1f hp %d", coop_now(), d(xp), d(p.x),
                          d(p.y), d(p.z), health(p1));
    const int players = mk_coop_nplayers();
    // n can exceed the buffer after a cut piece; the test keeps `sizeof line - n` from wrapping.
    // Player index k uses slot k - 1, so player 2 reads slot 0.
    for (int k = 1; k < players && n < static_cast<int>(sizeof line); k++) {
        const uint32_t c = coop_hero_n(k);
        const position q = at(c);
        n += std::snprintf(line + n, sizeof line - n, " | P%d %08X %.1f %.1f %.1f hp %d st %u xp %.0f", k + 1, c,
                           d(q.x), d(q.y), d(q.z), health(c), there(c, 0x500) ? rd32(c + kState) : 0u,
                           d(slot_experience(k - 1)));
    }
    int on_each[4] = {};
    uint32_t first_on_p1 = 0;
    for (int j = 0; j < coop_nchars && j < kCoopChars; j++) {
        const uint32_t e = coop_chars[j];
        if (!living_enemy(e)) continue;
        const int target = player_index(tracker_target(e));
        // Enemies with no target, or with one that is no player's character, are left out of the
        // four counts.
        if (target < 0) continue;
        on_each[target]++;
        if (target == 0 && !first_on_p1) first_on_p1 = e;
    }
    if (n < static_cast<int>(sizeof line))
        n += std::snprintf(line + n, sizeof line - n, " | enemies on each %d %d %d %d", on_each[0], on_each[1],
                           on_each[2], on_each[3]);
    if (first_on_p1 && n < static_cast<int>(sizeof line)) {
        const position e = at(first_on_p1);
        // living_enemy has already shown 0x500 bytes of this enemy to be readable, so his state
        // needs no further check.
        std::snprintf(line + n, sizeof line - n, " | one on P1 %08X at %.2f %.2f st %u", first_on_p1, d(e.x), d(e.y),
                      rd32(first_on_p1 + kState));
    }
    mk_dbg("%s\n", line);
}

// Some of these switches change the game, such as p2_at, p1_down_at and pick_test. They run before
// the player lines are read, so a health of 300 written by pick_test shows in the same report.
// pick_test also comes before ammo_log, which then prints the ammunition it set.
void once_a_second_switches(uint32_t now) {
    padrec_log();
    state_dump();
    diff23(now);
    msgq_stat();
    weapon_distances();
    fire_areas(now);
    weapon_visibility();
    prop_scan(now);
    p2_at(now);
    hud_lists(now);
    foe_revive(now);
    foe_death_log();
    p1_down_at(now);
    pick_test(now);
    ammo_log();
}

void players_line(uint32_t now, uint32_t p1, uint32_t p2) {
    const position a = at(p1), b = at(p2);
    // Ports count from 0, so this is the second record, at 0x006B28A4.
    const uint32_t port = kPorts + kPortBytes;
    mk_dbg("[COOP2] t %6u  P1 %.2f %.2f %.2f hp %d | P2 %.2f %.2f %.2f hp %d +49C %08X | port1 h %08X stick %.2f %.2f "
           "held %08X\n",
           now - coop_p2_t0, d(a.x), d(a.y), d(a.z), health(p1), d(b.x), d(b.y), d(b.z), health(p2),
           word(p2 + kFlagsWord), rd32(port + kPortDevice), d(rdf(port + kPortStick)), d(rdf(port + kPortStick + 4)),
           rd32(port + kPortHeld));
}

// Report step 4: the fight around both players, with a current camera.
void fight_lines(uint32_t p1, uint32_t p2, uint32_t camera) {
    // The count runs on over the whole session, so the line appears when it has changed since the
    // last one printed.
    if (coop_leash_stops != s_leash_reported) {
        s_leash_reported = coop_leash_stops;
        mk_dbg("[COOPLEASH] stopped at the leash on %u steps so far\n", coop_leash_stops);
    }
    // One pass over the living enemies gathers both nearest distances, the enemy nearest player 2,
    // the target counts and the total health. The lines further down use these, and so does
    // test_near.
    float near1 = kNone, near2 = kNone;
    uint32_t nearest2 = 0;
    int on_p1 = 0, on_p2 = 0, on_other = 0, on_nobody = 0, living = 0;
    int32_t total_health = 0;
    for (int j = 0; j < coop_nchars && j < kCoopChars; j++) {
        const uint32_t e = coop_chars[j];
        if (!living_enemy(e)) continue;
        living++;
        total_health += health(e);
        const float d1 = plane_distance(e, p1), d2 = plane_distance(e, p2);
        if (d1 < near1) near1 = d1;
        if (d2 < near2) {
            near2 = d2;
            nearest2 = e;
        }
        // A readable target that is neither p1 nor p2 counts as "another", which takes in players
        // 3 and 4. A missing tracker gives 0 and counts as "nobody".
        const uint32_t target = tracker_target(e);
        if (target == p1)
            on_p1++;
        else if (target == p2)
            on_p2++;
        else if (target >= 0x10000u)
            on_other++;
        else
            on_nobody++;
    }
    mk_dbg("[COOPNEAR] nearest enemy: from P1 %.1f, from P2 %.1f\n", d(near1), d(near2));
    for (int j = 0; j < coop_nchars && j < kCoopChars; j++) {
        const uint32_t e = coop_chars[j];
        if (living_enemy(e) && tracker_target(e) == p2)
            mk_dbg("[COOPEDIST] %08X %s on P2 at %.1f, hp %d st %u\n", e, coop_nm(e), d(plane_distance(e, p2)),
                   health(e), rd32(e + kState));
    }
    // The trackers go through word(), so a missing one prints zeros at +30 and +34. The
    // characters' own words are read directly, since the caller has checked 0x500 bytes of both.
    const uint32_t t1 = word(p1 + kTracker), t2 = word(p2 + kTracker);
    mk_dbg("[COOPEAGGRO] enemies on P1 %d, on P2 %d, on another %d, on nobody %d | P1 hp %d st %u tracker +30 %08X +34 "
           "%08X hits %d +49C %08X +110 %08X | P2 hp %d st %u tracker +30 %08X +34 %08X hits %d +49C %08X +110 %08X | "
           "switches to P1 %u to P2 %u sets %u\n",
           on_p1, on_p2, on_other, on_nobody, health(p1), rd32(p1 + kState), word(t1 + 0x30), word(t1 + 0x34),
           coop_herohits[0], rd32(p1 + kFlagsWord), rd32(p1 + kFlags), health(p2), rd32(p2 + kState), word(t2 + 0x30),
           word(t2 + 0x34), coop_herohits[1], rd32(p2 + kFlagsWord), rd32(p2 + kFlags), coop_thr_switch[0],
           coop_thr_switch[1], coop_thr_set);
    mk_coop_box_dump();
    mk_coop_bt_dump();
    // Printed on the first two reports that get this far, then not again until the counters are
    // reset.
    if (s_manager_reports < 2) {
        s_manager_reports++;
        const uint32_t m = rd32(kContactManager);
        if (there(m, 32))
            mk_dbg("[COOPMGR] contact manager %08X: %08X %08X %08X %08X %08X %08X %08X %08X\n", m, rd32(m),
                   rd32(m + 4), rd32(m + 8), rd32(m + 12), rd32(m + 16), rd32(m + 20), rd32(m + 24), rd32(m + 28));
        else
            mk_dbg("[COOPMGR] contact manager %08X: none\n", m);
    }
    mk_dbg("[COOPFLAGS] P1 +110 %08X +49C %08X locks %u %u | P2 +110 %08X +49C %08X locks %u %u | controls off %u "
           "depth %u\n",
           rd32(p1 + kFlags), rd32(p1 + kFlagsWord), rd8(p1 + kLock), rd8(p1 + kLock + 1), rd32(p2 + kFlags),
           rd32(p2 + kFlagsWord), rd8(p2 + kLock), rd8(p2 + kLock + 1), rd8(kControlsOff),
           static_cast<unsigned>(coop_depth));
    // These are the players' own targets. One without a target prints role 0 and health 0, because
    // word() refuses the low address.
    const uint32_t g1 = tracker_target(p1), g2 = tracker_target(p2);
    mk_dbg("[COOPTGT] P1 on %08X %s role %u hp %d | P2 on %08X %s role %u hp %d\n", g1, coop_nm(g1),
           word(g1 + kRole), static_cast<int32_t>(word(g1 + kHealth)), g2, coop_nm(g2), word(g2 + kRole),
           static_cast<int32_t>(word(g2 + kHealth)));
    // Runs after the enemy lines, which thus show the distances from before the move. The camera
    // line below reads the positions again and so follows it.
    test_near(near2, nearest2);
    mk_dbg("[COOPFIGHT] weapon-owner queries %u, on player 2's %u\n", coop_ispw_all, coop_ispw_p2);
    // -1 stays where there are fewer than three copies, or where a copy or its owner cannot be
    // read.
    float copy_distance[3] = {-1, -1, -1};
    for (int i = 0; i < 3 && i < coop_nwpn; i++) {
        const uint32_t copy = coop_wpn_copy[i];
        const uint32_t owner = word(copy + kOwner);
        if (there(copy, kPos + 12) && there(owner, kPos + 12)) copy_distance[i] = plane_distance(copy, owner);
    }
    mk_dbg("[COOPFIGHT] P2 st %u | copies from their owners %.2f %.2f %.2f | enemies %d with %d health | pad 2 held "
           "%08X\n",
           rd32(p2 + kState), d(copy_distance[0]), d(copy_distance[1]), d(copy_distance[2]), living, total_health,
           rd32(kPorts + kPortBytes + kPortHeld));
    // The caller asked for 0x48 bytes of the camera, which is just enough for the four bytes at
    // +44.
    const float lx = rdf(camera + 0x40), ly = rdf(camera + 0x44);
    const position a = at(p1), b = at(p2);
    // With the players at x 0 and 10 the middle is 5; a camera looking there prints 0 from the
    // middle and 5 from each player.
    const float mx = (a.x + b.x) * 0.5f, my = (a.y + b.y) * 0.5f;
    mk_dbg("[COOPCAM2] look at %.2f %.2f: from P1 %.2f, from P2 %.2f, from the middle %.2f | players %.2f apart\n",
           d(lx), d(ly), d(std::hypot(lx - a.x, ly - a.y)), d(std::hypot(lx - b.x, ly - b.y)),
           d(std::hypot(lx - mx, ly - my)), d(std::hypot(a.x - b.x, a.y - b.y)));
}

// Report step 5: the step's and the context's counters.
void counter_lines() {
    mk_dbg("[COOP2]          steps %u enters %u leaves %u depth %d\n", coop_n_step, coop_n_enter, coop_n_leave,
           static_cast<int>(coop_depth));
    mk_coop_trace_dump();
    mk_coop_p1_dump();
    // Counted up before the test, so the first such dump comes with the fifth report and the next
    // with the tenth.
    if (++s_fifth_reports % 5 == 0) {
        mk_coop_weapon_methods_dump();
        mk_coop_brainmsg_dump();
    }
    for (int i = 0; i < coop_mvn && i < kCoopMvEntries; i++)
        mk_dbg("[COOP2]          P2 moved by %08X: %u calls, sum of squared steps %.4f\n", coop_mv[i].fn,
               coop_mv[i].calls, d(coop_mv[i].sum));
    // Emptied after printing, so each report's calls and sums cover the time since the one before.
    // The step, enter and leave counts printed above are left as they are.
    coop_mvn = 0;
    float saved[5], live[5];
    for (int i = 0; i < 5; i++) {
        // Player 2's values come from his saved block as raw bits, hence the copy into a float.
        // Player 1's are read from the live game words, which works while the report runs outside
        // player 2's context.
        const uint32_t bits = coop_blk_val(1, kStateWords[i]);
        std::memcpy(&saved[i], &bits, 4);
        live[i] = rdf(kStateWords[i]);
    }
    mk_dbg("[COOP2]          P2 state 43B168 %.3f 43B170 %.3f 43B194 %.3f 43B1B0 %.3f 43B1B8 %.3f | P1 %.3f %.3f %.3f "
           "%.3f %.3f\n",
           d(saved[0]), d(saved[1]), d(saved[2]), d(saved[3]), d(saved[4]), d(live[0]), d(live[1]), d(live[2]),
           d(live[3]), d(live[4]));
}

}  // namespace

// Runs the switches whether or not both characters exist. The lines that compare the players need
// both, the fight lines also a readable camera, and the counters just player 2.
void coop_status_report() {
    const uint32_t now = coop_now();
    if (mk_coop_nplayers() > 2 && coop_mode() == 3) four_players_line();
    once_a_second_switches(now);
    // Fetched after the switches have run, so the lines below use the characters as the switches
    // left them.
    const uint32_t p1 = coop_first_char, p2 = coop_p2;
    // players_line and fight_lines read both characters without further checks and rely on this
    // test of 0x500 bytes.
    const bool both = there(p2, 0x500) && there(p1, 0x500);
    if (both) players_line(now, p1, p2);
    const uint32_t camera = rd32(coop_words::kCameraActor);
    if (both && there(camera, 0x48)) fight_lines(p1, p2, camera);
    if (there(p2, 0x500)) counter_lines();
}

void coop_status_report_reset_for_tests() {
    s_leash_reported = 0;
    s_manager_reports = 0;
    s_fifth_reports = 0;
    tests_reset();
    dumps_reset();
}
