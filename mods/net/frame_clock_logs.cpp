// The frame step's developer logs and dumps. Guest words at addresses taken
// from game data or from a switch are read only where the address space maps
// them: a wild pointer shows as "????????" or skips its object, never faults.
#include "mods/net/frame_clock_logs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/coop/coop_ticks.h"
#include "mods/fixes/fix_text.h"
#include "mods/fixes/game_words.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"
#include "window/present_request.h"

using fixes::append_format;
using fixes::kPlayer;
using fixes::readable;

namespace {

// Guest memory the dumps and the heap scan cover.
constexpr uint32_t kRamFrom = 0x10000, kRamDumpBytes = 0x3FF0000;
// The scan ends at 0x80000000 + 4 * 0xFFFE00 = 0x83FFF800, 0x800 bytes short of the end of the
// dumped range.
constexpr uint32_t kHeapFrom = 0x80000000u, kHeapDumpBytes = 0x4000000, kHeapScanWords = 0xFFFE00;
constexpr uint32_t kPage = 0x1000;
// The hero character class's virtual table, and a character's fields.
constexpr uint32_t kHeroClass = 0x1741C0;
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4, kPosZ = 0xF8, kHealth = 0x2FC, kHealthMost = 0x300, kState = 0x408;
// The guest words of the state log, and the word the memory log looks for.
constexpr uint32_t kStickMag = 0x43B188, kStickAng = 0x43B18C, kStickX = 0x43B170, kStickY = 0x43B174;
constexpr uint32_t kInputWord = 0x43B0E0, kPortWord = 0x1CB8B4, kStateStickX = 0x6B276C, kStateStickY = 0x6B2770;
constexpr uint32_t kMemlogMatch = 0x4ACB50;
// A logged word counts as an object pointer from 0x10000 up to, but not including, 0x4000000. The
// scan's last offset is that of a whole word, so it covers 0x600 bytes of the object.
constexpr uint32_t kObjectsFrom = 0x10000, kPointersBelow = 0x4000000, kObjectScanLast = 0x5FC;

constexpr size_t kPrefixMost = 280, kFolderMost = 500;
constexpr int kDumpTimesMost = 16;
constexpr size_t kWatchedMost = 512;
constexpr int kStateLinesMost = 400;
constexpr uint32_t kStateLineEveryMs = 1000, kFirstLevelMs = 30000;
constexpr float kMovedMost = 0.5f;

// The memory dump times, in list order (the index names the files).
struct DumpTimes {
    uint32_t at[kDumpTimesMost] = {};
    int n = 0;
};

// A hero character of the heap and its last logged height.
struct ActorWatch {
    // The address is the identity: entries stay until frame_logs_reset, so a character later built
    // at the same address continues the old entry.
    uint32_t address;
    float z;
};

struct LogSwitches {
    bool read = false;
    bool level_log = false;
    DumpTimes dump_times;
    std::string dump_prefix;
    int pos_every = 0, actors_every = 0;
    bool god = false;
    uint32_t frames_every = 0;
    std::string frames_folder;
    bool frames_on_level = false;
    std::vector<uint32_t> memlog;
};

// Everything here outlives a level change; only frame_logs_reset clears it.
struct LogState {
    std::vector<ActorWatch> actors;
    uint32_t state_line_t = 0;
    uint32_t last_state = 0, last_state_t = 0;
    int state_lines = 0;
    uint32_t level_highest = 0;
    bool frames_stopped = false;
};

LogSwitches s_sw;
LogState s_log;

// Only presence counts, so a switch given as "0" is on as well.
bool set(const char* name) { return mk_getenv(name) != nullptr; }

// "5000,60000" gives at = {5000, 60000} and n = 2; entries after the sixteenth are dropped. An
// empty item reads as 0, a time that memory_dumps can never match.
DumpTimes dump_times(const char* text) {
    DumpTimes t;
    for (const char* p = text; p && t.n < kDumpTimesMost; p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : nullptr)
        t.at[t.n++] = static_cast<uint32_t>(std::strtoul(p, nullptr, 10));
    return t;
}

// Items are parsed as hexadecimal with or without "0x", and their number has no limit. An empty
// item becomes address 0.
std::vector<uint32_t> hex_list(const char* text) {
    std::vector<uint32_t> list;
    for (const char* p = text; p; p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : nullptr)
        list.push_back(static_cast<uint32_t>(std::strtoul(p, nullptr, 16)));
    return list;
}

// The environment is parsed once; later changes to it show only after frame_logs_reset. The
// reference is to s_sw itself, so a reset changes what a holder of it sees.
const LogSwitches& switches() {
    if (s_sw.read) return s_sw;
    s_sw.level_log = set("MK_LVLLOG");
    if (const char* times = mk_getenv("MK_MEMDUMP_AT")) s_sw.dump_times = dump_times(times);
    s_sw.dump_prefix = std::string(mk_getenv("MK_MEMDUMP_GAME") ? mk_getenv("MK_MEMDUMP_GAME") : "").substr(0, kPrefixMost);
    s_sw.pos_every = fixes::switch_number(mk_getenv("MK_POSLOG"));
    s_sw.actors_every = fixes::switch_number(mk_getenv("MK_ACTLOG"));
    s_sw.god = set("MK_GOD");
    const int every = fixes::switch_number(mk_getenv("MK_DUMP_GAME_MS"));
    // A negative period must become 0 (off) before the cast, or it would turn into a huge unsigned
    // one.
    s_sw.frames_every = every > 0 ? static_cast<uint32_t>(every) : 0;
    s_sw.frames_folder = std::string(mk_getenv("MK_DUMP_DIR") ? mk_getenv("MK_DUMP_DIR") : ".").substr(0, kFolderMost);
    s_sw.frames_on_level = set("MK_DUMP_LVL");
    if (const char* list = mk_getenv("MK_MEMLOG")) s_sw.memlog = hex_list(list);
    s_sw.read = true;
    return s_sw;
}

// The clock crossed a multiple of `every` this frame.
bool crossed(uint32_t before, uint32_t after, uint32_t every) { return before / every != after / every; }

// A float field of a guest object, when its word is mapped.
bool read_float(uint32_t address, float& value) {
    if (!readable(address)) return false;
    value = rdf(address);
    return true;
}

// Stops at the first unmapped word, which leaves the remaining outputs unset. Callers pass
// uninitialised floats, so they must test the result before using any of them.
bool read_position(uint32_t object, float& x, float& y, float& z) {
    return read_float(object + kPosX, x) && read_float(object + kPosY, y) && read_float(object + kPosZ, z);
}

// `bytes` of guest memory from `from` into the file; pages the address space
// does not map are written as zeros.
void write_guest(std::FILE* f, uint32_t from, uint32_t bytes) {
    static const uint8_t zeros[kPage] = {};
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t at = from + done;
        // A piece never crosses a page boundary, so one readable() call settles all of it. From
        // 0x10010 the first piece would be 0x1000 - 0x10 = 0xFF0 bytes, and later ones whole
        // pages.
        const uint32_t piece = std::min(kPage - (at & (kPage - 1)), bytes - done);
        // Writing zeros rather than skipping keeps file offsets in step with addresses: a byte's
        // address is its offset plus `from`.
        std::fwrite(readable(at) ? vavodo_host(at) : zeros, 1, piece, f);
        done += piece;
    }
}

void dump_file(const std::string& name, uint32_t from, uint32_t bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return;
    write_guest(f, from, bytes);
    std::fclose(f);
}

void memory_dumps(uint32_t old_level, uint32_t level, uint32_t w) {
    const LogSwitches& sw = switches();
    for (int i = 0; i < sw.dump_times.n; i++) {
        const uint32_t t = sw.dump_times.at[i];
        // The interval is open below and closed above, so a time fires in one frame only: 30000
        // fires on 29990 -> 30016 and not on 30016 -> 30032. Once the level clock has gone back to
        // 0 the times fire again, and the same file names are overwritten.
        if (!(old_level < t && t <= level)) continue;
        char index[16];
        std::snprintf(index, sizeof index, "%02d", i);
        const std::string ram = sw.dump_prefix + index + ".bin", heap = sw.dump_prefix + index + "c.bin";
        dump_file(ram, kRamFrom, kRamDumpBytes);
        dump_file(heap, kHeapFrom, kHeapDumpBytes);
        mk_dbg("  [MEMDUMP] %s at %u ms of game time (frame %u ms)\n", heap.c_str(), level, w);
    }
}

void position_log(uint32_t old_level, uint32_t level) {
    const int every = switches().pos_every;
    // The period must be tested first, because crossed() divides by it.
    if (every <= 0 || !crossed(old_level, level, static_cast<uint32_t>(every))) return;
    const uint32_t player = rd32(kPlayer);
    float x, y, z;
    if (player == 0 || !read_position(player, x, y, z)) return;
    mk_dbg("[POS] %u %.3f %.3f %.3f\n", level, x, y, z);
}

void actor_hit(uint32_t a, uint32_t level) {
    float x, y, z;
    if (!read_position(a, x, y, z)) return;
    auto seen = std::find_if(s_log.actors.begin(), s_log.actors.end(), [a](const ActorWatch& w) { return w.address == a; });
    if (seen == s_log.actors.end()) {
        // With 512 characters watched, new ones are ignored without a line, while those already
        // listed are still followed.
        if (s_log.actors.size() >= kWatchedMost) return;
        s_log.actors.push_back({a, z});
        mk_dbg("[ACT] %u %08X new %.2f %.2f %.2f\n", level, a, x, y, z);
    } else if (std::fabs(z - seen->z) > kMovedMost) {
        // The height is stored only when a line is written, so slow movement adds up: from 10.0, a
        // height of 10.3 is silent and 10.6 is logged. Movement in x or y alone gives no line.
        seen->z = z;
        mk_dbg("[ACT] %u %08X %.2f %.2f %.2f\n", level, a, x, y, z);
    }
}

void actor_log(uint32_t old_level, uint32_t level) {
    const int every = switches().actors_every;
    if (every <= 0 || !crossed(old_level, level, static_cast<uint32_t>(every))) return;
    const uint32_t end = kHeapFrom + 4 * kHeapScanWords;
    for (uint32_t page = kHeapFrom; page < end; page += kPage) {
        // One check per page covers the word reads below, which keeps the scan of some 16 million
        // words affordable.
        if (!readable(page)) continue;
        const uint32_t page_end = std::min(page + kPage, end);
        // Objects are found by value alone: any aligned word equal to the class's table address is
        // taken as the start of a character, and actor_hit drops it only if its position is
        // unmapped.
        for (uint32_t a = page; a < page_end; a += 4)
            if (rd32(a) == kHeroClass) actor_hit(a, level);
    }
}

void state_log() {
    // Unlike the other switches, this one is looked up on every call and not kept in s_sw.
    if (!set("MK_STLOG")) return;
    const uint32_t now = mk_game_ms;
    const uint32_t player = rd32(kPlayer);
    // The unsigned difference stays right when the millisecond clock wraps.
    if (now - s_log.state_line_t > kStateLineEveryMs) {
        s_log.state_line_t = now;
        mk_dbg("[STLOG] t %u mag %.3f ang %.3f x %.3f y %.3f | 43B0E0 %08X port %u | now %08X\n", now, rdf(kStickMag),
               rdf(kStickAng), rdf(kStickX), rdf(kStickY), rd32(kInputWord), rd32(kPortWord), player);
    }
    // The lower bound also rejects a null player pointer.
    if (player < kObjectsFrom || !readable(player + kState)) return;
    const uint32_t state = rd32(player + kState);
    if (state == s_log.last_state) return;
    float x, y;
    // Leaving before last_state is updated means the change is not lost: the next call sees it
    // again and can log it.
    if (!read_float(player + kPosX, x) || !read_float(player + kPosY, y)) return;
    if (s_log.state_lines < kStateLinesMost) {
        s_log.state_lines++;
        mk_dbg("[STLOG] t %u state %u -> %u after %u | stick %.2f %.2f | at %.2f %.2f\n", now, s_log.last_state, state,
               now - s_log.last_state_t, rdf(kStateStickX), rdf(kStateStickY), x, y);
    }
    // Kept up to date even after the 400 lines are used up; "after" in a line is the time since
    // the previous change noted here.
    s_log.last_state = state;
    s_log.last_state_t = now;
}

void god_mode() {
    if (!switches().god) return;
    const uint32_t player = rd32(kPlayer);
    if (player >= kObjectsFrom && readable(player + kHealthMost) && readable(player + kHealth)) {
        const int32_t most = static_cast<int32_t>(rd32(player + kHealthMost));
        // A maximum of zero or less is not copied, since that would take the player's health away
        // instead of filling it.
        if (most > 0) wr32(player + kHealth, static_cast<uint32_t>(most));
    }
    mk_coop_god_tick();
}

// A word of the memory log: its hex digits, or "????????" where nothing is mapped.
std::string word_text(uint32_t address, bool as_signed = false) {
    if (!readable(address)) return "????????";
    char text[16];
    if (as_signed) std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(rd32(address)));
    else std::snprintf(text, sizeof text, "%08X", rd32(address));
    return text;
}

void memory_log_line(uint32_t a) {
    std::string line;
    append_format(line, "[MEMLOG] t %u %08X = ", mk_game_ms, a);
    if (!readable(a)) {
        line += "????????\n";
        mk_dbg("%s", line.c_str());
        return;
    }
    const uint32_t v = rd32(a);
    append_format(line, "%08X (%d, %.3f)%s", v, static_cast<int32_t>(v), std::bit_cast<float>(v), "");
    // Only values in the low range are followed; one such as 0x80001000 is printed as a plain
    // number.
    if (v >= kObjectsFrom && v < kPointersBelow) {
        std::string f98 = "00000000", fa4 = "00000000";
        const bool known = readable(v);
        const uint32_t vt = known ? rd32(v) : 0;
        if (known && vt >= kObjectsFrom) {
            f98 = word_text(vt + 0x98);
            fa4 = word_text(vt + 0xA4);
        }
        append_format(line, " -> vt %s f98 %s fA4 %s +2FC %s +300 %s", word_text(v).c_str(), f98.c_str(), fa4.c_str(),
                      word_text(v + kHealth, true).c_str(), word_text(v + kHealthMost, true).c_str());
        const uint32_t match = rd32(kMemlogMatch);
        // A zero match word is skipped, as it would list every zero field of the object.
        if (match != 0)
            for (uint32_t o = 0; o <= kObjectScanLast; o += 4)
                if (readable(v + o) && rd32(v + o) == match) append_format(line, " [+%X]", o);
    }
    line += "\n";
    mk_dbg("%s", line.c_str());
}

void frame_dumps(uint32_t old_game, uint32_t game, uint32_t old_level, uint32_t level) {
    const LogSwitches& sw = switches();
    if (sw.frames_on_level) {
        // A level clock that starts from 0 after an earlier one passed 30000 ms ends the dumps
        // until frame_logs_reset. After a run to 45000 the next start stops them; after one to
        // only 20000 they go on. The highest value is raised afterwards, so this test sees earlier
        // frames only.
        if (s_log.level_highest > kFirstLevelMs && old_level == 0) s_log.frames_stopped = true;
        s_log.level_highest = std::max(s_log.level_highest, level);
    }
    const uint32_t every = s_log.frames_stopped ? 0 : sw.frames_every;
    if (every == 0) return;
    const uint32_t before = sw.frames_on_level ? old_level : old_game, after = sw.frames_on_level ? level : game;
    if (!crossed(before, after, every)) return;
    // The memory words share the frame dumps' period, so without MK_DUMP_GAME_MS, or once the
    // dumps have stopped, none are logged.
    for (uint32_t a : sw.memlog) memory_log_line(a);
    char name[32];
    // The name carries the multiple reached, not the exact clock: with a period of 500, a frame
    // ending at 1016 gives g_0001000.bmp. A long frame from 990 to 2010 makes one dump, named for
    // 2000.
    std::snprintf(name, sizeof name, "/g_%07u.bmp", after / every * every);
    xbox_PresentDumpRequest((sw.frames_folder + name).c_str());
}

}  // namespace

void frame_logs_level_reset() {
    if (switches().level_log)
        mk_dbg("  [LVLRESET] at game %u ms, level clock was %u (frame %.0f ms)\n", mk_game_ms, mk_lvl_ms, mk_real_ms);
}

void frame_logs_level_step(uint32_t old_level, uint32_t level, uint32_t w) {
    memory_dumps(old_level, level, w);
    position_log(old_level, level);
    actor_log(old_level, level);
}

void frame_logs_player_step() {
    state_log();
    god_mode();
}

void frame_logs_dump_step(uint32_t old_game, uint32_t game, uint32_t old_level, uint32_t level) {
    frame_dumps(old_game, game, old_level, level);
}

void frame_logs_reset() {
    // This clears `read` too, so the next switches() call parses the environment again.
    s_sw = LogSwitches{};
    s_log = LogState{};
}
