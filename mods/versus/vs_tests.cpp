// Test and diagnostic switches of the versus frame. Each test acts once while
// a round is fought, when more than its value in milliseconds has passed
// since "FIGHT!"; the logs write at their own periods.
#include "mods/versus/vs_tests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/collision_mesh.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/pathmaps.h"
#include "mods/coop_combat/weapon_copies.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/achievements.h"
#include "mods/versus/vs_awards.h"
#include "mods/versus/vs_dumps.h"
#include "mods/versus/vs_guard.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_sylvar.h"
#include "mods/versus/vs_walkto.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"
#include "window/notices.h"
#include "window/present_request.h"

namespace {

// Characters' fields.
constexpr uint32_t kPos = 0xF0, kFacing = 0x70, kHead = 0x100, kFlags = 0x110, kSubObject = 0x168, kKind = 0x114,
                   kAmmo = 0x304, kPathmap = 0x2EC, kHealth = 0x2FC,
                   kDamageWord = 0x3F0, kState = 0x408;
// The span ends just past kState, the highest of the field offsets above (0x408 + 4 = 0x40C). Once
// readable() has accepted a character, each of those fields can be read without another check. A
// field added beyond kState needs this constant raised or a check of its own.
constexpr uint32_t kCharacterBytes = kState + 4;
constexpr uint32_t kEnemyKind = 3;
constexpr uint32_t kDieRoutine = 0x000838E0, kSetPositionMethod = 0x000865D0;
constexpr int kTakeDamage = 5;
// The enemy lists are walked to at most 64 entries. The health-drop log remembers 32 enemies, and
// one that finds no free pair is left out of that log.
constexpr int kListMax = 64, kHpPairs = 32;
constexpr uint32_t kPathRoomBit = 0x800;
constexpr uint32_t kCompareBytes = 1536, kSubCompareBytes = 512, kWatchedWords = 64;
constexpr uint32_t kWorldWord = 0x003C35A0, kWorldLow = 0x10000, kWorldHigh = 0x88000000u;
// A sector's box is seven words from +0x10: three floats of minimum, one word the code passes
// over, then three floats of maximum. That makes 7 * 4 = 0x1C bytes.
constexpr uint32_t kSectorCount = 0x10, kSectorTable = 0x100, kSectorBox = 0x10, kSectorBoxBytes = 0x1C;
constexpr uint32_t kMaxSectors = 64;
constexpr uint32_t kMusicEngineWord = 0x0043BCF8, kMusicDumpBytes = 512, kMusicDumpMs = 6000;
constexpr uint32_t kPathmapTable = 0x004204B0, kPathmaps = 256;
constexpr uint32_t kPmMin = 0x48, kPmMax = 0x58;
constexpr uint32_t kHeadMs = 100, kHdiffMs = 3000, kHwordsMs = 1000, kMatMs = 700, kDown4Ms = 700, kShotsMs = 1000,
                   kShieldBreakMs = 400;
constexpr int kShotsMax = 40;
// Props and collision.
constexpr uint32_t kPropClass = 0x00174980, kPropKind = 7, kPropName = 0x18;
constexpr uint32_t kCollisionBit = 0x20, kPropRoomBit = 0x100;
constexpr uint32_t kOutOfCollision = 0x000C67B0, kDeactivateSlot = 48;
constexpr float kSinkDepth = 300.0f;
constexpr uint32_t kObjectBytes = 0x300;
constexpr float kCollHalf = 20.0f, kCollAbove = 3.0f;
constexpr uint32_t kCollLogMs = 400, kCollWatchMs = 4000;
constexpr uint32_t kDumpMs = 3000;
constexpr uint32_t kDistMs = 500, kSecLogMs = 3000;
constexpr uint32_t kCameraWord = 0x0043B164, kCamEye = 0x50, kCameraBytes = 0x5C;
// These offsets reach past kCharacterBytes, so readable() alone does not cover them. kDistBytes is
// the highest one plus four (0x534 + 4 = 0x538), and dist_log checks that span separately.
constexpr uint32_t kDistFields[4] = {0x448, 0x504, 0x534, 0x2C8};
constexpr uint32_t kDistBytes = 0x538;
// Pickups.
constexpr int32_t kHealthKinds = 3;  // kinds 0 to 3 count as health
constexpr int32_t kPkHurt3 = 100, kPkHurt2 = 300;
constexpr uint32_t kPickStepMs = 1000;
constexpr int kToastW = 1280, kToastH = 720;
// Both ends belong to the window: the teleport acts from 2001 to 2599 ms after the round's start.
// A round first looked at after 2599 ms leaves the test armed for the window of a later round.
constexpr uint32_t kTpFrom = 2001, kTpTo = 2599, kP2AtMs = 2000;
constexpr float kTpBeside = 3.0f;
constexpr uint32_t kP2Arrows = 3;
constexpr int32_t kShieldBreakTake = 150;
// The walk-to test, the shield screenshots, the glide.
constexpr uint32_t kWalkToMs = 1500;
constexpr uint32_t kShieldShotFirstMs = 400, kShieldShotMs = 600, kShieldShotsForMs = 4000;
constexpr int kGlidePoints = 32;
constexpr float kGlideSpeed = 6.0f;        // units a second
// At 6 units a second the cap allows 0.6 units in one step. It also covers the time when no round
// was fought, since glide() does not refresh its clock then.
constexpr uint32_t kGlideStepMaxMs = 100;  // a long frame moves no farther than this
constexpr float kGlideAt = 0.05f;          // a route point this near is reached
// 262144 cells. The whole route search runs inside one frame and allocates one word per cell, so
// this bounds both its time and its memory.
constexpr uint32_t kGlideCellsMax = 512 * 512;
// Player 3's hit on a prop and the popup test.
constexpr uint32_t kPropMask = 0x574, kPropHit = 0x00091920;
constexpr uint32_t kHitRecordBytes = 128, kHitDamage = 0x14, kHitKind = 0x18, kHitAttacker = 0x1C;
constexpr int32_t kPropTestDamage = 100;
// The mask at +0x574 is the farthest field the prop test reads. One check of this span therefore
// covers the class, kind, position, health and mask of a candidate.
constexpr uint32_t kPropTestBytes = kPropMask + 4;
constexpr uint32_t kNamePopup = 0x000CCB30, kNameTestMs = 5000, kNameItem = 15;

constexpr uint32_t kPosMs = 500, kPosLongMs = 2000, kStateMs = 1000, kFoeLogMs = 2000, kDeadLogMs = 1500;
constexpr float kFoeLogReach = 15.0f, kFoeDieReach = 20.0f;
constexpr uint32_t kAchTestMs = 2000, kFoeHpMs = 2000, kFoeDieMs = 3000;
constexpr uint32_t kEndBannerMs = 6000;
constexpr int32_t kFoeKillDamage = 5000;

// All that the logs and tests remember between frames. Zero is the starting value throughout: a
// time of 0 means never written, a false flag means the test is still armed. Nothing here is
// cleared by a new round, so a test that has acted stays spent until vs_tests_reset_for_tests().
struct Memory {
    // Last writes of the periodic logs.
    uint32_t pos_t, pos_long_t, state_t, foe_t, dead_t;
    int32_t was_down[4];
    // The health-drop log's pairs {enemy, last health}.
    uint32_t hp_e[kHpPairs];
    // Valid only where hp_e at the same index is not 0. The two arrays are filled together, from
    // the front, and entries are not released.
    int32_t hp_h[kHpPairs];
    uint32_t head_t, hdiff_t, hwords_t, mat_t, down4_t, shots_t, shield_t;
    uint32_t words[kWatchedWords];
    bool words_seen, secbox, musdump, recdump, objdump, toastdump;
    bool props_set;
    uint32_t props_lv;
    bool coll;
    uint32_t coll_t0, coll_log_t;
    uint32_t dist_t, seclog_t, tour_t;
    int tour_n;
    bool pk4, pk3;
    // The index into vs_pk_out of the next pickup to try. It only moves forward, so a pickup that
    // was tried or skipped is not visited again.
    int pick_next;
    uint32_t pick_t;
    int shots;
    // The shield screenshots: the hit they follow, those taken since it,
    // the running number.
    uint32_t sh_hit;
    // sh_taken counts the time slots used up since the last blow, including those a long frame
    // jumped over. sh_n counts the pictures themselves and goes on across blows, so file names do
    // not repeat.
    int sh_taken, sh_n;
    bool pxprop;
    uint32_t name_t;
    // The tests that acted.
    bool ach, restart, end, round, foe_hp1, foe_kill, foe_die, tpto, p2at, down4, kick, tdm;
};
Memory s;  // not per player

// Player 1's glide through the points of MK_VS_GLIDE: read once, never reset
// by a round or a level.
struct Glide {
    int n = -1;  // points, -1 until read
    float pt[kGlidePoints][2];
    int leg;                   // the point glided to
    bool planned;              // the leg's route is made
    std::vector<float> route;  // x, y of each route point, the leg's point last
    size_t at;                 // the next route point
    uint32_t t;                // the last step's time
};
Glide s_glide;  // not per player: player 1's

// Kept apart from Memory so that vs_tests_reset_for_tests() does not lose the address: the block
// is not freed anywhere here, and a later test uses it again.
uint32_t s_hit_record;  // not per player: the prop test's hit, allocated once

// Presence is what counts: when mk_getenv returns any text the switch is on, whatever the text
// says. Functions that care about the value read it themselves.
bool set(const char* name) { return mk_getenv(name) != nullptr; }

// An unset variable or a text that does not start with a number gives 0, so the test acts as soon
// as more than 0 ms of the round have passed. A negative number turns into a huge unsigned one: -1
// becomes 4294967295, which no elapsed time exceeds.
uint32_t value_ms(const char* name) {
    const char* v = mk_getenv(name);
    return v ? static_cast<uint32_t>(std::atoi(v)) : 0u;
}

// The low-address test refuses null and small values before the range check. Code that reads a
// character's fields calls this first, since x_of, y_of and health_of do not check anything.
bool readable(uint32_t c) { return c >= 0x10000u && fixes::there(c, kCharacterBytes); }

// The order matters: the kind is read only after the whole character is known to be readable, so
// entries of coop_chars can be passed in unchecked.
bool is_enemy(uint32_t c) { return readable(c) && rd32(c + kKind) == kEnemyKind; }

int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }

// The game's count is brought into 0 to 64, so a negative count gives an empty loop and a larger
// one is cut off at the 64th entry.
int list_count() { return coop_nchars < 0 ? 0 : coop_nchars < kListMax ? coop_nchars : kListMax; }

// Reads without a check, so the caller must have checked the address. Props are passed in too, as
// they keep their position at the same offset.
float x_of(uint32_t c) { return rdf(c + kPos); }
float y_of(uint32_t c) { return rdf(c + kPos + 4); }

// The horizontal distance between two characters; -1 when one is missing.
float apart(uint32_t a, uint32_t b) {
    // Real distances are never negative, so -1 cannot be mistaken for one. Callers that compare
    // with a reach must also test d >= 0, or a missing character would count as very near.
    if (!readable(a) || !readable(b)) return -1.0f;
    const float dx = x_of(a) - x_of(b), dy = y_of(a) - y_of(b);
    return std::sqrt(dx * dx + dy * dy);
}

// Almost every test depends on this. Setting vs_state to anything but 0, as the match-end test
// does, stops them at once.
bool fought() { return (vs_have & 1) && vs_state == 0; }

// A once-only test is due: set, not yet acted, a round fought and more than
// its value past "FIGHT!".
bool due(const char* name, bool& done, uint32_t now, uint32_t after) {
    // The flag is set only after every condition has held, so asking too early costs nothing. The
    // comparison is strict: with a value of 1500 the test acts at 1501 ms at the earliest. The
    // unsigned subtraction stays right when the millisecond clock wraps. Callers put their own
    // conditions before this call when a failed condition should leave the test armed.
    if (done || !set(name) || !fought() || now - vs_round_t0 <= after) return false;
    done = true;
    return true;
}

bool every(uint32_t& last, uint32_t now, uint32_t period) {
    // A last time of 0 means never, so the first call passes at once. The stored time has its
    // lowest bit set so that it can never be 0 again: passing at 1000 stores 1001, and with a
    // period of 500 the next pass comes at 1501. A true result uses up the period, so this belongs
    // last in a chain of conditions.
    if (last && now - last < period) return false;
    last = now | 1u;
    return true;
}

// --- step 8: the logs -------------------------------------------------------------

void pos_log(uint32_t now) {
    if (!set("MK_VS_POSLOG") || !fought()) return;
    const uint32_t a = coop_first_char, b = coop_p2;
    if (!readable(a) || !readable(b)) return;
    const uint32_t t = now - vs_round_t0;
    // The two lines have separate timers, so the 500 ms and 2000 ms logs do not delay each other.
    if (every(s.pos_t, now, kPosMs))
        mk_dbg("[VSPOS] t %u P1 %.1f %.1f st %u | P2 %.1f %.1f st %u\n", t, double(x_of(a)), double(y_of(a)),
               rd32(a + kState), double(x_of(b)), double(y_of(b)), rd32(b + kState));
    if (every(s.pos_long_t, now, kPosLongMs))
        mk_dbg("[POS] P1 %.1f %.1f %.1f pm %d head %.2f | P2 %.1f %.1f %.1f pm %d\n", double(x_of(a)),
               double(y_of(a)), double(rdf(a + kPos + 8)), static_cast<int32_t>(rd32(a + kPathmap)),
               double(rdf(a + kHead)), double(x_of(b)), double(y_of(b)), double(rdf(b + kPos + 8)),
               static_cast<int32_t>(rd32(b + kPathmap)));
}

void state_log(uint32_t now) {
    // every() stands last in the chain, so the timer is not touched while the switch is off or bit
    // 0 of vs_have is clear. The log needs only that bit, not a fought round, and so goes on
    // between rounds.
    if (!set("MK_VS_STATELOG") || !(vs_have & 1) || !every(s.state_t, now, kStateMs)) return;
    for (int p = 0; p < 4; p++) {
        const uint32_t c = coop_hero_n(p);
        if (!readable(c)) continue;
        const int down = coop_hero_down_n(p);
        mk_dbg("[VS] (test) round %d vs_state %d slot %d: P%d state %u hp %d down %d was %d\n", vs_round, vs_state,
               coop_slot_cur, p + 1, rd32(c + kState), health_of(c), down, s.was_down[p]);
        // Kept only for the next line's "was" value, so each line shows a change of the down state
        // against the sample one period earlier.
        s.was_down[p] = down;
    }
}

void foe_log(uint32_t now) {
    if (!set("MK_VS_FOELOG") || !(vs_have & 1) || !every(s.foe_t, now, kFoeLogMs)) return;
    const bool all = set("MK_VS_FOEALL");
    for (int i = 0; i < list_count(); i++) {
        const uint32_t e = coop_chars[i];
        if (!is_enemy(e)) continue;
        const float d = apart(e, coop_first_char);
        // With MK_VS_FOEALL the distance filter is dropped altogether, so enemies are listed even
        // when player 1 is missing, and their distance then reads -1.0.
        if (!all && (d < 0.0f || d > kFoeLogReach)) continue;
        mk_dbg("[VSFOE] t %u enemy %08X hp %d state %u, %.1f from P1\n", now - vs_round_t0, e, health_of(e),
               rd32(e + kState), double(d));
    }
}

void foe_hp_log() {
    if (!set("MK_VS_FOEHPLOG")) return;
    for (int i = 0; i < list_count(); i++) {
        const uint32_t e = coop_chars[i];
        if (!is_enemy(e)) continue;
        // Finds the enemy's own pair or the first free one. Pairs fill from the front and are not
        // released, so the enemy's pair, if there is one, comes before any free pair and no enemy
        // is entered twice. With A and B held, a new enemy C takes index 2.
        int at = -1;
        for (int j = 0; j < kHpPairs && at < 0; j++)
            if (s.hp_e[j] == e || s.hp_e[j] == 0) at = j;
        if (at < 0) continue;
        const int32_t h = health_of(e);
        // A drop needs an earlier sample of the same enemy, so a pair just taken prints nothing.
        // Going from 80 to 60 prints "80 -> 60"; a rise from 60 to 70 is only stored, and the next
        // drop is measured from 70. This runs without a timer so that drops between frames are
        // caught.
        if (s.hp_e[at] == e && h < s.hp_h[at])
            mk_dbg("[VSFOEHP] %s %d -> %d (P1 %.1f away, P2 %.1f away)\n", coop_nm(e), s.hp_h[at], h,
                   double(apart(e, coop_first_char)), double(apart(e, coop_p2)));
        s.hp_e[at] = e;
        s.hp_h[at] = h;
    }
}


void head_log(uint32_t now) {
    if (!set("MK_VS_HEADLOG") || !fought()) return;
    const char* v = mk_getenv("MK_VS_HEADMS");
    // A period of 0, also the result of a text that is no number, lets every() pass each time and
    // so logs on every call.
    const uint32_t period = v ? static_cast<uint32_t>(std::atoi(v)) : kHeadMs;
    const uint32_t a = coop_first_char, b = coop_p2;
    if (!readable(a) || !readable(b) || !every(s.head_t, now, period)) return;
    mk_dbg("[VSHEAD] t %u P1 st %u fwd %.2f %.2f pos %.2f %.2f | P2 st %u fwd %.2f %.2f pos %.2f %.2f\n",
           now - vs_round_t0, rd32(a + kState), double(rdf(a + kFacing)), double(rdf(a + kFacing + 4)),
           double(x_of(a)), double(y_of(a)), rd32(b + kState), double(rdf(b + kFacing)),
           double(rdf(b + kFacing + 4)), double(x_of(b)), double(y_of(b)));
}

// The words (every 4 bytes of `bytes`) that differ between two objects, as " +off".
void differing(uint32_t a, uint32_t b, uint32_t bytes, char* out, size_t size) {
    // Each entry is a space, a plus and up to three hex digits here, so the room of 8 kept free
    // holds it with its end mark. Even if all 384 words of a 1536-byte compare differed, the text
    // would be 12 + 240 + 1600 = 1852 characters, which fits the caller's 2048.
    size_t n = 0;
    out[0] = 0;
    for (uint32_t off = 0; off < bytes && n + 8 < size; off += 4)
        if (rd32(a + off) != rd32(b + off)) n += static_cast<size_t>(std::snprintf(out + n, size - n, " +%X", off));
}

void hdiff_log(uint32_t now) {
    if (!set("MK_VS_HDIFF") || !(vs_have & 1)) return;
    const uint32_t a = coop_first_char, b = coop_p2;
    if (!fixes::there(a, kCompareBytes) || !fixes::there(b, kCompareBytes) || !every(s.hdiff_t, now, kHdiffMs)) return;
    char text[2048];
    differing(a, b, kCompareBytes, text, sizeof text);
    mk_dbg("[VSHDIFF] t %u%s\n", now - vs_round_t0, text);
    // The object each character points to at +0x168 is compared as well, on a line of its own. It
    // is left out when either one cannot be read for the full 512 bytes.
    const uint32_t na = rd32(a + kSubObject), nb = rd32(b + kSubObject);
    if (fixes::there(na, kSubCompareBytes) && fixes::there(nb, kSubCompareBytes)) {
        differing(na, nb, kSubCompareBytes, text, sizeof text);
        mk_dbg("[VSNDIFF] %08X %08X%s\n", na, nb, text);
    }
}

void hwords_log(uint32_t now) {
    if (!set("MK_VS_HWORDS") || !(vs_have & 1)) return;
    // Watches the first 64 words, bytes 0 to 0xFF, of player 1. The position at +0xF0 lies inside,
    // so walking alone already makes words appear in the line.
    const uint32_t a = coop_first_char;
    if (!fixes::there(a, 4 * kWatchedWords) || !readable(a) || !every(s.hwords_t, now, kHwordsMs)) return;
    char text[1024];
    size_t n = 0;
    text[0] = 0;
    for (uint32_t i = 0; i < kWatchedWords; i++) {
        const uint32_t w = rd32(a + 4 * i);
        if (s.words_seen && w != s.words[i] && n + 24 < sizeof text)
            n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, " +%X %08X>%08X", 4 * i, s.words[i], w));
        // Stored even when the text had no room left for the change, so each line compares with
        // the sample just before it and not with the last value printed.
        s.words[i] = w;
    }
    // The first sample has nothing to be compared with, so it only fills the array and no line is
    // written.
    if (s.words_seen) mk_dbg("[HWORDS] P1 at %.1f %.1f:%s\n", double(x_of(a)), double(y_of(a)), text);
    s.words_seen = true;
}

void mat_log(uint32_t now) {
    if (!set("MK_VS_MATLOG") || !(vs_have & 1)) return;
    const uint32_t a = coop_first_char;
    if (!readable(a) || !every(s.mat_t, now, kMatMs)) return;
    char text[512];
    size_t n = 0;
    text[0] = 0;
    for (uint32_t off = 0x80; off <= 0xFC; off += 4)
        n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, " %.2f", double(rdf(a + off))));
    mk_dbg("[VSMAT] P1 +80..FC:%s\n", text);
}

// The world's sector records (at most 64); 0 when there is no world.
uint32_t sectors(uint32_t* out) {
    const uint32_t w = rd32(kWorldWord);
    // The header and the full table of 64 pointers (0x100 + 256 bytes) must be readable before the
    // count is looked at. The table entries are handed out as they stand, so callers check each
    // record before reading it.
    if (w < kWorldLow || w >= kWorldHigh || !fixes::there(w, kSectorTable + 4 * kMaxSectors)) return 0;
    uint32_t n = rd32(w + kSectorCount);
    if (n > kMaxSectors) n = kMaxSectors;
    for (uint32_t i = 0; i < n; i++) out[i] = rd32(w + kSectorTable + 4 * i);
    return n;
}

// The text starts at the record itself and ends at the first byte that is not printable ASCII.
// With the callers' 16-byte buffer at most 15 bytes are read, which stays short of the box at
// +0x10.
void sector_name(uint32_t r, char* name, size_t size) {
    size_t k = 0;
    for (; k + 1 < size; k++) {
        const uint8_t c = rd8(r + static_cast<uint32_t>(k));
        if (c < 0x20 || c > 0x7E) break;
        name[k] = static_cast<char>(c);
    }
    name[k] = 0;
}

// The level's sectors with their boxes, once; at most 64 are read.
void secbox_log() {
    if (!set("MK_VS_SECBOX") || s.secbox) return;
    s.secbox = true;
    uint32_t list[kMaxSectors];
    const uint32_t n = sectors(list);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t r = list[i];
        if (!fixes::there(r, kSectorBox + kSectorBoxBytes)) continue;
        char name[16];
        sector_name(r, name, sizeof name);
        float b[7];
        // Index 3 is the word between the two corners. It is read to keep the offsets plain but is
        // not printed.
        for (uint32_t k = 0; k < 7; k++) b[k] = rdf(r + kSectorBox + 4 * k);
        // The box: minimum x, y, z at +0x10, maximum at +0x20.
        mk_dbg("[SECBOX] %u '%s' %.0f..%.0f %.0f..%.0f %.0f..%.0f\n", i, name, double(b[0]), double(b[4]),
               double(b[1]), double(b[5]), double(b[2]), double(b[6]));
    }
}

void music_dump(uint32_t now) {
    if (!set("MK_VS_MUSDUMP") || s.musdump || !fought() || now - vs_round_t0 <= kMusicDumpMs) return;
    s.musdump = true;
    const uint32_t m = rd32(kMusicEngineWord);
    if (m < kWorldLow || !fixes::there(m, kMusicDumpBytes)) return;
    for (uint32_t off = 0; off < kMusicDumpBytes; off += 16)
        mk_dbg("[MUS] +%03X %08X %08X %08X %08X\n", off, rd32(m + off), rd32(m + off + 4), rd32(m + off + 8),
               rd32(m + off + 12));
}


void game_dumps(uint32_t now) {
    if (!fought() || now - vs_round_t0 <= kDumpMs) return;
    if (const char* pattern = mk_getenv("MK_RECDUMP")) {
        // Each of the three dumps has its own flag and acts on its own, so any mix of the switches
        // works in the same frame.
        if (!s.recdump) mk_recdump(pattern);
        s.recdump = true;
    }
    if (set("MK_OBJDUMP") && !s.objdump) {
        s.objdump = true;
        mk_objs_near(0.0f, 0.0f, 0.0f);
    }
    const char* toast = mk_getenv("MK_TOASTDUMP");
    // The toast dump leaves the function early in several places, so it has to stay last: a dump
    // added below it would be skipped whenever no toast is asked for or drawn.
    if (!toast || s.toastdump) return;
    s.toastdump = true;
    const uint32_t* pixels = nullptr;
    int w = 0, h = 0, version = 0, x = 0, y = 0;
    if (!xbox_ToastRender(kToastW, kToastH, &pixels, &w, &h, &version, &x, &y) || !pixels || w <= 0 || h <= 0) {
        mk_dbg("[VS] toast dump: no toast\n");
        return;
    }
    FILE* f = std::fopen(toast, "wb");
    if (!f) {
        mk_dbg("[VS] toast dump: cannot write %s\n", toast);
        return;
    }
    // The file is two 32-bit words, width and height, followed by the pixels at 4 bytes each with
    // no padding between rows. A toast of 200 by 50 gives 8 + 40000 = 40008 bytes.
    const uint32_t size[2] = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    const bool ok = std::fwrite(size, sizeof size, 1, f) == 1 &&
                    std::fwrite(pixels, 4, static_cast<size_t>(w) * static_cast<size_t>(h), f) ==
                        static_cast<size_t>(w) * static_cast<size_t>(h);
    std::fclose(f);
    mk_dbg("[VS] toast dump: %dx%d %s %s\n", w, h, ok ? "written to" : "not written to", toast);
}

// The name of a prop (its text at +0x18), at most 31 characters; "" when unreadable.
void prop_name(uint32_t o, char* out, size_t size) {
    out[0] = 0;
    // The prop holds a pointer to its name, not the text. Each byte is checked before it is read
    // because the text's length is unknown and it may run up to the end of readable memory.
    const uint32_t at = rd32(o + kPropName);
    if (!fixes::there(at, 1)) return;
    size_t n = 0;
    for (; n + 1 < size && fixes::there(at + static_cast<uint32_t>(n), 1); n++) {
        const uint8_t c = rd8(at + static_cast<uint32_t>(n));
        if (c < 0x20 || c > 0x7E) break;
        out[n] = static_cast<char>(c);
    }
    out[n] = 0;
}

// Once per level instance: the level's props walked through (and switched
// off or sunk when asked).
void props_off() {
    if (!set("MK_VS_PROPSOFF") || !(vs_have & 1)) return;
    // Keyed to the level instance's number, so a new instance is treated afresh while repeated
    // calls within one cost only this comparison. props_set is needed as well, since the first
    // level's number could equal the starting 0.
    if (s.props_set && s.props_lv == coop_level_n) return;
    s.props_set = true;
    s.props_lv = coop_level_n;
    const bool all = set("MK_VS_ALLOBJCOLL"), deact = set("MK_VS_PROPDEACT");
    const char* sink = mk_getenv("MK_VS_PROPSINK");
    const int n = mk_nallobj < 0 ? 0 : mk_nallobj < kAllObjects ? mk_nallobj : kAllObjects;
    int done = 0;
    for (int i = 0; i < n; i++) {
        const uint32_t o = mk_allobj[i];
        if (o < 0x10000u || !fixes::there(o, kObjectBytes)) continue;
        const bool prop = rd32(o) == kPropClass;
        // Normally everything that is not of the prop class is passed over. With MK_VS_ALLOBJCOLL
        // the choice turns round: every object is treated except props of kind 7.
        if (all ? prop && rd32(o + kKind) == kPropKind : !prop) continue;
        const uint32_t arg[1] = {o};
        mk_gcall_at(kOutOfCollision, VAVODO_GCALL_RETURN, 0, 1, arg);
        // Done in addition to the game call above, so that both bits are clear in the object's own
        // flags whatever that call left there.
        wr32(o + kFlags, rd32(o + kFlags) & ~(kCollisionBit | kPropRoomBit));
        // The object's first word is both its class mark and the address of its method table. The
        // slot is checked before it is read, because with MK_VS_ALLOBJCOLL objects of other
        // classes come through here too.
        const uint32_t table = rd32(o);
        if (deact && fixes::there(table + kDeactivateSlot, 4)) {
            const uint32_t off[1] = {vavodo_bits(0.0f)};
            mk_gcall_at(rd32(table + kDeactivateSlot), VAVODO_GCALL_RETURN, o, 1, off);
        }
        if (sink) {
            char name[32];
            prop_name(o, name, sizeof name);
            // Either the word "all" or the exact name, with upper and lower case told apart.
            if (std::strcmp(sink, "all") == 0 || std::strcmp(sink, name) == 0) {
                // Arguments of a game call are 32-bit words, so floats go in as their bits. Only
                // the height changes: a prop at 12 goes to 12 - 300 = -288. The game's own method
                // does the move instead of a plain write to the position.
                const uint32_t to[3] = {vavodo_bits(rdf(o + kPos)), vavodo_bits(rdf(o + kPos + 4)),
                                        vavodo_bits(rdf(o + kPos + 8) - kSinkDepth)};
                mk_gcall_at(kSetPositionMethod, VAVODO_GCALL_RETURN, o, 3, to);
                mk_dbg("[VS] prop %s sunk: now at %.1f\n", name, double(rdf(o + kPos + 8)));
            }
        }
        done++;
    }
    mk_dbg("[VS] props: %d of the level's walked through now\n", done);
}

// A square platform above player 1 and his height watched for 4 s.
void collision_test(uint32_t now) {
    if (!set("MK_VS_COLLTEST")) return;
    const uint32_t a = coop_first_char;
    if (due("MK_VS_COLLTEST", s.coll, now, value_ms("MK_VS_COLLTEST")) && readable(a)) {
        const char* hv = mk_getenv("MK_VS_COLLH");
        const float h = hv ? static_cast<float>(std::atof(hv)) : kCollHalf;
        const float x = x_of(a), y = y_of(a), z = rdf(a + kPos + 8) + kCollAbove;
        // Two triangles share the diagonal from the low corner to the high corner, and both run in
        // the same turning direction. With the default half width of 20 they cover 40 by 40 units,
        // 3 units above player 1's position. MK_VS_COLLFLIP swaps the second and third corner of
        // each, which reverses the direction of both and so the side they face.
        float tri[18] = {x - h, y - h, z, x + h, y - h, z, x + h, y + h, z,
                         x - h, y - h, z, x + h, y + h, z, x - h, y + h, z};
        if (set("MK_VS_COLLFLIP"))
            for (int t = 0; t < 2; t++)
                for (int k = 0; k < 3; k++) std::swap(tri[9 * t + 3 + k], tri[9 * t + 6 + k]);
        const uint32_t mesh = mk_coll_add(tri, 2, 0);
        mk_dbg("[VS] collision test: platform %08X at %.1f\n", mesh, double(z));
        // The lowest bit is set so the start time is never 0, which the watch below takes as "no
        // platform yet".
        s.coll_t0 = now | 1u;
    }
    if (s.coll_t0 && now - s.coll_t0 <= kCollWatchMs && readable(a) && every(s.coll_log_t, now, kCollLogMs))
        mk_dbg("[VS] collision test: P1 at height %.2f\n", double(rdf(a + kPos + 8)));
}

void dist_log(uint32_t now) {
    if (!set("MK_VS_DISTLOG") || !fought() || !every(s.dist_t, now, kDistMs)) return;
    const uint32_t cam = rd32(kCameraWord);
    const bool have_cam = cam >= 0x10000u && fixes::there(cam, kCameraBytes);
    // Without a readable camera the eye is taken as 0, 0, 0, so the "eye" figure is then the
    // distance from the world's origin. The eye's height is printed but plays no part in that
    // distance.
    const float ex = have_cam ? rdf(cam + kCamEye) : 0.0f, ey = have_cam ? rdf(cam + kCamEye + 4) : 0.0f,
                ez = have_cam ? rdf(cam + kCamEye + 8) : 0.0f;
    for (int p = 0; p < 2; p++) {
        const uint32_t c = p == 0 ? coop_first_char : coop_p2;
        if (!readable(c) || !fixes::there(c, kDistBytes)) continue;
        const float dx = x_of(c) - ex, dy = y_of(c) - ey;
        mk_dbg("[VSDIST] t %u P%d 448 %.2f 504 %.2f 534 %.2f 2C8 %.2f eye %.2f | cam %.1f %.1f %.1f\n",
               now - vs_round_t0, p + 1, double(rdf(c + kDistFields[0])), double(rdf(c + kDistFields[1])),
               double(rdf(c + kDistFields[2])), double(rdf(c + kDistFields[3])), double(std::sqrt(dx * dx + dy * dy)),
               double(ex), double(ey), double(ez));
    }
}

void sec_log(uint32_t now) {
    if (!set("MK_VS_SECLOG") || !(vs_have & 1) || !every(s.seclog_t, now, kSecLogMs)) return;
    uint32_t list[kMaxSectors];
    const uint32_t n = sectors(list);
    for (int p = 0; p < 2; p++) {
        const uint32_t c = p == 0 ? coop_first_char : coop_p2;
        if (!fixes::there(c, kCompareBytes) || !readable(c)) continue;
        // Searches the character's first 1536 bytes for any word equal to a sector's address,
        // which shows at what offsets he refers to sectors. The lower limit keeps empty table
        // entries from matching every zero word.
        for (uint32_t off = 0; off < kCompareBytes; off += 4) {
            const uint32_t w = rd32(c + off);
            for (uint32_t i = 0; i < n; i++)
                if (w == list[i] && w >= 0x10000u) mk_dbg("[SECLOG] P%d +%X = sector %u (%08X)\n", p + 1, off, i, w);
        }
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t r = list[i];
            if (!fixes::there(r, kSectorBox + kSectorBoxBytes)) continue;
            const float x = x_of(c), y = y_of(c), z = rdf(c + kPos + 8);
            const uint32_t b = r + kSectorBox;
            // The edges count as inside. Boxes may share an edge or overlap, so a player can be
            // reported in several sectors, and no line means he is in none.
            if (x >= rdf(b) && x <= rdf(b + 16) && y >= rdf(b + 4) && y <= rdf(b + 20) && z >= rdf(b + 8) &&
                z <= rdf(b + 24)) {
                char name[16];
                sector_name(r, name, sizeof name);
                mk_dbg("[SECLOG] P%d inside sector %u '%s'\n", p + 1, i, name);
            }
        }
    }
}

// Every given ms a screenshot and both players moved to the next random spot.
void spot_tour(uint32_t now) {
    const char* v = mk_getenv("MK_VS_SPOTTOUR");
    if (!v || !fought()) return;
    const uint32_t period = static_cast<uint32_t>(std::atoi(v));
    // A value of 0 or a text that is no number falls back to 1000 ms, as a period of 0 would move
    // the players on every call.
    if (!every(s.tour_t, now, period ? period : kShotsMs)) return;
    const char* shots = mk_getenv("MK_VS_SHOTS");
    char name[300];
    std::snprintf(name, sizeof name, "%s/spot_%02d.bmp", shots ? shots : ".", s.tour_n);
    xbox_PresentDumpRequest(name);
    // The forced spot is a shared setting, so it is changed just for the one choice and put back
    // before the result is looked at. That way a failed choice does not leave it changed either.
    // The picture name and the spot use the same number, and the count goes up even when no spot
    // was found.
    const int32_t kept = mk_vs_spot_force;
    mk_vs_spot_force = s.tour_n++;
    float at[3];
    const int found = mk_vs_random_spot(at, 0);
    mk_vs_spot_force = kept;
    if (!found) return;
    if (readable(coop_first_char)) vs_place(coop_first_char, at);
    const float beside[3] = {at[0] + kTpBeside, at[1], at[2]};
    if (readable(coop_p2)) vs_place(coop_p2, beside);
}

// --- step 11: placements and screenshots ----------------------------------------------

// A point a switch gave is put where a player can stand only when finite.
bool finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The first of the 256 pathmaps whose box holds the point; -1 for none.
int pathmap_holding(float x, float y, float z) {
    // vs_pm_usable has to come first, as the record is read right after without a further check.
    // Where boxes overlap, the lowest index wins.
    for (uint32_t i = 0; i < kPathmaps; i++) {
        if (!vs_pm_usable(static_cast<int>(i))) continue;
        const uint32_t r = rd32(kPathmapTable + 4 * i);
        const float lo[3] = {rdf(r + kPmMin), rdf(r + kPmMin + 4), rdf(r + kPmMin + 8)};
        const float hi[3] = {rdf(r + kPmMax), rdf(r + kPmMax + 4), rdf(r + kPmMax + 8)};
        if (x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1] && z >= lo[2] && z <= hi[2])
            return static_cast<int>(i);
    }
    return -1;
}

void teleport(uint32_t now) {
    const char* to = mk_getenv("MK_VS_TPTO");
    if (!to || s.tpto || !fought() || now - vs_round_t0 < kTpFrom || now - vs_round_t0 > kTpTo) return;
    // Marked before the target is parsed, so a text that cannot be used spends the test instead of
    // being tried again on each frame of the window.
    s.tpto = true;
    const uint32_t a = coop_first_char, b = coop_p2;
    if (!readable(a)) return;
    float p[3] = {0.0f, 0.0f, rdf(a + kPos + 8)};
    // Two numbers are enough: "10,20" keeps player 1's present height, "10,20,5" sets it to 5. The
    // finite check is needed because %f also accepts texts such as "nan" and "inf".
    if (std::sscanf(to, "%f,%f,%f", &p[0], &p[1], &p[2]) < 2 || !finite3(p)) return;
    vs_place(a, p);
    const float q[3] = {p[0] + kTpBeside, p[1], p[2]};
    if (readable(b)) vs_place(b, q);
    if (set("MK_VS_TPNOPM")) return;
    const int pm = pathmap_holding(p[0], p[1], p[2]);
    if (pm < 0) return;
    // Written after the move so that both players' pathmap index matches the new place. It is
    // looked up once, for player 1's point, and player 2, 3 units beside him, gets the same one.
    // When no box holds the point, both keep their old index.
    wr32(a + kPathmap, static_cast<uint32_t>(pm));
    if (readable(b)) wr32(b + kPathmap, static_cast<uint32_t>(pm));
    mk_dbg("[VS] tp: pathmap %u\n", static_cast<uint32_t>(pm));
}

void p2_at(uint32_t now) {
    if (!due("MK_VS_P2AT", s.p2at, now, kP2AtMs)) return;
    const uint32_t b = coop_p2;
    float p[3] = {0.0f, 0.0f, 0.0f};
    if (!readable(b) || std::sscanf(mk_getenv("MK_VS_P2AT"), "%f,%f", &p[0], &p[1]) != 2) return;
    p[2] = rdf(b + kPos + 8);
    if (!finite3(p)) return;
    vs_place(b, p);
    // The arrow count is the low half of the word and the high half is kept: 0x0002000A becomes
    // 0x00020003.
    wr32(b + kAmmo, (rd32(b + kAmmo) & 0xFFFF0000u) | kP2Arrows);
    mk_dbg("[VS] (test) P2 at %.1f %.1f with %u arrows\n", double(p[0]), double(p[1]), kP2Arrows);
}

void screenshots(uint32_t now) {
    const char* folder = mk_getenv("MK_VS_SHOTS");
    if (!folder || !fought()) return;
    const char* ms = mk_getenv("MK_VS_SHOTSMS");
    const char* most = mk_getenv("MK_VS_SHOTSN");
    const uint32_t period = ms ? static_cast<uint32_t>(std::atoi(ms)) : kShotsMs;
    const int max = most ? std::atoi(most) : kShotsMax;
    // The limit is tested before the timer, and the count runs on across rounds, so the default of
    // 40 pictures is for all rounds together.
    if (s.shots >= max || !every(s.shots_t, now, period)) return;
    char name[300];
    std::snprintf(name, sizeof name, "%s/play_%02d_%05u.bmp", folder, s.shots++, now - vs_round_t0);
    xbox_PresentDumpRequest(name);
}

// The walk-to walker steers player 1 from 1500 ms after "FIGHT!" on.
void walk_to(uint32_t now) {
    if (!set("MK_VS_WALKTO") || !fought() || now - vs_round_t0 <= kWalkToMs) return;
    mk_walkto_tick(coop_first_char, now);
}

// After a blow on a shield: screenshots at 400 ms and then every 600 ms
// while 4 s have not passed; a new blow starts them again.
void shield_shots(uint32_t now) {
    const char* folder = mk_getenv("MK_VS_SHSHOT");
    if (!folder || !vs_sh_hit_t) return;
    if (vs_sh_hit_t != s.sh_hit) {
        s.sh_hit = vs_sh_hit_t;
        s.sh_taken = 0;
    }
    // With no slot used the first picture is due at 400 ms, the next at 1000. A frame at 450 ms
    // uses (450 - 400) / 600 + 1 = 1 slot. If the next frame comes at 1700 ms, 1300 / 600 + 1 = 3
    // slots are used and the next picture waits for 2200. The last slot is at 3400 ms, so one blow
    // gives six pictures at most.
    const uint32_t since = now - s.sh_hit;
    if (since >= kShieldShotsForMs || since < kShieldShotFirstMs + kShieldShotMs * static_cast<uint32_t>(s.sh_taken))
        return;
    // A long frame takes one shot, not the ones it stepped over.
    s.sh_taken = static_cast<int>((since - kShieldShotFirstMs) / kShieldShotMs) + 1;
    char name[300];
    std::snprintf(name, sizeof name, "%s/after_%04u.bmp", folder, static_cast<uint32_t>(s.sh_n++));
    xbox_PresentDumpRequest(name);
}

// --- the glide --------------------------------------------------------------------

void read_glide_points(const char* v) {
    // Leaving -1 marks the text as read even if no item in it is usable; glide() then finds leg 0
    // past the end and does nothing. Points are separated by semicolons, as in "10,20;30,40", and
    // those after the 32nd are dropped.
    s_glide.n = 0;
    for (const char* p = v; p && *p && s_glide.n < kGlidePoints;) {
        float x = 0.0f, y = 0.0f;
        // Items that are not two finite numbers are skipped.
        if (std::sscanf(p, "%f,%f", &x, &y) == 2 && std::isfinite(x) && std::isfinite(y)) {
            s_glide.pt[s_glide.n][0] = x;
            s_glide.pt[s_glide.n][1] = y;
            s_glide.n++;
        }
        p = std::strchr(p, ';');
        if (p) p++;
    }
}

// The cell of a grid holding a world coordinate; far and NaN values fall outside.
int grid_cell(float v, float origin, int32_t size) {
    // Rounding down, not toward zero, keeps points just before the origin out of cell 0. With
    // origin 100 and size 2, 105 gives cell 2 and 99 gives -1. The range is tested before the
    // conversion because turning too large a float or a NaN into an int is undefined; a size of 0
    // ends up as -1 in the same way.
    const float c = std::floor((v - origin) / static_cast<float>(size));
    return c > -1e6f && c < 1e6f ? static_cast<int>(c) : -1;
}

// A breadth-first route over the walkable cells of the grid, eight
// directions, from (sx, sy) to (tx, ty): the cell indexes from the start to
// the end. False when either end is not walkable, the grid is too large to
// search, or the end cannot be reached.
bool route_cells(uint32_t map, int sx, int sy, int tx, int ty, std::vector<int32_t>& out) {
    const int32_t w = static_cast<int32_t>(rd32(map + PathMap::kWidth)), h = static_cast<int32_t>(rd32(map + PathMap::kHeight));
    // Multiplied in 64 bits, as 65536 by 65536 would wrap to 0 in 32 bits and pass the limit.
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kGlideCellsMax) return false;
    // Both ends are tested before their indexes are formed, because grid_cell gives -1 for a point
    // off the grid.
    if (!coop_pm_walkable(map, sx, sy) || !coop_pm_walkable(map, tx, ty)) return false;
    static constexpr int kDx[8] = {1, -1, 0, 0, 1, 1, -1, -1}, kDy[8] = {0, 0, 1, -1, 1, -1, 1, -1};
    // For each cell, the cell it was reached from: -2 means not reached yet and -1 marks the
    // start. The array thus serves both as the visited mark and as the trail back.
    std::vector<int32_t> prev(static_cast<size_t>(w) * static_cast<size_t>(h), -2), queue;
    const int32_t start = sy * w + sx, end = ty * w + tx;
    prev[static_cast<size_t>(start)] = -1;
    queue.push_back(start);
    // The queue grows while it is read, so it is walked by index; an iterator would not survive a
    // reallocation. Each step costs the same, diagonal or not, so the result has the fewest cells,
    // not necessarily the shortest length.
    for (size_t q = 0; q < queue.size(); q++) {
        const int32_t c = queue[q];
        if (c == end) break;
        for (int d = 0; d < 8; d++) {
            // An index is row * width + column: with a width of 10, cell 23 is column 3 of row 2.
            // The limits are tested on column and row before the new index is built, since column
            // -1 would otherwise land on the end of the row before.
            const int nx = c % w + kDx[d], ny = c / w + kDy[d];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const int32_t k = ny * w + nx;
            if (prev[static_cast<size_t>(k)] != -2 || !coop_pm_walkable(map, nx, ny)) continue;
            prev[static_cast<size_t>(k)] = c;
            queue.push_back(k);
        }
    }
    if (prev[static_cast<size_t>(end)] == -2) return false;
    out.clear();
    // Follows the trail from the end to the start's -1, which gives the route backwards, hence the
    // reversal after it.
    for (int32_t c = end; c != -1; c = prev[static_cast<size_t>(c)]) out.push_back(c);
    std::reverse(out.begin(), out.end());
    return true;
}

// The route of the leg: through the centres of the cells after the start
// cell on the grid under player 1, else straight; the point itself last.
void plan_leg(uint32_t a) {
    Glide& g = s_glide;
    const float tx = g.pt[g.leg][0], ty = g.pt[g.leg][1];
    g.route.clear();
    g.at = 0;
    std::vector<int32_t> cells;
    bool routed = false;
    if (const uint32_t map = coop_pathmap(a)) {
        const float ox = rdf(map + PathMap::kOriginX), oy = rdf(map + PathMap::kOriginY);
        const int32_t size = static_cast<int32_t>(rd32(map + PathMap::kCellSize));
        const int32_t w = static_cast<int32_t>(rd32(map + PathMap::kWidth));
        routed = route_cells(map, grid_cell(x_of(a), ox, size), grid_cell(y_of(a), oy, size), grid_cell(tx, ox, size),
                             grid_cell(ty, oy, size), cells);
        // The start cell is left out so that player 1 does not first step back to its centre, and
        // the end cell because the exact point is added below. Four cells give two centres and the
        // point; start and end in one cell give just the point.
        for (size_t i = 1; routed && i + 1 < cells.size(); i++) {
            // The half brings the point to the middle of the cell: with origin 100 and size 2,
            // column 3 gives 100 + 3.5 * 2 = 107.
            g.route.push_back(ox + (static_cast<float>(cells[i] % w) + 0.5f) * static_cast<float>(size));
            g.route.push_back(oy + (static_cast<float>(cells[i] / w) + 0.5f) * static_cast<float>(size));
        }
    }
    // Added in every case, so a route has at least one point. Without a pathmap or a way through,
    // it is the only one and player 1 is taken there in a straight line.
    g.route.push_back(tx);
    g.route.push_back(ty);
    g.planned = true;
    mk_dbg("[GLIDE] leg %d to %.0f %.0f: %s (%d cells)\n", g.leg, double(tx), double(ty),
           routed ? "routed" : "straight", routed ? static_cast<int>(cells.size()) : 0);
}

// Player 1 moved along the leg's route at 6 units a second while a round is
// fought; at the leg's point the next leg begins.
void glide(uint32_t now) {
    const char* v = mk_getenv("MK_VS_GLIDE");
    const uint32_t a = coop_first_char;
    if (!v || !fought() || !readable(a)) return;
    Glide& g = s_glide;
    if (g.n < 0) read_glide_points(v);
    if (g.leg >= g.n) return;
    // The frame that plans a leg does not move him; it only starts the clock. The next step is
    // then measured from here and not from an older time.
    if (!g.planned) {
        plan_leg(a);
        g.t = now;
        return;
    }
    uint32_t dt = now - g.t;
    g.t = now;
    if (dt > kGlideStepMaxMs) dt = kGlideStepMaxMs;
    float step = kGlideSpeed * static_cast<float>(dt) / 1000.0f;
    float x = x_of(a), y = y_of(a);
    const size_t points = g.route.size() / 2;
    while (step > 0.0f && g.at < points) {
        const float dx = g.route[2 * g.at] - x, dy = g.route[2 * g.at + 1] - y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // A reached point uses up its distance and the rest of the step goes on to the next point:
        // with a step of 0.5 and a point 0.2 away, 0.3 remains. A point nearer than 0.05 counts as
        // reached even if the step is shorter, which leaves the step negative and ends the loop. A
        // distance of 0 is always taken here, so the division below never sees it.
        if (d <= step || d < kGlideAt) {
            x = g.route[2 * g.at];
            y = g.route[2 * g.at + 1];
            step -= d;
            g.at++;
        } else {
            x += dx / d * step;
            y += dy / d * step;
            step = 0.0f;
        }
    }
    // The route has no heights, so his present height is passed back in.
    const float to[3] = {x, y, rdf(a + kPos + 8)};
    vs_place(a, to);
    if (g.at >= points) {
        // Once the leg number reaches the number of points, the check near the top of glide() ends
        // the glide for good.
        g.leg++;
        g.planned = false;
    }
}

// Player 3's blow on the nearest breakable prop through the game's prop
// hit handler, once.
void p3_prop_hit(uint32_t now) {
    const uint32_t p3 = coop_hero_n(2);
    // The third player is checked before due(), so without him the test stays armed and can still
    // act once he is there.
    if (!readable(p3) || !due("MK_VS_TESTPXPROP", s.pxprop, now, value_ms("MK_VS_TESTPXPROP"))) return;
    const int n = mk_nallobj < 0 ? 0 : mk_nallobj < kAllObjects ? mk_nallobj : kAllObjects;
    uint32_t prop = 0;
    float best = 0.0f;
    for (int i = 0; i < n; i++) {
        const uint32_t o = mk_allobj[i];
        if (!fixes::there(o, kPropTestBytes) || rd32(o) != kPropClass || health_of(o) <= 0) continue;
        const float dx = x_of(o) - x_of(p3), dy = y_of(o) - y_of(p3), d = dx * dx + dy * dy;
        // Squared distances are enough for finding the nearest, so no root is taken. The first
        // candidate is accepted through !prop, which is why best needs no large starting value.
        if (!prop || d < best) prop = o, best = d;
    }
    if (!prop) {
        mk_dbg("[VSPROPTEST] no breakable object\n");
        return;
    }
    if (!s_hit_record) s_hit_record = xbox_ContiguousAlloc(kHitRecordBytes, 16);
    if (!s_hit_record) {
        mk_dbg("[VSPROPTEST] no memory for the hit\n");
        return;
    }
    // The block is used again by later hits, so everything is cleared before the damage, kind and
    // attacker are filled in.
    vavodo_fill(s_hit_record, 0, kHitRecordBytes);
    wr32(s_hit_record + kHitDamage, static_cast<uint32_t>(kPropTestDamage));
    wr32(s_hit_record + kHitKind, 0);
    wr32(s_hit_record + kHitAttacker, p3);
    // Role, mask and health are read before the call because the hit may change the prop. The line
    // below can then show its state from before next to the health afterwards.
    const uint32_t role = rd32(prop + kKind), mask = rd32(prop + kPropMask);
    const int32_t before = health_of(prop);
    mk_gcall_at(kPropHit, VAVODO_GCALL_RETURN, prop, 1, &s_hit_record);
    char name[32];
    prop_name(prop, name, sizeof name);
    mk_dbg("[VSPROPTEST] P3's hit on '%s' (role %u, mask %08X; P3 role %u): health %d -> %d\n", name, role, mask,
           rd32(p3 + kKind), before, health_of(prop));
}

void no_path_room() {
    if (!set("MK_VS_NOPATHROOM")) return;
    // Repeated on every step 11 while the switch is on, in or out of a round. The bit is not put
    // back when the switch is no longer set.
    for (const uint32_t c : {coop_first_char, coop_p2})
        if (readable(c)) wr32(c + kFlags, rd32(c + kFlags) & ~kPathRoomBit);
}

// --- step 17: the enemies ---------------------------------------------------------

void foe_tests(uint32_t now) {
    // Enemies at 0 are left out, as writing 1 would give health back to the dead.
    if (due("MK_VS_FOEHP1", s.foe_hp1, now, kFoeHpMs))
        for (int i = 0; i < list_count(); i++)
            if (is_enemy(coop_chars[i]) && health_of(coop_chars[i]) > 0) wr32(coop_chars[i] + kHealth, 1);
    if (due("MK_VS_FOEKILL", s.foe_kill, now, kFoeHpMs)) {
        const char* v = mk_getenv("MK_VS_FOEKILL");
        const bool die_routine = std::strcmp(v, "2") == 0;
        for (int i = 0; i < list_count(); i++) {
            const uint32_t e = coop_chars[i];
            if (!is_enemy(e) || health_of(e) <= 0) continue;
            // Health goes to 0 first on both paths. The value "2" then calls the game's die
            // routine directly; any other text writes a damage of 5000 and passes the take-damage
            // input through the enemy's state logic, in that order, so the damage is there when
            // the input is handled.
            wr32(e + kHealth, 0);
            if (die_routine) {
                mk_gcall_at(kDieRoutine, VAVODO_GCALL_RETURN, e, 0, nullptr);
            } else {
                wr32(e + kDamageWord, static_cast<uint32_t>(kFoeKillDamage));
                coop_hero_state(e, kTakeDamage);
            }
        }
    }
    if (!set("MK_VS_FOEDIETEST")) return;
    const char* v = mk_getenv("MK_VS_FOEDIETEST");
    // The value is compared before due() is asked. With 1 the living enemies within 20 units of
    // player 1 are killed once; with any other value nothing is killed and only the log of dead
    // enemies below runs.
    if (std::atoi(v) == 1 && due("MK_VS_FOEDIETEST", s.foe_die, now, kFoeDieMs))
        for (int i = 0; i < list_count(); i++) {
            const uint32_t e = coop_chars[i];
            const float d = apart(e, coop_first_char);
            if (is_enemy(e) && health_of(e) > 0 && d >= 0.0f && d <= kFoeDieReach) vs_foe_die(e);
        }
    if ((vs_have & 1) && every(s.dead_t, now, kDeadLogMs))
        for (int i = 0; i < list_count(); i++) {
            const uint32_t e = coop_chars[i];
            if (is_enemy(e) && health_of(e) <= 0)
                mk_dbg("[VSFOE] t %u enemy %08X dead: hp %d state %u\n", now - vs_round_t0, e, health_of(e),
                       rd32(e + kState));
        }
}

// --- step 19: pickups ------------------------------------------------------------

bool pickup_there(int i) {
    // The index is checked against both the laid count and the array's size before the array is
    // read. The address range covers the three position floats that onto_pickup reads.
    return i >= 0 && i < vs_npk_out && i < kVsPkOut && fixes::there(vs_pk_out[i], kPos + 12) &&
           vs_pk_out[i] >= 0x10000u;
}

// The first laid health pickup of its own (not a glow copy); -1 for none.
int first_health_pickup() {
    for (int i = 0; i < vs_npk_out && i < kVsPkOut; i++)
        if (pickup_there(i) && vs_pk_main[i] < 0 && vs_pk_kind[i] >= 0 && vs_pk_kind[i] <= kHealthKinds) return i;
    return -1;
}

void onto_pickup(int i) {
    const uint32_t k = vs_pk_out[i];
    const float at[3] = {rdf(k + kPos), rdf(k + kPos + 4), rdf(k + kPos + 8)};
    // The tests only put player 1 on the spot. They do not take the pickup themselves, so the
    // usual pickup code has to do that.
    vs_place(coop_first_char, at);
}

void pickup_tests(uint32_t now) {
    const uint32_t a = coop_first_char;
    if (!readable(a)) return;
    if (due("MK_VS_PKTEST4", s.pk4, now, value_ms("MK_VS_PKTEST4"))) {
        const int i = first_health_pickup();
        if (i >= 0) {
            mk_dbg("[VSPICK] test: P1 (health %d) on the health pickup\n", health_of(a));
            onto_pickup(i);
        }
    }
    if (due("MK_VS_PKTEST3", s.pk3, now, value_ms("MK_VS_PKTEST3"))) {
        const int i = first_health_pickup();
        if (i >= 0) {
            // Health is lowered before he is placed, so that he is already hurt when he arrives;
            // MK_VS_PKTEST4 places him with his health as it is, for comparison.
            wr32(a + kHealth, static_cast<uint32_t>(kPkHurt3));
            mk_dbg("[VSPICK] test: P1 hurt (%d) on it\n", kPkHurt3);
            onto_pickup(i);
        }
    }
    // One laid pickup after another, a second apart, each with player 1 hurt.
    if (!set("MK_VS_PICKTEST2") || !fought() || now - vs_round_t0 <= value_ms("MK_VS_PICKTEST2")) return;
    if (!every(s.pick_t, now, kPickStepMs)) return;
    // Steps over glow copies and entries that cannot be read, so these cost no second of waiting.
    // The bounds come first in the condition, as it reads vs_pk_main with the same index.
    while (s.pick_next < vs_npk_out && s.pick_next < kVsPkOut &&
           (!pickup_there(s.pick_next) || vs_pk_main[s.pick_next] >= 0))
        s.pick_next++;
    if (s.pick_next >= vs_npk_out || s.pick_next >= kVsPkOut) return;
    const int i = s.pick_next++;
    // Set again before each pickup, so each starts from health 300 whatever the one before it
    // gave.
    wr32(a + kHealth, static_cast<uint32_t>(kPkHurt2));
    mk_dbg("[VSPICK] before kind %d: P1 health %d ammo %u\n", vs_pk_kind[i], health_of(a), rd32(a + kAmmo) & 0xFFFFu);
    onto_pickup(i);
}

// --- step 22: forced events -------------------------------------------------------

// Every 5000 ms of a fought round the popup word of the given number over
// player 2, and where both players' name items were last placed.
void name_test(uint32_t now) {
    const char* v = mk_getenv("MK_COOP_P2NAMETEST");
    if (!v || !fought() || !readable(coop_p2) || !every(s.name_t, now, kNameTestMs)) return;
    const uint32_t id = static_cast<uint32_t>(std::atoi(v));
    // The popup is called inside the co-op context, and the context is left only if this call
    // entered it.
    const int entered = mk_coop_enter_ctx();
    mk_gcall_at(kNamePopup, VAVODO_GCALL_RETURN, 0, 1, &id);
    if (entered) mk_coop_leave();
    const uint32_t own = HudModel::gauge_item(kNameItem);
    // Without the co-op block there is no item for player 2, and 0 leads to the "not made yet"
    // line below.
    const uint32_t his = coop_el_mem ? coop_el(kNameItem) : 0;
    const auto at = [](uint32_t item, uint32_t field) { return static_cast<int32_t>(rd32(item + field)); };
    const auto on = [](uint32_t item) { return rd8(item + app::MenuElement::kOn) ? "shown" : "hidden"; };
    // The co-op block lies in contiguous memory or in the game's own unused area.
    if (his && fixes::readable(his) && fixes::readable(his + HudModel::kItemBytes - 1))
        mk_dbg("[VS] (test) popup word %u over P2 (his: %d): P1's name at %d %d %s, P2's at %d %d %s\n", id,
               coop_p2name_on, at(own, app::MenuElement::kX), at(own, app::MenuElement::kY), on(own),
               at(his, app::MenuElement::kX), at(his, app::MenuElement::kY), on(his));
    else
        mk_dbg("[VS] (test) popup word %u over P2 (his: %d): P1's name at %d %d %s, P2's not made yet\n", id,
               coop_p2name_on, at(own, app::MenuElement::kX), at(own, app::MenuElement::kY), on(own));
}

void forced_events(uint32_t now) {
    if (due("MK_ACH_TEST", s.ach, now, kAchTestMs)) mk_ach_unlock(mk_getenv("MK_ACH_TEST"));
    // The round is tested before due(), so in a later round the test is not spent. The flag stays
    // set after the restart, so the new round 1 does not ask for another one.
    if (vs_round == 1 && due("MK_VS_TESTRESTART", s.restart, now, value_ms("MK_VS_TESTRESTART"))) {
        mk_vs_restart_req = 1;
        mk_dbg("[VS] (test) Restart Match requested\n");
    }
    if (due("MK_VS_TESTROUND", s.round, now, value_ms("MK_VS_TESTROUND"))) {
        const char* pv = mk_getenv("MK_VS_TESTROUNDP");
        // The number counts from 0 and only odd or even matters: 0 or 2 picks player 1, 1 or no
        // value picks player 2.
        const int p = pv && std::atoi(pv) % 2 == 0 ? 0 : 1;
        const uint32_t c = p == 0 ? coop_first_char : coop_p2;
        if (readable(c)) wr32(c + kHealth, 0);
        mk_dbg("[VS] (test) P%d put down\n", p + 1);
    }
    if (due("MK_VS_TESTEND", s.end, now, value_ms("MK_VS_TESTEND"))) {
        vs_score[0] = 2;
        vs_score[1] = 0;
        // This ends fought() at once, so the tests further down that go through due() do not act
        // in this call even when their time has come.
        vs_state = 2;
        vs_t = now;
        vs_say("PLAYER 1 WINS THE MATCH  2 - 0", kEndBannerMs);
        vs_pick_awards(0);
        mk_dbg("[VS] (test) the match ends 2 - 0\n");
    }
    if (mk_coop_nplayers() == 4 && vs_round == 1 && due("MK_VS_DOWN4TEST", s.down4, now, value_ms("MK_VS_DOWN4TEST"))) {
        const char* pv = mk_getenv("MK_VS_DOWNP");
        // MK_VS_DOWNP counts from 1 and player 4 is the default. A number outside 1 to 4 drops
        // nobody.
        const int p = pv ? std::atoi(pv) - 1 : 3;
        if (p >= 0 && p < 4) {
            vs4_fall(p, now | 1u);
            mk_dbg("[VS] (test) P%d dropped\n", p + 1);
        }
    }
    // Starts only after the drop above and does not need a fought round, so the player's state can
    // be followed beyond the end of the round.
    if (s.down4 && set("MK_VS_DOWN4TEST") && every(s.down4_t, now, kDown4Ms)) {
        const char* pv = mk_getenv("MK_VS_DOWNP");
        const int p = pv ? std::atoi(pv) - 1 : 3;
        const uint32_t c = p >= 0 && p < 4 ? coop_hero_n(p) : 0;
        if (readable(c))
            mk_dbg("[VS] (test) P%d state %u hp %d down %d\n", p + 1, rd32(c + kState), health_of(c),
                   coop_hero_down_n(p));
    }
    if (readable(coop_hero_n(3)) && due("MK_VS_KICKTEST", s.kick, now, value_ms("MK_VS_KICKTEST"))) {
        // The two calls number players differently: here they count from 1 (4 and 1), while the
        // push below takes player 4 as index 3.
        vs4_note_attacker(4, 1);
        vs_push_start(3, coop_first_char);
        mk_dbg("[VS] (test) P4 kicked by P1\n");
    }
    if (due("MK_VS_TDMTEST", s.tdm, now, value_ms("MK_VS_TDMTEST"))) {
        // Indexes 1 and 3 are players 2 and 4, who form team 2. Both fall in the same call, so the
        // team goes down as a whole.
        for (const int p : {1, 3})
            if (readable(coop_hero_n(p))) vs4_fall(p, now | 1u);
        mk_dbg("[VS] (test) team 2 down\n");
    }
    // Not a once-only test: from the given time on, every 400 ms, each shield that still has
    // something left is hit for 150.
    if (set("MK_VS_SHIELDBREAKTEST") && fought() && now - vs_round_t0 > value_ms("MK_VS_SHIELDBREAKTEST") &&
        every(s.shield_t, now, kShieldBreakMs))
        for (int p = 0; p < 4; p++)
            if (vs_shp[p] > 0) mk_vs_shield_take(p, kShieldBreakTake);
    name_test(now);
}

}  // namespace

void vs_test_switches(int step) {
    // Read once, so all tests of a step share the same time. That keeps their times since the
    // round's start comparable between log lines.
    const uint32_t now = coop_now();
    switch (step) {
        case 8:
            pos_log(now);
            state_log(now);
            foe_log(now);
            foe_hp_log();
            head_log(now);
            hdiff_log(now);
            hwords_log(now);
            mat_log(now);
            secbox_log();
            music_dump(now);
            game_dumps(now);
            dist_log(now);
            sec_log(now);
            vs_dumps_frame();
            break;
        // Within this step the teleports come before the walk-to and the glide, which therefore
        // start from the new place. The spot tour comes last, so its placement is the final one of
        // the step.
        case 11:
            props_off();
            collision_test(now);
            no_path_room();
            teleport(now);
            p2_at(now);
            p3_prop_hit(now);
            walk_to(now);
            glide(now);
            screenshots(now);
            shield_shots(now);
            spot_tour(now);
            break;
        case 17:
            foe_tests(now);
            break;
        case 19:
            pickup_tests(now);
            break;
        case 22:
            forced_events(now);
            break;
        default:
            break;
    }
}

void vs_tests_reset_for_tests() {
    s = Memory{};
    // A fresh Glide has n at -1, so the points are read from the environment again and the glide
    // starts from the first leg.
    s_glide = Glide{};
    vs_dumps_reset_for_tests();
}
