// The copies of multiplied enemies during play. A copy that no spawner
// manages stays out of play until its original is active and is then put
// beside it; a script command run on an original during the level's
// start-up runs once more for each copy, with the original's lookups turned
// into the copy; a weapon attached to an original is copied from its own
// level record. Also the brain pass guard and the twin's repeat of player
// 1's first brain pass. Game thread only.
#include "mods/coop/coop_copies.h"

#include <cmath>

#include "kernel/file_services.h"
#include "mods/coop/coop_level_load.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_spawners.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

// Address of the captured command state, or 0 when nothing is captured. capture() sets it only
// after its checks have passed, so a nonzero value vouches for the words and arguments below.
uint32_t coop_oc_svvm = 0;                       // not per player
// The state's first words. Word 0 is the top of the argument stack and word 4 (offset 0x10) its
// base, which is where write_back_capture finds the place for the arguments.
uint32_t coop_oc_svh[kCoopOcSavedWords] = {};    // not per player
uint32_t coop_oc_svs[kCoopOcSavedArgs] = {};     // not per player
int coop_oc_svn = 0;                             // not per player

namespace {

constexpr uint32_t kFlags = 0x110, kHealth = 0x2FC, kPathmap = 0x2EC, kBody = 0x494, kRole = 0x114;
constexpr uint32_t kActive = 0x1000, kOutOfPlay = 0x200000;
constexpr uint32_t kSetPosition = 0x28, kSetActive = 0x30;
constexpr uint32_t kSpawnerClass = 0x00174B60;
constexpr uint32_t kAddToSpawnPool = 0x000A6480, kAttachToBone = 0x000A0DB0;
constexpr uint32_t kScreen = 0x004AD050, kPlayScreen = 6;
// The game pool: bytes left, and its alternative region (on, control block).
constexpr uint32_t kPoolLeft = 0x006B1CE4, kAltOn = 0x006B1CEC, kAltBlock = 0x006B1D04;
constexpr uint32_t kLoaderSite = 0x000F5BC0, kPoolSite = 0x000E6B50;
constexpr uint32_t kWeaponSetupSite = 0x0008FFE0, kRegisterSite = 0x000C5E20, kActorList = 0x0043C628;
constexpr uint32_t kBrainCommandSite = 0x000A5155, kBrainSite = 0x000C6150;
// The five copies of a character's position, and its body's one.
constexpr uint32_t kPositions[5] = {0x090, 0x0F0, 0x130, 0x140, 0x628};
constexpr uint32_t kBodyPosition = 0x0E8;

// The run's log counters and the level the start of play ran for (+ 1).
int s_come_lines, s_away_lines, s_asleep_n, s_full_lines, s_replay_lines, s_guard_lines, s_brain_lines;
uint32_t s_started_lv;

// A range test only. An address that passes can still be unmapped, so code that reads through a
// pointer it has not otherwise checked uses valid().
bool real(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
bool valid(uint32_t p) { return real(p) && fixes::readable(p); }
bool on(const char* name) { return mk_getenv(name) != nullptr; }
int32_t health(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
// Both bits count: a character with kActive set is still not in play while kOutOfPlay is set too.
bool in_play(uint32_t c) { return (rd32(c + kFlags) & (kActive | kOutOfPlay)) == kActive; }

// Writes the flag word directly and calls no method of the character, unlike set_active, which
// goes through the object's own virtual method.
void put_out_of_play(uint32_t c) { wr32(c + kFlags, (rd32(c + kFlags) & ~kActive) | kOutOfPlay); }

void set_active(uint32_t object, uint32_t value) {
    mk_vcall_at(object, kSetActive, fixes::kHostCallSite, 1, &value);
}

bool pooled(uint32_t character) {
    // The count is clamped to the table size here and in the other loops, so a counter that runs
    // past its table never leads to a read beyond it.
    for (int i = 0; i < coop_npool && i < kCoopPoolMax; i++)
        if (coop_pool[i].character == character) return true;
    return false;
}

int pool_records_of(uint32_t spawner) {
    int n = 0;
    for (int i = 0; i < coop_npool && i < kCoopPoolMax; i++)
        if (coop_pool[i].spawner == spawner) n++;
    return n;
}

// Splits the work of the two halves: commands are replayed for copies only before this turns true,
// and coop_copies_watch hides and moves copies only after it.
bool taken_over() { return coop_p2_t0 != 0; }

// The game is paused on the play screen: no film, the HUD not drawn for 300 ms.
bool paused() {
    if (rd32(kScreen) != kPlayScreen || xbox_MoviePlaying()) return false;
    const uint64_t now = mk_sim_tick(), drawn = mk_hud_drawn_ms;
    // The order test comes first because the subtraction is unsigned: a draw time later than now
    // would wrap to a huge age and count as a pause.
    return now >= drawn && now - drawn >= 300;
}

// --- the start of play and the following ---------------------------------------------

void start_of_play() {
    int hidden = 0;
    const bool no_follow = on("MK_COOP_NOCLONEFOLLOW");
    for (int k = 0; k < coop_noc && k < kCoopCopies; k++) {
        coop_oc_entry& e = coop_oc[k];
        e.follows = e.came = 0;
        if (!valid(e.copy) || pooled(e.copy)) continue;  // its spawner manages it
        put_out_of_play(e.copy);
        hidden++;
        // A copy in no pool whose original is pooled is hidden but does not follow, so follow_one
        // never brings it in.
        e.follows = !pooled(e.original) && !no_follow ? 1 : 0;
    }
    mk_dbg("[COOPCLONE] start of play: %d copies, %d in no pool (hidden)\n", coop_noc, hidden);
}

// Puts copy k beside its original and activates it. The position goes into every stored copy of it
// and is also handed to the set-position method.
void come(coop_oc_entry& e, int k) {
    const uint32_t o = e.original, c = e.copy;
    // The copies stand on a circle of 2 units, 2.4 radians apart, so neighbours in the table do
    // not overlap. Entry 0 lands at about (+2.0, 0.0) from the original and entry 1 at about
    // (-1.5, +1.4).
    const double angle = 2.4 * k;
    const float x = static_cast<float>(rdf(o + 0xF0) + 2.0 * rc_cos(angle));
    const float y = static_cast<float>(rdf(o + 0xF4) + 2.0 * rc_sin(angle));
    const float z = rdf(o + 0xF8);
    const float at[3] = {x, y, z};
    for (uint32_t p : kPositions)
        for (uint32_t i = 0; i < 3; i++) wrf(c + p + 4 * i, at[i]);
    const uint32_t body = rd32(c + kBody);
    if (valid(body))
        for (uint32_t i = 0; i < 3; i++) wrf(body + kBodyPosition + 4 * i, at[i]);
    // The copy may have been loaded elsewhere, so it takes over the original's pathmap along with
    // its place.
    wr32(c + kPathmap, rd32(o + kPathmap));
    wr32(c + kFlags, rd32(c + kFlags) & ~kOutOfPlay);
    // The virtual call takes raw 32-bit words, so the floats are passed as their bit patterns and
    // not converted to integers.
    const uint32_t position[3] = {vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)};
    mk_vcall_at(c, kSetPosition, fixes::kHostCallSite, 3, position);
    set_active(c, 1);
    if (valid(e.weapon_copy)) set_active(e.weapon_copy, 1);
    if (valid(e.weapon2_copy)) set_active(e.weapon2_copy, 1);
    e.came = 1;
    if (s_come_lines < 120) {
        s_come_lines++;
        mk_dbg("[COOPCLONE] %08X comes with '%s' at %.1f %.1f %.1f (pathmap %d)\n", c, coop_nm(o), x, y, z,
               static_cast<int32_t>(rd32(c + kPathmap)));
    }
}

// Moves one copy between waiting and fighting. A living original in play brings it in, and a
// living original that leaves play takes it away again. When the original dies after the copy has
// come, no branch applies and the copy fights on.
void follow_one(coop_oc_entry& e, int k) {
    const uint32_t o = e.original, c = e.copy;
    if (!valid(o) || !valid(c)) return;
    const bool original_up = in_play(o);
    if (original_up && health(o) > 0 && !e.came) {
        come(e, k);
    } else if (e.came && !original_up && health(o) > 0 && health(c) > 0) {
        set_active(c, 0);
        wr32(c + kFlags, rd32(c + kFlags) | kOutOfPlay);
        // Clearing this lets the first branch bring the copy back, at the original's new position,
        // when the original returns to play.
        e.came = 0;
        if (s_away_lines < 60) {
            s_away_lines++;
            mk_dbg("[COOPCLONE] %08X put away with '%s'\n", c, coop_nm(o));
        }
    } else if (!e.came && (!original_up || health(o) <= 0) && (rd32(c + kFlags) & kActive) && health(c) > 0) {
        // The copy was activated by something other than come(), so it is put back to waiting.
        // This can happen again and again, hence the log takes the first 10 cases and then one in
        // 200.
        set_active(c, 0);
        put_out_of_play(c);
        s_asleep_n++;
        if (s_asleep_n <= 10 || s_asleep_n % 200 == 0)
            mk_dbg("[COOPCLONE] %08X awake before its original '%s': asleep again (%u so far), it was at %.1f %.1f\n",
                   c, coop_nm(o), static_cast<unsigned>(s_asleep_n), rdf(c + 0xF0), rdf(c + 0xF4));
    }
}

// --- the replay ------------------------------------------------------------------------------

struct command_lookups {
    uint32_t original = 0, weapon = 0, spawner = 0;
};

// Finds what a command looked up, from the log position noted before it ran. The first match of
// each kind wins, and at most six entries are examined.
command_lookups lookups_since(int first) {
    command_lookups found;
    const uint32_t from = static_cast<uint32_t>(first);
    // The counter runs on while the log is a ring of 64, so the index is masked: with first 62 and
    // a counter of 66, slots 62, 63, 0 and 1 are read. Unsigned differences keep this right when
    // the counter wraps.
    for (uint32_t j = from; j != coop_lkn && j - from < 6; j++) {
        const uint32_t object = coop_lk[j & 63].object;
        if (!valid(object)) continue;
        if (!found.original)
            for (int i = 0; i < coop_noc && i < kCoopCopies; i++)
                if (coop_oc[i].original == object) {
                    found.original = object;
                    break;
                }
        if (!found.weapon && rd32(object) == coop_words::kWeaponClass) found.weapon = object;
        if (!found.spawner && rd32(object) == kSpawnerClass) found.spawner = object;
    }
    return found;
}

uint32_t pool_left() { return rd32(kPoolLeft); }
uint32_t arena_left() { return s_oc_word ? rd32(s_oc_word) : 0; }

// An original can hold two weapons: the first attached fills weapon_copy, and a different one
// fills weapon2_copy. Attaching the same weapon again makes no further copy, while a failed copy
// leaves its field 0 and is tried again at the next attach.
void attach_weapon_copies(coop_oc_entry& e, int i, uint32_t weapon) {
    if (pool_left() >= 0x100000 && on("MK_COOP_ARENAWPN")) coop_oc_arena_on();
    if (!e.weapon_copy) {
        e.weapon = weapon;
        e.weapon_copy = coop_oc_weapon(weapon, i);
    } else if (weapon != e.weapon && !e.weapon2_copy && !on("MK_COOP_NOCOPYWPN2")) {
        e.weapon2 = weapon;
        e.weapon2_copy = coop_oc_weapon(weapon, i);
    }
}

// The captured state's first words and arguments back as the original's run had them.
void write_back_capture(uint32_t state) {
    // Another state than the captured one is left alone, since the saved words would overwrite
    // unrelated memory.
    if (!coop_oc_svvm || state != coop_oc_svvm) return;
    for (int w = 0; w < kCoopOcSavedWords; w++) wr32(state + 4 * static_cast<uint32_t>(w), coop_oc_svh[w]);
    const uint32_t base = coop_oc_svh[4];
    for (int a = 0; a < coop_oc_svn; a++) wr32(base + 4 * static_cast<uint32_t>(a), coop_oc_svs[a]);
}

void arena_for_replay() {
    // The arena serves a replay only with 1 MB left in the game pool and more than 65535 bytes
    // left in the arena itself. If any condition fails, the arena is switched off, also when the
    // call in this test has just switched it on.
    if (!on("MK_COOP_ARENANOSETUP") && pool_left() >= 0x100000 && coop_oc_arena_on() && arena_left() > 0xFFFF) return;
    coop_oc_arena_off();
}

// Runs the command once more on behalf of copy i. The state is written back first, because the run
// before may have changed it, and the registers are restored at the end, so the caller sees those
// of the original's run.
void replay_for(uint32_t command, vavodo_fn handler, uint32_t state, int i, uint32_t weapon) {
    coop_oc_entry& e = coop_oc[i];
    const bool attach = command == kAttachToBone && weapon;
    write_back_capture(state);
    // Names the copy the replay is for and marks the replay as running. The mark also makes
    // coop_oc_after return at once, so a replay cannot start further replays. Both must be reset
    // after the call.
    coop_oc_fi = i;
    coop_oc_replaying = 1;
    arena_for_replay();
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    vavodo_push32(state);
    vavodo_call(handler, command);
    // The handler removes the return address but leaves the pushed state, as for any cdecl call.
    // After this the stack pointer should equal the saved one, which the log line reports.
    g_esp += 4;
    const bool balanced = g_esp == saved.esp;
    coop_oc_arena_off();
    coop_oc_replaying = 0;
    coop_oc_fi = -1;
    if (s_replay_lines < 300) {
        s_replay_lines++;
        const char* note = !attach ? "" : e.weapon_copy ? ", its own weapon" : ", no weapon copy";
        mk_dbg("[COOPCLONE] command %06X replayed for %08X (copy of '%s'%s); esp %s\n", command, e.copy,
               coop_nm(e.original), note, balanced ? "balanced" : "NOT balanced");
    }
    vavodo_restore_gprs(saved);
}

}  // namespace

// Called after a command has run on an original. If the command looked up an original, it is
// replayed for each of that original's copies, unless play has been taken over or a replay is
// already running.
void coop_oc_after(uint32_t command, vavodo_fn handler, uint32_t state, int first_lookup) {
    if (state < 0x10000 || coop_noc <= 0 || coop_oc_replaying || taken_over()) return;
    // No lookup was added during the command, so it touched no original.
    if (static_cast<uint32_t>(first_lookup) == coop_lkn) return;
    const command_lookups found = lookups_since(first_lookup);
    if (!found.original) return;
    for (int i = 0; i < coop_noc && i < kCoopCopies; i++) {
        coop_oc_entry& e = coop_oc[i];
        if (e.original != found.original) continue;
        // Records are counted anew for each copy, so those added by earlier replays weigh in. A
        // spawner with 8 records still takes this copy; with 9 the copy is hidden and its command
        // is not replayed.
        if (command == kAddToSpawnPool && found.spawner && pool_records_of(found.spawner) > 8) {
            if (valid(e.copy)) put_out_of_play(e.copy);
            if (s_full_lines < 60) {
                s_full_lines++;
                mk_dbg("[COOPCLONE] %08X: spawner %08X '%s' full, the copy left out (hidden)\n", e.copy,
                       found.spawner, coop_nm(found.spawner));
            }
            continue;
        }
        // Done before the replay, so that the entry already holds the weapon copy when the attach
        // command runs for the character's copy.
        if (command == kAttachToBone && found.weapon) attach_weapon_copies(e, i, found.weapon);
        // attach_weapon_copies may have left the arena on; the replay decides afresh whether to
        // use it.
        coop_oc_arena_off();
        replay_for(command, handler, state, i, found.weapon);
    }
}

// --- weapon copies -----------------------------------------------------------------------------

namespace {

// Checks the region the allocation would come from: the arena if it is on (32 KB needed), else the
// alternative region if that is on, else the game pool (1 MB each).
bool memory_for_weapon() {
    if (s_oc_on) return arena_left() >= 0x8000;
    if (rd8(kAltOn)) {
        const uint32_t block = rd32(kAltBlock);
        return valid(block) && rd32(block) >= 0x100000;
    }
    return pool_left() >= 0x100000;
}

uint32_t key_of(uint32_t name) {
    // Returns the row plus one, so that 0 can mean "not found"; the caller subtracts the one
    // again. Names are matched by address, 8 bytes into the record, not by their text.
    for (int r = 0; r < coop_nreckey && r < kCoopRecKeys; r++)
        if (coop_reckey[r].record + 8 == name) return r + 1;
    return 0;
}

}  // namespace

// Builds a second weapon from the level record of `weapon`: the record is duplicated, given its
// own name and key, and passed to the loader, and the new object is set up and registered. Returns
// 0 on failure. Once the registers are saved, each way out restores them.
uint32_t coop_oc_weapon(uint32_t weapon, int index) {
    if (!valid(weapon)) return 0;
    const uint32_t name = rd32(weapon + 0x18);
    // The lower bound is 0x10008 because the record starts 8 bytes before the name and must itself
    // lie at 0x10000 or above.
    if (name < 0x10008 || name > 0x87FFFFFF || !coop_oc_world) return 0;
    const uint32_t record = name - 8;
    const uint32_t key_row = key_of(name);
    if (!key_row) {
        mk_dbg("[COOPCLONE] no loader key for weapon record %08X\n", record);
        return 0;
    }
    const uint32_t key = coop_reckey[key_row - 1].key;
    if (!memory_for_weapon()) return 0;
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    vavodo_call_cdecl(sub_000E6B50, kPoolSite, {256});
    const uint32_t copy = g_eax;
    if (copy < 0x10000) {
        mk_dbg("[COOPCLONE] no memory for a weapon copy (0xE6B50 gave %08X)\n", copy);
        vavodo_restore_gprs(saved);
        return 0;
    }
    for (uint32_t at = 0; at < 256; at += 4) wr32(copy + at, rd32(record + at));
    uint32_t end = 0;
    while (end < 28 && rd8(copy + 8 + end)) end++;
    // Appends a letter from 'k' to 'z' to tell the copy's name apart: index 0 gives 'k', 15 gives
    // 'z' and 16 gives 'k' again. The search above stops at 28 characters, so the letter and its
    // terminator stay within the 256-byte record.
    wr8(copy + 8 + end, static_cast<uint8_t>('k' + index % 16));
    wr8(copy + 8 + end + 1, 0);

    // Cleared first, so that an object built earlier cannot be mistaken for the result if the
    // loader makes none.
    coop_last_obj = 0;
    // Flips bits in 12 to 20 only, with bit 20 always among them, so the key differs from the
    // original's. For index 3 the mask is 0x103000, which turns a key of 0x25 into 0x103025.
    const uint32_t copy_key = key ^ (0x100000u + (static_cast<uint32_t>(index) & 0xFFu) * 0x1000u);
    g_ecx = coop_oc_world;
    vavodo_call_args(sub_000F5BC0_gen, kLoaderSite, {copy, copy_key});
    const uint32_t g = coop_last_obj;
    // The new object is accepted only if it has the same class word as the original weapon.
    if (g >= 0x10000 && valid(g) && rd32(g) == rd32(weapon)) {
        g_ecx = g;
        // This goes through the weapon-owner wrapper, which reads g_ecx to find the owner, so
        // g_ecx must be the new weapon here and the actor list only for the registration after it.
        vavodo_call(sub_0008FFE0, kWeaponSetupSite);
        g_ecx = kActorList;
        vavodo_call_args(sub_000C5E20, kRegisterSite, {g});
        vavodo_restore_gprs(saved);
        return g;
    }
    mk_dbg("[COOPCLONE] building a copy of weapon %08X gave %08X\n", weapon, g);
    vavodo_restore_gprs(saved);
    return 0;
}

// --- the overrides ---------------------------------------------------------------------------------

namespace {

// `bytes` from `p` lie in mapped guest memory (the image's or the heap's).
bool valid_span(uint32_t p, uint32_t bytes) { return valid(p) && p + (bytes - 1) >= p && valid(p + bytes - 1); }

// Saves the command state before the handler runs, for write_back_capture. On any failed check
// nothing counts as captured, and replays then run on the state as they find it.
void capture(uint32_t state) {
    coop_oc_svvm = 0;
    coop_oc_svn = 0;
    if (!valid_span(state, 4 * kCoopOcSavedWords)) return;
    const uint32_t base = rd32(state + 0x10), top = rd32(state);
    if (!valid(base) || top < base || (top - base) % 4 != 0) return;
    // The arguments lie between base and top, 4 bytes each: a base of 0x500000 and a top of
    // 0x50000C give 3. An empty list, or one longer than the save area, is not captured.
    const uint32_t words = (top - base) / 4;
    if (words < 1 || words > kCoopOcSavedArgs || !valid_span(base, 4 * words)) return;
    coop_oc_svvm = state;
    for (int w = 0; w < kCoopOcSavedWords; w++) coop_oc_svh[w] = rd32(state + 4 * static_cast<uint32_t>(w));
    for (uint32_t a = 0; a < words; a++) coop_oc_svs[a] = rd32(base + 4 * a);
    coop_oc_svn = static_cast<int>(words);
}

void clear_capture() {
    coop_oc_svvm = 0;
    coop_oc_svn = 0;
}

// AddToSpawnPool's body with the pool bookkeeping, as the interpreter calls
// a command: the state pushed, then the return address, which it removes.
void add_to_spawn_pool() {
    // The stack pointer is set from the value at entry, so only the return address is removed
    // whatever coop_a6480 did to it.
    const uint32_t esp = g_esp;
    g_eax = coop_a6480();
    g_esp = esp + 4;
}

}  // namespace

// AddToSpawnPool (cdecl, the command state its one argument).
void sub_000A6480() {
    const uint32_t state = vavodo_arg(0);
    // Both this position and the capture must be taken before the body runs, since the body adds
    // lookups and may change the state. Replays get add_to_spawn_pool and not this override, so
    // the capture survives from one copy to the next.
    const int first = static_cast<int>(coop_lkn);
    capture(state);
    add_to_spawn_pool();
    if (coop_noc > 0 && !coop_oc_replaying) coop_oc_after(kAddToSpawnPool, add_to_spawn_pool, state, first);
    clear_capture();
}

// The brain pass (character, brain number; pops 8).
void sub_000C6150() {
    // Read before the body runs, because the body pops its arguments and the return address.
    const uint32_t character = vavodo_arg(0), brain = vavodo_arg(1), from = vavodo_caller_ra();
    if (!on("MK_PASSBRAIN_NOGUARD")) {
        // The guard is the address range of the actor and of its brain.
        const bool readable = real(character);
        const uint32_t body = readable ? rd32(character + kBody) : 0;
        if (!readable || !real(body)) {
            if (s_guard_lines < 10) {
                s_guard_lines++;
                mk_dbg("[COOPBRAIN] 0xC6150 on %08X (body %08X, vt %08X, '%s', +114 %d, +110 %08X) from %08X: no "
                       "body, skipped\n",
                       character, body, readable ? rd32(character) : 0u, coop_nm(character),
                       readable ? static_cast<int32_t>(rd32(character + kRole)) : 0,
                       readable ? rd32(character + kFlags) : 0u, from);
            }
            // Leaves the stack as the body would have: the return address and both arguments
            // removed.
            vavodo_ret(8);
            return;
        }
    }
    vavodo_jump(sub_000C6150_gen);
    if (coop_mode() != 3) return;
    const uint32_t p1 = coop_hero_n(0);
    const bool player1 = character != 0 && character == p1;
    if (!player1 && (character == 0 || character != coop_twin)) return;
    if (s_brain_lines < 60) {
        s_brain_lines++;
        mk_dbg("[COOPBRAIN] 0xC6150(%s %08X, %u) from %08X (player 2 %08X)\n", player1 ? "original" : "twin",
               character, brain, from, coop_p2);
    }
    // Only a pass on player 1 that comes from the brain command is repeated, and only while there
    // is no player 2 character yet.
    if (!player1 || from != kBrainCommandSite || coop_p2 != 0 || !valid(coop_twin) || on("MK_COOP_NOPASSBRAIN"))
        return;
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    // Calls the translated body directly, so the repeat does not come back through this override.
    vavodo_call_args(sub_000C6150_gen, kBrainSite, {coop_twin, brain});
    const bool balanced = g_esp == saved.esp;
    vavodo_restore_gprs(saved);
    mk_dbg("[COOP2] @PassBrain(%u) repeated for the twin; esp %s\n", brain, balanced ? "balanced" : "NOT balanced");
}

void coop_copies_watch() {
    if (coop_noc <= 0 || !taken_over()) return;
    // The level is stored plus one, so that level 0 differs from the initial 0 and gets its start
    // of play too. The start runs even during a pause; only the following waits.
    if (s_started_lv != coop_level_n + 1) {
        s_started_lv = coop_level_n + 1;
        start_of_play();
    }
    if (paused()) return;
    for (int k = 0; k < coop_noc && k < kCoopCopies; k++)
        if (coop_oc[k].follows) follow_one(coop_oc[k], k);
}

void coop_copies_reset_for_tests() {
    s_come_lines = s_away_lines = s_asleep_n = s_full_lines = s_replay_lines = s_guard_lines = s_brain_lines = 0;
    s_started_lv = 0;
    clear_capture();
    coop_zero(coop_oc_svh);
    coop_zero(coop_oc_svs);
}
