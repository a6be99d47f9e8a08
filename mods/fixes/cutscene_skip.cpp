// Both skips raise the tick's frame time to an hour, so the scene runs to its
// end within that one tick and the game's own end of scene follows.
#include "mods/fixes/cutscene_skip.h"

#include <bit>
#include <cmath>

#include "input/pad_state.h"
#include "mods/fixes/fix_text.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

uint32_t mk_bramble_played[16];
int mk_bramble_nplayed;

namespace {

constexpr uint32_t kPlayer0 = 0x001D9970, kStride = 0x3100, kPlayers = 4;
constexpr uint32_t kPlayersEnd = 0x001F216F;  // the eight strides a tick object may lie in
constexpr uint32_t kAsset = 0x14, kState = 0x20, kWord24 = 0x24, kElapsed = 0x28, kWaitClock = 0x2C, kEvents = 0x30;
constexpr uint32_t kPlaying = 3;
constexpr uint32_t kPlayScreen = 6, kThicketmere = 5;
constexpr uint32_t kLevelNumber = 0x001BB2A4;
constexpr uint32_t kAnHour = 0x45610000;  // 3600.0f
constexpr uint16_t kSkipButtons = 0x30;   // Start, Back
constexpr int kDumped = 64, kDumpEvents = 12;
constexpr uint32_t kLongestEvent = 4096;
constexpr uint32_t kPointerFrom = 0x00010000, kPointerTo = 0x87FFFFFF;

struct Guard {
    uint32_t seen_asset[8];
    float seen_elapsed[8];
    uint32_t skip_player;
};
struct SkipPress {
    uint16_t last[4];
    uint64_t ts;
    bool ts_noted, done;
};
struct Logs {
    uint32_t tick_calls;
    uint32_t dumped[kDumped];
    int dumped_count;
};
Guard g_guard;
SkipPress g_press;
Logs g_logs;

// A guest record of `bytes` bytes at `at` that may be read: inside guest
// memory and mapped.
bool readable_record(uint32_t at, uint32_t bytes) {
    return at >= kPointerFrom && at <= kPointerTo - bytes && fixes::readable(at) && fixes::readable(at + bytes - 1);
}

bool recorded(uint32_t asset) {
    for (int i = 0; i < mk_bramble_nplayed && i < 16; i++)
        if (mk_bramble_played[i] == asset) return true;
    return false;
}

void skip_replay(uint32_t player, uint32_t asset) {
    g_guard.skip_player = player;
    mk_dbg("[CINE] Thicketmere: cutscene %08X has played already since the level loaded: run to its end\n", asset);
}

void record_scene(uint32_t player, uint32_t asset) {
    if (g_guard.skip_player == player) g_guard.skip_player = 0;
    if (mk_bramble_nplayed < 16) mk_bramble_played[mk_bramble_nplayed++] = asset;
}

// Thicketmere's replay guard: whether this tick runs the player's scene to its end.
bool replay_guard(uint32_t player) {
    if (rd32(player + kState) != kPlaying || rd32(fixes::kScreenId) != kPlayScreen) return false;
    if (mk_getenv("MK_BRAMBLE_SCENETWICE") || rd32(kLevelNumber) != kThicketmere || mk_vs_on()) return false;
    if (player < kPlayer0 || player > kPlayersEnd) return false;
    const uint32_t asset = rd32(player + kAsset);
    if (!asset) return false;
    const uint32_t k = (player - kPlayer0) / kStride;
    const float t = rdf(player + kElapsed);
    if (asset != g_guard.seen_asset[k] || std::isnan(t) || t < g_guard.seen_elapsed[k]) {
        const bool played = recorded(asset);
        const char* test = mk_getenv("MK_BRAMBLE_TESTSKIP");
        if (!test) {
            if (played)
                skip_replay(player, asset);
            else
                record_scene(player, asset);
        } else if (fixes::switch_number(test) == 2 && mk_bramble_nplayed == 0 && !played) {
            record_scene(player, asset);
        } else {
            skip_replay(player, asset);
        }
    }
    g_guard.seen_asset[k] = asset;
    g_guard.seen_elapsed[k] = t;
    return g_guard.skip_player == player;
}

// A fresh press of Start or Back on any port, or the test's timed skip.
bool mk_scene_skip_press() {
    if (const char* at = mk_getenv("MK_SCENESKIPAT")) {
        const uint64_t now = mk_tick_ms();
        if (!g_press.ts_noted) {
            g_press.ts_noted = true;
            g_press.ts = now;
        }
        const int64_t passed = static_cast<int64_t>(now - g_press.ts);
        if (g_press.done || passed <= fixes::switch_number(at)) return false;
        g_press.done = true;
        return true;
    }
    bool fresh = false;
    for (uint32_t port = 0; port < 4; port++) {
        xbox_pad_state state = {};
        const uint16_t pressed = xbox_InputGetState(port, &state) == 0 ? (state.buttons & kSkipButtons) : 0;
        if (pressed & ~g_press.last[port]) fresh = true;
        g_press.last[port] = pressed;
    }
    return fresh;
}

bool button_skip(uint32_t player) {
    if (!mk_getenv("MK_SCENESKIP")) return false;
    if (rd32(player + kState) != kPlaying || rd32(fixes::kScreenId) != kPlayScreen) return false;
    if (!mk_scene_skip_press()) return false;
    mk_dbg("[CINE] skipped (Start / Back): run to its end\n");
    return true;
}

}  // namespace

void cutscene_skip_reset() {
    for (uint32_t& a : mk_bramble_played) a = 0;
    mk_bramble_nplayed = 0;
    g_guard = {};
    g_press = {};
    g_logs = {};
}

int mk_cine_active() {
    if (rd32(fixes::kScreenId) != kPlayScreen) return 0;
    for (uint32_t k = 0; k < kPlayers; k++)
        if (rd32(kPlayer0 + kStride * k + kState) == kPlaying) return 1;
    return 0;
}

void mk_cine_dump(uint32_t player, const char* name) {
    const uint32_t rec = rd32(player + kEvents);
    for (int i = 0; i < g_logs.dumped_count; i++)
        if (g_logs.dumped[i] == rec) return;
    if (g_logs.dumped_count >= kDumped) return;
    g_logs.dumped[g_logs.dumped_count++] = rec;
    mk_dbg("[CINE] %s obj=%08X state=%u asset=%08X rec=%08X t=%08X\n", name, player, rd32(player + kState),
           rd32(player + kAsset), rec, rd32(player + kWaitClock));
    if (!rec) return;
    // The records come from the scene's data: each is read only where it
    // lies in guest memory.
    uint32_t at = rec;
    for (int n = 0; n < kDumpEvents && readable_record(at, 20); n++) {
        const uint32_t size = rd16(at), type = rd16(at + 2);
        mk_dbg("[CINE]   +%05X size=%04X type=%04X : %08X %08X %08X %08X\n", at - rec, size, type, rd32(at + 4),
               rd32(at + 8), rd32(at + 12), rd32(at + 16));
        if (size == 0 || size > kLongestEvent) break;
        at += size;
    }
}

// Cutscene tick (ecx the player, [esp+4] the frame time in seconds): the
// logs, the replay guard, the skip buttons, then the game's tick.
void sub_0001B580() {
    const uint32_t player = g_ecx;
    if (mk_dbg_on()) mk_cine_dump(player, "tick");
    if (mk_getenv("MK_CINETLOG")) {
        const uint32_t n = g_logs.tick_calls++;
        if (n <= 1998 && n % 20 == 0) {
            const uint32_t clock = rd32(player + kWaitClock);
            mk_dbg("[CINET] obj %08X st %u asset %08X +2C %08X (%.3f) +24 %08X +28 %08X dt %.4f\n", player,
                   rd32(player + kState), rd32(player + kAsset), clock, static_cast<double>(std::bit_cast<float>(clock)),
                   rd32(player + kWord24), rd32(player + kElapsed), static_cast<double>(vavodo_argf(0)));
        }
    }
    if (replay_guard(player)) vavodo_set_arg(0, kAnHour);
    if (button_skip(player)) vavodo_set_arg(0, kAnHour);
    sub_0001B580_gen();
}

// Cutscene start ([esp+4] the start record): the start and the scenes now
// playing logged under MK_DEBUG.
void sub_0001B740() {
    if (mk_dbg_on()) {
        const uint32_t record = vavodo_arg(0);
        const bool known = readable_record(record, 16);
        mk_dbg("[CINE] start arg=%08X id=%08X f8=%08X fC=%08X\n", record, known ? rd32(record + 4) : 0,
               known ? rd32(record + 8) : 0, known ? rd32(record + 12) : 0);
    }
    sub_0001B740_gen();
    if (!mk_dbg_on()) return;
    for (uint32_t k = 0; k < kPlayers; k++) {
        const uint32_t player = kPlayer0 + kStride * k;
        if (rd32(player + kState) == kPlaying) mk_cine_dump(player, "started");
    }
}
