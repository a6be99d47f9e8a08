// The troll combat log. Rows come from the sweep override, the power hook,
// the co-op contact update and the dispatcher's rock calls; each writer
// passes the troll gate first. The file is opened on the first row attempt
// and stops for good at its byte limit with a FIN row.
#include "mods/fixes/combat_log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "mods/fixes/combat_records.h"
#include "mods/fixes/fix_text.h"
#include "mods/net/frame_clock.h"
#include "platform/program_image.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using namespace fixes;

namespace {

// Writes a CSV of melee swings, hits and thrown rocks around the player, one row per event. Entry
// points check the gate, gather positions from guest memory and end in clog_row or clog_pos_row,
// which open the file on demand through clog_ready and append through write_row. All state sits in
// s_clog: recently seen actors, rocks in flight, one pending launch and the file. Some calls come
// in pairs: phase 0 before another phase for swings and rock updates, and clog_rock_arm before
// clog_rock_launched.
constexpr char kHeader[] =
    "ms,evento,ataque,actor,tipo,ax,ay,az,tx,ty,tz,dist_troll,mx,my,mz,dist_maza,dz_maza,resultado,detalle\n";
// Milliseconds: how long a remembered actor stays live, when a rock entry may be reused, and how
// long after a launch a hit may still be put down to it.
constexpr uint64_t kActorLive = 8000, kRockReuse = 5000, kRockImpact = 4000;
constexpr int32_t kRockUpdates = 399;
// Return addresses that tell the callers apart. The argument offsets below count from the stack
// pointer, whose first word is the return address.
constexpr uint32_t kFromSweep = 0x000BEAB0, kMelee = 0x000BECFF;
constexpr uint32_t kArgVictim = 0x04, kArgWeapon = 0x08, kArgAttacker = 0x0C, kArgDamage = 0x30, kArgKind = 0x34;
// Projectile: state, dead byte, start, target and position points, flight time.
constexpr uint32_t kRockState = 0x3D0, kRockDead = 0x3E4, kRockStart = 0x3E8, kRockTarget = 0x3F8,
                   kRockPosition = 0x408, kRockTime = 0x4C4;
constexpr float kNearSquared = 144.0f;  // 12 units

CombatLog s_clog;

// The 32-bit value for the ms column wraps after about 49.7 days; ages are computed from the
// 64-bit tick instead.
uint32_t now_ms() { return static_cast<uint32_t>(mk_sim_tick()); }

struct Vec {
    float x = 0, y = 0, z = 0;
};
Vec at(uint32_t p) { return {rdf(p), rdf(p + 4), rdf(p + 8)}; }
// Horizontal distance, height ignored; `full` includes it.
float flat(Vec a, Vec b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }
float full(Vec a, Vec b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
// The upper bound leaves room for the 12 bytes that `at` reads.
bool readable12(uint32_t p) { return p >= 0x00010000u && p <= 0x83FFFFEFu; }

// Prefers the folder from mk_exe_dir and otherwise cuts the program's path at its last separator.
// A folder that would be truncated counts as a failure, so the log never lands at a shortened
// path.
bool folder_of_program(char* out, size_t size) {
    if (mk_exe_dir()[0]) {
        const int n = std::snprintf(out, size, "%s", mk_exe_dir());
        return n > 0 && static_cast<size_t>(n) < size;
    }
    if (!plat_program_path(out, size)) return false;
    char* cut = std::strrchr(out, '\\');
    if (!cut) cut = std::strrchr(out, '/');
    if (!cut) return false;
    *cut = 0;
    return true;
}

// The two file names in the program folder; false when a name does not fit.
bool log_names(char (&now)[520], char (&old)[520]) {
    char folder[520];
    if (!folder_of_program(folder, sizeof folder)) return false;
    const int a = std::snprintf(now, sizeof now, "%s%ctroll_combate.csv", folder, PLAT_PATH_SEP);
    const int b = std::snprintf(old, sizeof old, "%s%ctroll_combate_anterior.csv", folder, PLAT_PATH_SEP);
    return a > 0 && b > 0 && static_cast<size_t>(a) < sizeof now && static_cast<size_t>(b) < sizeof old;
}

void open_log() {
    char now[520], old[520];
    if (mk_getenv("MK_NOCOMBATLOG") || !log_names(now, old)) return;
    // The previous log is kept as a single older generation. That one has to go first, because on
    // Windows a rename does not replace an existing file.
    std::remove(old);
    std::rename(now, old);
    // Binary mode keeps each line end at one byte, so the byte count matches the file.
    s_clog.file = std::fopen(now, "wb");
    if (!s_clog.file) return;
    // Set only once the file is open; every earlier return leaves state at 0, which clog_ready
    // treats as no log.
    s_clog.state = 1;
    std::fputs(kHeader, s_clog.file);
    std::fflush(s_clog.file);
    s_clog.bytes = sizeof kHeader - 1;
}

// One whole row; the row that reaches the limit ends the log.
void write_row(const std::string& row) {
    std::fwrite(row.data(), 1, row.size(), s_clog.file);
    s_clog.bytes += static_cast<uint32_t>(row.size());
    // The check follows the write, so the file may pass the limit by part of a row and the FIN
    // line, but no row is cut. Setting `ended` makes clog_ready refuse later rows.
    if (s_clog.bytes >= s_clog.limit) {
        std::fprintf(s_clog.file, "%u,FIN,,,,,,,,,,,,,,,,limite,40 MB\n", now_ms());
        s_clog.ended = true;
    }
    std::fflush(s_clog.file);
}

using fixes::append_format;

// An invalid player gives a zero position, so callers need `valid` to tell it from a real point at
// the origin.
Vec player_position(bool* valid) {
    const uint32_t p = rd32(kPlayer);
    *valid = troll_object(p);
    return *valid ? at(p + character::kPosition) : Vec{};
}

CombatLogRock* rock_entry(uint32_t rock) {
    if (rock == 0) return nullptr;
    for (CombatLogRock& r : s_clog.rocks)
        if (r.rock == rock) return &r;
    return nullptr;
}

// The first entry `free` accepts, else the one with the oldest tick.
template <class Entry, size_t N, class Free>
Entry& free_or_oldest(Entry (&table)[N], Free free) {
    for (Entry& e : table)
        if (free(e)) return e;
    Entry* oldest = &table[0];
    for (Entry& e : table)
        if (e.tick < oldest->tick) oldest = &e;
    return *oldest;
}

bool live(const CombatLogActor& a, uint64_t now) { return a.actor != 0 && now - a.tick < kActorLive; }

// The record is the player's own attack with a kind-1 weapon.
bool players_attack(uint32_t record) {
    if (!troll_record(record) || rd32(record + attack::kOwner) != rd32(kPlayer)) return false;
    const uint32_t w = rd32(record + attack::kWeapon);
    return troll_object(w) && rd32(w + weapon::kKind) == 1;
}

}  // namespace

// The state is set to 0 before the attempt, so a failed or disabled open is not tried again on
// every row.
int clog_ready() {
    if (s_clog.state < 0) {
        s_clog.state = 0;
        open_log();
    }
    return s_clog.state == 1 && !s_clog.ended;
}

// A known actor only has its tick renewed, which keeps it from appearing twice. A new one takes an
// empty or expired entry, or else pushes out the one seen longest ago.
void clog_remember(uint32_t actor) {
    const uint64_t now = mk_sim_tick();
    for (CombatLogActor& a : s_clog.known)
        if (a.actor == actor) {
            a.tick = now;
            return;
        }
    free_or_oldest(s_clog.known, [&](const CombatLogActor& a) { return a.actor == 0 || now - a.tick >= kActorLive; }) =
        {actor, now};
}

// Needs no gate check of its own, as its callers have done it. Distances are -1 when an object
// they need is not valid.
void clog_row(const char* kind, uint32_t attack, uint32_t actor, const char* result, const char* detail) {
    if (!clog_ready()) return;
    const bool has_actor = troll_object(actor);
    const Vec a = has_actor ? at(actor + character::kPosition) : Vec{};
    bool has_troll;
    const Vec t = player_position(&has_troll);
    std::string row;
    append_format(row, "%u,%s,%08X,%08X,%u,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,", now_ms(), kind, attack, actor,
           has_actor ? rd32(actor + character::kClass) : 0u, a.x, a.y, a.z, t.x, t.y, t.z,
           has_actor && has_troll ? flat(a, t) : -1.0f);
    const uint32_t w = troll_record(attack) ? rd32(attack + attack::kWeapon) : 0;
    if (troll_object(w)) {
        const Vec axis = at(w + weapon::kAxisRow), origin = at(w + weapon::kOrigin);
        // Points on the weapon lie at origin + k * axis, with the head at k = kMaceHead.
        const auto along = [&](float k) { return Vec{origin.x + k * axis.x, origin.y + k * axis.y, origin.z + k * axis.z}; };
        const Vec head = along(kMaceHead);
        float dist = -1.0f, dz = 0.0f;
        if (has_actor) {
            // The mace distance is the smallest horizontal distance from seven sampled points to
            // the actor, and dz is the height of that same sample over the actor. With origin
            // (0,0,10), axis (1,0,0) and an actor at (3,1,8), the best whole step is k = 3:
            // distance 1, dz 2.
            const float ks[7] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, kMaceHead};
            for (int i = 0; i < 7; i++) {
                const Vec p = along(ks[i]);
                const float d = flat(p, a);
                if (i == 0 || d < dist) dist = d, dz = p.z - a.z;
            }
        }
        append_format(row, "%.2f,%.2f,%.2f,%.2f,%.2f,", head.x, head.y, head.z, dist, dz);
    } else {
        // Five empty columns stand in for the mace, so result and detail stay under their
        // headings.
        row += ",,,,,";
    }
    append_format(row, "%s,%s\n", result ? result : "", detail ? detail : "");
    write_row(row);
}

// Same columns as clog_row, but the caller supplies the numbers: `first` fills the actor's
// position, `second` the mace's, `d` dist_troll, and `e` and `f` the last two distances. Rock rows
// use this to put a rock or target point where the mace would be.
void clog_pos_row(const char* kind, uint32_t a, uint32_t b, uint32_t c, const float first[3], const float second[3],
                  float d, float e, float f, const char* result, const char* detail) {
    if (!clog_ready()) return;
    bool has_troll;
    const Vec t = player_position(&has_troll);
    std::string row;
    append_format(row, "%u,%s,%08X,%08X,%u,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%s,%s\n", now_ms(), kind,
           a, b, c, first[0], first[1], first[2], t.x, t.y, t.z, d, second[0], second[1], second[2], e, f,
           result ? result : "", detail ? detail : "");
    write_row(row);
}

// Phase 0 only stores the victim count; the later phase prints it beside the new one, so
// "victimas=1>3" means two were added during the swing.
void mk_clog_swing(uint32_t record, int phase) {
    if (!troll_gate() || !players_attack(record)) return;
    if (phase == 0) {
        s_clog.before = rd32(record + attack::kVictims);
        return;
    }
    if (!clog_ready()) return;
    char detail[160];
    std::snprintf(detail, sizeof detail, "modo=%u dano=%u tipo=%u victimas=%u>%u", rd32(record + attack::kMode),
                  rd32(record + attack::kDamage), rd32(record + attack::kKind), s_clog.before,
                  rd32(record + attack::kVictims));
    clog_row("GOLPEO", record, 0, "", detail);
    bool has_troll;
    const Vec t = player_position(&has_troll);
    const uint64_t now = mk_sim_tick();
    for (const CombatLogActor& k : s_clog.known) {
        if (!live(k, now) || !troll_object(k.actor)) continue;
        const Vec a = at(k.actor + character::kPosition);
        const float dx = a.x - t.x, dy = a.y - t.y;
        // Remembered actors strictly within 12 horizontal units get a row too, so a swing that
        // missed still shows who was near. The squares are compared, which needs no root.
        if (dx * dx + dy * dy < kNearSquared) clog_row("CERCA", record, k.actor, "", "");
    }
}

// A lane of 0 or more names the probe that hit; a negative one is logged as "respaldo" or "fallo"
// depending on `fallback`. The target is remembered so that later swings and rock rows can measure
// against it.
void mk_sweep_report(const uint32_t saved[6], int32_t lane, int fallback) {
    if (!troll_gate() || saved[0] != kFromSweep || !players_attack(saved[1])) return;
    const uint32_t target = saved[2];
    if (troll_object(target) && target != rd32(kPlayer)) clog_remember(target);
    char result[24];
    if (lane >= 0)
        std::snprintf(result, sizeof result, "sonda%d", lane);
    else
        std::snprintf(result, sizeof result, "%s", fallback ? "respaldo" : "fallo");
    clog_row("SONDA", saved[1], target, result, "");
}

// Reads the call's arguments straight from the guest stack, so sp must still point at the return
// address. Melee hits give RECIBE or GOLPE rows and end there; other callers can only give an
// IMPACTO row.
void clog_hit_rows(uint32_t sp, int applied) {
    if (!troll_gate()) return;
    const uint32_t ra = rd32(sp), victim = rd32(sp + kArgVictim), w = rd32(sp + kArgWeapon),
                   attacker = rd32(sp + kArgAttacker), damage = rd32(sp + kArgDamage), kind = rd32(sp + kArgKind);
    const uint32_t player = rd32(kPlayer);
    char detail[160];
    if (ra == kMelee) {
        if (victim == player && troll_object(attacker) && attacker != victim) {
            clog_remember(attacker);
            std::snprintf(detail, sizeof detail, "arma=%u dano=%u tipo=%u", troll_object(w) ? rd32(w + weapon::kKind) : 0u,
                          damage, kind);
            clog_row("RECIBE", 0, attacker, "", detail);
        }
        if (attacker == player && troll_object(victim)) {
            clog_remember(victim);
            std::snprintf(detail, sizeof detail, "dano=%u tipo=%u", damage, kind);
            clog_row("GOLPE", 0, victim, applied ? "aplicado" : "sin_aplicar", detail);
        }
        return;
    }
    if (!troll_object(victim)) return;
    // The rock may arrive as weapon or as attacker; the weapon is tried first.
    const uint32_t rock = rock_entry(w) ? w : rock_entry(attacker) ? attacker : 0;
    const uint64_t now = mk_sim_tick();
    // A hit with no known rock is still logged if the player caused it or a rock was launched in
    // the last 4000 ms. rock_any is needed because rock_last = 0 would otherwise look like a
    // launch while the tick is still small.
    if (!rock && attacker != player && !(s_clog.rock_any && now - s_clog.rock_last <= kRockImpact)) return;
    if (victim != player) clog_remember(victim);
    const Vec v = at(victim + character::kPosition), r = rock ? at(rock + kRockPosition) : Vec{};
    bool has_troll;
    const Vec t = player_position(&has_troll);
    const float first[3] = {v.x, v.y, v.z}, second[3] = {r.x, r.y, r.z};
    std::snprintf(detail, sizeof detail, "ret=%08X arma=%08X dueno=%08X dano=%u tipo=%u", ra, w, attacker, damage,
                  kind);
    clog_pos_row("IMPACTO", rock, victim, rd32(victim + character::kClass), first, second, flat(v, t),
                 rock ? full(v, r) : -1.0f, rock ? r.z - v.z : 0.0f,
                 rock ? "roca" : attacker == player ? "jugador" : "otro", detail);
}

void clog_rock_arm(uint32_t thrower, uint32_t locked, uint32_t direction, const float* hand_point) {
    CombatLogLaunch& l = s_clog.launch;
    // Disarming first means a rejected throw cannot leave the data of an earlier one for the next
    // rock.
    l.armed = false;
    if (!troll_gate() || !troll_object(thrower)) return;
    l.locked = locked != 0;
    const Vec hand = hand_point ? Vec{hand_point[0], hand_point[1], hand_point[2]} : at(thrower);
    const Vec dir = readable12(direction) ? at(direction) : Vec{};
    l.hand[0] = hand.x, l.hand[1] = hand.y, l.hand[2] = hand.z;
    l.direction[0] = dir.x, l.direction[1] = dir.y, l.direction[2] = dir.z;
    l.armed = true;
}

void clog_rock_launched(uint32_t rock) {
    CombatLogLaunch& l = s_clog.launch;
    if (!l.armed) return;
    // One arming serves one launch; a second rock without a new clog_rock_arm writes nothing.
    l.armed = false;
    if (!troll_gate() || !troll_object(rock)) return;
    const uint64_t now = mk_sim_tick();
    // The entry starts with zero updates. It goes to the first slot that is empty, already holds
    // this rock or is older than 5000 ms, else over the oldest.
    free_or_oldest(s_clog.rocks, [&](const CombatLogRock& r) {
        return r.rock == 0 || r.rock == rock || now - r.tick > kRockReuse;
    }) = {rock, now, 0};
    s_clog.rock_last = now;
    s_clog.rock_any = true;
    bool has_troll;
    const Vec t = player_position(&has_troll);
    const Vec start = at(rock + kRockStart), target = at(rock + kRockTarget);
    const float first[3] = {start.x, start.y, start.z}, second[3] = {target.x, target.y, target.z};
    char detail[200];
    std::snprintf(detail, sizeof detail, "mano=%.2f %.2f %.2f dir=%.2f %.2f %.2f t=%.2f", l.hand[0], l.hand[1],
                  l.hand[2], l.direction[0], l.direction[1], l.direction[2], rdf(rock + kRockTime));
    clog_pos_row("TIRO", rock, 0, rd32(rock + kRockState), first, second, flat(start, t), flat(target, t),
                 target.z - start.z, l.locked ? "fijado" : "libre", detail);
}

void clog_rock_update(int phase, uint32_t projectile) {
    // Phase 0 notes the projectile only if it is a tracked rock. The later phase ignores its own
    // argument and uses that note, so the two calls must come in order.
    if (phase == 0) {
        s_clog.rock_cur = rock_entry(projectile) ? projectile : 0;
        return;
    }
    CombatLogRock* entry = rock_entry(s_clog.rock_cur);
    if (!entry) return;
    if (!troll_gate()) {
        *entry = {};
        return;
    }
    const uint32_t rock = entry->rock;
    entry->updates++;
    const Vec p = at(rock + kRockPosition);
    const uint64_t now = mk_sim_tick();
    uint32_t nearest = 0;
    float best = 0.0f;
    for (const CombatLogActor& k : s_clog.known) {
        // The nearest actor is chosen by full distance among those seen in the last 8000 ms; with
        // none, the row carries -1 distances and a zero position.
        if (!live(k, now) || !troll_object(k.actor)) continue;
        const float d = full(at(k.actor + character::kPosition), p);
        if (nearest == 0 || d < best) nearest = k.actor, best = d;
    }
    const Vec a = nearest ? at(nearest + character::kPosition) : Vec{};
    bool has_troll;
    const Vec t = player_position(&has_troll);
    const float first[3] = {a.x, a.y, a.z}, second[3] = {p.x, p.y, p.z};
    const bool dead = rd8(rock + kRockDead) != 0;
    char detail[80];
    std::snprintf(detail, sizeof detail, "n=%d objetivo=%.2f", entry->updates, full(p, at(rock + kRockTarget)));
    clog_pos_row("ROCA", rock, nearest, rd32(rock + kRockState), first, second, nearest ? flat(a, t) : -1.0f,
                 nearest ? best : -1.0f, nearest ? p.z - a.z : 0.0f, dead ? "fin" : "vuela", detail);
    // The entry is released on the rock's last row. The count is already raised, so a rock that
    // never dies stops after its 400th row.
    if (dead || entry->updates > kRockUpdates) *entry = {};
}

const CombatLog& combat_log_state() { return s_clog; }
// Takes effect at the next row written, since only write_row compares it.
void combat_log_set_limit(uint32_t bytes) { s_clog.limit = bytes; }
// The file must be closed before the state is replaced, or its handle would be lost. A limit set
// for a test goes back to its default as well.
void combat_log_reset() {
    if (s_clog.file) std::fclose(s_clog.file);
    s_clog = CombatLog{};
}
