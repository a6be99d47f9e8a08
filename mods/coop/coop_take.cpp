// The SetPlayer override, the twin take-over and the twin's own type.
#include "mods/coop/coop_take.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_upgrades.h"
#include "mods/coop/coop_words.h"
#include "mods/heroes/hero_records.h"
#include "mods/net/net_state.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

using coop_words::kPlayer;
using coop_words::kPlayerBody;
using coop_words::kCameraActor;
using coop_words::kPrimaryPort;
using coop_words::kHeroRecords;
using coop_words::kHeroRecordBytes;

// What gives the extra player his level experience back when a level starts again: a checkpoint's
// two values with their level and a 32-byte statistics block, and a history of paired values for
// player 1 and him. The code below only reads them, in kept_experience.
COOP_PP_GLOBAL(int, coop_ck_valid, 0);
COOP_PP_GLOBAL(int, coop_ck_level, 0);
COOP_PP_GLOBAL(float, coop_ck_p1, 0.0f);
COOP_PP_GLOBAL(float, coop_ck_p2, 0.0f);
COOP_PP_GLOBAL(unsigned char, coop_ck_p2blk[32], {});
COOP_PP_GLOBAL(coop_xph_pair, coop_xph[kCoopXph], {});
COOP_PP_GLOBAL(int, coop_xph_n, 0);

namespace {

constexpr uint32_t kPositions = 0x0043B298, kWeights = 0x0043B114;
constexpr uint32_t kPositionCopyA = 0x0043B3A4, kPositionCopyB = 0x001B1080;
constexpr uint32_t kHurtClock = 0x001B0C40, kFeedback = 0x001B0C5C;
constexpr uint32_t kLevelNumber = 0x001BB2A4;
constexpr uint32_t kHeroIdFn = 0x000D2310, kPoolFn = 0x000E6B50;
constexpr uint32_t kCameraCtor = 0x00068700, kCameraSetUp = 0x00068750, kTypeSetUp = 0x0008C850;
constexpr uint32_t kSetPlayerSite = 0x00099000;
// Both the size asked of the pool and the length copied between two cameras, so one value must fit
// both uses; 800 bytes are 200 guest words.
constexpr uint32_t kCameraBytes = 800;
// Hero record words.
constexpr uint32_t kExperience = 0x6C, kLevel = 0x78, kLevelExperience = 0x90, kStats = 0x94;
// Half-open: 0x64 up to, not including, 0x348, which is 740 bytes with the last word at 0x344. It
// bounds what is cleared for a hero without a record and what record_sum covers.
constexpr uint32_t kRecordFrom = 0x64, kRecordEnd = 0x348;

COOP_PP(int, s_p2hero_said, 0);
int s_percam = -1;  // not per player: MK_COOP_PERCAM, read once

// A range check only: it turns away 0 and other small values, but does not prove that an object
// lies at the address.
bool real(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_coop() { return coop_mode() == 3; }

// The images are plain byte arrays with no promise of alignment, hence memcpy instead of a cast
// pointer.
uint32_t get32(const unsigned char* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
void put32(unsigned char* at, uint32_t v) { std::memcpy(at, &v, 4); }
void putf(unsigned char* at, float v) { std::memcpy(at, &v, 4); }

// --- SetPlayer ------------------------------------------------------------------

// The slot's own camera: a camera block of the level's pool set up while it
// is the player camera; player 1's stays the guest's.
void own_camera(int slot) {
    const uint32_t p1_camera = rd32(kCameraActor);
    const uint32_t size = kCameraBytes;
    const uint32_t block = mk_gcall_at(kPoolFn, kSetPlayerSite, 0, 1, &size);
    if (block >= 0x10000) {
        const uint32_t camera = mk_gcall_at(kCameraCtor, kSetPlayerSite, block, 0, nullptr);
        if (camera >= 0x10000) {
            // The set-up runs with the new camera as the player camera, so the pointer is switched
            // before the call. If the pool or the constructor gives no address, coop_cam stays 0
            // and a later SetPlayer tries again.
            wr32(kCameraActor, camera);
            mk_gcall_at(kCameraSetUp, kSetPlayerSite, camera, 0, nullptr);
            coop_cam = camera;
        }
    }
    // Runs on the failure paths too; otherwise the guest would go on with the extra player's
    // camera as player 1's.
    wr32(kCameraActor, p1_camera);
    mk_dbg("[COOPCAM] player %d's own camera %08X (player 1's %08X)\n", slot + 2, coop_cam, p1_camera);
}

// Runs SetPlayer for the twin and then once more for player 1, so that player 1 is the last one
// set. It calls sub_00099000_gen directly, because going through the override would start the twin
// loop again.
void set_up_twin(int slot, uint32_t p) {
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    const uint32_t twin = coop_twin;
    vavodo_call_args(sub_00099000_gen, kSetPlayerSite, {twin});
    // Has to sit between the two SetPlayer calls, while the twin is the player. The test on
    // coop_cam keeps a repeated SetPlayer from taking another block out of the pool.
    if (mk_coop_percam() && coop_cam == 0) own_camera(slot);
    const uint32_t body = rd32(twin + 0x494);
    mk_dbg("[COOP2] SetPlayer(twin %08X): +3F8 %08X +53C %08X component %08X +50 %08X\n", twin, rd32(twin + 0x3F8),
           rd32(twin + 0x53C), body, real(body) ? rd32(body + 0x50) : 0u);
    vavodo_call_args(sub_00099000_gen, kSetPlayerSite, {p});
    mk_dbg("[COOP2] SetPlayer(player 1 %08X) again: player %08X; esp %s\n", p, rd32(kPlayer),
           g_esp == saved.esp ? "balanced" : "NOT balanced");
    // The caller must see the registers as the first SetPlayer left them, its answer in eax above
    // all, not as the calls made here left them.
    vavodo_restore_gprs(saved);
}

// --- the take-over ------------------------------------------------------------------

// Image position of the range that starts at `address` (-1 when it is off),
// and its length.
int range_position(uint32_t address, uint32_t* length) {
    // An image holds the active ranges packed end to end in list order, so a position is the sum
    // of the lengths before it: with lengths 4, 0 and 8 the third range starts at 4. Only an exact
    // start address matches, and *length is left alone when the answer is -1.
    uint32_t at = 0;
    for (const coop_blk_entry& e : coop_blk) {
        if (e.length == 0) continue;
        if (e.address == address) {
            *length = e.length;
            return static_cast<int>(at);
        }
        at += e.length;
    }
    return -1;
}

// Writes the twin's starting values over the live player globals, so that the following
// coop_ctx_save picks them up as the slot's image. Player 1's bytes must already be in coop_s1,
// since these writes replace them.
void write_twin_state(uint32_t c, uint32_t body) {
    wr32(kPlayer, c);
    wr32(kPlayerBody, body);
    // Slot 0 gets port 1 and slot 1 port 2, so no extra player is given port 0.
    wr32(kPrimaryPort, static_cast<uint32_t>(coop_slot_cur + 1));
    if (body) {
        wr32(body, rd32(body) | 0x8000u);
        wr32(body + 0x114, 0);
    }
    // Fills both position copies and all fifteen table entries with the twin's own four words at
    // +0xF0, so nothing of player 1's path remains in them. With k = 4 and i = 2 the target is
    // 0x0043B298 + 32 + 4 = 0x0043B2BC.
    for (uint32_t k = 0; k < 16; k += 4) {
        const uint32_t v = rd32(c + 0xF0 + k);
        wr32(kPositionCopyA + k, v);
        wr32(kPositionCopyB + k, v);
        for (uint32_t i = 0; i < 15; i++) wr32(kPositions + 16 * i + k, v);
    }
    for (uint32_t i = 0; i < 15; i++) wrf(kWeights + 4 * i, 1.0f);
    wr8(0x0043B190, 0);
    wrf(kHurtClock, 1000.0f);
    for (uint32_t a = 0x0043B198; a <= 0x0043B1A4; a += 4) wr32(a, 0);
    for (uint32_t a = 0x0043B214; a <= 0x0043B216; a++) wr8(a, 0);
    wr32(kFeedback, 0xFFFFFFFFu);
    // With the two word loops below, this clears fourteen words in a row, 0x0043B22C to
    // 0x0043B260.
    for (uint32_t a : {0x0043B240u, 0x0043B244u, 0x0043B25Cu, 0x0043B260u}) wr32(a, 0);
    wr8(0x0043B3DA, 0);
    for (uint32_t a = 0x0043B22C; a <= 0x0043B23C; a += 4) wr32(a, 0);
    for (uint32_t a = 0x0043B248; a <= 0x0043B258; a += 4) wr32(a, 0);
}

// Needs both images saved and the slot's camera made. Player 1's camera pointer comes from his
// image, and his camera's contents are copied over the slot's, so the extra player starts from
// player 1's camera state in a block of his own.
void copy_camera_into_image() {
    uint32_t length = 0;
    const int at = range_position(kCameraActor, &length);
    if (at < 0) return;
    const uint32_t p1_camera = get32(coop_s1 + at);
    if (p1_camera >= 0x10000 && p1_camera != coop_cam) {
        guest_copy_words(coop_cam, p1_camera, kCameraBytes / 4);
        mk_dbg("[COOPCAM] player %d's camera %08X: player 1's %08X copied\n", coop_slot_cur + 2, coop_cam, p1_camera);
    }
    // The second save caught player 1's camera pointer, because write_twin_state leaves that word
    // alone. It is replaced in the image, not in guest memory, and only when the range is exactly
    // this one word.
    if (length == 4) put32(coop_s2 + at, coop_cam);
}

// The record source: MK_COOP_P2HERO names one of the sixteen hero records;
// any other value would copy whatever lies there, so player 1's is used.
uint32_t record_source() {
    const char* hero = mk_getenv("MK_COOP_P2HERO");
    if (!hero) return coop_rec_addr;
    char* end = nullptr;
    const long n = std::strtol(hero, &end, 10);
    // The whole text has to be a number: "3" selects the fourth record, while "3x" and "16" fall
    // through to player 1's.
    if (end != hero && *end == 0 && n >= 0 && n <= 15) return kHeroRecords + kHeroRecordBytes * static_cast<uint32_t>(n);
    if (!s_p2hero_said) {
        s_p2hero_said = 1;
        mk_dbg("[COOPEXP] MK_COOP_P2HERO %d: no hero record, player 1's used\n", static_cast<int>(std::atol(hero)));
    }
    return coop_rec_addr;
}

const char* record_origin(const char* name, int found) {
    if (!found) return "new (none saved yet)";
    for (const char* own : {"caldrin", "ithvane", "borrik", "halvard"})
        if (std::strcmp(name, own) == 0) return "from the save (his hero record)";
    return "from heroes\\records.dat";
}

// The extra player's level experience at the start of a level: the one kept
// for this level when player 1's matches it. Statistics, when taken, go to
// `stats`; answers the experience.
float kept_experience(float fallback, const unsigned char** stats, const char** text) {
    // The checkpoint, the kept values and the history are tried in that order, and each counts
    // only while the level number equals the kept one. When none fits, the fallback stands.
    const float i = rdf(coop_rec_addr + kLevelExperience);
    const uint32_t v = rd32(kLevelNumber), k = coop_kept_level;
    const bool retry_keep = !on("MK_COOP_NORETRYKEEP");
    float g = fallback;
    *text = "from 0";
    *stats = nullptr;
    if (v == k && coop_ck_valid && static_cast<uint32_t>(coop_ck_level) == k &&
        std::fabs(i - std::trunc(coop_ck_p1)) < 1.0f && retry_keep) {
        // The checkpoint value is cut to a whole number before the comparison: for 340.7, a
        // present value of 340 or 340.9 matches and 341 does not.
        g = coop_ck_p2;
        *stats = coop_ck_p2blk;
        *text = "kept, as player 1's";
    } else if (v == k && i > 0.5f && retry_keep) {
        // Reached only when player 1 has more than 0.5 himself; if he starts from nothing, the
        // extra player gets the fallback.
        if (std::fabs(i - coop_kept_p1_90) < 0.5f) {
            g = coop_kept_p2_90;
            *stats = coop_kept_p2blk;
            *text = "kept, as player 1's";
        } else {
            // The cap keeps the index inside the array should the count exceed it. The first match
            // from the top index down wins; a history pair carries no statistics, so *stats stays
            // null and the record keeps its own.
            const int n = coop_xph_n < kCoopXph ? coop_xph_n : kCoopXph;
            for (int j = n - 1; j >= 0; j--)
                if (std::fabs(coop_xph[j].p1 - i) < 0.5f) {
                    g = coop_xph[j].px;
                    *text = "kept, as player 1's";
                    break;
                }
        }
    }
    mk_dbg("[COOPEXP] start of the level: player 1's level experience %.0f (was %.0f, level %u, was %u): player 2's %s "
           "(%.0f)\n",
           static_cast<double>(i), static_cast<double>(coop_kept_p1_90), v, k, *text, static_cast<double>(g));
    // Good for one use: the next take-over starts from the fallback unless coop_kept is set again.
    coop_kept = 0;
    return g;
}

// FNV-1a over the record's own bytes, without the words that change in play.
uint32_t record_sum(const unsigned char* record) {
    uint32_t h = 0x811C9DC5u;
    for (uint32_t at = kRecordFrom; at < kRecordEnd; at++) {
        // Rounds the offset down to its word, so all four bytes of an excluded word drop out: 0x93
        // becomes 0x90.
        const uint32_t word = at & ~3u;
        if (word == 0x68 || word == 0x90 || word == 0x204) continue;
        h = (h ^ record[at]) * 0x01000193u;
    }
    return h;
}

void hero_record() {
    unsigned char* record = coop_s2 + kCoopRecordAt;
    const uint32_t source = record_source();
    // The edits below go to this copy inside the slot's image; the guest record it came from is
    // not written.
    vavodo_copy_out(record, source, kCoopRecordBytes);
    float g = 0.0f;
    // A test value wins over the kept one: kept_experience is then not called, and coop_kept stays
    // set.
    const char* test_exp = mk_getenv("MK_COOP_TESTEXP");
    if (test_exp) g = static_cast<float>(std::atof(test_exp));
    const char* name = mk_coop_p2_char_now;
    if (name) {
        const int found = mk_heroes_record_of(name, record);
        // Without this, a hero with no record would inherit the progress of the source record
        // copied above. Bytes outside the range stay as copied.
        if (!found) std::memset(record + kRecordFrom, 0, kRecordEnd - kRecordFrom);
        mk_dbg("[COOPEXP] player 2 is %s: his record %s (experience %d, level %d)\n", name, record_origin(name, found),
               static_cast<int>(get32(record + kExperience)), static_cast<int>(get32(record + kLevel)));
    }
    if (coop_kept && !test_exp) {
        const unsigned char* stats = nullptr;
        const char* text = nullptr;
        g = kept_experience(g, &stats, &text);
        if (stats) {
            std::memcpy(record + kStats, stats, 32);
            mk_dbg("[COOPEXP]   and his other per-level stats (record +0x94..+0xB3): %08X %08X %08X %08X %08X %08X "
                   "%08X %08X\n",
                   get32(record + kStats), get32(record + kStats + 4), get32(record + kStats + 8),
                   get32(record + kStats + 12), get32(record + kStats + 16), get32(record + kStats + 20),
                   get32(record + kStats + 24), get32(record + kStats + 28));
        }
    }
    // Comes after both copies, because each may bring in a level experience of its own that this
    // value has to replace.
    putf(record + kLevelExperience, g);
    if (on("MK_COOP_RECHEX")) {
        mk_dbg("[COOPRECHEX]");
        for (uint32_t at = kRecordFrom; at <= 0x344; at += 4) mk_dbg(" %X:%08X", at, get32(record + at));
        mk_dbg("\n");
    }
    // The sum leaves out the level experience just written, but it does include the statistics at
    // +0x94.
    mk_dbg("[COOPREC] player 2's record sum %08X (loaded, %s)\n", record_sum(record), name ? name : "?");
    mk_dbg("[COOPEXP] player 2's record: his own copy of %08X (experience %d, level %d), swapped in with his context, "
           "never saved\n",
           source, static_cast<int>(rd32(source + kExperience)), static_cast<int>(rd32(source + kLevel)));
}

void own_flags(uint32_t c) {
    const uint32_t before = rd32(c + 0x49C);
    // Replaces the low three bits by 1, so 0x46 becomes 0x41. This value lasts only with
    // MK_COOP_KEEP49C or when there is no player 1 to copy from.
    wr32(c + 0x49C, (before & ~7u) | 1u);
    if (on("MK_COOP_KEEP49C")) return;
    // Relies on player 1's bytes being live again; before the context load this word would still
    // name the twin, and he would copy from himself.
    const uint32_t p1 = rd32(kPlayer);
    if (p1 < 0x10000) return;
    const uint32_t now = rd32(p1 + 0x49C);
    mk_dbg("[COOP2] player 2 +49C %08X -> %08X (player 1's)\n", rd32(c + 0x49C), now);
    wr32(c + 0x49C, now);
}

void weapon_lines(uint32_t c) {
    auto w = [](uint32_t o, uint32_t at) { return real(o) ? rd32(o + at) : 0u; };
    for (int i = 0; i < coop_nwpn && i < kCoopWeapons; i++) {
        const uint32_t a = coop_wpn_orig[i], b = coop_wpn_copy[i];
        mk_dbg("[COOPWSRC] weapon %d: player 1's %08X +578 %08X +5EC %08X | player 2's %08X +578 %08X +5EC %08X\n", i,
               a, w(a, 0x578), w(a, 0x5EC), b, w(b, 0x578), w(b, 0x5EC));
    }
    mk_dbg("[COOP2] player 2 = actor %08X (vt %08X +114 %u) at %.1f %.1f %.1f, player 1 %08X\n", c, rd32(c),
           rd32(c + 0x114), static_cast<double>(rdf(c + 0xF0)), static_cast<double>(rdf(c + 0xF4)),
           static_cast<double>(rdf(c + 0xF8)), rd32(kPlayer));
}

}  // namespace

int mk_coop_percam() {
    // Only the switch is remembered. The network and versus tests run on each call, so the answer
    // can change between games.
    if (s_percam < 0) s_percam = on("MK_COOP_PERCAM") ? 1 : 0;
    return s_percam || (mk_net_on() && !mk_vs_on());
}

// SetPlayer (character): eax the character or 0; pops 4.
void sub_00099000() {
    // Read before the original runs, because that call pops the argument.
    const uint32_t p = vavodo_arg(0);
    const int extra = clone_coop() ? mk_coop_nplayers() - 1 : 1;
    sub_00099000_gen();
    if (p < 0x10000) return;
    for (int slot = 0; slot < extra; slot++) {
        coop_slot_set(slot);
        // coop_twin belongs to the slot just made live, so it has to be read after coop_slot_set.
        // The test against p skips a twin who is himself the character being set.
        if (clone_coop() && real(coop_twin) && coop_twin != p && !on("MK_COOP_NOSETPLAYER2")) set_up_twin(slot, p);
    }
    // Slot 0 is live on leaving, whichever slot was live on entry.
    coop_slot_set(0);
}

// Saves player 1's bytes, writes the twin's over them, saves those as the slot's image, edits that
// image, and loads player 1's back. The order is fixed: an earlier edit would be lost to the
// second save or find no image, and without the load the game would go on with the twin as player
// 1.
void coop_take(uint32_t c) {
    const uint32_t body = rd32(c + 0x494);
    // Looked up once and then kept. With MK_COOP_NOP2EXP and no address yet, the hero record step
    // further down is skipped.
    if (coop_rec_addr == 0 && !on("MK_COOP_NOP2EXP")) {
        const uint32_t hero = mk_gcall_at(kHeroIdFn, kHeroIdFn, g_ecx, 0, nullptr);
        coop_rec_addr = kHeroRecords + kHeroRecordBytes * hero;
    }
    coop_blk_opts();
    coop_ctx_save(coop_s1);
    write_twin_state(c, body);
    coop_blk_opts();
    coop_ctx_save(coop_s2);
    if (mk_coop_percam() && coop_cam) copy_camera_into_image();
    if (coop_rec_addr) hero_record();
    coop_blk_opts();
    coop_ctx_load(coop_s1);
    own_flags(c);
    coop_p2 = c;
    coop_p2_t0 = coop_now();
    weapon_lines(c);
}

void coop_p2_own_type(const char* text) {
    const char* name = mk_coop_p2_char_now;
    if (!name || coop_twin < 0x10000 || on("MK_COOP_NOP2TYPE")) return;
    // Names other than these three, halvard included, leave the twin's type and health as they
    // are.
    int type;
    if (std::strcmp(name, "caldrin") == 0)
        type = 0;
    else if (std::strcmp(name, "ithvane") == 0)
        type = 7;
    else if (std::strcmp(name, "borrik") == 0)
        type = 8;
    else
        return;
    const uint32_t twin = coop_twin;
    const uint32_t old = rd32(twin + 0x2F0);
    if (old != static_cast<uint32_t>(type)) {
        // The seven registers come back; the return address is the host
        // calls' own (the screen tick's site).
        const uint32_t arg = static_cast<uint32_t>(type);
        mk_gcall_at(kTypeSetUp, VAVODO_GCALL_RETURN, twin, 1, &arg);
    }
    // The maximum is read after the type set-up, so whatever maximum that call leaves is the one
    // used, plus the health upgrade extra.
    if (!on("MK_COOP_NOP2FULLHP")) wr32(twin + 0x2FC, rd32(twin + 0x300) + static_cast<uint32_t>(coop_hp_upg_extra(1)));
    mk_dbg("[COOP2] twin's type %u -> %d (%s, %s): health %d, ammo %d/%d\n", old, type, name, text,
           static_cast<int>(rd32(twin + 0x2FC)), static_cast<int16_t>(rd16(twin + 0x304)),
           static_cast<int16_t>(rd16(twin + 0x306)));
}

void coop_take_reset_for_tests() { s_percam = -1; }
