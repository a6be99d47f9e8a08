// The frame hook's last section: the effect bank dump, the ladder logs, the
// player position log, the test teleports, the screenshot series and the
// slot and head logs. Every guest pointer is followed only where its words
// are there to be read.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "guest/spawning/game_object.h"
#include "mods/fixes/fix_text.h"
#include "mods/fixes/frame_switches.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/projectile_table.h"
#include "mods/fixes/sweep_counters.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"
#include "window/present_request.h"

using fixes::append_format;
using fixes::guest_ram;
using fixes::kPlayer;
using fixes::readable;
using fixes::there;

namespace {

constexpr double kDegree = 0.0174533;
// The effect bank: its pointer, the effect count and the index's offset.
constexpr uint32_t kEffectBank = 0x0032AF90, kBankCount = 0x0C, kBankIndex = 0x1C;
// The pad floats and the player's state word of the position log.
constexpr uint32_t kPadFloats = 0x006B276C, kPlayerState = 0x408;
constexpr uint32_t kAniz = 0x7A696E61;  // "aniz"
constexpr size_t kSlotLine = 1000;
constexpr int kLadders = 16, kLadderNames = 64;
constexpr uint32_t kLadderWords = 512, kLadderBefore = 1024;

struct Diagnostics {
    // MK_PARTDUMP: the dump written.
    bool part_dumped = false;
    // The ladders: the frames with a valid player, the ladders found, their
    // snapshots and the last matrix seen of each.
    uint32_t lad_frames = 0;
    bool lad_searched = false;
    uint32_t lad[kLadders] = {};
    int nlad = 0;
    uint64_t lad_last_snap = 0, lad_last_mat = 0;
    uint32_t lad_snaps = 0;
    uint32_t lad_words[kLadders][kLadderWords] = {};
    float lad_mat[kLadders][16] = {};
    bool lad_mat_seen[kLadders] = {};
    // MK_PPOS: the last line's tick.
    uint64_t ppos_last = 0;
    // MK_PTP: its counter and when the switch was first seen.
    int32_t ptp_counter = 0;
    bool ptp_seen = false;
    uint64_t ptp_t0 = 0;
    // MK_TPHL: owner moves made.
    int tphl_moves = 0;
    // MK_TPSTART and MK_TELEPORT: frames without an actor, the teleport counter.
    uint32_t tp_frames = 0;
    int32_t tp_counter = 0;
    // MK_SHOTDUMP: the frames of the series.
    // MK_SLOTLOG: the object picked (0 none), whether picked, its last words.
    bool slot_picked = false;
    uint32_t slot_object = 0;
    bool slot_have = false;
    uint32_t slot_words[256] = {};
};
Diagnostics s_dg;

bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool in_range(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
// Words of guest memory from `p` to `p + bytes` all there to be read.
bool words_there(uint32_t p, uint32_t bytes) {
    if (!in_range(p) || !in_range(p + bytes - 1)) return false;
    for (uint32_t page = p & ~0xFFFu; page <= p + bytes - 1; page += 0x1000)
        if (!readable(page < p ? p : page)) return false;
    return true;
}
float word_float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
double d(float f) { return static_cast<double>(f); }

void write_heading(uint32_t rows, uint32_t second_row, double radians) {
    const float c = static_cast<float>(rc_cos(radians)), s = static_cast<float>(rc_sin(radians));
    wrf(rows, c);
    wrf(rows + 4, s);
    wrf(second_row, -s);
    wrf(second_row + 4, c);
}

// --- MK_PARTDUMP ---------------------------------------------------------------

void dump_emitter(uint32_t n, uint32_t e) {
    mk_dbg("[PART] emitter %u at %08X\n", n, e);
    if (!words_there(e, 64)) return;
    for (uint32_t k = 0; k < 16; k++) mk_dbg("[PART]   +%02X %08X %.3f\n", 4 * k, rd32(e + 4 * k), d(rdf(e + 4 * k)));
    const uint32_t data = rd32(e + 0x10);
    if (!words_there(data, 512)) return;
    for (uint32_t k = 0; k < 128; k++)
        mk_dbg("[PART]     d+%03X %08X %.3f\n", 4 * k, rd32(data + 4 * k), d(rdf(data + 4 * k)));
}

void part_dump(uint32_t id) {
    const uint32_t db = rd32(kEffectBank);
    if (!in_range(db) || !words_there(db, kBankIndex + 4)) {
        mk_dbg("[PART] db %08X\n", db);
        return;
    }
    s_dg.part_dumped = true;
    const uint32_t count = rd32(db + kBankCount), index = db + rd32(db + kBankIndex);
    mk_dbg("[PART] db %08X %u effects\n", db, count);
    uint32_t record = 0;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t entry = index + 8 * k;
        if (!words_there(entry, 8)) break;
        if (rd32(entry) == id) {
            record = rd32(entry + 4);
            break;
        }
    }
    if (!record) return;
    mk_dbg("[PART] arr %08X\n", record);
    if (!words_there(record, 32)) return;
    const uint32_t block = rd32(record);
    if (words_there(block, 80 * 16))
        for (uint32_t r = 0; r < 80; r++) {
            const uint32_t at = block + 16 * r;
            mk_dbg("[PARTR] +%03X %08X %08X %08X %08X\n", 16 * r, rd32(at), rd32(at + 4), rd32(at + 8), rd32(at + 12));
        }
    const uint32_t proj = proj_record(15);
    if (proj && words_there(proj, 64))
        for (uint32_t k = 0; k < 16; k++) mk_dbg("[PARTP] proj15 +%02X %08X\n", 4 * k, rd32(proj + 4 * k));
    for (uint32_t n = 0; n < 8; n++) dump_emitter(n, rd32(record + 4 * n));
}

// --- the ladders -----------------------------------------------------------------

constexpr char kLadderName[] = "siegeLadderObj";
constexpr uint32_t kSearchFrom = 0x80000000, kSearchTo = 0x83FFFFEE;

bool name_at(uint32_t at) {
    for (uint32_t k = 0; k + 1 < sizeof kLadderName; k++)
        if (rd8(at + k) != static_cast<uint8_t>(kLadderName[k])) return false;
    return true;
}

void find_ladders() {
    uint32_t names[kLadderNames];
    int nnames = 0;
    const uint32_t name_bytes = sizeof kLadderName - 1;
    for (uint32_t page = kSearchFrom; page <= kSearchTo && nnames < kLadderNames; page += 0x1000) {
        if (!readable(page)) continue;
        for (uint32_t at = page; at < page + 0x1000 && at <= kSearchTo && nnames < kLadderNames; at++) {
            if (rd8(at) != static_cast<uint8_t>(kLadderName[0])) continue;
            if (!words_there(at, name_bytes) || !name_at(at)) continue;
            char text[21] = {};
            for (uint32_t k = 0; k < 20 && readable(at + k); k++) text[k] = static_cast<char>(rd8(at + k));
            mk_dbg("[LAD] name %08X %.20s\n", at, text);
            names[nnames++] = at;
        }
    }
    if (!nnames) return;
    for (uint32_t page = kSearchFrom; page <= kSearchTo; page += 0x1000) {
        if (!readable(page)) continue;
        for (uint32_t at = page; at < page + 0x1000; at += 4) {
            const uint32_t w = rd32(at);
            for (int n = 0; n < nnames; n++) {
                if (w != names[n]) continue;
                mk_dbg("[LAD] ref %08X -> %08X\n", at, w);
                if (w >= 0x81000000u && s_dg.nlad < kLadders) s_dg.lad[s_dg.nlad++] = at;
            }
        }
    }
}

void dump_ladder_floats() {
    for (int n = 0; n < s_dg.nlad; n++) {
        const uint32_t at = s_dg.lad[n];
        for (int32_t o = -768; o <= 472; o += 4) {
            const uint32_t w = at + static_cast<uint32_t>(o);
            if (!words_there(w, 4)) continue;
            const float v = rdf(w);
            if (std::fabs(v) >= 0.5f && std::fabs(v) <= 400.0f) mk_dbg("[LADF] %08X ref%+d: %.3f\n", at, o, d(v));
        }
    }
}

void snapshot_ladders(uint64_t now) {
    if (now - s_dg.lad_last_snap < 500) return;
    s_dg.lad_last_snap = now;
    s_dg.lad_snaps++;
    const bool diff = on("MK_LADDIFF") && s_dg.lad_snaps >= 3;
    for (int n = 0; n < s_dg.nlad; n++) {
        const uint32_t from = s_dg.lad[n] - kLadderBefore;
        if (!words_there(from, 4 * kLadderWords)) continue;
        for (uint32_t k = 0; k < kLadderWords; k++) {
            const uint32_t w = rd32(from + 4 * k);
            if (diff && w != s_dg.lad_words[n][k])
                mk_dbg("[LADD] %d +%03X %08X -> %08X (%.3f)\n", n, 4 * k, s_dg.lad_words[n][k], w, d(word_float(w)));
            s_dg.lad_words[n][k] = w;
        }
    }
}

void ladder_matrices(uint64_t now) {
    if (now - s_dg.lad_last_mat < 300) return;
    s_dg.lad_last_mat = now;
    const uint32_t p = rd32(kPlayer);
    const bool player = there(p, game_object::kPosition + 8);
    const double px = player ? d(rdf(p + game_object::kPosition)) : 0.0,
                 py = player ? d(rdf(p + game_object::kPosition + 4)) : 0.0;
    for (int n = 0; n < s_dg.nlad; n++) {
        const uint32_t m = s_dg.lad[n] + 0x48;
        if (!words_there(m, 64)) continue;
        bool changed = !s_dg.lad_mat_seen[n];
        for (uint32_t k = 0; k < 16; k++) {
            const float v = rdf(m + 4 * k);
            if (std::fabs(v - s_dg.lad_mat[n][k]) > 0.02f) changed = true;
            s_dg.lad_mat[n][k] = v;
        }
        s_dg.lad_mat_seen[n] = true;
        if (!changed) continue;
        const float* f = s_dg.lad_mat[n];
        mk_dbg("[LADM] t %u lad %d  x %.2f %.2f %.2f  y %.2f %.2f %.2f  z %.2f %.2f %.2f  at %.2f %.2f %.2f  player "
               "%.1f %.1f\n",
               static_cast<uint32_t>(now), n, d(f[0]), d(f[1]), d(f[2]), d(f[4]), d(f[5]), d(f[6]), d(f[8]), d(f[9]),
               d(f[10]), d(f[12]), d(f[13]), d(f[14]), px, py);
    }
}

void ladder_logs(uint32_t p) {
    if (!on("MK_LADFIND")) return;
    const uint64_t now = mk_sim_tick();
    if (!s_dg.lad_searched && there(p, game_object::kPosition + 12) && ++s_dg.lad_frames == 90) {
        s_dg.lad_searched = true;
        find_ladders();
        if (on("MK_LADDUMP")) dump_ladder_floats();
        return;
    }
    if (!s_dg.lad_searched) return;
    snapshot_ladders(now);
    if (on("MK_LADMAT")) ladder_matrices(now);
}

// --- the player position log and the teleports ----------------------------------

void player_position_log(uint32_t p) {
    const char* v = mk_getenv("MK_PPOS");
    if (!v || !there(p, kPlayerState + 4)) return;
    const char* ms = mk_getenv("MK_PPOSMS");
    const int64_t every = ms ? fixes::switch_number(ms) : 500;
    const uint64_t now = mk_sim_tick();
    if (s_dg.ppos_last && static_cast<int64_t>(now - s_dg.ppos_last) < every) return;
    s_dg.ppos_last = now;
    mk_dbg(
        "[PPOS] t %u pad %.3f %.3f %.3f %.3f st %u "
        "[PPOS] %08X %.2f %.2f %.2f | %.2f %.2f %.2f | x %.2f %.2f y %.2f %.2f\n",
        static_cast<uint32_t>(now), d(rdf(kPadFloats)), d(rdf(kPadFloats + 4)), d(rdf(kPadFloats + 8)),
        d(rdf(kPadFloats + 12)), rd32(p + kPlayerState), p, d(rdf(p + game_object::kPosition)),
        d(rdf(p + game_object::kPosition + 4)), d(rdf(p + game_object::kPosition + 8)),
        d(rdf(p + game_object::kTranslation)), d(rdf(p + game_object::kTranslation + 4)),
        d(rdf(p + game_object::kTranslation + 8)), d(rdf(p + 0x60)), d(rdf(p + 0x64)), d(rdf(p + 0x70)),
        d(rdf(p + 0x74)));
}

// A teleport counter about to step from frame - 1 up to frame + last.
bool counter_within(int32_t counter, int frame, int last) {
    const int64_t c = counter, f = frame;
    return c >= f - 1 && c <= f + last;
}

void place(uint32_t at, float x, float y, float z) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
}

// MK_PTP "x,y,z,heading,frame[,delay]": the player put there on the four
// frames its counter steps from frame - 1 to frame + 3, or on every frame
// of the 1200 ms from the delay.
void player_teleport(uint32_t p) {
    const char* v = mk_getenv("MK_PTP");
    if (!v) return;
    const uint64_t now = mk_sim_tick();
    if (!s_dg.ptp_seen) s_dg.ptp_seen = true, s_dg.ptp_t0 = now;
    float x = 0, y = 0, z = 0, heading = 0;
    int frame = 0, delay = 0;
    const int got = std::sscanf(v, "%f,%f,%f,%f,%d,%d", &x, &y, &z, &heading, &frame, &delay);
    if (got < 5) return;
    if (got == 6) {
        const uint64_t since = now - s_dg.ptp_t0;
        const bool window = delay >= 0 && since >= static_cast<uint64_t>(delay) &&
                            since <= static_cast<uint64_t>(delay) + 1200;
        s_dg.ptp_counter = window ? frame : -100;
    }
    const int32_t c = s_dg.ptp_counter;
    s_dg.ptp_counter++;
    if (!counter_within(c, frame, 2)) return;
    if (!there(p, game_object::kPosition + 12)) return;
    place(p + game_object::kPosition, x, y, z);
    place(p + game_object::kTranslation, x, y, z);
    write_heading(p + 0x60, p + 0x70, static_cast<double>(heading) * kDegree);
    mk_dbg("[PTP] frame %d put at %.1f %.1f %.1f %.0f\n", c, d(x), d(y), d(z), d(heading));
}

// MK_TPHL "x,y,z,heading": the weapon owner's matrix put there, three times.
void owner_teleport() {
    const char* v = mk_getenv("MK_TPHL");
    if (!v || s_dg.tphl_moves >= 3 || !s_hl_own || s_hl_mo < 0) return;
    float x = 0, y = 0, z = 0, heading = 0;
    if (std::sscanf(v, "%f,%f,%f,%f", &x, &y, &z, &heading) != 4) return;
    const uint32_t m = s_hl_own + static_cast<uint32_t>(s_hl_mo);
    if (!there(m, 64)) return;
    s_dg.tphl_moves++;
    place(m + 0x30, x, y, z);
    write_heading(m, m + 0x10, static_cast<double>(heading) * kDegree);
    mk_dbg("[TP] owner %08X+%X put at %.1f %.1f %.1f h %.0f\n", s_hl_own, static_cast<uint32_t>(s_hl_mo), d(x), d(y),
           d(z), d(heading));
}

// MK_TPSTART "x,y,z": the hero's actor found by his matrix near the point,
// when the hook dispatcher has recorded none.
void find_actor() {
    const char* v = mk_getenv("MK_TPSTART");
    float x = 0, y = 0, z = 0;
    if (!v || std::sscanf(v, "%f,%f,%f", &x, &y, &z) != 3) return;
    const char* pick = mk_getenv("MK_TPIDX");
    const int32_t wanted = pick ? fixes::switch_number(pick) : 0;
    int n = 0;
    for (uint32_t page = 0x80000000u; page <= 0x87FFF000u; page += 0x1000) {
        if (!readable(page)) continue;
        for (uint32_t m = page < 0x80000010u ? 0x80000010u : page; m < page + 0x1000 && m <= 0x87FFFEF0u; m += 16) {
            if (!readable(m + 0x3C)) continue;
            if (rdf(m + 0x3C) != 1.0f || std::fabs(rdf(m + 0x28) - 1.0f) > 0.01f || !(std::fabs(rdf(m + 8)) < 0.01f))
                continue;
            if (!(std::fabs(rdf(m + 0x30) - x) <= 1.5f && std::fabs(rdf(m + 0x34) - y) <= 1.5f &&
                  std::fabs(rdf(m + 0x38) - z) <= 1.5f))
                continue;
            mk_dbg("[TP] candidate %d matrix at %08X\n", n, m);
            if (n == wanted) s_wobj[2] = m - 0x60;
            n++;
        }
    }
}

// MK_TELEPORT "x,y,z,frame[,heading]": the hero's actor put there on the
// three frames its counter steps from frame - 1 to frame + 2.
void actor_teleport() {
    const char* v = mk_getenv("MK_TELEPORT");
    if (!v) return;
    if (!s_wobj[2]) {
        if (++s_dg.tp_frames == 20) find_actor();
        return;
    }
    float x = 0, y = 0, z = 0, heading = 99.0f;
    int frame = 0;
    if (std::sscanf(v, "%f,%f,%f,%d,%f", &x, &y, &z, &frame, &heading) < 4) return;
    const int32_t c = s_dg.tp_counter;
    s_dg.tp_counter++;
    if (!counter_within(c, frame, 1)) return;
    const uint32_t actor = s_wobj[2];
    if (!there(actor, game_object::kTranslation + 12)) return;
    place(actor + game_object::kTranslation, x, y, z);
    if (heading != 99.0f) write_heading(actor + 0x60, actor + 0x70, static_cast<double>(heading));
    mk_dbg("[TP] frame %d put at %.1f %.1f %.1f\n", c, d(x), d(y), d(z));
}

// --- the screenshot series, the slot and head logs ---------------------------------

void shot_series() {
    const char* prefix = mk_getenv("MK_SHOTDUMP");
    if (!prefix || s_shotdump_left <= 0) return;
    s_shotdump_left--;
    if (s_shotdump_left % 2 != 0 && !on("MK_SHOTDUMP1")) return;
    char name[300];
    std::snprintf(name, sizeof name, "%s%04d.bmp", prefix, s_shotdump_n);
    s_shotdump_n++;
    xbox_PresentDumpRequest(name);
}

bool aniz_pointer(uint32_t w) { return w >= 0x80000000u && w <= 0x83FEFFFFu && readable(w) && rd32(w) == kAniz; }
bool slot_pointer(uint32_t w) { return w >= 0x80000000u && w <= 0x83FEFFFFu; }

// The object that holds the pointer to the owner's "aniz" object: the owner
// himself, else the first object he points to that does.
void pick_slot_object() {
    s_dg.slot_picked = true;
    const uint32_t owner = s_hl_own;
    if (!words_there(owner, 8188)) return;
    for (uint32_t o = 0; o < 8188; o += 4)
        if (aniz_pointer(rd32(owner + o))) {
            mk_dbg("[SLOT] set at actor+%X\n", o);
            s_dg.slot_object = owner;
            return;
        }
    for (uint32_t o = 0; o < 8188; o += 4) {
        const uint32_t obj = rd32(owner + o);
        if (!slot_pointer(obj) || !words_there(obj, 1020)) continue;
        for (uint32_t i = 0; i < 1020; i += 4)
            if (aniz_pointer(rd32(obj + i))) {
                mk_dbg("[SLOT] set at actor+%X -> +%X (obj %08X)\n", o, i, obj);
                s_dg.slot_object = obj;
                return;
            }
    }
}

void slot_log() {
    if (!on("MK_SLOTLOG") || !s_hl_own) return;
    if (!s_dg.slot_picked) pick_slot_object();
    const uint32_t obj = s_dg.slot_object;
    if (!obj || !words_there(obj, 1024)) return;
    std::string changes;
    for (uint32_t k = 0; k < 256; k++) {
        const uint32_t w = rd32(obj + 4 * k), was = s_dg.slot_words[k];
        if (s_dg.slot_have && w != was && w < 256 && was < 256 && changes.size() < kSlotLine)
            append_format(changes, "+%X:%u>%u ", 4 * k, was, w);
        s_dg.slot_words[k] = w;
    }
    s_dg.slot_have = true;
    if (!changes.empty()) mk_dbg("[SLOT] t %u %s\n", static_cast<uint32_t>(mk_sim_tick()), changes.c_str());
}

void head_log() {
    if (!on("MK_HEADLOG") || !s_hl_w || !s_hl_own || s_hl_mo < 0) return;
    const uint32_t m = s_hl_own + static_cast<uint32_t>(s_hl_mo), w = s_hl_w;
    if (!there(m, 64) || !there(w + 0x70, 0x2C)) return;
    const float tx = rdf(m + 0x30), ty = rdf(m + 0x34), tz = rdf(m + 0x38);
    const float m0 = rdf(m), m1 = rdf(m + 4), m4 = rdf(m + 0x10), m5 = rdf(m + 0x14);
    const float hx = rdf(w + 0x90), hy = rdf(w + 0x94), hz = rdf(w + 0x98);
    const float px = hx + 4.0f * rdf(w + 0x70), py = hy + 4.0f * rdf(w + 0x74), pz = hz + 4.0f * rdf(w + 0x78);
    const auto along = [&](float x, float y) { return d((x - tx) * m0 + (y - ty) * m1); };
    const auto across = [&](float x, float y) { return d((x - tx) * m4 + (y - ty) * m5); };
    mk_dbg("[HL] %.2f %.2f %.2f  %.2f %.2f %.2f\n", along(hx, hy), across(hx, hy), d(hz - tz), along(px, py),
           across(px, py), d(pz - tz));
}

}  // namespace

void diagnostics_frame() {
    const uint32_t p = rd32(kPlayer);
    if (const char* v = mk_getenv("MK_PARTDUMP"))
        if (!s_dg.part_dumped && static_cast<int32_t>(p) < 0)
            part_dump(static_cast<uint32_t>(std::strtoul(v, nullptr, 0)));
    ladder_logs(p);
    player_position_log(p);
    player_teleport(p);
    owner_teleport();
    actor_teleport();
    shot_series();
    slot_log();
    head_log();
}

void frame_diagnostics_reset() { s_dg = Diagnostics(); }
