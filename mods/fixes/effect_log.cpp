// The effect creation log: called first by the effect start (kind 0) and by
// the glow script command (kind 1). Besides the fire-pot burst the rock
// section counts, it only logs.
#include "mods/fixes/effect_log.h"

#include <string>

#include "mods/fixes/game_words.h"
#include "mods/fixes/rock_flames.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kWeaponFirst = 0x00424A9C, kWeaponHeader = 0x00424AA0;
constexpr uint32_t kWeaponCount = 0x0C, kWeaponBytes = 176, kWeaponsMax = 199;
constexpr uint32_t kName = 0x00, kNameChars = 32, kId = 0x20, kDamage = 0x24, kExtent = 0x44, kSamples = 0x4C;
constexpr uint32_t kTrail = 0x5C, kTrailWords = 16;
constexpr uint32_t kIds = 1024, kLoggedPerId = 3, kSummaryAbove = 20, kGlowLines = 50;
constexpr uint64_t kSummaryMs = 5000;

struct PartLog {
    int on = -1, wd = -1;  // MK_PARTLOG, MK_WDBDUMP; -1 unread
    uint32_t n[kIds] = {};
    uint64_t last = 0;
    uint32_t g = 0;
    bool dumped = false;
};
PartLog s_partlog;

bool in_guest(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }

// The record's name: its printable characters up to the first other one.
std::string weapon_name(uint32_t record) {
    std::string name;
    for (uint32_t k = 0; k < kNameChars; k++) {
        const uint8_t c = rd8(record + kName + k);
        if (c < 0x20 || c > 0x7E) break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

// Once the game has its weapon table: every record on one line. Table words
// that do not lead to readable records are taken as no table yet.
void dump_weapons() {
    const uint32_t first = rd32(kWeaponFirst), header = rd32(kWeaponHeader);
    if (first == 0 || header == 0 || !fixes::readable(header + kWeaponCount)) return;
    const uint32_t count = rd32(header + kWeaponCount);
    if (count < 1 || count > kWeaponsMax) return;
    if (!fixes::readable(first) || !fixes::readable(first + count * kWeaponBytes - 1)) return;
    s_partlog.dumped = true;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t r = first + k * kWeaponBytes;
        std::string line;
        for (uint32_t w = 0; w < kTrailWords; w++) line += " " + std::to_string(rd32(r + kTrail + 4 * w));
        mk_dbg("[WDB] %2u %-24s id %u dmg %u ext %.2f..%.2f samp %u trail%s\n", k, weapon_name(r).c_str(),
               rd32(r + kId), rd32(r + kDamage), static_cast<double>(rdf(r + kExtent)),
               static_cast<double>(rdf(r + kExtent + 4)), rd32(r + kSamples), line.c_str());
    }
}

void log_creation(uint32_t id, uint32_t position) {
    const uint64_t now = mk_sim_tick();
    if (now - s_partlog.last > kSummaryMs) {
        s_partlog.last = now;
        for (uint32_t k = 0; k < kIds; k++)
            if (s_partlog.n[k] > kSummaryAbove) mk_dbg("[PARTN] id %X n %u\n", k, s_partlog.n[k]);
    }
    if (id >= kIds) return;
    if (++s_partlog.n[id] > kLoggedPerId) return;
    float p[3] = {0, 0, 0};
    if (in_guest(position))
        for (uint32_t k = 0; k < 3; k++) p[k] = rdf(position + 4 * k);
    mk_dbg("[PART] id %X from %08X pos %.1f %.1f %.1f\n", id, rd32(g_esp), static_cast<double>(p[0]),
           static_cast<double>(p[1]), static_cast<double>(p[2]));
}

}  // namespace

void mk_partlog(int kind, uint32_t w1, uint32_t w2, uint32_t w3) {
    if (kind == 0) fire_rock_burst_seen(w1, w2, rd32(g_esp));
    if (s_partlog.on < 0) {
        s_partlog.on = mk_getenv("MK_PARTLOG") ? 1 : 0;
        s_partlog.wd = mk_getenv("MK_WDBDUMP") ? 1 : 0;
    }
    if (s_partlog.wd == 1 && !s_partlog.dumped) dump_weapons();
    if (s_partlog.on != 1) return;
    if (kind == 1) {
        if (s_partlog.g < kGlowLines) {
            s_partlog.g++;
            mk_dbg("[GLOW] args %08X %08X %08X\n", w1, w2, w3);
        }
        return;
    }
    if (kind == 0) log_creation(w1, w2);
}

// (state): the glow command's arguments logged, then the game's command.
void sub_000B4220() {
    mk_partlog(1, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2));
    sub_000B4220_gen();
}

void effect_log_reset() { s_partlog = {}; }
