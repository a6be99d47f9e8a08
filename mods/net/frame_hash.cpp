// The frame hash, the desync check and report, the snapshot rings and the
// developer traces. Game thread only (check_hash runs inside net_pump).
#include "mods/net/frame_hash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/menus/front_end.h"
#include "mods/net/frame_clock.h"
#include "mods/net/lockstep.h"
#include "mods/net/net_state.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kPlayScreen = 6;
// A character's words: position, health, state; the word the watch line adds.
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4, kPosZ = 0xF8, kHealth = 0x2FC, kState = 0x408, kWatchRet = 0x16C;
constexpr uint32_t kHashedWords[] = {kPosX, kPosY, kPosZ, kHealth, kState};
constexpr uint32_t kCharDumpBytes = 2048;
// Player 1's camera when the co-op view has none.
constexpr uint32_t kP1CameraWord = 0x43B164, kPlayerWord = 0x43B15C;
// The game's frame-clock block, and the clock words the watch line shows.
constexpr uint32_t kClockBlock = 0x4B8B70;
constexpr uint32_t kWatchClocks[] = {0x4B8B9C, 0x4B8BB4, 0x4B8BBC, 0x4B8BC8};
// Guest addresses taken from game data: inside these bounds, and mapped.
constexpr uint32_t kRestartBannerMs = 15000;
constexpr int kSimhashEvery = 30, kClockLogFirst = 5, kClockLogEvery = 300;

// The memory diff: RAM above the image's code and the contiguous window.
struct DiffRegion {
    uint32_t from, bytes;
};
constexpr DiffRegion kDiffRegions[] = {{0x18B000, 0x3E75000}, {0x80000000u, 0x4000000}};
constexpr uint32_t kDiffBytes = 0x7E75000, kDiffPage = 0x1000, kDiffPages = kDiffBytes / kDiffPage;
constexpr uint32_t kDiffEveryMs = 1000;

// The switches, read on first use.
struct HashSwitches {
    bool read = false;
    bool simhash = false, every_frame = false, clock_log = false, netdiff = false;
    bool chars_at = false;
    uint32_t chars_from = 0, chars_to = 0;
    bool watch = false;
    uint32_t watch_offset = 0;
    uint32_t char_dump = 0;
    // MK_NUDGE_AT "frame[,distance]": player 1's character moved along x at
    // that frame of play, once, before it is hashed (a planted desync).
    uint32_t nudge_frame = 0;
    float nudge_distance = 1.0f;
    bool nudged = false;
};
HashSwitches s_sw;

const HashSwitches& switches() {
    if (s_sw.read) return s_sw;
    s_sw.read = true;
    s_sw.simhash = mk_getenv("MK_SIMHASH") != nullptr;
    s_sw.every_frame = mk_getenv("MK_SIMHASH_ALL") != nullptr;
    s_sw.clock_log = mk_getenv("MK_NET_CLKLOG") != nullptr;
    s_sw.netdiff = mk_getenv("MK_NETDIFF") != nullptr;
    if (const char* at = mk_getenv("MK_SIMHASH_AT")) {
        char* end = nullptr;
        s_sw.chars_from = static_cast<uint32_t>(std::strtoul(at, &end, 10));
        s_sw.chars_to = end && *end == ',' ? static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 10)) : s_sw.chars_from;
        s_sw.chars_at = true;
    }
    if (const char* off = mk_getenv("MK_NET_WATCHOFF")) {
        const bool hex = off[0] == '0' && (off[1] == 'x' || off[1] == 'X');
        s_sw.watch_offset = static_cast<uint32_t>(std::strtoul(hex ? off + 2 : off, nullptr, hex ? 16 : 10));
        s_sw.watch = true;
    }
    if (const char* dump = mk_getenv("MK_NET_CHARDUMP")) s_sw.char_dump = static_cast<uint32_t>(std::strtoul(dump, nullptr, 10));
    if (const char* at = mk_getenv("MK_NUDGE_AT")) {
        char* end = nullptr;
        s_sw.nudge_frame = static_cast<uint32_t>(std::strtoul(at, &end, 10));
        if (end && *end == ',') s_sw.nudge_distance = std::strtof(end + 1, nullptr);
    }
    return s_sw;
}

// `bytes` from guest `address` may be read: the lockstep's rule (inside the
// bounds, the first and the last word mapped: a stale pointer while a level
// loads may point into the gap after RAM); an address past 32 bits (a
// watched offset added) never.
bool span_mapped(uint64_t address, uint32_t bytes) {
    return address <= 0xFFFFFFFFu && guest_range_mapped(static_cast<uint32_t>(address), bytes);
}
// A friendly character counts when its first 1536 bytes may be read.
bool character_readable(uint32_t c) { return span_mapped(c, kNetHeroBytes); }

void nudge_player(HashSwitches& sw, uint32_t frame) {
    if (sw.nudge_frame == 0 || sw.nudged || frame != sw.nudge_frame) return;
    sw.nudged = true;
    const uint32_t hero = rd32(kPlayerWord);
    if (!character_readable(hero)) {
        mk_dbg("[TEST] nudge at frame %u: no player character (%08X)\n", frame, hero);
        return;
    }
    const float x = rdf(hero + kPosX);
    wrf(hero + kPosX, x + sw.nudge_distance);
    mk_dbg("[TEST] nudge at frame %u: player 1's character %08X moved along x from %.3f to %.3f\n", frame, hero, x,
           rdf(hero + kPosX));
}

// A copy of guest memory, zeros when it may not be read.
void copy_or_zero(uint8_t* out, uint32_t address, uint32_t bytes) {
    if (span_mapped(address, bytes)) {
        vavodo_copy_out(out, address, bytes);
    } else {
        std::memset(out, 0, bytes);
    }
}

uint32_t word_at(const uint8_t* bytes) {
    uint32_t w;
    std::memcpy(&w, bytes, 4);
    return w;
}

int characters() {
    return coop_nchars < 0 ? 0 : (coop_nchars > kCoopChars ? kCoopChars : coop_nchars);
}

// Extra players whose heroes and cameras are kept: the co-op player count
// less one in clone mode or with co-op chosen in the menus, else one.
int extra_players() {
    const int extra = coop_mode() == 3 || mk_coop_menu_on ? mk_coop_nplayers() - 1 : 1;
    return extra < 0 ? 0 : (extra > 3 ? 3 : extra);
}

// The characters' words, in a co-op game the co-op part, the frame counter.
uint32_t frame_hash(uint32_t frame, int count, const net_coop_state& coop) {
    uint32_t h = kFnvBasis;
    for (int i = 0; i < count; i++) {
        const uint32_t c = coop_chars[i];
        if (!character_readable(c)) continue;
        for (uint32_t at : kHashedWords) h = fnv_word(h, rd32(c + at));
    }
    if (coop.on) h = fnv_word(h, coop.part);
    return fnv_word(h, frame);
}

// This frame's co-op entry: its words and part in a co-op game, else off.
const net_coop_state& note_coop(net_hash_state& h, uint32_t frame, int count) {
    net_coop_state& coop = h.coop[frame & (kNetCharRing - 1)];
    coop = net_coop_state{};
    coop.frame = frame;
    if (net_coop_hashed()) net_coop_read(coop, 1 + static_cast<uint32_t>(extra_players()), count);
    return coop;
}

uint32_t memory_hash(uint32_t c) {
    const uint8_t* at = vavodo_host(c);
    uint32_t h = kFnvBasis;
    for (int i = 0; i < kNetHeroBytes; i += 4) h = fnv_word(h, word_at(at + i));
    return h;
}

void chars_line(uint32_t frame, int count) {
    for (int i = 0; i < count; i++) {
        const uint32_t c = coop_chars[i];
        if (!character_readable(c)) continue;
        mk_dbg("[SIMCH] %u %u %08X %08X %08X %08X hp %d st %u\n", frame, static_cast<unsigned>(i), c, rd32(c + kPosX),
               rd32(c + kPosY), rd32(c + kPosZ), static_cast<int32_t>(rd32(c + kHealth)), rd32(c + kState));
    }
}

void watch_words(net_hash_state& h, uint32_t frame, uint32_t offset, int count) {
    const int watched = count < kNetWatched ? count : kNetWatched;
    for (int i = 0; i < watched; i++) {
        const uint32_t c = coop_chars[i];
        const uint64_t at = static_cast<uint64_t>(c) + offset;
        if (!character_readable(c) || !span_mapped(at, 4)) continue;
        const uint32_t word = rd32(static_cast<uint32_t>(at));
        if (word == h.watched[i]) continue;
        h.watched[i] = word;
        mk_dbg("[WCH] %u %u %08X %08X ret %08X clk %08X %08X %08X %08X\n", frame, static_cast<unsigned>(i), c, word,
               rd32(c + kWatchRet), rd32(kWatchClocks[0]), rd32(kWatchClocks[1]), rd32(kWatchClocks[2]),
               rd32(kWatchClocks[3]));
    }
}

void char_dump(int count) {
    for (int i = 0; i < count; i++) {
        const uint32_t c = coop_chars[i];
        if (!span_mapped(c, kCharDumpBytes)) continue;
        for (uint32_t off = 0; off < kCharDumpBytes; off += 4)
            mk_dbg("[CHD] %u %08X +%03X %08X\n", static_cast<unsigned>(i), c, off, rd32(c + off));
    }
}

void snapshot_heroes(net_hash_state& h, uint32_t frame) {
    const uint32_t e = frame & (kNetHeroRing - 1);
    h.hrec_step[e] = frame;
    const int extra = extra_players();
    for (int p = 0; p < 4; p++) {
        uint32_t hero = 0, camera = 0;
        if (p == 0) {
            hero = coop_hero_n(0);
            camera = coop_view_p1cam ? coop_view_p1cam : rd32(kP1CameraWord);
        } else if (p <= extra) {
            hero = coop_hero_n(p);
            coop_slot_peek(p - 1, &coop_cam, &camera, sizeof(camera));
        }
        h.hrec_addr[e][p][0] = hero;
        h.hrec_addr[e][p][1] = camera;
        copy_or_zero(h.hrec[e][p], hero, kNetHeroBytes);
        copy_or_zero(h.crec[e][p], camera, kNetCamBytes);
    }
}

void snapshot_characters(net_hash_state& h, uint32_t frame, int count) {
    const uint32_t e = frame & (kNetCharRing - 1);
    h.rec_step[e] = frame;
    uint32_t n = 0;
    for (int i = 0; i < count && n < kNetCharRecords; i++) {
        const uint32_t c = coop_chars[i];
        if (!character_readable(c)) continue;
        h.rec[e][n++] = {c, rd32(c + kPosX), rd32(c + kPosY), rd32(c + kPosZ), rd32(c + kState), memory_hash(c)};
    }
    h.rec_n[e] = n;
}

// One copy's lines: 8 words a line from offset 0.
void copy_lines(const char* tag, uint32_t step, int player, uint32_t address, const uint8_t* copy, uint32_t bytes,
                void (*out)(const char*)) {
    char line[160];
    for (uint32_t off = 0; off < bytes; off += 32) {
        const uint8_t* w = copy + off;
        std::snprintf(line, sizeof line, "[%s] %u P%u %08X +%03X %08X %08X %08X %08X %08X %08X %08X %08X\n", tag, step,
                      static_cast<unsigned>(player), address, off, word_at(w), word_at(w + 4), word_at(w + 8),
                      word_at(w + 12), word_at(w + 16), word_at(w + 20), word_at(w + 24), word_at(w + 28));
        out(line);
    }
}

// The rings, oldest entry first, line by line to `out`: heroes and cameras,
// characters, then the co-op state (co-op games only).
void dump_rings(const net_hash_state& h, void (*out)(const char*)) {
    const uint32_t frame = h.play_frames;
    for (uint32_t k = 1; k <= kNetHeroRing; k++) {
        const uint32_t e = (frame + k) & (kNetHeroRing - 1);
        const uint32_t step = h.hrec_step[e];
        if (step == 0) continue;
        for (int p = 0; p < 4; p++) {
            const uint32_t hero = h.hrec_addr[e][p][0];
            if (hero == 0) continue;
            copy_lines("NETHERO", step, p + 1, hero, h.hrec[e][p], kNetHeroBytes, out);
            copy_lines("NETCAM", step, p + 1, h.hrec_addr[e][p][1], h.crec[e][p], kNetCamBytes, out);
        }
    }
    char line[128];
    for (uint32_t k = 1; k <= kNetCharRing; k++) {
        const uint32_t e = (frame + k) & (kNetCharRing - 1);
        if (h.rec_step[e] == 0) continue;
        const uint32_t n = h.rec_n[e] < kNetCharRecords ? h.rec_n[e] : kNetCharRecords;
        for (uint32_t r = 0; r < n; r++) {
            const net_char_record& c = h.rec[e][r];
            std::snprintf(line, sizeof line, "[NETREC] %u %08X %08X %08X %08X st %u mem %08X\n", h.rec_step[e], c.address,
                          c.x, c.y, c.z, c.state, c.hash);
            out(line);
        }
    }
    for (uint32_t k = 1; k <= kNetCharRing; k++) {
        const net_coop_state& c = h.coop[(frame + k) & (kNetCharRing - 1)];
        if (c.frame != 0 && c.on) net_coop_lines(c, out);
    }
}

// The clock block's line ("[NETCLK]" and 24 items, "\n" included).
void clock_line(char (&line)[400]) {
    uint32_t words[kNetClockWords] = {};
    net_hash_clock_words(words, kNetClockWords, 0);
    int at = std::snprintf(line, sizeof line, "[NETCLK]");
    for (int i = 0; i < kNetClockWords; i++)
        at += std::snprintf(line + at, sizeof line - at, " %X:%08X", (kClockBlock + 4u * i) & 0xFFFu, words[i]);
    std::snprintf(line + at, sizeof line - at, "\n");
}

// The default report sink's file and the copy target it replaced.
std::FILE* s_report_file;
std::FILE* s_report_tee_before;

// The memory diff: one buffer for the process, the pages mapped when armed.
struct NetDiff {
    uint8_t* buffer = nullptr;
    bool tried = false;
    bool armed = false;
    uint32_t last_ms = 0;
    uint8_t mapped[(kDiffPages + 7) / 8] = {};
};
NetDiff s_diff;
void (*s_diff_seen)();

void diff_arm() {
    uint32_t page = 0;
    for (const DiffRegion& r : kDiffRegions) {
        for (uint32_t off = 0; off < r.bytes; off += kDiffPage, page++) {
            uint8_t* to = s_diff.buffer + static_cast<size_t>(page) * kDiffPage;
            const bool mapped = span_mapped(static_cast<uint64_t>(r.from) + off, kDiffPage);
            if (mapped) {
                vavodo_copy_out(to, r.from + off, kDiffPage);
                s_diff.mapped[page >> 3] |= static_cast<uint8_t>(1u << (page & 7));
            } else {
                s_diff.mapped[page >> 3] &= static_cast<uint8_t>(~(1u << (page & 7)));
            }
        }
    }
    s_diff.armed = true;
}

void diff_compare() {
    uint32_t pages = 0, bytes = 0, runs = 0, page = 0;
    for (const DiffRegion& r : kDiffRegions) {
        for (uint32_t off = 0; off < r.bytes; off += kDiffPage, page++) {
            if (!(s_diff.mapped[page >> 3] & (1u << (page & 7)))) continue;
            if (!span_mapped(static_cast<uint64_t>(r.from) + off, kDiffPage)) continue;
            const uint8_t* before = s_diff.buffer + static_cast<size_t>(page) * kDiffPage;
            const uint8_t* now = vavodo_host(r.from + off);
            if (std::memcmp(before, now, kDiffPage) == 0) continue;
            pages++;
            bool in_run = false;
            for (uint32_t i = 0; i < kDiffPage; i++) {
                const bool changed = before[i] != now[i];
                if (changed) {
                    bytes++;
                    if (!in_run) runs++;
                }
                in_run = changed;
            }
        }
    }
    mk_dbg("[NETDIFF] one frame: %u pages, %u bytes in %u runs changed\n", pages, bytes, runs);
    s_diff.armed = false;
    s_diff.last_ms = static_cast<uint32_t>(mk_tick_ms());
}

}  // namespace

void net_report_open_file() {
    s_report_file = std::fopen("online_desync.txt", "w");
    if (!s_report_file) return;
    s_report_tee_before = mk_dbg_tee;
    mk_dbg_tee = s_report_file;
}

void net_report_line_log(const char* line) { mk_dbg("%s", line); }

void net_report_close_file() {
    if (!s_report_file) return;
    mk_dbg_tee = s_report_tee_before;
    std::fclose(s_report_file);
    s_report_file = nullptr;
    s_report_tee_before = nullptr;
}

uint32_t net_hash_step(const net_state& n) { return n.s_step; }
bool net_hash_stepping(const net_state& n) { return n.s_active != 0; }

void net_hash_clock_words(uint32_t* words, int count, int write) {
    net_live().game.clocks(words, count < kNetClockWords ? count : kNetClockWords, write);
}

void mk_simhash_frame() {
    net_state& n = net_live();
    net_hash_state& h = n.hash;
    const bool stepping = net_hash_stepping(n);
    if (mk_net_screen() != kPlayScreen || (mk_net_on() && !stepping)) {
        h.play_frames = 0;
        mk_sim_frame = 0;
        return;
    }
    const uint32_t frame = ++h.play_frames;
    mk_sim_frame = frame;
    switches();
    HashSwitches& sw = s_sw;
    nudge_player(sw, frame);
    if (!sw.simhash && !stepping) return;
    if (frame == 1) mk_dbg("[SIMHASH] play starts\n");

    const int count = characters();
    const uint32_t hash = frame_hash(frame, count, note_coop(h, frame, count));
    if (sw.chars_at && frame >= sw.chars_from && frame <= sw.chars_to) chars_line(frame, count);
    mk_net_hash(hash);
    if (sw.clock_log && (frame <= kClockLogFirst || frame % kClockLogEvery == 0)) {
        char line[400];
        clock_line(line);
        mk_dbg("[CLKSTEP] %u %s", frame, line);
    }
    if (sw.watch) watch_words(h, frame, sw.watch_offset, count);
    if (sw.char_dump && frame == sw.char_dump) char_dump(count);
    snapshot_heroes(h, frame);
    snapshot_characters(h, frame, count);
    if (sw.simhash && (sw.every_frame || frame % kSimhashEvery == 0))
        mk_dbg("[SIMHASH] frame %u game ms %u chars %d hash %08X\n", frame, mk_net_ms(), coop_nchars, hash);
}

namespace {

// The report of the first mismatch of a meeting: `player`'s hash of `step`
// against this machine's.
void compare_hash(net_state& n, int player, uint32_t step, uint32_t hash) {
    const uint32_t e = step & (kNetSteps - 1);
    if (n.s_hash[e] == hash || n.s_desync_said) return;
    n.s_desync_said = 1;
    char line[256];
    std::snprintf(line, sizeof line,
                  "[NET] desync: player %d's world and this one's parted by step %u of meeting %u (%08X here, %08X "
                  "there) -- I am player %d\n",
                  player + 1, step, n.s_entry, n.s_hash[e], hash, n.s_me + 1);
    const net_report_sink& sink = n.hash.sink;
    sink.open();
    sink.line(line);
    dump_rings(n.hash, sink.line);
    sink.close();
    n.game.banner("ONLINE: the games have drifted apart", "Press Start and vote to restart the level");
    const uint32_t until = static_cast<uint32_t>(mk_tick_ms()) + kRestartBannerMs;
    n.s_ban_until = until ? until : 1;
}

}  // namespace

void mk_net_hash(uint32_t hash) {
    net_state& n = net_live();
    if (!net_hash_stepping(n)) return;
    const uint32_t step = net_hash_step(n);
    const uint32_t e = step & (kNetSteps - 1);
    n.s_hash[e] = hash;
    n.s_hash_step[e] = step + 1;
    n.s_last_hash_step = step;
    n.s_last_hash = hash;
    // Hashes of this step that came before it was played here.
    for (int p = 0; p < kNetPlayers; p++) {
        if (n.s_peer_hash_step[p][e] != step + 1) continue;
        n.s_peer_hash_step[p][e] = 0;
        if (step != 0) compare_hash(n, p, step, n.s_peer_hash[p][e]);
    }
}

// A machine ahead sends hashes of steps not played here yet: each is kept
// until this machine hashes that step, so that the first step that parted
// is the one reported, whichever machine leads.
void check_hash(int player, uint32_t step, uint32_t hash) {
    net_state& n = net_live();
    if (step == 0 || player < 0 || player >= kNetPlayers) return;
    const uint32_t e = step & (kNetSteps - 1);
    // An entry of 0 holds no hash (step 0xFFFFFFFF would match it).
    if (n.s_hash_step[e] == 0 || n.s_hash_step[e] != step + 1) {
        // Only a step ahead of the last hashed here, within the ring.
        const uint32_t ahead = step - n.s_last_hash_step;
        if (step > n.s_last_hash_step && ahead < kNetSteps) {
            n.s_peer_hash[player][e] = hash;
            n.s_peer_hash_step[player][e] = step + 1;
        }
        return;
    }
    compare_hash(n, player, step, hash);
}

void mk_net_dump_recent() {
    dump_rings(net_live().hash, net_report_line_log);
}

void mk_net_clock_log() {
    char line[400];
    clock_line(line);
    mk_dbg("%s", line);
}

void mk_net_clocks(uint32_t* words, int count, int write) {
    if (words && count > 0) net_hash_clock_words(words, count < kNetClockWords ? count : kNetClockWords, write);
    mk_net_clock_log();
}

void mk_netdiff_frame() {
    if (s_diff_seen) s_diff_seen();
    if (!switches().netdiff || mk_net_screen() != kPlayScreen) return;
    if (!s_diff.tried) {
        s_diff.tried = true;
        s_diff.buffer = static_cast<uint8_t*>(std::malloc(kDiffBytes));
    }
    if (!s_diff.buffer) return;
    if (s_diff.armed) {
        diff_compare();
    } else if (static_cast<uint32_t>(mk_tick_ms()) - s_diff.last_ms >= kDiffEveryMs) {
        diff_arm();
    }
}

void frame_hash_switches_reset_for_tests() {
    s_sw = HashSwitches{};
    s_diff.armed = false;
    s_diff.last_ms = 0;
    s_diff_seen = nullptr;
}

void netdiff_watch_for_tests(void (*seen)()) {
    s_diff_seen = seen;
}
