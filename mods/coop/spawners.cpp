// Enemy multiplication through spawners: the spawn commands' overrides, the
// pool bookkeeping and the pool watch of the extra player's step.
#include "mods/coop/coop_spawners.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_copies.h"
#include "mods/coop/coop_level_load.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_context.h"
#include "runtime/host_calls.h"
#include "runtime/pool_overrides.h"
#include "runtime/vavodo.h"

// Brings more enemies into play through the game's own spawners while the co-op enemy multiplier
// is above 1. The spawn command's override lets the game's body run, then sends extras from a
// plain spawner at once or queues them for a ladder spawner. Adding a character to a pool records
// its spawner, and the per-frame step uses these records to put dead characters back and send them
// out again. Ladder commands given to the script's climber are kept with their times and replayed
// on the extra climbers. Most tables last one level and are emptied when level_check sees another
// one.
coop_pool_rec coop_pool[kCoopPoolMax];
// Holds the extra climber while give_command replays a command on him; while it is non-zero
// coop_lad_keep records nothing.
uint32_t coop_lad_force;
coop_lad_record coop_ladarg[kCoopLadderRecords];
int coop_nladarg;
// Removal moves the last entry into the gap, so the queue is not in order of due time.
coop_lad_due coop_lq[kCoopLadderQueue];
int coop_nlq;
coop_lad_climber_rec coop_ladup[kCoopLadderClimbers];
int coop_nladup;
coop_extra_rec coop_xtr[kCoopExtrasLogged];
int coop_nxtr;
// Guest block for rebuilt command states, 0 until give_command first needs it, then reused.
uint32_t coop_lad_mem;

namespace {

constexpr uint32_t kSpawnerClass = 0x00174B60;  // class table of spawners
constexpr uint32_t kLadderClass = 0x00174A90;   // derived: ladder spawners
constexpr uint32_t kScriptSelfFn = 0x0009E180;  // the running script's self object
constexpr uint32_t kSendOutSlot = 0xC4;         // sends out the next ready character
constexpr uint32_t kReady = 0x3D0, kFirstNode = 0x3D4, kNodeCharacter = 0x0C;
// A character counts as in play with kActive set and kOutOfPlay clear. kBackToPool is a byte: 1 is
// written to return a character to its pool, 0 after sending one out.
constexpr uint32_t kFlags = 0x110, kActive = 0x1000, kOutOfPlay = 0x200000, kHealth = 0x2FC, kBackToPool = 0x3B8;
constexpr uint32_t kRole = 0x114, kState = 0x408, kSent = 0x3DC;
constexpr uint32_t kLadderStart = 0x000ADC30, kLadderClose = 0x000ADFC0;
constexpr uint32_t kHostSite = 0x000D19A2;  // the return address of host calls into the game
// kAskMax sizes the ask table and kFirstLookups limits how many object lookups of one command are
// examined; the two caps beside them limit log lines.
constexpr int kAskMax = 128, kCapEach = 60, kCapSpawnLog = 80, kFirstLookups = 4;
constexpr int kCapLadderGiven = 2000, kCapReports = 400, kCallNames = 8, kAliveListed = 12, kRecordLines = 4;

// When a script last asked a spawner for an object, one entry per spawner; pool_watch reads it to
// stay out of the script's way.
struct ask_rec {
    uint32_t spawner, clock;
};
ask_rec coop_ask[kAskMax];
int coop_nask;
uint32_t s_tables_level;  // the level the tables below were filled in
bool s_tables_filled;

// Per-message counters of the run.
int s_no_extra_n, s_extra_n, s_spawn_n, s_pools_n, s_revive_n, s_back_n, s_sends_n;
// The reports of the spawn log are capped per bucket of command names, see spawn_report.
int s_kept_n, s_lad_extra_n, s_given_n, s_reports_n[8];
// The spawn log's call counts of the last 10 s, by command name.
struct call_count {
    // The pointer is kept, not the text, so names must outlive the table; the callers here pass
    // string literals.
    const char* name;
    uint32_t calls;
};
call_count s_calls[kCallNames];
int s_ncalls;
// A summary's rhythm: due `ms` after it last ran, counted from its first call.
struct every {
    bool started;
    uint32_t last;
    // The first call only starts the clock. With 3000 ms and a first call at 1000, a call at 4500
    // is due, and the next one is due from 7500, as the late moment becomes the new start.
    bool due(uint32_t t, uint32_t ms) {
        if (!started) started = true, last = t;
        if (coop_age(t, last) < ms) return false;
        last = t;
        return true;
    }
};
every s_calls_every, s_extras_every, s_pool_every, s_screens_every;
// The screen watch's last screen id and object, and the level whose start of play the pool trace logged (+ 1).
uint32_t s_screen_id, s_screen_object, s_trace_lv;
// Makes the first look at the screen log a line even if its id and object are both 0.
bool s_screen_seen;

// Being set is what counts: a variable holding the text 0 still switches its option on.
bool on(const char* name) { return mk_getenv(name) != nullptr; }
// The fallback serves only an unset variable; text without a leading number gives 0.
int env_ms(const char* name, int fallback) {
    const char* v = mk_getenv(name);
    return v ? std::atoi(v) : fallback;
}

// `bytes` from `p` lie in mapped guest memory: game objects may lie in the
// image's memory as well as in the heap's.
bool readable_span(uint32_t p, uint32_t bytes) {
    // Tests the first and last byte. The middle comparison refuses a span that wraps past the top
    // of the address space: 4 bytes from 0xFFFFFFFE would end at 1, below the start.
    return p >= 0x10000 && p + (bytes - 1) >= p && fixes::readable(p) && fixes::readable(p + bytes - 1);
}
// Gives 0 for an unreadable object, which equals none of the class tables compared here, so
// callers may pass 0 or a stale pointer.
uint32_t class_of(uint32_t object) { return readable_span(object, 4) ? rd32(object) : 0u; }
bool hero_character(uint32_t object) { return class_of(object) == coop_words::kHeroClass; }
bool ladder_spawner(uint32_t object) { return class_of(object) == kLadderClass; }
// A spawner, or a ladder spawner unless those are left out.
bool multiplying_spawner(uint32_t object) {
    const uint32_t c = class_of(object);
    return c == kSpawnerClass || (c == kLadderClass && !on("MK_COOP_NOLADDERMULT"));
}
// Reads without a check of its own, so callers first test the spawner's class or its readable
// span.
int32_t ready_of(uint32_t spawner) { return static_cast<int32_t>(rd32(spawner + kReady)); }
// The character at the head of the ready list, or 0 when the list has no readable first node.
uint32_t next_ready(uint32_t spawner) {
    const uint32_t node = rd32(spawner + kFirstNode);
    return readable_span(node, kNodeCharacter + 4) ? rd32(node + kNodeCharacter) : 0u;
}
// Calls the spawner's virtual method with one argument, 0. Callers take the result as the
// character sent out, and 0 as none.
uint32_t send_out(uint32_t spawner) {
    const uint32_t zero = 0;
    return mk_vcall_at(spawner, kSendOutSlot, VAVODO_GCALL_RETURN, 1, &zero);
}
// Signed, so that health driven below zero also counts as dead.
int32_t health_of(uint32_t character) { return static_cast<int32_t>(rd32(character + kHealth)); }

// The tables of one level are gone once another level is seen; the pool
// itself is emptied by the level reset.
void level_check() {
    // The flag is needed because the stored level starts as 0 and could equal the current level
    // before the tables were ever tied to it.
    if (s_tables_filled && s_tables_level == coop_level_n) return;
    s_tables_filled = true;
    s_tables_level = coop_level_n;
    // Setting the counts to 0 is enough, as entries are written whole when they are added again.
    coop_nask = coop_nlq = coop_nladarg = coop_nladup = coop_nxtr = 0;
}

// Feeds extras_summary only; once the table is full, further extras go unlisted but still play.
void note_extra(uint32_t character) {
    if (on("MK_SPAWNLOG") && coop_nxtr < kCoopExtrasLogged) coop_xtr[coop_nxtr++] = {character, coop_now()};
}

// A repeated ask renews the spawner's clock instead of adding an entry. A spawner that finds the
// table full is not noted, and pool_watch then treats it as never asked.
void note_ask(uint32_t spawner) {
    for (int i = 0; i < coop_nask; i++)
        if (coop_ask[i].spawner == spawner) {
            coop_ask[i].clock = coop_now();
            return;
        }
    if (coop_nask < kAskMax) coop_ask[coop_nask++] = {spawner, coop_now()};
}

uint32_t script_self() {
    return mk_gcall_at(kScriptSelfFn, VAVODO_GCALL_RETURN, 0, 0, nullptr);
}

// Runs after the script's own spawn and sends up to multiplier minus 1 extras, so 2 for a
// multiplier of 3. Each round reads the ready list afresh because sending one out changes it.
void spawner_extras(uint32_t sp) {
    const int m = coop_enemy_mult();
    for (int i = 1; i <= m - 1; i++) {
        // One ready character is left for the script's next ask: with 2 ready an extra goes out,
        // and if that leaves 1 the loop ends.
        if (ready_of(sp) < 2) return;
        const uint32_t next = next_ready(sp);
        // The head of the ready list is tested before the call, since the choice of who comes out
        // is the spawner's. A wrong kind there ends the round; the list is not searched further.
        if (!coop_mult_kind(next)) {
            // The increment inside the condition runs only below the cap, so the counter stops
            // there and never wraps back to logging.
            if (s_no_extra_n < kCapEach && ++s_no_extra_n)
                mk_dbg("[COOPMULT] @SpawnAnObject on %08X: no extra, its next is '%s' (not a melee orc)\n", sp,
                       coop_nm(next));
            return;
        }
        const uint32_t sent = send_out(sp);
        if (s_extra_n < kCapEach && ++s_extra_n)
            mk_dbg("[COOPMULT] @SpawnAnObject on %08X: extra %d of %d sent out %08X '%s'\n", sp, i, m - 1, sent,
                   coop_nm(sent));
        if (sent == 0) return;
        note_extra(sent);
    }
}

// A ladder spawner asked once: its extras climb later, each after the last.
void queue_ladder_extras(uint32_t sp) {
    const int m = coop_enemy_mult();
    const uint32_t delay = static_cast<uint32_t>(env_ms("MK_COOP_LADDERDELAY", 5000));
    // With a multiplier of 3 and the default delay, the extras fall due 5000 and 10000 ms from
    // now. Extras that no longer fit in the queue are dropped.
    for (int i = 2; i <= m && coop_nlq < kCoopLadderQueue; i++)
        coop_lq[coop_nlq++] = {sp, coop_now() + delay * static_cast<uint32_t>(i - 1)};
}

// Counts dead and living members alike, so it is the size of the pool and not what is ready.
int records_of(uint32_t spawner) {
    int n = 0;
    for (int i = 0; i < coop_npool; i++) n += coop_pool[i].spawner == spawner;
    return n;
}

// Follows each pooled character through death, return to the pool and the next send-out. A return
// is counted in one of two ways: the game takes the character out of play itself, or this code
// sets the back-to-pool byte after a delay. Either marks the record revived, and once the
// character is out of play its spawner is asked to send one out.
void pool_watch() {
    const int m = coop_enemy_mult();
    // With a multiplier below 2 and the spawn log on, the loop still keeps the death clocks for
    // the summary, while the limit r of 0 or less rules out revivals.
    if (coop_npool <= 0 || (m < 2 && !on("MK_SPAWNLOG"))) return;
    // The most revivals one record may have: 2 for a multiplier of 3.
    const int32_t r = m - 1;
    const uint32_t t = coop_now();
    const bool no_small = on("MK_COOP_NOSMALLPOOL");
    for (int i = 0; i < coop_npool && i < kCoopPoolMax; i++) {
        coop_pool_rec& p = coop_pool[i];
        const uint32_t x = p.character;
        // Memory of a record may have been given to something else; such a record is passed over
        // but stays in the table.
        if (!hero_character(x)) continue;
        const bool out = (rd32(x + kFlags) & kOutOfPlay) != 0;
        if (out) {
            if (p.was_in_play && !p.revived) {
                // Clearing the mark makes one passage from play to out of play count once, however
                // many frames the character stays out.
                p.was_in_play = 0;
                // Returns made by the game count as revivals only in pools of one or two
                // characters.
                if (records_of(p.spawner) <= 2 && p.revivals < r && coop_mult_kind(x) && !no_small) {
                    p.revivals++, p.revived = 1, p.waiting_since = t;
                    if (s_revive_n < kCapEach && ++s_revive_n)
                        mk_dbg("[COOPMULT] %08X '%s' back in spawner %08X's pool by the game (revival %d of %d)\n", x,
                               coop_nm(x), p.spawner, p.revivals, r);
                }
            }
        } else if (health_of(x) > 0) {
            // Set only for a living character in play, so one that has waited in the pool from the
            // start is not taken for a returned one.
            p.was_in_play = 1;
        }
        if (p.revived && out) {
            const uint32_t sp = p.spawner;
            const bool small = records_of(sp) < 3;
            // Without a readable spawner nothing can be sent out, so the revival is given up.
            if (!readable_span(sp, kFirstNode + 4)) {
                p.revived = 0, p.waiting_since = 0;
                continue;
            }
            const bool plain = class_of(sp) == kSpawnerClass;
            const int32_t ready = ready_of(sp);
            // A small pool with one ready character may be about to serve the script, so the
            // send-out waits until the script has not asked for a while.
            if (plain && small && ready == 1 && !no_small) {
                uint32_t asked = 0;
                bool ever = false;
                for (int k = 0; k < coop_nask; k++)
                    if (coop_ask[k].spawner == sp) asked = coop_ask[k].clock, ever = true;
                if (ever && coop_age(t, asked) < static_cast<uint32_t>(env_ms("MK_COOP_SMALLPOOLWAIT", 5000))) {
                    // The low bit is set because 0 stands for not waiting, and the clock itself
                    // could be 0.
                    if (!p.waiting_since) p.waiting_since = t | 1;
                    // The wait ends after 30 s even if the script goes on asking: with an ask
                    // every 2 s the 5 s of quiet would never come.
                    if (coop_age(t, p.waiting_since) < 30000) continue;
                }
            }
            // The revival is spent here, before the remaining tests, so a record that fails one of
            // them does not ask its spawner again each frame. Ladder spawners end here too, as
            // their extras come from the queue.
            p.revived = 0, p.waiting_since = 0;
            if (!plain || on("MK_COOP_MULTNOSPAWN")) continue;
            // Larger pools must have 2 ready so that one stays for the script; a small pool may
            // give its last.
            if (!(ready >= 2 || (small && ready == 1 && !no_small))) continue;
            if (!coop_mult_kind(next_ready(sp))) continue;
            // The spawner sends out the head of its ready list, which may be another character
            // than the revived one; the log line tells them apart.
            const uint32_t s = send_out(sp);
            p.sent_out = s;
            // A byte left at 1 would make the check further down skip this character at its next
            // death.
            if (s >= 0x10000) wr8(s + kBackToPool, 0);
            if (s_sends_n < kCapEach && ++s_sends_n)
                mk_dbg("[COOPMULT] spawner %08X sends out %08X (revived %08X)%s\n", sp, s, x,
                       s == x ? "" : s ? " (another of its pool)" : " (none)");
            continue;
        }
        if (health_of(x) <= 0) {
            // With the byte already set the character is on its way back, so no second return is
            // started.
            if (rd8(x + kBackToPool) || !coop_mult_kind(x)) continue;
            if (!p.dead_since) {
                // The first frame that sees the death only starts the clock; as above, the low bit
                // keeps it from being 0.
                p.dead_since = t | 1;
            } else if (coop_age(t, p.dead_since) >= static_cast<uint32_t>(env_ms("MK_COOP_MULTDELAY", 10000)) &&
                       p.revivals < r) {
                // Only the request is made here. The send-out follows in a later frame, once the
                // character is seen out of play.
                wr8(x + kBackToPool, 1);
                // Clearing was_in_play keeps the coming passage out of play from being counted as
                // a second revival.
                p.revivals++, p.dead_since = 0, p.revived = 1, p.was_in_play = 0;
                if (s_back_n < kCapEach && ++s_back_n)
                    mk_dbg("[COOPMULT] %08X '%s' back to spawner %08X's pool (revival %d of %d)\n", x, coop_nm(x),
                           p.spawner, p.revivals, r);
            }
        } else {
            // A character alive again must start a new delay at its next death.
            p.dead_since = 0;
        }
    }
}

// --- ladders ---------------------------------------------------------------------------------

coop_lad_record* ladder_record_of(uint32_t spawner) {
    for (int i = 0; i < coop_nladarg; i++)
        if (coop_ladarg[i].spawner == spawner) return &coop_ladarg[i];
    return nullptr;
}

// The spawner of a pooled ladder spawner's character, or 0.
uint32_t ladder_pool_of(uint32_t character) {
    for (int i = 0; i < coop_npool && i < kCoopPoolMax; i++)
        if (coop_pool[i].character == character && ladder_spawner(coop_pool[i].spawner)) return coop_pool[i].spawner;
    return 0;
}

// The argument words of a command state: from the argument base up to the
// top, when the top lies at or above the base and they span less than 68
// bytes in whole words; else none.
int argument_words(uint32_t state, uint32_t (&words)[16]) {
    // The state holds the top of its arguments in word 0 and their base at 0x10. The caller must
    // have checked that the state is readable.
    const uint32_t top = rd32(state), base = rd32(state + 0x10);
    // The largest span let through is 64 bytes, 16 words, which just fits the array. A base of
    // 0x1030 and a top of 0x1040 give 4 words.
    if (top < base || top - base >= 68 || (top - base) % 4 != 0) return 0;
    const uint32_t n = (top - base) / 4;
    if (n && !readable_span(base, 4 * n)) return 0;
    for (uint32_t w = 0; w < n; w++) words[w] = rd32(base + 4 * w);
    return static_cast<int>(n);
}

// The last entry takes the place of the dropped one, so a loop must look at the same index again.
void drop_queued(int q) { coop_lq[q] = coop_lq[--coop_nlq]; }
// A reference to the slot means another climber afterwards; finish with it, logging included,
// before the call.
void drop_climber(int i) { coop_ladup[i] = coop_ladup[--coop_nladup]; }

void log_queued(uint32_t sp, uint32_t extra) {
    if (s_lad_extra_n < kCapEach && ++s_lad_extra_n)
        mk_dbg("[COOPMULT] ladder %08X: extra %08X '%s'%s\n", sp, extra, coop_nm(extra), extra ? ", to climb" : "");
}

// The queued extras whose time has come, once the script's climber has had
// its closing command.
void send_queued(uint32_t t) {
    // The index moves on only past entries that stay, because drop_queued puts another entry at q.
    for (int q = 0; q < coop_nlq;) {
        // A copy, since the drop overwrites the slot.
        const coop_lad_due e = coop_lq[q];
        // The signed difference stays right when the clock wraps: due at 0xFFFFFFF0 and now 0x10
        // gives 32 ms late.
        const int32_t late = static_cast<int32_t>(t - e.due);
        if (late < 0) {
            q++;
            continue;
        }
        const coop_lad_record* r = ladder_record_of(e.spawner);
        // Until the closing command is recorded there is no complete sequence to replay. An extra
        // still without one 30 s after its time is given up.
        if (!r || !r->done) {
            if (late >= 30000) {
                log_queued(e.spawner, 0);
                drop_queued(q);
            } else {
                q++;
            }
            continue;
        }
        const uint32_t sp = e.spawner;
        uint32_t b = 0;
        // Conditions are tested at send time, as the pool may have changed since queueing. If they
        // fail, the extra is dropped below and not tried again.
        if (multiplying_spawner(sp) && ready_of(sp) >= 2 && coop_mult_kind(next_ready(sp))) b = send_out(sp);
        if (b >= 0x10000) {
            wr8(b + kBackToPool, 0);
            // Starts with command 0 and remembers the height at send-out for the fall check. With
            // the climber list full, the character is out but gets no commands.
            if (coop_nladup < kCoopLadderClimbers) coop_ladup[coop_nladup++] = {b, sp, t, 0, rdf(b + 0xF8)};
            note_extra(b);
        }
        log_queued(sp, b >= 0x10000 ? b : 0);
        drop_queued(q);
    }
}

// Runs recorded command `c` on `climber` from a state rebuilt in the ladder block.
void give_command(const coop_lad_command& c, uint32_t climber) {
    // One allocation serves all replays: the 8 head words lie at the block's start and up to 16
    // argument words from offset 64, ending at 128 of its 256 bytes.
    if (!coop_lad_mem) coop_lad_mem = xbox_ContiguousAlloc(256, 16);
    const vavodo_fn fn = vavodo_lookup(c.command);
    if (!coop_lad_mem || !fn) return;
    const uint32_t block = coop_lad_mem, args = block + 64;
    const int n = c.count < 0 ? 0 : c.count > 16 ? 16 : c.count;
    for (uint32_t w = 0; w < 8; w++) wr32(block + 4 * w, c.head[w]);
    for (int w = 0; w < n; w++) wr32(args + 4 * static_cast<uint32_t>(w), c.args[w]);
    // Must follow the copy of the head, whose words 0 and 4 still point at the script's own
    // arguments. With 3 arguments the new top is 12 bytes above the new base.
    wr32(block + 0x10, args);
    wr32(block + 0x00, args + 4 * static_cast<uint32_t>(n));
    // The spawn log watches the extra's lookups after his ClimbLadder, as the script climber's.
    if (c.command == kLadderStart && on("MK_SPAWNLOG")) coop_lad_watch2 = climber, coop_lad_watch2_t = coop_now();
    // Set just around the call, so that the replayed command is not recorded as one of the
    // script's.
    coop_lad_force = climber;
    // The guest call may change registers that the interrupted guest code still needs.
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    vavodo_call_cdecl(fn, kHostSite, {block});
    vavodo_restore_gprs(saved);
    coop_lad_force = 0;
}

// The extra climbers: each recorded command at its time after the send-out.
void lead_climbers(uint32_t t) {
    for (int i = 0; i < coop_nladup;) {
        coop_lad_climber_rec& c = coop_ladup[i];
        const coop_lad_record* r = ladder_record_of(c.spawner);
        const uint32_t x = c.climber, out = coop_age(t, c.sent);
        // No health ends the lead only after the first second, so a climber just sent out is not
        // dropped for it.
        if (!r || !hero_character(x) || (health_of(x) <= 0 && out > 1000)) {
            drop_climber(i);
            continue;
        }
        // A loop and not a single test: after a long frame all commands that have fallen due are
        // given at once, in their recorded order.
        while (c.next < r->count && c.next < kCoopLadderCommands && out >= r->commands[c.next].at_ms) {
            const coop_lad_command& cmd = r->commands[c.next++];
            give_command(cmd, x);
            if (on("MK_SPAWNLOG") && s_given_n < kCapLadderGiven && ++s_given_n)
                mk_dbg("[COOPMULT] ladder %08X: extra %08X given command %06X at %u ms; at %.1f %.1f %.1f\n", c.spawner,
                       x, cmd.command, out, rdf(x + 0xF0), rdf(x + 0xF4), rdf(x + 0xF8));
        }
        // Read after the commands, so that a move they made counts in this frame.
        const float z = rdf(x + 0xF8);
        // More than 30 units below the send-out height counts as a fall: sent at 200, he is
        // returned to the pool below 170.
        if (z < c.height - 30.0f) {
            wr8(x + kBackToPool, 1);
            mk_dbg("[COOPMULT] ladder %08X: extra %08X fell to %.1f (sent at %.1f), back to its pool\n", c.spawner, x, z,
                   c.height);
            drop_climber(i);
            continue;
        }
        // A climber with all his commands given is still watched for a fall until 15 s after the
        // send-out.
        if (r->done && c.next >= r->count && out >= 15000) {
            drop_climber(i);
            continue;
        }
        i++;
    }
}

// --- the spawn log and the summaries ------------------------------------------------------

bool in_play(uint32_t c) { return (rd32(c + kFlags) & (kActive | kOutOfPlay)) == kActive; }

void count_call(const char* name) {
    for (int i = 0; i < s_ncalls; i++)
        if (std::strcmp(s_calls[i].name, name) == 0) {
            s_calls[i].calls++;
            return;
        }
    // A ninth name finds no room and goes uncounted.
    if (s_ncalls < kCallNames) s_calls[s_ncalls++] = {name, 1};
}

// Every 10 s: the calls by name (counted again from 0) and the enemies alive in play.
void calls_summary(uint32_t t) {
    if (!s_calls_every.due(t, 10000)) return;
    char line[256];
    int at = std::snprintf(line, sizeof line, "[SPAWNSUM] calls in 10 s:");
    // snprintf returns the length it wanted, so at can pass the buffer's end; this test stops the
    // loop before the remaining size would wrap.
    for (int i = 0; i < s_ncalls && at > 0 && at < static_cast<int>(sizeof line); i++) {
        at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %s %u", s_calls[i].name,
                            s_calls[i].calls);
        // The entry stays with a count of 0, so its name keeps appearing in later summaries.
        s_calls[i].calls = 0;
    }
    mk_dbg("%s\n", line);
    uint32_t alive = 0;
    for (int i = 0; i < coop_nchars && i < kCoopChars; i++) {
        const uint32_t c = coop_chars[i];
        if (!fixes::readable(c) || rd32(c + kRole) != 3 || health_of(c) <= 0 || (rd32(c + kFlags) & kOutOfPlay)) continue;
        // The count covers all of them, though just the first 12 are listed.
        if (alive++ < kAliveListed)
            mk_dbg("[SPAWNSUM]   alive %08X '%s' hp %d state %u at %.1f %.1f %.1f\n", c, coop_nm(c), health_of(c),
                   rd32(c + kState), rdf(c + 0xF0), rdf(c + 0xF4), rdf(c + 0xF8));
    }
    mk_dbg("[SPAWNSUM]   %u enemies alive in play\n", alive);
}

// The self object's name in printable characters, 39 at most.
void printable_name(uint32_t object, char (&out)[40]) {
    // Written first so that an unreadable object or name leaves an empty string.
    out[0] = 0;
    const uint32_t text = fixes::readable(object) ? rd32(object + 0x18) : 0;
    if (!fixes::readable(text)) return;
    int n = 0;
    // Each byte is checked because the text may end right before unmapped memory.
    for (; n < 39 && fixes::readable(text + static_cast<uint32_t>(n)); n++) {
        const uint8_t ch = rd8(text + static_cast<uint32_t>(n));
        if (!ch) break;
        out[n] = ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
    }
    out[n] = 0;
}

void spawn_report(const char* name, uint32_t self, uint32_t state, uint32_t result, uint32_t first) {
    const size_t len = std::strlen(name);
    // The first and third letters choose one of 8 buckets: S and a give 83 + 97 = 180, and 180 & 7
    // = 4. SpawnAnObject and SpawnedAllDead both land there and share its 400 reports.
    const int bucket = (static_cast<uint8_t>(name[0]) + (len > 2 ? static_cast<uint8_t>(name[2]) : 0)) & 7;
    if (s_reports_n[bucket] >= kCapReports) return;
    s_reports_n[bucket]++;
    char self_name[40];
    printable_name(self, self_name);
    const uint32_t vt = fixes::readable(self) ? rd32(self) : 0;
    mk_dbg("[SPAWN] level %u @%s by %08X vt %08X '%s' ctx %08X -> %08X (lookups %u)\n", coop_level_n, name, self, vt,
           self_name, state, result, coop_lkn - first);
    // Lookups are numbered by a running counter and stored in a ring of 64; comparing by
    // difference holds even when the counter wraps.
    for (uint32_t j = first; j != coop_lkn && j - first < kFirstLookups; j++) {
        const uint32_t o = coop_lk[j & 63].object;
        mk_dbg("[SPAWN]   looked up %08X vt %08X '%s'\n", o, fixes::readable(o) ? rd32(o) : 0u, coop_nm(o));
    }
}

// Every 3 s the extras sent in the last 30 s; every 5 s the pool.
void extras_summary(uint32_t t) {
    // Entries are never removed during a level; those older than 30 s are just passed over.
    if (!s_extras_every.due(t, 3000)) return;
    for (int i = 0; i < coop_nxtr; i++) {
        const uint32_t x = coop_xtr[i].character, out = coop_age(t, coop_xtr[i].clock);
        if (out > 30000 || !fixes::readable(x)) continue;
        mk_dbg("[COOPMULT] extra %08X '%s' %u s out: hp %d state %u +110 %08X at %.1f %.1f %.1f\n", x, coop_nm(x),
               out / 1000, health_of(x), rd32(x + kState), rd32(x + kFlags), rdf(x + 0xF0), rdf(x + 0xF4),
               rdf(x + 0xF8));
    }
}

void record_line(const char* head, uint32_t x) {
    mk_dbg("[COOPMULT]     %s%08X hp %d +3B8 %u +110 %08X state %u at %.1f %.1f\n", head, x, health_of(x),
           rd8(x + kBackToPool), rd32(x + kFlags), rd32(x + kState), rdf(x + 0xF0), rdf(x + 0xF4));
}

void pool_summary(uint32_t t) {
    if (!s_pool_every.due(t, 5000)) return;
    int with = 0, without = 0, playing = 0, revivals = 0, back = 0, waiting = 0, dead = 0;
    for (int i = 0; i < coop_npool && i < kCoopPoolMax; i++) {
        const coop_pool_rec& p = coop_pool[i];
        if (!fixes::readable(p.character)) continue;
        const bool alive = health_of(p.character) > 0, playing_now = in_play(p.character);
        with += alive, without += !alive, playing += playing_now, revivals += p.revivals;
        // The counts after this line cover only characters revived at least once, the ones before
        // it the whole pool.
        if (p.revivals <= 0) continue;
        back += alive && playing_now, dead += !alive, waiting += alive && !playing_now;
    }
    mk_dbg("[COOPMULT] %d pooled: %d with health, %d without, %d in play; %d revivals (x%d)\n", coop_npool, with,
           without, playing, revivals, coop_enemy_mult());
    if (!revivals) return;
    mk_dbg("[COOPMULT]   revived ones: %d back in play with health, %d waiting in a pool, %d dead again\n", back,
           waiting, dead);
    int revived_n = 0, sent_n = 0, dead_n = 0;
    for (int i = 0; i < coop_npool && i < kCoopPoolMax; i++) {
        const coop_pool_rec& p = coop_pool[i];
        const uint32_t x = p.character;
        if (p.revivals <= 0 || !fixes::readable(x)) continue;
        // Each of the three kinds of line has its own limit of 4, so many living ones cannot crowd
        // out the dead.
        if (health_of(x) > 0 && in_play(x) && revived_n < kRecordLines && ++revived_n) record_line("", x);
        if (p.sent_out >= 0x10000 && fixes::readable(p.sent_out) && sent_n < kRecordLines && ++sent_n)
            record_line("sent out ", p.sent_out);
        if (health_of(x) <= 0 && dead_n < kRecordLines && ++dead_n)
            mk_dbg("[COOPMULT]   dead %08X hp %d +3B8 %u +110 %08X state %u, dead for %u ms, revived %d\n", x,
                   health_of(x), rd8(x + kBackToPool), rd32(x + kFlags), rd32(x + kState),
                   p.dead_since ? coop_age(t, p.dead_since) : 0u, p.revivals);
    }
}

// The front-end screen: each change of id or object, and every 3 s the
// class tables of the application's eleven screens.
void screen_watch(uint32_t t) {
    const uint32_t id = rd32(fixes::kGameApp), object = rd32(fixes::kScreenObject);
    if (!s_screen_seen || id != s_screen_id || object != s_screen_object) {
        mk_dbg("[SCRWATCH] screen %u -> %u: object %08X -> %08X vt %08X\n", s_screen_id, id, s_screen_object, object,
               fixes::readable(object) ? rd32(object) : 0u);
        s_screen_seen = true;
        s_screen_id = id, s_screen_object = object;
    }
    // Must be read before due() sets the flag; it lets the first call print the list at once
    // instead of after 3 s.
    const bool first = !s_screens_every.started;
    if (!s_screens_every.due(t, 3000) && !first) return;
    char line[256];
    int at = std::snprintf(line, sizeof line, "[SCRWATCH] screens:");
    for (uint32_t member : fixes::kScreenMembers)
        if (at > 0 && at < static_cast<int>(sizeof line))
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %08X",
                                rd32(fixes::kGameApp + member));
    mk_dbg("%s\n", line);
}

// Once a level, at the start of play (the twin taken over): the pool's takers.
void pool_trace_at_start() {
    // The level is stored plus 1 so that 0 can mean nothing logged, even in level 0. Before play
    // starts it returns without marking the level.
    if (!coop_p2_t0 || s_trace_lv == coop_level_n + 1) return;
    s_trace_lv = coop_level_n + 1;
    mk_pool_dump();
}

// A ladder command: its body, then what it gave the script's climber.
void ladder_command(uint32_t command, vavodo_fn body) {
    // The argument and the lookup counter are taken before the body runs: the counter marks where
    // this command's own lookups begin, which is how coop_lad_keep finds the climber.
    const uint32_t state = vavodo_arg(0), first = coop_lkn;
    body();
    const uint32_t result = g_eax;
    coop_lad_keep(command, state, first);
    // Keeping the record may change g_eax, but the script must see the command's own result.
    g_eax = result;
}

// A command of the spawn log only.
void logged_command(const char* name, vavodo_fn body) { g_eax = coop_spawnlog(name, body); }

}  // namespace

// Runs the command's body exactly once, log or no log, and leaves its result in g_eax.
uint32_t coop_spawnlog(const char* name, vavodo_fn body) {
    if (!on("MK_SPAWNLOG")) {
        body();
        return g_eax;
    }
    level_check();
    // The lookup counter is read last, right before the body, so the report covers the body's
    // lookups alone.
    const uint32_t self = script_self(), state = vavodo_arg(0), first = coop_lkn;
    body();
    const uint32_t result = g_eax;
    count_call(name);
    calls_summary(coop_now());
    spawn_report(name, self, state, result, first);
    g_eax = result;
    return result;
}

// The command's arguments are not decoded; the spawner and the character are recognised by class
// among the objects the body looked up. Only a result of 1 is taken as added.
uint32_t coop_a6480() {
    const uint32_t first = coop_lkn;
    const uint32_t result = coop_spawnlog("AddToSpawnPool", sub_000A6480_gen);
    if (!mk_coop_active() || result != 1) return result;
    uint32_t sp = 0, x = 0;
    for (uint32_t i = first; i < coop_lkn && i < first + kFirstLookups; i++) {
        const uint32_t o = coop_lk[i % 64].object;
        // The first object of each class wins; later matches are ignored.
        if (!sp && multiplying_spawner(o)) sp = o;
        if (!x && hero_character(o)) x = o;
    }
    if (!sp || !x) return result;
    if (on("MK_SPAWNLOG") && s_pools_n < kCapSpawnLog && ++s_pools_n)
        mk_dbg("[COOPMULT] spawner %08X '%s' at %.1f %.1f %.1f pools %08X '%s'\n", sp, coop_nm(sp),
               rdf(sp + 0xF0), rdf(sp + 0xF4), rdf(sp + 0xF8), x, coop_nm(x));
    // A character has one record. Adding it again moves the record to the new spawner and keeps
    // its revivals, so the limit cannot be renewed that way.
    for (int i = 0; i < coop_npool; i++)
        if (coop_pool[i].character == x) {
            coop_pool[i].spawner = sp;
            return result;
        }
    // Characters beyond the table's size still play, but pool_watch never revives them.
    if (coop_npool < kCoopPoolMax) coop_pool[coop_npool++] = {sp, x, 0, 0, 0, 0, 0, 0};
    return result;
}

void coop_lad_keep(uint32_t command, uint32_t state, uint32_t first_lookup) {
    // The 32 bytes are the 8 head words copied below.
    if (coop_lad_force || !mk_coop_active() || !readable_span(state, 32)) return;
    level_check();
    uint32_t f = 0;
    // The first hero character among the command's lookups is taken as the one commanded.
    for (uint32_t j = first_lookup; j != coop_lkn && j - first_lookup < kFirstLookups && !f; j++)
        if (hero_character(coop_lk[j & 63].object)) f = coop_lk[j & 63].object;
    if (!f) return;
    const uint32_t t = coop_now();
    coop_lad_record* r = nullptr;
    if (command == kLadderStart) {
        // Only a climber pooled at a ladder spawner opens a record, as only such a spawner has
        // extras to lead.
        const uint32_t sp = ladder_pool_of(f);
        if (!sp) return;
        r = ladder_record_of(sp);
        if (!r) {
            if (coop_nladarg >= kCoopLadderRecords) return;
            r = &coop_ladarg[coop_nladarg++];
            *r = coop_lad_record{};
            r->spawner = sp;
        }
        // A finished sequence stays as it is for the level, since extras may be replaying it by
        // index.
        if (r->done) return;
        // A new start before the closing command begins the recording again from the first
        // command.
        r->climber = f, r->first_clock = t, r->count = 0;
        if (on("MK_SPAWNLOG")) coop_lad_watch = f, coop_lad_watch_t = t;
    } else {
        // The other commands find their record through the climber and need an unfinished one,
        // started at most 20 s ago.
        for (int i = 0; i < coop_nladarg && !r; i++)
            if (coop_ladarg[i].climber == f && !coop_ladarg[i].done) r = &coop_ladarg[i];
        if (!r || coop_age(t, r->first_clock) > 20000) return;
    }
    if (r->count >= kCoopLadderCommands) return;
    coop_lad_command& c = r->commands[r->count++];
    c.command = command;
    // Time is kept relative to the start: a start at 50000 and a command at 52300 store 2300, and
    // an extra sent out at 60000 gets it at 62300.
    c.at_ms = coop_age(t, r->first_clock);
    for (uint32_t w = 0; w < 8; w++) c.head[w] = rd32(state + 4 * w);
    c.count = argument_words(state, c.args);
    // Marking the record done lets send_queued release the waiting extras.
    if (command == kLadderClose) r->done = 1, r->climber = 0;
    if (s_kept_n < kCapEach && ++s_kept_n)
        mk_dbg("[COOPMULT] ladder %08X: the script's climber %08X '%s' given command %06X at %u ms (%d words), kept; "
               "at %.1f %.1f %.1f\n",
               r->spawner, f, coop_nm(f), command, c.at_ms, c.count, rdf(f + 0xF0), rdf(f + 0xF4), rdf(f + 0xF8));
}

// level_check comes first so that no entry of an earlier level is used. send_queued runs before
// lead_climbers, so an extra sent out now gets his first command, recorded at 0 ms, in the same
// step.
void coop_pool_frame_x() {
    level_check();
    const uint32_t t = coop_now();
    if (on("MK_SCRWATCH")) screen_watch(t);
    if (on("MK_POOLTRACE")) pool_trace_at_start();
    pool_watch();
    send_queued(t);
    lead_climbers(t);
    coop_copies_watch();
    if (!on("MK_SPAWNLOG")) return;
    extras_summary(t);
    pool_summary(t);
}

// SpawnAnObject: extras follow the script's own spawn.
void sub_000AB520() {
    // Outside co-op the game's command runs alone, with just the log around it.
    if (!mk_coop_active()) {
        coop_spawnlog("SpawnAnObject", sub_000AB520_gen);
        return;
    }
    level_check();
    // Taken before the body, so the extras go to the spawner that the script was running on when
    // it asked.
    const uint32_t sp = script_self();
    if (on("MK_SPAWNLOG") && multiplying_spawner(sp) && s_spawn_n < kCapSpawnLog && ++s_spawn_n)
        mk_dbg("[COOPMULT] @SpawnAnObject on %08X: %d ready, %d spawned, next '%s'\n", sp, ready_of(sp),
               static_cast<int32_t>(rd32(sp + kSent)), coop_nm(next_ready(sp)));
    // The script's own spawn goes first; extras use only what it leaves ready.
    const uint32_t result = coop_spawnlog("SpawnAnObject", sub_000AB520_gen);
    if (multiplying_spawner(sp)) {
        // Noted even when extras are switched off, because pool_watch needs the time of the ask.
        note_ask(sp);
        if (!on("MK_COOP_MULTNOSPAWN")) {
            if (class_of(sp) == kSpawnerClass) spawner_extras(sp);
            else queue_ladder_extras(sp);
        }
    }
    // Sending extras makes guest calls that may overwrite the result the script is to read.
    g_eax = result;
}

// The ladder commands: each adds to the script climber's ladder record.
void sub_000ADC30() { ladder_command(0x000ADC30, sub_000ADC30_gen); }
// The address handed over is stored in the record and looked up again for the replay, so it must
// be that of the function itself.
void sub_000A9350() { ladder_command(0x000A9350, sub_000A9350_gen); }
void sub_000A50F0() { ladder_command(0x000A50F0, sub_000A50F0_gen); }
void sub_000A5080() { ladder_command(0x000A5080, sub_000A5080_gen); }
void sub_000AA3F0() { ladder_command(0x000AA3F0, sub_000AA3F0_gen); }
void sub_000ADFC0() { ladder_command(0x000ADFC0, sub_000ADFC0_gen); }

// Spawn commands of the spawn log only.
void sub_000AB5B0() { logged_command("MakeReadyForRespawn", sub_000AB5B0_gen); }
void sub_000AB630() { logged_command("SpawnedAllDead", sub_000AB630_gen); }
void sub_000A65B0() { logged_command("GetNumSpawnedAlive", sub_000A65B0_gen); }
void sub_000A6520() { logged_command("RemoveFromSpawnPool", sub_000A6520_gen); }
void sub_000A8650() { logged_command("SetInstancedCharactersEnabled", sub_000A8650_gen); }

void coop_spawners_reset_for_tests() {
    std::memset(coop_pool, 0, sizeof coop_pool);
    coop_lad_force = 0;
    coop_nask = coop_nlq = coop_nladarg = coop_nladup = coop_nxtr = 0;
    // Makes the next level_check tie the tables to the level anew, even if its number is
    // unchanged.
    s_tables_filled = false;
    s_no_extra_n = s_extra_n = s_spawn_n = s_pools_n = s_revive_n = s_back_n = s_sends_n = 0;
    s_kept_n = s_lad_extra_n = s_given_n = 0;
    for (int& n : s_reports_n) n = 0;
    s_ncalls = 0;
    s_calls_every = s_extras_every = s_pool_every = s_screens_every = every{};
    s_screen_id = s_screen_object = s_trace_lv = 0;
    s_screen_seen = false;
    coop_lad_mem = 0;  // each test's guest memory is its own
}
