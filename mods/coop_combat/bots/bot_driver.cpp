// The bot driver: who is a bot, when the bot may act, the order of the
// behaviours, breaking off a fight to catch up with player 1, and the
// debugging test drivers.
#include "mods/coop_combat/bots/bot_driver.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "input/pad_state.h"
#include "kernel/file_services.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/menus/coop_settings.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

// Decides on each pad poll whether the live slot's player is a bot and, if so, clears the pad
// record and lets one source fill it. Control runs from coop_p2bot through its checks to the
// versus bot, then the test drivers, then torch duty and roaming, and last to the fights and
// following. The frame record built there carries positions, the chosen enemy and the mode between
// behaviours and on to the status line. Per-player values keep the walk, the catch-up flag and the
// log times from one poll to the next.
const char* s_bot_why = nullptr;  // not per player
const char* s_bot_how = nullptr;  // not per player

COOP_PP_GLOBAL(coop_steer_state, s_bk, kCoopSteerFresh);
COOP_PP_GLOBAL(int32_t, bot_lx, 0);
COOP_PP_GLOBAL(int32_t, bot_ly, 0);
COOP_PP_GLOBAL(int32_t, s_bot_following, 0);

namespace {

constexpr uint32_t kScreen = 0x004AD050;  // first word of the application: the screen id
constexpr uint32_t kPlayScreen = 6, kFirstFrontEnd = 8;
constexpr uint32_t kCharacterClass = coop_words::kHeroClass, kWeaponClass = coop_words::kWeaponClass;
constexpr uint32_t kZ = 0xF8, kFlags = 0x110, kRole = 0x114, kHealth = 0x2FC;
constexpr uint32_t kBrain = 0x494, kBrainTarget = 0x98;
constexpr uint32_t kEnemyRole = 3, kLevelObjectRole = 7;
constexpr uint64_t kSceneAfterMs = 300;  // the HUD not drawn for longer: a scene plays
// The gap between the first two bounds stops the bot from flipping between fighting and catching
// up: at 12 units it stays with what it was doing. The arrival distance must stay below
// kCaughtUpBelow, or the walk could end before the flag clears.
constexpr float kCatchUpFrom = 16.0f, kCaughtUpBelow = 10.0f, kCatchUpArrival = 8.0f;
constexpr uint32_t kStatusEvery = 1001;
constexpr float kBombRange = 45.0f, kShootRange = 30.0f, kShootHeight = 8.0f;
constexpr uint32_t kShootObjLogEvery = 500;

enum Mode : uint32_t { kBeside = 0, kFollowing = 1, kFighting = 2, kShooting = 3 };

COOP_PP(coop_steer_state, kb, kCoopSteerFresh);  // the bomb-melee test walk
COOP_PP(int32_t, catching_up, 0);
// -1 equals no mode, so the first status line is printed without waiting.
COOP_PP(int32_t, lastmode, -1);
COOP_PP(uint32_t, tlog, 0);
COOP_PP(uint32_t, tl, 0);
COOP_PP(uint32_t, lb, 0);
COOP_PP(int32_t, s_shootobj_said, 0);  // the "not a guest object" line written

// A switch is on when it is present at all; its text is not looked at here.
bool on(const char* name) { return mk_getenv(name) != nullptr; }
using bot_reads::x_of;
using bot_reads::y_of;
// The validity check must come first, since the class is read from the object's first word.
bool of_class(uint32_t object, uint32_t klass) { return coop_valid(object) && rd32(object) == klass; }

float ground_distance(uint32_t a, uint32_t b) {
    const float dx = x_of(a) - x_of(b), dy = y_of(a) - y_of(b);
    return std::sqrt(dx * dx + dy * dy);
}

// Players 3 and 4 with setting 2 are bots while their device is missing.
bool extra_setting_bot(int setting, uint32_t device_player) {
    // This switch outranks the setting, so it makes a bot even of a player who has a device.
    if (on("MK_COOP_PXBOT")) return true;
    const int value = mk_coop_setting(setting);
    if (value == 1) return true;
    if (value == 2) return xbox_InputPlayerHasDevice(device_player) == 0;
    return false;
}

bool live_player_is_bot() {
    switch (coop_slot_cur) {
        // Here any nonzero setting makes a bot, and neither MK_COOP_PXBOT nor a connected device
        // is considered.
        case 0: return mk_coop_setting(4) != 0;
        case 1: return extra_setting_bot(9, 2);
        case 2: return extra_setting_bot(10, 3);
        default: return false;
    }
}

const char* mode_name(uint32_t mode) {
    switch (mode) {
        case kBeside: return "beside player 1";
        case kFighting: return "fighting";
        case kShooting: return "shooting";
        default: return "following";
    }
}

// --- the test drivers --------------------------------------------------------------

// The brain's target when it is a weapon-class object, else a slow sweep
// with the aim held until one comes into the sights.
void shoot_prop(unsigned char* pad, uint32_t now, uint32_t me) {
    const uint32_t brain = rd32(me + kBrain);
    // The target word sits at +0x98, so 0x9C bytes of the brain must be readable.
    if (coop_span_ok(brain, kBrainTarget + 4)) {
        const uint32_t target = rd32(brain + kBrainTarget);
        if (of_class(target, kWeaponClass)) {
            coop_bot_shoot(pad, me, target, 1);
            return;
        }
    }
    coop_bot_press(pad, kBotLeftTrigger);
    coop_bot_aim_until = now + 250;
    // The stick alternates every 4 seconds: at now 5000 the quotient is 1 and it is pushed to
    // 9000, at 8500 it is 2 and the stick rests.
    coop_bot_set_stick(pad, (now / 4000) % 2 ? 9000 : 0, 0);
}

// The switch's value as a guest object; 0 for text that names none (or
// names memory the fields cannot be read from).
uint32_t shoot_obj_of(const char* text) {
    char* end = nullptr;
    // The text is read as hexadecimal, with or without 0x. Parsing stops at the first character
    // that does not fit, and what follows is ignored.
    const unsigned long long v = std::strtoull(text, &end, 16);
    if (end == text || v > 0xFFFFFFFFull) return 0;
    const auto object = static_cast<uint32_t>(v);
    return coop_read_ok(object, 0, kHealth + 4) ? object : 0;
}

void shoot_obj(unsigned char* pad, uint32_t now, uint32_t me, const char* text) {
    const uint32_t object = shoot_obj_of(text);
    if (!object) {
        if (!s_shootobj_said) {
            s_shootobj_said = 1;
            mk_dbg("[SHOOTOBJ] %s: not a guest object\n", text);
        }
        // The pad stays cleared, and test_drivers still counts the poll as taken, so the bot
        // stands idle.
        return;
    }
    // Unsigned subtraction keeps the interval right when the 32-bit clock wraps.
    if (now - tl >= kShootObjLogEvery) {
        tl = now;
        mk_dbg("[SHOOTOBJ] t %u %08X '%s' hp %d +110 %08X at %.1f %.1f %.1f | P2 at %.1f %.1f\n", now, object,
               coop_nm(object), static_cast<int32_t>(rd32(object + kHealth)), rd32(object + kFlags),
               static_cast<double>(x_of(object)), static_cast<double>(y_of(object)), static_cast<double>(rdf(object + kZ)),
               static_cast<double>(x_of(me)), static_cast<double>(y_of(me)));
    }
    coop_bot_shoot(pad, me, object, 1);
}

bool bomb_like(uint32_t object) {
    // The span check covers everything up to the end of the health word, so the role and health
    // reads below depend on it.
    if (!of_class(object, kWeaponClass) || !coop_span_ok(object, kHealth + 4)) return false;
    if (rd32(object + kRole) != kLevelObjectRole || static_cast<int32_t>(rd32(object + kHealth)) <= 0) return false;
    char name[64];
    return coop_actor_name(object, name) && std::strstr(name, "bomb") != nullptr;
}

}  // namespace

uint32_t coop_nearest_bomb(uint32_t from, float* distance) {
    uint32_t target = 0;
    // Starting at the range makes the strict comparison below do two jobs: a bomb at exactly 45
    // units is refused, and 45 is what the caller gets when none is found. Of two equally near
    // bombs the earlier entry wins.
    float best = kBombRange;
    // The count is capped at the array's size, so a larger value cannot run past coop_wobjs.
    const int n = coop_nwobjs < kCoopWeaponObjects ? coop_nwobjs : kCoopWeaponObjects;
    for (int i = 0; i < n; i++) {
        const uint32_t w = coop_wobjs[i];
        if (!bomb_like(w)) continue;
        const float d = ground_distance(w, from);
        if (d < best) {
            best = d;
            target = w;
        }
    }
    if (distance) *distance = best;
    return target;
}

namespace {

void bomb_test(unsigned char* pad, uint32_t now, uint32_t me) {
    float best = 0.0f;
    const uint32_t target = coop_nearest_bomb(me, &best);
    // Logs just when the target changes, including a change to none.
    if (target != lb) {
        lb = target;
        mk_dbg("[BOMBTEST] target %08X %s %.1f away\n", target, coop_nm(target), static_cast<double>(best));
    }
    if (!target) return;
    if (on("MK_VS_BOMBMELEE")) {
        // Walks with its own steering state, leaving the one the behaviours share undisturbed.
        const float d = coop_bot_go(&kb, pad, me, x_of(target), y_of(target), kCoopBombArrival);
        // Y is down for the first 200 ms of every 600, giving separate presses instead of one long
        // hold: now 1300 leaves 100 and presses, 1150 leaves 550 and does not.
        if (d <= kCoopBombArrival && now % 600 <= 199) coop_bot_press(pad, kBotY);
    } else {
        coop_bot_shoot(pad, me, target, 1);
    }
}

void shoot_test(unsigned char* pad, uint32_t me) {
    uint32_t target = 0;
    float best = kShootRange;
    const int n = bot_reads::char_count();
    for (int i = 0; i < n; i++) {
        const uint32_t c = coop_chars[i];
        if (!of_class(c, kCharacterClass) || !coop_span_ok(c, kHealth + 4)) continue;
        if (rd32(c + kRole) != kEnemyRole || static_cast<int32_t>(rd32(c + kHealth)) <= 0) continue;
        // Height is tested apart because ground_distance ignores it; a difference of exactly 8
        // still passes.
        if (std::fabs(rdf(c + kZ) - rdf(me + kZ)) > kShootHeight) continue;
        const float d = ground_distance(c, me);
        if (d < best) {
            best = d;
            target = c;
        }
    }
    if (target) coop_bot_shoot(pad, me, target, 1);
}

// Step 9: the first test driver whose switch is set takes the poll.
bool test_drivers(unsigned char* pad, uint32_t now, uint32_t p1, uint32_t me) {
    // The order settles which driver runs when several switches are set. A driver that finds no
    // target still takes the poll, so no behaviour runs after it.
    if (on("MK_COOP_P2AIMTEST")) {
        coop_bot_aimtest(pad, now, p1, me);
        return true;
    }
    if (on("MK_COOP_P2SHOOTPROP")) {
        shoot_prop(pad, now, me);
        return true;
    }
    if (const char* text = mk_getenv("MK_COOP_P2SHOOTOBJ")) {
        shoot_obj(pad, now, me, text);
        return true;
    }
    if (on("MK_COOP_P2BOMBTEST")) {
        bomb_test(pad, now, me);
        return true;
    }
    if (on("MK_COOP_P2SHOOTTEST")) {
        shoot_test(pad, me);
        return true;
    }
    return false;
}

// --- the behaviours ----------------------------------------------------------------

// Steps 11 to 16: the group view, the melee pick, catching up, then the
// first behaviour that takes the pad.
void behaviours(coop_bot_frame& f, unsigned char* pad) {
    // The view must come first: it fills p1_dist, which the catch-up test below reads.
    coop_bot_view(&f);
    coop_bot_pick_melee(&f);
    s_bot_how = "";
    if (on("MK_COOP_BOTSTAYFIGHT")) {
        catching_up = 0;
    } else if (!catching_up && f.p1_dist > kCatchUpFrom) {
        catching_up = 1;
        mk_dbg("[P2BOT] player 1 %.1f away: leaving the fight to follow\n", static_cast<double>(f.p1_dist));
    } else if (catching_up && f.p1_dist < kCaughtUpBelow) {
        catching_up = 0;
        mk_dbg("[P2BOT] caught up (player 1 %.1f away)\n", static_cast<double>(f.p1_dist));
    }
    // These two fights are asked before the catch-up flag is acted on, so they can hold the bot
    // even when player 1 is far away.
    if (coop_bot_boss(&f, pad) || coop_bot_troll(&f, pad)) return;
    if (catching_up) {
        // Drops the enemy the melee pick may have chosen, so the status line does not report a
        // fight the bot has left.
        f.enemy = 0;
        f.mode = kFollowing;
        // Makes coop_bot_follow start afresh later, with new stuck-check times and position
        // instead of those from before the catch-up.
        s_bot_following = 0;
        s_bot_why = "catching up with player 1";
        s_bot_how = "";
        coop_bot_go(&s_bk, pad, f.me, f.p1_x, f.p1_y, kCatchUpArrival);
        return;
    }
    if (coop_bot_ranged(&f, pad) || coop_bot_melee(&f, pad)) return;
    coop_bot_follow(&f, pad);
}

void record_stick(const unsigned char* pad) {
    bot_lx = coop_bot_stick_x(pad);
    bot_ly = coop_bot_stick_y(pad);
}

void status_line(const coop_bot_frame& f) {
    // A change of mode is logged at once, an unchanged one after 1001 ms: following logged at 5000
    // is logged again from 6001, but a switch to fighting at 5200 does not wait.
    if (static_cast<int32_t>(f.mode) == lastmode && f.now - tlog < kStatusEvery) return;
    tlog = f.now;
    lastmode = static_cast<int32_t>(f.mode);
    const double degrees = rc_atan2(s_bk.rot_s, s_bk.rot_c) * 57.29578;
    mk_dbg("[P2BOT] %s: player 1 %.1f away, rotation %.0f deg (%u samples)\n", mode_name(f.mode),
           static_cast<double>(f.p1_dist), degrees, s_bk.samples);
    if (!f.enemy) return;
    const bool tell = !f.quiet;
    mk_dbg("[P2BOT]   enemy %08X %.1f away%s%s%s\n", f.enemy, std::sqrt(static_cast<double>(f.enemy_d2)),
           tell && s_bot_why ? " -- " : "", tell && s_bot_why ? s_bot_why : "", tell && s_bot_how ? s_bot_how : "");
}

}  // namespace

void coop_p2bot(unsigned char* pad) {
    const auto now = static_cast<uint32_t>(mk_sim_tick());
    const uint32_t me = coop_p2, p1 = coop_first_char;
    // Returning here leaves the pad record as the device or script filled it. The low bound also
    // rejects a zero character address.
    if (me < 0x10000 || p1 < 0x10000 || !live_player_is_bot() || me == p1 || !coop_p2_t0) return;
    const uint32_t screen = rd32(kScreen);
    // The address bounds stand before the class read so that rd32 is not reached with an address
    // above them. Failing here clears the pad, so the device's input is dropped too.
    if ((screen != kPlayScreen && screen != kFirstFrontEnd) || me >= 0x88000000u || p1 >= 0x88000000u ||
        rd32(me) != kCharacterClass) {
        coop_bot_pad_clear(pad);
        return;
    }
    // A scripted pad keeps its input unless MK_COOP_P2BOT is set as well.
    if ((on("MK_COOP_PAD2SCRIPT") || on("MK_COOP_PAD2SEEK")) && !on("MK_COOP_P2BOT")) return;
    coop_bot_pad_clear(pad);
    coop_bot_drove_t = now;
    // From here on an early return leaves the pad cleared, so the bot holds still during a scene.
    // A playing movie skips this test.
    if (screen == kPlayScreen && !xbox_MoviePlaying() && mk_sim_tick64() > mk_hud_drawn_ms + kSceneAfterMs) return;
    if (coop_down[1]) return;
    if (coop_bot_versus(pad, now, p1, me)) return;
    if (test_drivers(pad, now, p1, me)) return;

    coop_bot_frame f;
    // Torch duty and roaming are called before the group view, so they receive p1_dist and the
    // group fields as zero.
    std::memset(&f, 0, sizeof f);
    f.now = now;
    f.p1 = p1;
    f.me = me;
    f.me_x = x_of(me);
    f.me_y = y_of(me);
    if (coop_bot_torch(&f, pad) || coop_bot_roam(&f, pad)) {
        record_stick(pad);
        return;
    }
    behaviours(f, pad);
    // Runs after the behaviours, so the stuck message in coop_bot_follow shows the stick recorded
    // on an earlier poll.
    record_stick(pad);
    status_line(f);
}
