// Player 2's panel picture: his label, his health as numbers and as a bar,
// and the respawn countdown while he is down, redrawn only when one of them
// changes. Also the timed frame dumps that tests ask for. Runs in player 2's
// step (slot 0) on the game thread.
#include "mods/coop/panel_p2.h"
#include "mods/coop/coop_words.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/fonts.h"
#include "mods/coop_hud/overlay.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"
#include "window/present_request.h"

// These four are the comparison side of current(): redraw stores them before it paints, and a
// later frame with the same values leaves the picture alone.
int32_t coop_hud_hp;
int32_t coop_hud_max;
uint32_t coop_hud_down;
uint32_t coop_hud_secs;

namespace {

constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300, kStateWord = 0x408;
constexpr uint32_t kFillWidthWord = 0x004A0A88, kPlayerWord = coop_words::kPlayer;
constexpr int32_t kMaximumWhenNone = 1000;

constexpr uint32_t kBackground = 0x90000000u, kLabelInk = 0xFFFFFFFFu, kNumberInk = 0xFFE0E0E0u;
constexpr uint32_t kFrameInk = 0xFFC8C8C8u, kInsideInk = 0xFF202020u, kDownTextInk = 0xFFFF5050u;
constexpr uint32_t kHealthy = 0xFF30C040u, kHurt = 0xFFE0B020u, kLow = 0xFFD03020u, kDownBar = 0xFF606060u;

constexpr int kTextTop = 8, kLabelX = 10, kNumbersEnd = 310, kAdvance = 12;
constexpr int kDownTextX = 18, kDownTextY = 45;
struct rect {
    int x0, y0, x1, y1;  // inclusive
};
// The inside lies two pixels within the frame on every side, which leaves the border when it is
// painted over the frame. Its 296 columns, 12 to 307, match kBarSpan, so a full bar fills it
// exactly.
constexpr rect kFrame{10, 34, 309, 69}, kInside{12, 36, 307, 67};
constexpr int32_t kBarSpan = 296, kBarMost = 308;

constexpr int kDumpEntries = 8;
constexpr size_t kDumpPathMost = 250;

// Per player: the overlay hook installed, and which frame dumps were asked for.
struct panel_statics {
    // Both are only ever set, never cleared here: the hook goes in once, and done is indexed by an
    // entry's position in the dump list, not by its path.
    uint32_t inst;
    uint8_t done[kDumpEntries];
};
COOP_PP(panel_statics, s_panel, {});

struct panel_values {
    int32_t health, maximum;
    uint32_t down, secs;
};

bool set(const char* name) { return mk_getenv(name) != nullptr; }

panel_values read_values() {
    panel_values v{};
    // Drawn without a character only for frame dumps: shown as 0 against
    // the default maximum instead of reading page zero.
    if (coop_p2 > 0xFFFFu) {
        v.health = static_cast<int32_t>(rd32(coop_p2 + kHealth));
        v.maximum = static_cast<int32_t>(rd32(coop_p2 + kMaximum));
    }
    v.down = static_cast<uint32_t>(coop_down[1]);
    if (v.down) {
        // Rounded up, so the countdown shows 1 until the wait is over: with 5000 to wait and 3200
        // gone, (1800 + 999) / 1000 gives 2. The test before it keeps the unsigned difference from
        // wrapping once the time has passed.
        const uint32_t wait = coop_respawn_wait(), t = coop_down_time();
        v.secs = t < wait ? (wait - t + 999u) / 1000u : 0u;
    }
    return v;
}

bool current(const panel_values& v) {
    // Version 0 means nothing has been drawn yet; without that test a first reading of all zeros
    // would match the zeroed values and the picture would never be painted.
    return coop_hud_ver != 0 && v.health == coop_hud_hp && v.maximum == coop_hud_max && v.down == coop_hud_down &&
           v.secs == coop_hud_secs;
}

void fill(uint32_t* pixels, const rect& r, uint32_t colour) {
    // No clipping: the rectangle must lie inside the picture, and one whose right edge is left of
    // its start paints nothing.
    for (int y = r.y0; y <= r.y1; y++)
        for (int x = r.x0; x <= r.x1; x++) pixels[y * kCoopHudPxW + x] = colour;
}

void redraw(const panel_values& v) {
    coop_hud_hp = v.health;
    coop_hud_max = v.maximum;
    coop_hud_down = v.down;
    coop_hud_secs = v.secs;
    // Keeps the division below away from zero and is also the maximum printed in the numbers.
    const int32_t m = v.maximum < 1 ? kMaximumWhenNone : v.maximum;

    float fraction = 0.0f;
    uint32_t colour = v.down ? kDownBar : kLow;
    if (v.health >= 1) {
        fraction = v.health >= m ? 1.0f : static_cast<float>(v.health) / static_cast<float>(m);
        // Both limits are exclusive: 500 of 1000 is already the hurt colour and 250 of 1000 the
        // low one. While he is down the bar keeps its grey whatever the health.
        if (!v.down) colour = fraction > 0.5f ? kHealthy : fraction > 0.25f ? kHurt : kLow;
    }

    uint32_t* pixels = coop_pic_draw(coop_hud_px);
    // The whole picture is cleared first, so a shorter number or a vanished countdown leaves
    // nothing behind.
    fill(pixels, {0, 0, kCoopHudPxW - 1, kCoopHudPxH - 1}, kBackground);
    coop_hud_text(kLabelX, kTextTop, "PLAYER 2", kLabelInk);
    char numbers[32];
    const int length = std::snprintf(numbers, sizeof numbers, "%d/%d", v.health < 0 ? 0 : v.health, m);
    // Right-aligned by length: "75/100" has 6 characters, so it starts at 310 - 72 = 238.
    coop_hud_text(kNumbersEnd - kAdvance * length, kTextTop, numbers, kNumberInk);
    fill(pixels, kFrame, kFrameInk);
    fill(pixels, kInside, kInsideInk);
    // Cut down to whole pixels: 500 of 1000 gives 148 and a bar from column 12 to 159, while 1 of
    // 1000 gives 0 and no bar at all.
    const int32_t w = static_cast<int32_t>(fraction * static_cast<float>(kBarSpan));
    if (w >= 1) {
        const int right = kInside.x0 + (w < kBarMost ? w : kBarMost) - 1;
        fill(pixels, {kInside.x0, kInside.y0, right, kInside.y1}, colour);
    }
    if (v.down) {
        char text[32];
        std::snprintf(text, sizeof text, "DOWN  RESPAWN %u", v.secs);
        coop_hud_text(kDownTextX, kDownTextY, text, kDownTextInk);
    }
    // Raised only after the painting is done, so the published number stands for a finished
    // picture; it also ends the nothing-drawn state that current() tests for.
    coop_hud_ver += 1;
    coop_pic_publish(coop_hud_px, coop_hud_ver);
}

void request_dump(const char* path, const panel_values& v) {
    xbox_PresentDumpRequest(path);
    const uint32_t p1 = coop_first_char;
    // Addresses below 0x10000 are not read as a character; the log then shows health -1 and state
    // 0.
    const bool p1_real = p1 >= 0x10000u;
    mk_dbg("[COOPHUD] frame dump %s (P2 health %d, down %d, %d s | P1 %08X health %d state %u, his fill w %d, player "
           "%08X)\n",
           path, v.health, static_cast<int>(v.down), static_cast<int>(v.secs), p1,
           p1_real ? static_cast<int32_t>(rd32(p1 + kHealth)) : -1, p1_real ? rd32(p1 + kStateWord) : 0u,
           static_cast<int32_t>(rd32(kFillWidthWord)), rd32(kPlayerWord));
}

// The entries "ms:path" of the list, comma-separated, at most eight; a
// number not followed by ':' or a comma with nothing after it ends the list.
void frame_dumps(const char* list, const panel_values& v) {
    const char* at = list;
    for (int i = 0; i < kDumpEntries; i++) {
        uint64_t ms = 0;
        while (*at >= '0' && *at <= '9') {
            ms = ms * 10 + static_cast<uint64_t>(*at++ - '0');
            // Held at the 32-bit maximum after each digit, so a long number can neither overflow
            // nor wrap to an early time when it is narrowed below.
            if (ms > 0xFFFFFFFFu) ms = 0xFFFFFFFFu;
        }
        if (*at != ':') return;
        const char* path = at + 1;
        const char* comma = std::strchr(path, ',');
        size_t length = comma ? static_cast<size_t>(comma - path) : std::strlen(path);
        if (length > kDumpPathMost) length = kDumpPathMost;
        // Nothing fires while coop_p2_t0 is 0. An entry that is not due yet does not hold up the
        // ones after it, so the list need not be in time order; an entry without digits counts as
        // 0 ms.
        if (!s_panel.done[i] && coop_p2_t0 != 0 && coop_now() - coop_p2_t0 >= static_cast<uint32_t>(ms)) {
            char name[kDumpPathMost + 1];
            std::memcpy(name, path, length);
            name[length] = '\0';
            request_dump(name, v);
            s_panel.done[i] = 1;
        }
        if (!comma || !comma[1]) return;
        at = comma + 1;
    }
}

}  // namespace

void coop_hud_frame() {
    const bool no_hud = set("MK_COOP_NOHUD"), asked = set("MK_COOP_NOSWORD") || set("MK_COOP_DEBUGPANEL");
    const char* dumps = mk_getenv("MK_COOP_HUDSHOT");
    // A dump list alone also passes this test, which is why the show flag is set from asked
    // further down.
    const bool shown_here = !no_hud && (asked || dumps) && coop_mode() == 3 && coop_p2 > 0xFFFFu;
    if (!shown_here) {
        coop_hud_show = 0;
        // With a dump list the work goes on although the panel is hidden, so the picture is still
        // kept up to date and the dumps still run.
        if (!dumps) return;
    }
    if (!s_panel.inst) {
        s_panel.inst = 1;
        vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(coop_overlay));
        mk_dbg("[COOPHUD] player 2's panel installed\n");
    }
    const panel_values v = read_values();
    // Painted before the show flag is raised, so the panel does not come up with old values.
    if (!current(v)) redraw(v);
    // Drawn only for the dumps: the gate's hidden panel stays hidden.
    if (shown_here) coop_hud_show = asked ? 1u : 0u;
    if (dumps && *dumps) frame_dumps(dumps, v);
}

void coop_hud_frame_reset_for_tests() {
    // The picture's version and the per-player statics are left as they are.
    coop_hud_hp = coop_hud_max = 0;
    coop_hud_down = coop_hud_secs = 0;
}
