// Status panels of players 3 and 4: each one's label, hero name, health and,
// while he is down, the respawn countdown, composed into his picture from his
// slot's values and redrawn only when what it shows changes. Runs in player
// 2's step (slot 0) on the game thread; the overlay shows the pictures.
#include "mods/coop/panels_px.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/fonts.h"
#include "mods/coop_hud/overlay.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"

const uint32_t coop_px_col[2] = {0xFF40D060u, 0xFFC070F0u};

namespace {

constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300;
constexpr uint32_t kPresent = 0x10000;
constexpr int32_t kMaximumWhenNone = 1000;
constexpr const char* kNameWhenNone = "caldrin";
constexpr const char* kLabels[2] = {"P3", "P4"};

constexpr uint32_t kHealthy = 0xFF30C040u, kHurt = 0xFFE0B020u, kLow = 0xFFD03020u, kDownInk = 0xFF606060u;
constexpr uint32_t kNameInk = 0xFFFFFFFFu, kFigureInk = 0xFFE0E0E0u, kDownTextInk = 0xFFFF5050u;
constexpr uint32_t kNameGround = 0x70000000u, kBarGround = 0x90000000u;
constexpr uint32_t kFrameInk = 0xFFC8C8C8u, kInsideInk = 0xFF202020u;

struct rect {
    int x0, y0, x1, y1;  // inclusive
};
// The name layout: a band of ground, the big label and the name beside it.
constexpr rect kBand{0, 4, kCoopPxPxW - 1, 63};
constexpr int kBigLabelX = 8, kBigLabelY = 13, kBigLabelScale = 6;
constexpr int kNameX = 90, kNameY = 20, kNameScale = 4;
// The bar layout: a small label and name, right-aligned figures, the bar.
constexpr int kSmallLabelX = 8, kSmallLabelY = 6, kSmallLabelScale = 3;
constexpr int kSmallNameX = 52, kTopLineY = 10, kTopLineScale = 2;
constexpr int kFiguresEnd = 272, kTopLineAdvance = 6 * kTopLineScale;
constexpr rect kFrame{8, 36, 271, 61}, kInside{10, 38, 269, 59};
constexpr float kBarSpan = 260.0f;
// The down word and its blank are cut to this before the seconds.
constexpr int kDownWordMost = 23;

// What a panel was last drawn from (-1: nothing yet), and whether the down
// test fired; one set for both panels whichever slot is live.
int32_t s_key[2] = {-1, -1};  // not per player
bool s_test_down_done;        // not per player

// A per-player variable as slot `slot` holds it.
template <class T>
T held_by(int slot, const T& variable) {
    T value;
    coop_slot_peek(slot, &variable, &value, sizeof value);
    return value;
}

struct panel_values {
    int32_t down;
    uint32_t secs;
    const char* name;
    int32_t health, maximum;
};

panel_values read_values(int slot, uint32_t character) {
    panel_values v{};
    v.down = held_by(slot, coop_down[1]);
    v.name = held_by(slot, mk_coop_p2_char_now);
    v.health = static_cast<int32_t>(rd32(character + kHealth));
    v.maximum = static_cast<int32_t>(rd32(character + kMaximum));
    if (v.down) {
        const uint32_t wait = coop_respawn_wait();
        const uint32_t since = coop_now() - static_cast<uint32_t>(held_by(slot, coop_down_t[1]));
        v.secs = since < wait ? (wait - since + 999u) / 1000u : 0u;
    }
    return v;
}

// Everything a panel shows folded into one word (32-bit wrap): the maximum
// and health as read, the seconds, the down flag and the name's first letter.
int32_t change_key(const panel_values& v) {
    const uint32_t first = v.name ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(v.name[0])))
                                  : 0u;
    const uint32_t k = 13u * static_cast<uint32_t>(v.maximum) + 1009u * v.secs +
                       7u * static_cast<uint32_t>(v.health) + 100003u * static_cast<uint32_t>(v.down) + first;
    return static_cast<int32_t>(k);
}

void fill(uint32_t* pixels, const rect& r, uint32_t colour) {
    for (int y = r.y0; y <= r.y1; y++)
        for (int x = r.x0; x <= r.x1; x++) pixels[y * kCoopPxPxW + x] = colour;
}

// The down word, a blank when there is one, then the seconds.
void down_text(uint32_t secs, char (&out)[kDownWordMost + 12]) {
    const char* word = coop_px_word();
    if (!word) word = "";
    char head[kDownWordMost + 1];
    std::snprintf(head, sizeof head, "%s%s", word, *word ? " " : "");
    std::snprintf(out, sizeof out, "%s%u", head, secs);
}

int right_aligned(const char* text) {
    int length = 0;
    while (text[length]) length++;
    return kFiguresEnd - kTopLineAdvance * length;
}

void redraw(int i, const panel_values& v, bool bar_layout) {
    const int32_t health = v.down ? 0 : v.health;
    const int32_t maximum = v.maximum <= 0 ? kMaximumWhenNone : v.maximum;
    const char* name = v.name ? v.name : kNameWhenNone;
    const float fraction = health <= 0        ? 0.0f
                           : health >= maximum ? 1.0f
                                               : static_cast<float>(health) / static_cast<float>(maximum);
    const uint32_t colour = v.down ? kDownInk : fraction > 0.5f ? kHealthy : fraction > 0.25f ? kHurt : kLow;
    char down[kDownWordMost + 12] = "";
    if (v.down) down_text(v.secs, down);

    uint32_t* pixels = coop_pic_draw(coop_px_px[i]);
    if (!bar_layout) {
        fill(pixels, kBand, kNameGround);
        coop_px_text(pixels, kBigLabelX, kBigLabelY, kLabels[i], kBigLabelScale, coop_px_col[i]);
        if (v.down)
            coop_px_text(pixels, kNameX, kNameY, down, kNameScale, kDownTextInk);
        else
            coop_px_text(pixels, kNameX, kNameY, name, kNameScale, kNameInk);
    } else {
        fill(pixels, {0, 0, kCoopPxPxW - 1, kCoopPxPxH - 1}, kBarGround);
        coop_px_text(pixels, kSmallLabelX, kSmallLabelY, kLabels[i], kSmallLabelScale, coop_px_col[i]);
        coop_px_text(pixels, kSmallNameX, kTopLineY, name, kTopLineScale, kNameInk);
        if (v.down) {
            coop_px_text(pixels, right_aligned(down), kTopLineY, down, kTopLineScale, kDownTextInk);
        } else {
            char figures[32];
            std::snprintf(figures, sizeof figures, "%d/%d", health < 0 ? 0 : health, maximum);
            coop_px_text(pixels, right_aligned(figures), kTopLineY, figures, kTopLineScale, kFigureInk);
        }
        fill(pixels, kFrame, kFrameInk);
        fill(pixels, kInside, kInsideInk);
        const int32_t width = static_cast<int32_t>(fraction * kBarSpan);
        if (width >= 1) fill(pixels, {kInside.x0, kInside.y0, kInside.x0 + width - 1, kInside.y1}, colour);
    }
    coop_px_ver[i] += 1;
    coop_pic_publish(coop_px_px[i], coop_px_ver[i]);
}

bool clone_with(int players) { return coop_mode() == 3 && mk_coop_nplayers() >= players; }

// Once, the given time after the take-over: players 2 to 4 at 0 health.
void test_down() {
    const char* after = mk_getenv("MK_COOP_TESTPXDOWN");
    if (!after || coop_p2_t0 == 0 || s_test_down_done) return;
    if (coop_now() - coop_p2_t0 <= static_cast<uint32_t>(std::atoi(after))) return;
    s_test_down_done = true;
    const int slots = clone_with(4) ? 3 : clone_with(3) ? 2 : 1;
    for (int slot = 0; slot < slots; slot++) {
        const uint32_t character = coop_slot_actor(slot);
        if (character >= kPresent) wr32(character + kHealth, 0);
    }
    mk_dbg("[COOP4] test: players 2-4 down\n");
}

bool hidden(int i, uint32_t character) {
    return coop_mode() != 3 || i + 1 >= mk_coop_nplayers() - 1 || character < kPresent ||
           mk_getenv("MK_COOP_NOHUD") != nullptr || mk_in_scene();
}

}  // namespace

void coop_px_hud_frame() {
    test_down();
    const bool bar_layout = mk_getenv("MK_COOP_NOPXSWORD") != nullptr;
    for (int i = 0; i < 2; i++) {
        const int slot = i + 1;
        const uint32_t character = coop_slot_actor(slot);
        if (hidden(i, character)) {
            coop_px_on[i] = 0;
            continue;
        }
        const panel_values v = read_values(slot, character);
        const int32_t key = change_key(v);
        if (key != s_key[i] || coop_px_on[i].load() != 1) {
            s_key[i] = key;
            redraw(i, v, bar_layout);
        }
        coop_px_on[i] = 1;
        coop_px_t = coop_now() | 1u;
    }
    if (clone_with(3) && !vavodo_hook_get(mk_ovl_extra))
        vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(coop_overlay));
}

void coop_px_hud_frame_reset_for_tests() {
    s_key[0] = s_key[1] = -1;
    s_test_down_done = false;
}
