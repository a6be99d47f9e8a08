// The character-select carousel with the extra heroes: the cursor over the
// eleven places (ids 6 and 7), the room's object spawn that brings the extra
// places in (id 17), and the room update that turns the ring, places and
// fades the figures and keeps them on their idle animations (id 18).
#include "mods/fixes/hook_select.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_calls.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/select_places.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

// The skin standing on each place from 4 up. The last two are swapped: place 9 holds skin 6 and
// place 10 skin 5. kPlaceOf in place_of_skin is the inverse and must change with it.
const int s_place_order[kExtraPlaces] = {0, 1, 2, 3, 4, 6, 5};
// While s_spawning is set, the spawn hooks ignore the calls, so the extras' own spawns neither
// overwrite the recorded arguments nor start another round.
int s_fe_extra, s_spawn_pending, s_spawning;
uint32_t s_fe_last_args[3], s_fe_anim0;
// Indexed by place up to 3, then by 4 + skin: the figure on place 9 has its actor at index 10.
// room_item does this conversion.
uint32_t s_actor[kPlaces];
// s_ang_ok stays 0 until the first full room update, which sets the angles outright instead of
// turning towards them.
int s_ang_ok, s_h4_pending;
double s_ang[kPlaces];
uint32_t s_halvard_idle;
float s_lab_alpha[kPlaces];
int s_nname = -1, s_hla_n = -1;
// -2 means the switches have not been read from the environment yet; -1 as a target means no
// place.
int hk_spin = -2, hk_spin_to = -2;
uint32_t hk_tick, s_spawn_retries;
uint32_t mk_select_obj;
uint64_t mk_select_obj_t;
uint8_t s_recs[kHeroRows][kHeroRecordBytes];
uint8_t s_rec_have[kHeroRows];
int s_rec_owner = -1;
int mk_select_unavail = -1;
uint32_t mk_unav_word_el, mk_unav_text, s_unav_mem;

namespace {

using fixes::guest_ram;

constexpr uint32_t kRoom = 0x0049F440, kRoomView = 0x0049FBE0;
constexpr uint32_t kItemAction = 0x000CA960, kItemFlag = 0x000CA9A0, kItemValue = 0x000CA9E0;
constexpr uint32_t kItemPosition = 0x000CAA10, kItemAlpha = 0x000CAAD0, kRoomPoint = 0x000CAEF0;
constexpr uint32_t kSelectSound = 0x00073830, kSoundStop = 0x000C36E0, kSoundPlay = 0x000C3640;
constexpr uint32_t kDepth = 0x00173DBC, kFrameTime = 0x004B8B98;
// The select screen's words.
constexpr uint32_t kGameCursor = 24, kState = 32, kMovedOn = 528, kSound = 532;
constexpr uint32_t kTurning = 2;
constexpr uint32_t kActorItem = 440;
constexpr uint32_t kIdle = 34, kGreet = 37, kConfirm = 40, kSecondIdle = 160;
constexpr uint32_t kConfirmCue = 2728;
constexpr double kTwoPi = 6.283185307179586, kPi = 3.141592653589793;
// Per skin, not per place: how much the ring's radius shrinks for the figure, and below how far it
// is lowered.
constexpr double kBack[kExtraPlaces] = {0, 0, 0, 1.8, 0, 2.6, 1.6};
constexpr double kDown[kExtraPlaces] = {0, 0, 0, 0.5, 0, 0.8, 0.4};

// Ring offset and locked places' alpha, read once.
double s_ring_wide, s_lock_alpha;
// The environment is read on first use only; select_state_reset clears these flags so that a new
// value is picked up.
bool s_ring_read, s_lock_read;

uint32_t room(uint32_t fn, std::initializer_list<uint32_t> args) {
    return hook_call_guest(fn, kHostCallReturn, kRoom, args);
}
void item_action(uint32_t n, uint32_t animation, uint32_t a, uint32_t b) { room(kItemAction, {n, animation, a, b}); }
// The answer is a byte, so the upper bits of the returned word are masked off before the test.
bool item_flag(uint32_t n) { return (room(kItemFlag, {n}) & 0xFF) != 0; }
uint32_t item_value(uint32_t n) { return room(kItemValue, {n}); }

// The fallback covers a missing or non-finite value. Text that is not a number parses as 0 and is
// used as 0.
double env_double(const char* name, double fallback) {
    const char* v = mk_getenv(name);
    if (!v) return fallback;
    const double d = std::strtod(v, nullptr);
    return std::isfinite(d) ? d : fallback;
}
// The lower bound is one above the smallest int, so a value can be negated without overflow.
int env_int(const char* name, int fallback) {
    const char* v = mk_getenv(name);
    if (!v) return fallback;
    const int64_t d = std::strtoll(v, nullptr, 10);
    return static_cast<int>(std::clamp<int64_t>(d, -2147483647, 2147483647));
}
double ring_wide() {
    if (!s_ring_read) s_ring_wide = env_double("MK_FE_RING", 2.6), s_ring_read = true;
    return s_ring_wide;
}
double lock_alpha() {
    if (!s_lock_read) s_lock_alpha = env_double("MK_LOCKALPHA", 0.2), s_lock_read = true;
    return s_lock_alpha;
}

bool on_ring(int p) { return p >= 0 && p < kPlaces; }

// One step of the cursor (+1 on, +10 back, modulo 11) and on while
// `place_locked` locks the place, 11 steps at most; a cursor off the ring
// starts from the game's.
void step_cursor(uint32_t screen, uint32_t by) {
    // After a load the cursor is -1, so the walk starts from the game's cursor, brought into 0 to
    // 10.
    uint32_t c = on_ring(s_cursor) ? static_cast<uint32_t>(s_cursor) : rd32(screen + kGameCursor) % kPlaces;
    // With all places locked, the eleventh step ends where the walk began, so the loop cannot
    // hang.
    for (int k = 0; k < kPlaces; k++) {
        c = (c + by) % kPlaces;
        if (!place_locked(static_cast<int>(c))) break;
    }
    s_cursor = static_cast<int>(c);
}

// Returns 1 when the move was done here in place of the game's, 0 to let the game's run, as it
// does until the full set of extras is present.
int move_cursor(HookRegs& regs, bool on) {
    if (!extras_complete() || regs.ecx < 0x10000) return 0;
    const uint32_t screen = regs.ecx;
    step_cursor(screen, on ? 1 : kPlaces - 1);
    wr8(screen + kMovedOn, on ? 1 : 0);
    // The game knows only four places, so places 3 to 10 all show as 3 to it; s_cursor holds the
    // real one.
    wr32(screen + kGameCursor, static_cast<uint32_t>(std::min(s_cursor, 3)));
    // Places 3 and up share hero 4, so its guest, record, figure, name and upgrades follow the
    // place. On places 0 to 2 they stay as they were.
    if (s_cursor >= 3) {
        const int g = place_skin(s_cursor);
        s_guest = g;
        rec_switch(g);
        hero4_actor(g);
        const char* title = g >= 0 ? s_skins[g].title : "Halvard";
        name_set(title ? title : "");
        upn_set(g);
    }
    if (mk_getenv("MK_GAMELOG")) mk_dbg("[SELECT] place %d (game cursor %u)\n", s_cursor, rd32(screen + kGameCursor));
    regs.esp += 4;
    return 1;
}

// The test switches: a spin of the cursor to a place every |spin|-th room
// update, and the target's confirm move every 120th once it is there.
void spin_test(uint32_t screen) {
    if (hk_spin_to == -2) {
        hk_spin = env_int("MK_FE_SPIN", 0);
        hk_spin_to = env_int("MK_FE_SPINTO", -1);
    }
    if (hk_spin != 0 && s_cursor != hk_spin_to) {
        // Widened before abs; the check above keeps it from being 0, which the modulo needs.
        const uint32_t every = static_cast<uint32_t>(std::abs(static_cast<int64_t>(hk_spin)));
        if (hk_tick % every == 0) {
            // The game's cursor follows as on a move, else the update below
            // would take the cursor back to it.
            step_cursor(screen, hk_spin > 0 ? 1 : kPlaces - 1);
            wr8(screen + kMovedOn, hk_spin > 0 ? 1 : 0);
            wr32(screen + kGameCursor, static_cast<uint32_t>(std::min(s_cursor, 3)));
            cursor_changed(screen);
            mk_dbg("[SELECT] spin to place %d\n", s_cursor);
        }
    }
    if (mk_getenv("MK_FE_STAB") && s_cursor == hk_spin_to && hk_spin_to >= 4 && hk_tick % 120 == 0) {
        item_action(static_cast<uint32_t>(aid(s_cursor)), kConfirm, 0, 100);
        mk_dbg("[SELECT] confirm move on place %d\n", s_cursor);
    }
}

// The place's angle when the cursor stands on `cursor`: its share of the
// ring counted from the cursor, half a turn on, below a full turn.
double target_angle(int p, int cursor) {
    // The second modulo brings negative differences back into range: place 0 with the cursor on 3
    // gives -3, then 8.
    const int64_t k = ((static_cast<int64_t>(p) - cursor) % kPlaces + kPlaces) % kPlaces;
    // The cursor's own place gets 180 degrees, 3.141594 with this rounded factor, the front value
    // the fade below measures from. Step 8 gives 441.8 degrees, about 7.711, and ends as 1.428
    // after one full turn is taken off.
    double a = (360.0 / kPlaces * static_cast<double>(k) + 180.0) * 0.0174533;
    while (a >= kTwoPi) a -= kTwoPi;
    return a;
}

double below_full_turn(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

// The cursor's place arrived: a greeting for an extra hero who has one, the
// game's select sound for the game's heroes.
void arrive(uint32_t screen, int p, uint32_t n) {
    if (p >= 4) {
        // Without the retarget mark an extra hero arrives silently and keeps his current
        // animation.
        if (s_skins[place_skin(p)].retarget) item_action(n, kGreet, 0, 100);
    } else {
        hook_call_guest(kSelectSound, kHostCallReturn, screen, {});
    }
}

// Moves each figure at most step radians towards its target, then sets its position and alpha.
// Outside the turning state, or before the first update is complete, the figures jump to their
// targets and arrive is not called.
void turn_and_place(uint32_t screen, double step, const double centre[3]) {
    const bool on = rd8(screen + kMovedOn) == 1;
    const bool turning = s_ang_ok == 1 && rd32(screen + kState) == kTurning;
    const uint32_t point = vavodo_host_scratch().point;
    for (int p = 0; p < kPlaces; p++) {
        const uint32_t n = room_item(p);
        const double target = target_angle(p, s_cursor);
        double& angle = s_ang[p];
        if (!turning) {
            angle = target;
        } else if (angle != target) {
            // The way left in the direction of the move, across zero if need be: moving on from
            // 0.2 to 6.0 leaves about 0.483, not 5.8. Moving on lowers the angles and moving back
            // raises them.
            const double rest = below_full_turn(on ? angle - target : target - angle);
            if (rest <= step) {
                // Landing exactly on the target makes the comparison above fail next time, so the
                // arrival greeting or sound comes once per turn.
                angle = target;
                if (p == s_cursor) arrive(screen, p, n);
            } else {
                angle = below_full_turn(on ? angle - step : angle + step);
            }
        }
        const int skin = place_skin(p);
        const double w = ring_wide();
        // With the default width of 2.6 a game hero gets radius 5.6, while skin 3 gets 3.8.
        const double radius = w + 3.0 - (skin >= 0 ? kBack[skin] : 0.0);
        wrf(point, vavodo_f32(centre[0] - radius * rc_sin(angle)));
        // At the front the cosine is about -1, so the width cancels out: a figure with no kBack
        // stands 3.0 before the centre however wide the ring is.
        wrf(point + 4, vavodo_f32(centre[1] + w + radius * rc_cos(angle)));
        wrf(point + 8, vavodo_f32(centre[2] - (skin >= 0 ? kDown[skin] : 0.0)));
        wrf(point + 12, 1.0f);
        room(kItemPosition, {n, point});
        double alpha;
        if (turning) {
            // The angular distance from the front, folded so that both sides fade alike. One place
            // is about 0.571; half of that gives alpha 0.675, and from a full place on it is 0.35,
            // with no jump between.
            double a = std::fabs(angle - 3.141594);
            if (a > kPi) a = kTwoPi - a;
            const double share = kTwoPi / kPlaces;
            alpha = a < share ? 1.0 - 0.65 * a / share : 0.35;
        } else {
            alpha = p == s_cursor ? 1.0 : 0.35;
        }
        // Comes last so that a locked place stays faint even under the cursor.
        if (place_locked(p)) alpha = lock_alpha();
        const float a32 = vavodo_f32(alpha);
        room(kItemAlpha, {n, vavodo_bits(a32)});
        s_lab_alpha[p] = a32;
    }
}

// The room's two props on their own animations.
void room_props() {
    if (item_flag(0) && item_value(0) != kIdle) item_action(0, kIdle, 1, 0);
    if (item_flag(2) && item_value(2) != kSecondIdle) item_action(2, kSecondIdle, 1, 0);
}

bool greeting_or_confirm(uint32_t anim) { return anim == kGreet || anim == kConfirm; }

// Halvard and the extra heroes back on their idle animations when theirs
// ended or another one took over.
void idle_animations() {
    const bool log = mk_getenv("MK_FELOG") != nullptr;
    const uint32_t n = room_item(3);
    const uint32_t cur = item_value(n);
    const bool done = item_flag(n);
    const uint32_t actor = s_actor[3];
    const bool has_actor = guest_ram(actor);
    const uint32_t id = has_actor ? rd32(actor + kActorItem) : 0;
    // Halvard's idle is learned from the first ordinary animation seen on item 3. Another item
    // number means a different figure stands in for him, whose animation must not be taken as his.
    if (has_actor && id == 3 && cur != 0xFFFFFFFFu && s_halvard_idle == 0 && !greeting_or_confirm(cur))
        s_halvard_idle = cur;
    const uint32_t idle = s_halvard_idle ? s_halvard_idle : kIdle;
    // Restarts when nothing plays, or when a non-idle animation is on another item or is a
    // greeting or confirm move that has ended. On item 3, other animations are left running.
    if (cur == 0xFFFFFFFFu ||
        (cur != kIdle && cur != s_halvard_idle && ((has_actor && id != 3) || (done && greeting_or_confirm(cur))))) {
        item_action(n, idle, 1, 0);
        if (log) mk_dbg("[FE] Halvard (id %u) restarted: was %08X\n", n, cur);
    }
    if (log && hk_tick % 256 < 4)
        mk_dbg("[FE] Halvard id %u anim %08X done %d idle %08X\n", n, cur, done ? 1 : 0, s_halvard_idle);
    for (int p = 4; p < kPlaces; p++) {
        const uint32_t m = room_item(p);
        const uint32_t anim = item_value(m);
        const bool ended = item_flag(m);
        if (log && hk_tick % 256 < 8) mk_dbg("[FE] place %d id %u anim %08X done %u\n", p, m, anim, ended ? 1u : 0u);
        // A greeting or confirm move may play to its end; another animation is replaced at once.
        // So 40 runs on until its flag is set, while 41 would not.
        if (anim != kIdle && (!greeting_or_confirm(anim) || ended)) {
            item_action(m, kIdle, 1, 0);
            if (log) mk_dbg("[FE] place %d restarted\n", p);
        }
    }
}

// The select voice test: every 150th room update the next extra hero's
// voice in the cues, and the confirm cue played.
void voice_test(uint32_t screen) {
    if (!mk_getenv("MK_SELVTEST") || hk_tick % 150 != 0) return;
    // Update 300 picks voice 2, and update 1050 wraps round to voice 0.
    const int r = static_cast<int>(hk_tick / 150 % kExtraPlaces);
    if (mk_getenv("MK_SNDLOG")) mk_dbg("[SND] select voice %d (ok %d)\n", r, s_selv_ok);
    if (s_selv_ok != 1 || mk_getenv("MK_NOVOICE")) return;
    select_voice(r);
    // The handle of the sound still playing is about to be overwritten, so that sound is stopped
    // first.
    hook_call_guest(kSoundStop, kHostCallReturn, 0, {rd32(screen + kSound)});
    const uint32_t one = vavodo_bits(1.0f);
    wr32(screen + kSound, hook_call_guest(kSoundPlay, kHostCallReturn, 0, {kConfirmCue, one, 0, 0, one, 0}));
}

}  // namespace

// The extras count only as a full set; with fewer, the cursor moves and the room update are left
// to the game.
bool extras_complete() { return mk_heroes_on() && s_fe_extra == kExtraPlaces; }

int place_skin(int place) { return place >= 4 && place < kPlaces ? s_place_order[place - 4] : -1; }

int place_of_skin(int skin) {
    static const int kPlaceOf[kExtraPlaces] = {4, 5, 6, 7, 8, 10, 9};
    // Skin -1, Halvard, falls through to -1 + 4 = 3, his own place.
    return skin >= 0 && skin < kExtraPlaces ? kPlaceOf[skin] : skin + 4;
}

// Gives the item number held by the place's actor, or the index itself while the actor pointer is
// not in guest memory. The number can differ from the place, so room calls should go through here.
uint32_t room_item(int place) {
    const int index = place >= 4 && place < kPlaces ? 4 + s_place_order[place - 4] : place;
    if (index < 0 || index >= kPlaces) return static_cast<uint32_t>(index);
    const uint32_t actor = s_actor[index];
    return guest_ram(actor) ? rd32(actor + kActorItem) : static_cast<uint32_t>(index);
}

int record_row(int skin) {
    if (skin < 0 || skin >= kSkins) return -1;
    // Row 7 belongs to no skin: skin 6 has row 6 and skin 7 has row 8.
    return skin < 7 ? skin : skin + 1;
}

int32_t record_level(int row) {
    int32_t level;
    // Offset 155 is not aligned for an int, hence the byte copy. The row is not checked, so a -1
    // from record_row must be caught before.
    std::memcpy(&level, &s_recs[row][155], sizeof level);
    return level;
}

int select_cursor_on(HookRegs& regs) { return move_cursor(regs, true); }
int select_cursor_back(HookRegs& regs) { return move_cursor(regs, false); }

int room_spawn_before(HookRegs& regs) {
    if (!mk_heroes_on() || s_spawning) return 0;
    s_fe_last_args[0] = rd32(regs.esp + 4);
    s_fe_last_args[1] = rd32(regs.esp + 8);
    s_fe_last_args[2] = rd32(regs.esp + 16);
    return 0;
}

// Result 0 marks the first figure, whose first argument is kept; result 3 marks the fourth, after
// which the extras can follow. MK_FE_LATE leaves them to the retry in room_update.
int room_spawn_after(HookRegs& regs) {
    if (!mk_heroes_on() || s_spawning) return 0;
    if (regs.eax == 0) s_fe_anim0 = s_fe_last_args[0];
    if (regs.eax == 3) {
        s_fe_extra = 0;
        s_spawn_pending = 1;
        s_nname = s_hla_n = -1;
        if (mk_getenv("MK_FE_LATE")) s_spawn_pending = 2;
        else fe_spawn_extras();
    }
    return 0;
}

void room_spawn_log(const HookRegs& regs, int phase) {
    if (phase == 0)
        mk_dbg("[FEACTOR] create(%08X, %08X, %08X, %08X)\n", rd32(regs.esp + 4), rd32(regs.esp + 8),
               rd32(regs.esp + 12), rd32(regs.esp + 16));
    else
        mk_dbg("[FEACTOR]   -> %d\n", static_cast<int32_t>(regs.eax));
}

int room_update(HookRegs& regs) {
    const uint32_t screen = regs.ecx;
    mk_select_obj = screen;
    mk_select_obj_t = mk_sim_tick();
    // Tried again every 15th update while no extra is there. This stands before the
    // extras_complete() test, which would otherwise return first.
    if (mk_heroes_on() && s_spawn_pending && s_fe_extra == 0 && ++s_spawn_retries % 15 == 0) fe_spawn_extras();
    if (!extras_complete() || screen < 0x10000) return 0;
    hk_tick++;
    // Runs before voice_test, which may put another voice in the cues for its own sound.
    select_voice(place_skin(s_cursor));
    s_sel_tick = mk_sim_tick();
    s_sel_set = 1;
    voice_test(screen);
    spin_test(screen);
    if (s_h4_pending == 1) {
        s_h4_pending = 0;
        if (!mk_getenv("MK_FE_H4EARLY")) hero4_actor(s_guest);
    }
    const uint32_t game_cursor = rd32(screen + kGameCursor);
    // A game cursor that no longer matches ours was moved elsewhere, so ours follows it. Game
    // place 3 with guest 5 becomes place 10, not Halvard's.
    if (!on_ring(s_cursor) || game_cursor != static_cast<uint32_t>(std::min(s_cursor, 3))) {
        s_cursor = static_cast<int>(game_cursor);
        if (game_cursor == 3 && s_guest >= 0) s_cursor = place_of_skin(s_guest);
    }
    const uint32_t point = vavodo_host_scratch().point;
    hook_call_guest(kRoomPoint, kHostCallReturn, kRoomView, {320, 340, point, rd32(kDepth)});
    // Copied out now because turn_and_place writes each figure's position into the same scratch
    // point.
    const double centre[3] = {rdf(point), rdf(point + 4), rdf(point + 8)};
    // A frame time of 16 turns the ring by about 0.058. The cap of 100 limits one update to about
    // 0.36, less than the 0.571 between two places.
    const double step = std::min(static_cast<double>(rdf(kFrameTime)), 100.0) * 0.0035999;
    turn_and_place(screen, step, centre);
    s_ang_ok = 1;
    room_props();
    if (unlocked()) idle_animations();
    // Pops the return address, and the 1 then tells the caller that the game's own update is
    // replaced.
    regs.esp += 4;
    return 1;
}

int room_update_after(HookRegs&) {
    if (!mk_heroes_on() || s_fe_extra <= 0 || s_fe_extra >= kExtraPlaces) return 0;
    // An incomplete set is made invisible, since turn_and_place does not run to arrange it.
    for (int k = 0; k < s_fe_extra; k++) room(kItemAlpha, {static_cast<uint32_t>(4 + k), vavodo_bits(0.0f)});
    return 0;
}

// The cursor and the guest are not reset here.
void select_state_reset() {
    s_fe_extra = s_spawn_pending = s_spawning = 0;
    std::fill(std::begin(s_fe_last_args), std::end(s_fe_last_args), 0u);
    s_fe_anim0 = 0;
    std::fill(std::begin(s_actor), std::end(s_actor), 0u);
    s_ang_ok = s_h4_pending = 0;
    std::fill(std::begin(s_ang), std::end(s_ang), 0.0);
    s_halvard_idle = 0;
    std::fill(std::begin(s_lab_alpha), std::end(s_lab_alpha), 0.0f);
    s_nname = s_hla_n = -1;
    hk_spin = hk_spin_to = -2;
    hk_tick = s_spawn_retries = 0;
    mk_select_obj = 0;
    mk_select_obj_t = 0;
    std::memset(s_recs, 0, sizeof s_recs);
    std::memset(s_rec_have, 0, sizeof s_rec_have);
    s_rec_owner = -1;
    mk_select_unavail = -1;
    mk_unav_word_el = mk_unav_text = s_unav_mem = 0;
    s_ring_read = s_lock_read = false;
    select_draw_reset();
}
