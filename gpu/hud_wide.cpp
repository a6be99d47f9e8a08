#include "gpu/hud_wide.h"

#include <algorithm>
#include <atomic>

#include "gpu/present_hooks.h"
#include "input/gfx_settings.h"
#include "runtime/env.h"

int s_hud_own;
std::atomic<uint32_t> xbox_hud_own_col[8];
xbox_hud_rect xbox_hud_excl;
xbox_hud_rect xbox_hud_excl_more[4];
xbox_hud_rect xbox_hud_right;

namespace {

constexpr uint32_t kMaxBoxes = 256;
constexpr uint32_t kOwnBoxes = 16;
constexpr int kMenuHud = 14;  // the graphics menu's "hud" row: 1 keeps the HUD centred
// A region anchors left when it starts in the left third and ends by the
// middle, right when it starts from the middle and ends in the right third.
constexpr float kLeftThird = 213.33333f;
constexpr float kMiddle = 320.0f;
constexpr float kRightThird = 426.66666f;
constexpr float kMergeGap = 10.0f;   // boxes this close merge into one region
constexpr float kShadowNear = 6.0f;  // a dark piece this close to an own box is its shadow
constexpr uint32_t kDark = 0x20;
constexpr uint32_t kLogFrames = 60;

enum anchor { CENTRED = 0, LEFT = 1, RIGHT = 2 };

struct box {
    float x0, x1, y0, y1;
};

// This frame's noted pieces.
box s_hud_box[kMaxBoxes];
uint32_t s_hud_nb;

// The regions of the previous frame, in two tables: the presenter fills
// the one not in use and then switches the index, so the game thread's
// reader (xbox_HudWidePlace) never reads a table while it is rewritten
// unless it is held up over two whole presents; even then every value is an
// atomic and the worst it sees is a mixture of two frames' regions.
std::atomic<float> s_hud_grp[2][kMaxBoxes][4];
std::atomic<uint32_t> s_hud_ng[2];
std::atomic<uint32_t> s_hud_grp_cur;

// Own pieces of this frame and the last, in two banks that turn over at
// every present.
box s_own_box[2][kOwnBoxes];
uint32_t s_own_nb[2];
uint32_t s_own_cur;

uint32_t s_hud_own_n;      // own pieces counted for the log
uint32_t s_hudown_frames;  // presents since the last log line

bool inside(const xbox_hud_rect& r, float x, float y) {
    return r.on.load(std::memory_order_relaxed) != 0.0f && r.x0.load(std::memory_order_relaxed) <= x &&
           x <= r.x1.load(std::memory_order_relaxed) && r.y0.load(std::memory_order_relaxed) <= y &&
           y <= r.y1.load(std::memory_order_relaxed);
}

bool excluded(float x, float y) {
    if (inside(xbox_hud_excl, x, y)) return true;
    for (const xbox_hud_rect& r : xbox_hud_excl_more)
        if (inside(r, x, y)) return true;
    return false;
}

bool hud_centred_by_setting() {
    return xbox_GfxGet(kMenuHud) == 1;
}

// The anchoring of the first region holding (x, y) within one unit.
anchor region_anchor(float x, float y) {
    const uint32_t t = s_hud_grp_cur.load(std::memory_order_acquire) & 1;
    const uint32_t n = std::min(s_hud_ng[t].load(std::memory_order_relaxed), kMaxBoxes);
    for (uint32_t i = 0; i < n; i++) {
        const auto& g = s_hud_grp[t][i];
        const float x0 = g[0].load(std::memory_order_relaxed), x1 = g[1].load(std::memory_order_relaxed);
        const float y0 = g[2].load(std::memory_order_relaxed), y1 = g[3].load(std::memory_order_relaxed);
        if (!(x0 - 1.0f <= x && x <= x1 + 1.0f && y0 - 1.0f <= y && y <= y1 + 1.0f)) continue;
        if (x0 < kLeftThird && x1 <= kMiddle) return LEFT;
        if (x0 >= kMiddle && x1 > kRightThird) return RIGHT;
        return CENTRED;
    }
    return CENTRED;
}

uint32_t colour_byte(uint32_t c, int i) {
    return c >> (8 * i) & 0xFF;
}

bool bytes_near(uint32_t a, uint32_t b) {
    for (int i = 0; i < 3; i++) {
        const uint32_t x = colour_byte(a, i), y = colour_byte(b, i);
        if ((x > y ? x - y : y - x) > 1) return false;
    }
    return true;
}

// The colour with its first and third bytes exchanged.
uint32_t swapped(uint32_t c) {
    return (c & 0x00FF00u) | colour_byte(c, 2) | colour_byte(c, 0) << 16;
}

bool matches_key(uint32_t colour) {
    for (const auto& k : xbox_hud_own_col) {
        const uint32_t key = k.load(std::memory_order_relaxed);
        if (key && (bytes_near(colour, key) || bytes_near(swapped(colour), key))) return true;
    }
    return false;
}

bool dark(uint32_t colour) {
    return colour_byte(colour, 0) <= kDark && colour_byte(colour, 1) <= kDark && colour_byte(colour, 2) <= kDark;
}

bool near(float a, float b) {
    return a - b <= kShadowNear && b - a <= kShadowNear;
}

bool near_own_box(const box& p) {
    for (int bank = 0; bank < 2; bank++)
        for (uint32_t i = 0; i < s_own_nb[bank]; i++) {
            const box& o = s_own_box[bank][i];
            if (near(p.x0, o.x0) && near(p.x1, o.x1) && near(p.y0, o.y0) && near(p.y1, o.y1)) return true;
        }
    return false;
}

// Overlapping or less than the gap apart on both axes.
bool touch(const box& a, const box& b) {
    return a.x0 <= b.x1 + kMergeGap && b.x0 <= a.x1 + kMergeGap && a.y0 <= b.y1 + kMergeGap &&
           b.y0 <= a.y1 + kMergeGap;
}

// Merges the noted boxes in place until no two touch; returns how many remain.
uint32_t merge_boxes(box* b, uint32_t n) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (uint32_t i = 0; i < n; i++)
            for (uint32_t j = i + 1; j < n;) {
                if (!touch(b[i], b[j])) {
                    j++;
                    continue;
                }
                b[i] = {std::min(b[i].x0, b[j].x0), std::max(b[i].x1, b[j].x1), std::min(b[i].y0, b[j].y0),
                        std::max(b[i].y1, b[j].y1)};
                std::copy(b + j + 1, b + n, b + j);
                n--;
                merged = true;
                j = i + 1;  // the grown box may now touch one already passed
            }
    }
    return n;
}

void publish_regions(const box* b, uint32_t n) {
    const uint32_t next = (s_hud_grp_cur.load(std::memory_order_relaxed) & 1) ^ 1;
    for (uint32_t i = 0; i < n; i++) {
        auto& g = s_hud_grp[next][i];
        g[0].store(b[i].x0, std::memory_order_relaxed);
        g[1].store(b[i].x1, std::memory_order_relaxed);
        g[2].store(b[i].y0, std::memory_order_relaxed);
        g[3].store(b[i].y1, std::memory_order_relaxed);
    }
    s_hud_ng[next].store(n, std::memory_order_relaxed);
    s_hud_grp_cur.store(next, std::memory_order_release);
}

void own_log() {
    if (!mk_getenv("VAVODO_HUDOWNLOG")) return;
    if (++s_hudown_frames < kLogFrames) return;
    uint32_t key[5];
    for (int i = 0; i < 5; i++) key[i] = xbox_hud_own_col[i].load(std::memory_order_relaxed);
    mk_dbg("[HUDOWN] %u co-op pieces in 60 frames (colours %08X %08X %08X %08X %08X)\n", s_hud_own_n, key[0],
           key[1], key[2], key[3], key[4]);
    s_hud_own_n = 0;
    s_hudown_frames = 0;
}

float placed(anchor a, float x, float k) {
    switch (a) {
        case LEFT: return x / k;
        case RIGHT: return 640.0f - (640.0f - x) / k;
        default: return (x - 320.0f) / k + 320.0f;
    }
}

}  // namespace

int hud_own_piece(uint32_t colour, float x0, float x1, float y0, float y1) {
    const box p{x0, x1, y0, y1};
    if (matches_key(colour)) {
        uint32_t& n = s_own_nb[s_own_cur];
        if (n < kOwnBoxes) s_own_box[s_own_cur][n++] = p;
        return 1;
    }
    return dark(colour) && near_own_box(p) ? 1 : 0;
}

void hud_note(float x0, float x1, float y0, float y1) {
    if (s_hud_own) {
        s_hud_own_n++;
        return;
    }
    if (excluded((x0 + x1) * 0.5f, (y0 + y1) * 0.5f)) return;
    if (s_hud_nb < kMaxBoxes) s_hud_box[s_hud_nb++] = {x0, x1, y0, y1};
}

float hud_wide_x(float x, float cx, float cy, float k) {
    if (s_hud_own || hud_centred_by_setting() || excluded(cx, cy)) return placed(CENTRED, x, k);
    if (inside(xbox_hud_right, cx, cy)) return placed(RIGHT, x, k);
    return placed(region_anchor(cx, cy), x, k);
}

void hud_group() {
    s_own_cur ^= 1;
    s_own_nb[s_own_cur] = 0;
    own_log();
    publish_regions(s_hud_box, merge_boxes(s_hud_box, s_hud_nb));
    s_hud_nb = 0;
}

int xbox_HudWidePlace(float x, float y, float* factor) {
    float map[5];
    xbox_PresentMap(map);
    if (factor) *factor = map[4];
    if (!(map[4] > 1.001f) || hud_centred_by_setting()) return CENTRED;
    return region_anchor(x, y);
}

uint32_t hud_regions_for_tests(float (*out)[4], uint32_t capacity) {
    const uint32_t t = s_hud_grp_cur.load() & 1;
    const uint32_t n = std::min(s_hud_ng[t].load(), kMaxBoxes);
    for (uint32_t i = 0; i < n && i < capacity; i++)
        for (int c = 0; c < 4; c++) out[i][c] = s_hud_grp[t][i][c].load();
    return n;
}

void hud_wide_reset_for_tests() {
    s_hud_own = 0;
    s_hud_nb = 0;
    s_hud_ng[0].store(0);
    s_hud_ng[1].store(0);
    s_hud_grp_cur.store(0);
    s_own_nb[0] = s_own_nb[1] = 0;
    s_own_cur = 0;
    s_hud_own_n = 0;
    s_hudown_frames = 0;
    for (auto& k : xbox_hud_own_col) k.store(0);
    for (xbox_hud_rect* r : {&xbox_hud_excl, &xbox_hud_excl_more[0], &xbox_hud_excl_more[1],
                             &xbox_hud_excl_more[2], &xbox_hud_excl_more[3], &xbox_hud_right})
        for (std::atomic<float>* v : {&r->x0, &r->x1, &r->y0, &r->y1, &r->on}) v->store(0);
}
