// The developers' diagnostics of the front end and the post-level screens,
// run by the screen tick: a camera log, shop dumps, a watch on the hero
// records, a sound-flag log, byte pokes, timed memory dumps with
// screenshots, a trace of the post-level sequence, a screen log and a debug
// jump to any screen on a scripted pad event. All are off unless their
// switch is set, but the sound-flag log, which a switch silences.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/pad_script.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/fix_text.h"
#include "mods/fixes/game_progress.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/screen_tick.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/net/frame_clock.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"
#include "window/present_request.h"

namespace {

constexpr uint32_t kCameraObject = 0x0043B164;
constexpr int kMaxDumps = 400;
constexpr size_t kMaxShopFolder = 279, kMaxDumpPrefix = 280;

// A record's watched values: experience, level, the level's value as its bits, points.
struct RecordSeen {
    int32_t experience, level;
    uint32_t value_bits;
    int32_t points;
    bool operator!=(const RecordSeen& o) const {
        return experience != o.experience || level != o.level || value_bits != o.value_bits || points != o.points;
    }
};
struct GlobalsSeen {
    int32_t points;
    uint32_t allowed;
    int32_t spent;
    bool operator!=(const GlobalsSeen& o) const {
        return points != o.points || allowed != o.allowed || spent != o.spent;
    }
};

struct Diagnostics {
    uint64_t camera_line;              // time of the last camera line
    int shop_dumps;                    // shop dumps made
    uint64_t shop_dump_at;             // time of the last one
    int record_watch = -1;             // MK_COOP_RECWATCH, -1 unread
    RecordSeen seen[2];                // players 1 and 2
    GlobalsSeen globals;
    int sound_log = -1;                // -1 unread
    uint8_t fade, mute;                // last seen
    int target = -1;                   // MK_DEBUG_GOTO, -1 unread
    bool pokes_read, dump_read;        // MK_POKE8, MK_MEMDUMP read
    const char* pokes;
    const char* dump_prefix;
    uint64_t dump_every = 2000, dump_next;
    int dumps;
    uint32_t trace_key;
    uint32_t logged_screen = 0xFFFFFFFFu;
    uint32_t used_flags;               // pad-script flags a jump has used
};
Diagnostics g_diag;

RecordSeen record_values(uint32_t hero) {
    const uint32_t r = fixes::hero_record(hero);
    return {static_cast<int32_t>(rd32(r + fixes::kRecExperience)), static_cast<int32_t>(rd32(r + fixes::kRecLevel)),
            rd32(r + fixes::kRecLevelValue), static_cast<int32_t>(rd32(r + fixes::kRecPoints))};
}

void camera_log() {
    if (!mk_getenv("MK_CAMLOG")) return;
    const uint64_t now = mk_sim_tick();
    const uint32_t camera = rd32(kCameraObject), hero = rd32(fixes::kPlayer);
    if (now - g_diag.camera_line < 701 || camera < 0x10000 || hero < 0x10000) return;
    g_diag.camera_line = now;
    mk_dbg("[CAMLOG] look %.2f %.2f %.2f eye %.2f %.2f %.2f | hero %.2f %.2f %.2f fwd %.2f %.2f st %u\n",
           rdf(camera + 0x40), rdf(camera + 0x44), rdf(camera + 0x48), rdf(camera + 0x50), rdf(camera + 0x54),
           rdf(camera + 0x58), rdf(hero + 0xF0), rdf(hero + 0xF4), rdf(hero + 0xF8), rdf(hero + 0x70),
           rdf(hero + 0x74), rd32(hero + 0x408));
}

// Writes `bytes` of guest memory from `from` to the file.
void write_guest(std::FILE* f, uint32_t from, uint32_t bytes) {
    std::fwrite(vavodo_host(from), 1, bytes, f);
}

void shop_dump(uint32_t screen) {
    const char* folder = mk_getenv("MK_COOP_SHOPDUMP");
    if (!folder || screen != fixes::kScreenShop || g_diag.shop_dumps >= kMaxDumps) return;
    const uint64_t now = mk_sim_tick();
    if (g_diag.shop_dumps > 0 && now - g_diag.shop_dump_at < 1000) return;
    if (std::strlen(folder) > kMaxShopFolder) return;
    g_diag.shop_dump_at = now;
    char name[kMaxShopFolder + 16];
    std::snprintf(name, sizeof name, "%s\\s%03d.bin", folder, g_diag.shop_dumps);
    if (std::FILE* f = std::fopen(name, "wb")) {
        write_guest(f, 0x004AB000, 8192);
        write_guest(f, fixes::kGameApp, 0xC000);
        std::fclose(f);
    }
    const int32_t points = coop_rec_addr ? static_cast<int32_t>(rd32(coop_rec_addr + fixes::kRecPoints)) : -1;
    mk_dbg("[SHOPDUMP] s%03d: shop up, hero byte %u, points of the record at %08X: %d\n", g_diag.shop_dumps,
           rd8(fixes::kHeroByte), coop_rec_addr, points);
    g_diag.shop_dumps++;
}

void record_line(int player, uint32_t hero, const RecordSeen& r) {
    const float value = [&] {
        float f;
        std::memcpy(&f, &r.value_bits, 4);
        return f;
    }();
    mk_dbg("[RECWATCH] P%d's slot (hero %d): +64 %d experience %d level %d level's %.0f | [4AB67C] %d [4AB678] %u "
           "[4AB270] %d | screen %u, hero byte %u, depth %d\n",
           player, static_cast<int>(hero), r.points, r.experience, r.level, value,
           static_cast<int32_t>(rd32(fixes::kUpgradePoints)), rd8(fixes::kUpgradeAllowed),
           static_cast<int32_t>(rd32(fixes::kUpgradeSpent)), rd32(fixes::kGameApp), rd8(fixes::kHeroByte), 0);
}

void record_watch() {
    if (g_diag.record_watch < 0) g_diag.record_watch = mk_getenv("MK_COOP_RECWATCH") ? 1 : 0;
    if (!g_diag.record_watch || !coop_rec_addr) return;
    const uint32_t offset = coop_rec_addr - fixes::hero_record(0);
    if (offset >= fixes::kHeroRecordBytes) {
        const uint32_t h = offset / fixes::kHeroRecordBytes;
        const RecordSeen now = record_values(h);
        const GlobalsSeen globals = {static_cast<int32_t>(rd32(fixes::kUpgradePoints)), rd8(fixes::kUpgradeAllowed),
                                     static_cast<int32_t>(rd32(fixes::kUpgradeSpent))};
        if (now != g_diag.seen[0] || globals != g_diag.globals) {
            g_diag.seen[0] = now;
            g_diag.globals = globals;
            record_line(1, h, now);
        }
    }
    const int r = mk_heroes_retail_byte(mk_coop_p2_char_now);
    if (r <= 0) return;
    const RecordSeen now = record_values(static_cast<uint32_t>(r));
    if (!(now != g_diag.seen[1])) return;
    g_diag.seen[1] = now;
    record_line(2, static_cast<uint32_t>(r), now);
}

void sound_flag_log(uint32_t screen) {
    if (g_diag.sound_log < 0) g_diag.sound_log = mk_getenv("MK_COOP_SNDLOG") ? 0 : 1;
    if (!g_diag.sound_log) return;
    const uint8_t fade = rd8(fixes::kFadeFlag), mute = rd8(fixes::kMuteFlag);
    if (fade == g_diag.fade && mute == g_diag.mute) return;
    mk_dbg("[SNDFLAG] t %lu screen %u: fade [43BD21] %u -> %u, [43BD69] %u -> %u, level [1BB2A4] %d\n",
           static_cast<unsigned long>(mk_tick_ms()), screen, g_diag.fade, fade, g_diag.mute, mute,
           static_cast<int32_t>(rd32(fixes::kLevelNumber)));
    g_diag.fade = fade;
    g_diag.mute = mute;
}

// "address:value,...": the address in hexadecimal, the value decimal, 0x
// hexadecimal or 0 octal; its low byte goes to addresses 0x10000 to 0x3FFFFFF.
void byte_pokes() {
    const char* p = g_diag.pokes;
    while (p && *p) {
        char* end;
        const unsigned long long address = std::strtoull(p, &end, 16);
        if (*end != ':') return;
        p = end + 1;
        const long long value = std::strtoll(p, &end, 0);
        if (end == p) return;
        if (address >= 0x10000 && address <= 0x3FFFFFF)
            wr8(static_cast<uint32_t>(address), static_cast<uint8_t>(value & 0xFF));
        p = *end == ',' ? end + 1 : nullptr;
    }
}

void memory_dump() {
    if (!g_diag.dump_prefix || g_diag.dumps >= kMaxDumps) return;
    const uint64_t now = mk_tick_ms();
    if (now < g_diag.dump_next) return;
    g_diag.dump_next = now + g_diag.dump_every;
    char name[kMaxDumpPrefix + 16];
    std::snprintf(name, sizeof name, "%.280s%03d.bin", g_diag.dump_prefix, g_diag.dumps);
    if (std::FILE* f = std::fopen(name, "wb")) {
        if (mk_getenv("MK_MEMDUMP_ALL")) {
            write_guest(f, 0x00010000, 0x3FF0000);
            write_guest(f, 0x80000000u, 0x4000000);
        } else {
            write_guest(f, 0x0018B000, 0x795000);
        }
        std::fclose(f);
    }
    std::memcpy(name + std::strlen(name) - 4, ".bmp", 4);
    xbox_PresentDumpRequest(name);
    g_diag.dumps++;
}

// The member screen the application frame's switch takes for id n (1 to
// 11): the switch table's word n - 1 names the code that picks it.
uint32_t screen_object_for(int n) {
    // The code each member screen's case starts at, in the members' order.
    static constexpr uint32_t kCodes[11] = {0x000D1931, 0x000D1936, 0x000D193E, 0x000D1946, 0x000D194E, 0x000D1956,
                                            0x000D195E, 0x000D1966, 0x000D196E, 0x000D1976, 0x000D197E};
    const uint32_t code = rd32(fixes::kScreenSwitchTable + 4 * static_cast<uint32_t>(n - 1));
    for (int i = 0; i < 11; i++)
        if (kCodes[i] == code) return fixes::kGameApp + fixes::kScreenMembers[i];
    return 0;
}

void screen_log(uint32_t screen) {
    if (!mk_getenv("MK_SCREENLOG") || screen == g_diag.logged_screen) return;
    const uint32_t object = rd32(fixes::kScreenObject);
    const uint32_t table = object ? rd32(object) : 0, next = object ? rd32(object + 4) : 0,
                   word8 = object ? rd32(object + 8) : 0;
    mk_dbg("[SCREEN] %u -> %u: object %08X vt %08X (+4 %u +8 %u), hero byte [4AB69D] %u, [4AB69C] %u, level "
           "[1BB2A4] %d\n",
           g_diag.logged_screen, screen, object, table, next, word8, rd8(fixes::kHeroByte), rd8(fixes::kDifficulty),
           static_cast<int32_t>(rd32(fixes::kLevelNumber)));
    g_diag.logged_screen = screen;
}

// MK_DEBUG_GOTO = n: the first raised pad-script flag not used yet leaves
// the current screen and enters screen n, one jump a tick.
void debug_jump(uint32_t screen, const vavodo_gpr_snapshot& saved) {
    const int n = g_diag.target;
    if (n < 1 || n > 11) return;
    for (int flag = 1; flag <= 31; flag++) {
        const uint32_t bit = 1u << flag;
        if ((g_diag.used_flags & bit) || !xbox_PadScriptFlag(flag)) continue;
        g_diag.used_flags |= bit;
        const uint32_t current = rd32(fixes::kScreenObject), object = screen_object_for(n);
        mk_dbg("  [DEBUG] screen %u (0x%08X, vtbl 0x%08X) -> screen %d (0x%08X)\n", screen, current,
               current ? rd32(current) : 0, n, object);
        if (!object) {
            // The switch table names code that picks no screen of the application.
            VAVODO_LOG_ONCE("[DEBUG] screen %d: its switch target %08X is no screen of the application\n", n,
                            rd32(fixes::kScreenSwitchTable + 4 * static_cast<uint32_t>(n - 1)));
            return;
        }
        if (current) mk_vcall_at(current, 0x0C, fixes::kHostCallSite, 0, nullptr);
        wr32(fixes::kGameApp, static_cast<uint32_t>(n));
        wr32(fixes::kScreenObject, object);
        const uint32_t previous = screen;
        mk_vcall_at(object, 0x08, fixes::kHostCallSite, 1, &previous);
        vavodo_restore_gprs(saved);
        return;
    }
}

}  // namespace

void fixes::screen_diagnostics_reset() { g_diag = {}; }

void fixes::diagnostics_before_calls(uint32_t screen) {
    camera_log();
    shop_dump(screen);
    record_watch();
    sound_flag_log(screen);
}

void fixes::diagnostics_pokes_and_dump() {
    if (g_diag.target < 0) {
        const char* text = mk_getenv("MK_DEBUG_GOTO");
        g_diag.target = text && fixes::digits_only(text) ? fixes::switch_number(text) : 0;
    }
    if (!g_diag.pokes_read) {
        g_diag.pokes_read = true;
        g_diag.pokes = mk_getenv("MK_POKE8");
    }
    byte_pokes();
    if (!g_diag.dump_read) {
        g_diag.dump_read = true;
        g_diag.dump_prefix = mk_getenv("MK_MEMDUMP");
        const char* every = mk_getenv("MK_MEMDUMP_EVERY");
        if (every && fixes::digits_only(every))
            g_diag.dump_every = static_cast<uint64_t>(fixes::switch_number(every));
    }
    memory_dump();
}

// With the trace on, a line whenever the sequence's key changes.
void fixes::post_level_trace(uint32_t screen) {
    const PostLevel& s = g_post_level;
    if (!mk_getenv("MK_COOPPOST_TRACE") || s.ph < 2) return;
    const uint32_t shop4 = rd32(kShopNext), shop57c = rd32(kShopStep), shop3a0 = rd32(kShopState);
    const uint32_t key = static_cast<uint32_t>(s.ph) * 31u + screen * 1000003u + static_cast<uint32_t>(s.p2shoplog) +
                         shop4 * 7919u + shop57c * 977u + shop3a0 * 131u;
    if (key == g_diag.trace_key) return;
    g_diag.trace_key = key;
    mk_dbg("[COOPPOST] trace: screen %u ph %d cx %d shop +4 %u +3A0 %u +57C %u seen %d\n", screen, s.ph, s.cx, shop4,
           shop3a0, shop57c, s.p2shoplog);
}

void fixes::diagnostics_after_sequence(uint32_t screen, const vavodo_gpr_snapshot& saved) {
    screen_log(screen);
    debug_jump(screen, saved);
}
