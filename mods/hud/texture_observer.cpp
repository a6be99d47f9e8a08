// The HUD's edits of the game's textures as they are decoded.
#include "mods/hud/texture_observer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mods/hud/overlay_pictures.h"
#include "mods/hud/prompt_family.h"
#include "mods/hud/prompts.h"
#include "runtime/env.h"

// Turns decoded game textures into the HUD's own pictures, editing the pixels in place and
// choosing each edit by the texture's signature, often by its size as well. e3_tex drives it all:
// it runs the prompt steps first, then reads a hero's portrait out of a face atlas, then makes the
// HUD edits, and recolours pickups last. A later step sees the pixels an earlier one left, while
// the signature stays the one the caller passed. The pickup signatures and the replacement icons
// are fetched once, at first need, and kept until the test reset.
const face_atlas_row s_atlas[kAtlasRows] = {
    {0x7016C467, 1, 36, 38, 46, 0},  {0x309C0622, 2, 46, 40, 52, 0}, {0xC29442F6, 3, 197, 35, 35, 0},
    {0x7AF3913B, 5, 38, 36, 46, 0},  {0x235FD238, 6, 58, 42, 52, 0}, {0x1FE8F9FB, 7, 52, 38, 48, 1},
    {0x09D8665A, 8, 50, 40, 50, 0},
};

namespace {

// The fixed rows and columns in the tip and sword edits are written for these sizes and index
// without further checks, so e3_tex compares the size before it calls them.
constexpr int32_t kTipSide = 256;       // both loading-screen tips
constexpr int32_t kAtlasSide = 256;
constexpr int32_t kSwordWidth = 256, kSwordHeight = 64;
constexpr uint32_t kTipDefaultText = 0xF0C838;
constexpr int kPickupColumns = 46;      // the health pickup's picture at width 64: its left part

constexpr auto kRelaxed = std::memory_order_relaxed;

inline uint32_t& at(uint32_t* p, int32_t width, int32_t col, int32_t row) {
    return p[size_t(row) * size_t(width) + size_t(col)];
}
inline uint32_t channel(uint32_t v, int shift) { return (v >> shift) & 0xFF; }
// Truncates to 0..255. Each channel passes through here before it is shifted into place, so a
// value above 255 cannot spill into its neighbour.
inline uint32_t limit255(float v) { return v >= 255.0f ? 255u : (v > 0.0f ? uint32_t(v) : 0u); }

// One channel of the bilinear sample of a w x h picture at (x, y), the
// neighbours clamped to the picture.
float bilinear(const uint32_t* p, int32_t w, int32_t h, float x, float y, int shift) {
    // Whole coordinates are pixel centres: x = 2.25 mixes column 2 at 0.75 with column 3 at 0.25.
    // The fractions come from the unclamped floor; outside the picture both neighbours clamp to
    // the same edge pixel, which then simply repeats.
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    const auto clamp = [](float v, int32_t hi) { return v < 0.0f ? 0 : (v > float(hi) ? hi : int32_t(v)); };
    const int32_t x0 = clamp(fx0, w - 1), x1 = clamp(fx0 + 1.0f, w - 1);
    const int32_t y0 = clamp(fy0, h - 1), y1 = clamp(fy0 + 1.0f, h - 1);
    const auto v = [&](int32_t cx, int32_t cy) { return float(channel(p[size_t(cy) * size_t(w) + size_t(cx)], shift)); };
    return (v(x0, y0) * (1.0f - fx) + v(x1, y0) * fx) * (1.0f - fy) + (v(x0, y1) * (1.0f - fx) + v(x1, y1) * fx) * fy;
}

// --- the pickup list ---------------------------------------------------------

std::atomic<int32_t> s_pickup_done;

// Reads the environment once. The built-in health pickup holds place 0 and the parse starts at
// place 1, so the variable can add signatures but not remove that one. Places left over stay 0.
void pickup_list_init() {
    if (s_pickup_done.load(kRelaxed)) return;
    uint32_t list[kPickupTexMax] = {kSigHealthPickup};
    pickup_list_parse(mk_getenv("MK_E3PICKUP_TEX"), list, 1, kPickupTexMax);
    for (int i = 0; i < kPickupTexMax; i++) s_pickup_tex[i].store(list[i], kRelaxed);
    s_pickup_done.store(1, kRelaxed);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_pickup(uint32_t signature) {
    // Unused places hold 0, so a signature of 0 would match them.
    if (!signature) return false;
    for (int i = 0; i < kPickupTexMax; i++)
        if (s_pickup_tex[i].load(kRelaxed) == signature) return true;
    return false;
}

// --- model faces ---------------------------------------------------------------

const face_atlas_row* atlas_row(uint32_t signature) {
    for (const face_atlas_row& r : s_atlas)
        if (r.signature == signature) return &r;
    return nullptr;
}

// Builds a hero's portrait from half a face in the atlas. The atlas itself is only read. A stored
// version above 999 means the portrait was already taken, so a hero's face is built once however
// often the atlas is decoded.
void model_face(const face_atlas_row& r, const uint32_t* texture) {
    if (r.hero < 0 || r.hero >= kHudHeroes || s_face_ver[r.hero].load(kRelaxed) > 999) return;
    const float radius = float(r.radius), last_col = float(r.column_limit - 1), centre = float(r.centre_row);
    uint32_t* face = face_disc([&](float dx, float dy, float q) {
        // The middle of the disc reads column 0 and both sides run outward from it, stopping at
        // the last column that belongs to the face. A turned row counts its columns from the
        // atlas's right edge instead: 10 becomes 245.
        float sx = std::fabs(dx) / kFaceCircle * radius;  // the half face mirrored
        if (sx > last_col) sx = last_col;
        if (r.turned) sx = 255.0f - sx;
        const float sy = centre + radius * dy / kFaceCircle;
        const float qn = q / kFaceCircle;
        // Darkens towards the rim with the square of the distance: 1.0 in the middle, 0.9375
        // halfway out, 0.75 at kFaceCircle.
        const float shade = 1.0f - 0.25f * qn * qn;
        uint32_t rgb = 0;
        for (int shift = 16; shift >= 0; shift -= 8)
            rgb |= limit255(bilinear(texture, kAtlasSide, kAtlasSide, sx, sy, shift) * shade) << shift;
        return rgb;
    });
    // Without a disc nothing of the hero's state has changed yet, so the next decode of the atlas
    // tries again.
    if (!face) return;
    // The picture this replaces (a built one) stays allocated: the presenter
    // may still hold it until the overlay's next call.
    s_face_w[r.hero].store(0, kRelaxed);
    s_face_h[r.hero].store(0, kRelaxed);
    s_face_tried[r.hero].store(1, kRelaxed);
    s_face[r.hero].store(face, kRelaxed);
    // This is the value the test at the top looks for; it is stored after the picture it stands
    // for.
    s_face_ver[r.hero].store(1000, kRelaxed);
    mk_dbg("[E3HUD] portrait for hero %d from the model's face texture\n", r.hero);
}

// --- the loading screens' tips -------------------------------------------------

// The tip's text colour: the first strong, not black pixel of the probe row.
uint32_t text_colour(const uint32_t* p, int32_t row, int32_t first, int32_t last) {
    for (int32_t col = first; col <= last; col++) {
        const uint32_t v = p[size_t(row) * kTipSide + size_t(col)];
        // With the colour part not zero, the comparison asks for an alpha of 0xC9 or more. The
        // result drops the alpha; users of the colour add their own.
        if (v > 0xC9000000u && (v & 0xFFFFFF)) return v & 0xFFFFFF;
    }
    return kTipDefaultText;
}

// The tip text's yellow letters.
bool yellow_text(uint32_t v) { return channel(v, 16) > 0x96 && channel(v, 8) > 0x78 && channel(v, 0) < 0x78; }

// The blue experience fill of the tube, the tube and the orb.
void tip_gauge(uint32_t* p, const int32_t* runes, int32_t n) {
    static constexpr uint32_t kFill[12] = {0xFF2846D4, 0xFF2B4BE2, 0xFF2E50F0, 0xFF3054FD, 0xFF3359FF, 0xFF355DFF,
                                           0xFF355DFF, 0xFF3359FF, 0xFF3054FD, 0xFF2E50F0, 0xFF2B4BE2, 0xFF2846D4};
    // The empty top of the tube, rows 10 to 35; the fill follows from row 36. The tube and the orb
    // are drawn afterwards, over these flat columns.
    for (int32_t row = 10; row <= 35; row++)
        for (int32_t col = 28; col <= 40; col++) at(p, kTipSide, col, row) = 0xFF101010;
    for (int32_t row = 36; row <= 103; row++) {
        for (int32_t col = 28; col <= 39; col++) at(p, kTipSide, col, row) = kFill[col - 28];
        at(p, kTipSide, 40, row) = 0xFF2642C6;
    }
    draw_tube(p, kTipSide, kTipSide, 28.0f, 10.0f, 41.0f, 108.0f, 1.6f);
    draw_orb_ex(p, kTipSide, kTipSide, 34.5f, 112.0f, 18.0f, runes, n, 0);
}

// Clears the left 72 columns down to row 149, except for the yellow letters that reach into them,
// then draws the gauge and an arrow from it to the right.
void combo_tip_edit(uint32_t* p) {
    static constexpr int32_t kRunes[3] = {1, 2, 3};
    // Taken before the clearing, because the probe starts at column 60 and so overlaps the columns
    // cleared below.
    const uint32_t colour = text_colour(p, 39, 60, 139);
    for (int32_t row = 0; row <= 149; row++) {
        if (row >= 32 && row <= 46) {
            for (int32_t col = 0; col <= 43; col++) at(p, kTipSide, col, row) = 0;
            for (int32_t col = 44; col <= 71; col++)
                if (!yellow_text(at(p, kTipSide, col, row))) at(p, kTipSide, col, row) = 0;
        } else {
            for (int32_t col = 0; col < 72; col++) at(p, kTipSide, col, row) = 0;
        }
    }
    tip_gauge(p, kRunes, 3);
    for (int32_t row = 111; row <= 112; row++)
        for (int32_t col = 56; col <= 136; col++) at(p, kTipSide, col, row) = 0xFF000000u | colour;
    for (int i = 0; i < 10; i++) {  // the arrowhead
        const int32_t col = 135 + i;
        // Half the head's height shrinks from 4 at column 135 to 0.4 at column 144, around the
        // shaft's middle line at y = 112. At column 135 rows 108 to 115 get full coverage; at
        // column 144 only rows 111 and 112 are touched, at 0.4 each.
        const float s = 4.0f * (1.0f - float(i) / 10.0f);
        for (int32_t row = int32_t(111.0f - s); row <= int32_t(112.0f + s); row++) {
            const float e = std::fabs(float(row) + 0.5f - 112.0f) - s;
            if (e < 0.5f && row >= 0 && row < kTipSide) pr_blend(at(p, kTipSide, col, row), colour, e < -0.5f ? 1.0f : 0.5f - e);
        }
    }
}

// The same plan as the combo tip with its text around row 102: letters are kept in columns 0 to 63
// of rows 98 to 106, and the orb gets no runes.
void skill_tip_edit(uint32_t* p) {
    const uint32_t colour = text_colour(p, 102, 90, 149);
    for (int32_t row = 0; row <= 149; row++) {
        if (row >= 98 && row <= 106) {
            for (int32_t col = 64; col <= 71; col++) at(p, kTipSide, col, row) = 0;
            for (int32_t col = 0; col <= 63; col++)
                if (!yellow_text(at(p, kTipSide, col, row))) at(p, kTipSide, col, row) = 0;
        } else {
            for (int32_t col = 0; col < 72; col++) at(p, kTipSide, col, row) = 0;
        }
    }
    tip_gauge(p, nullptr, 0);
    for (int32_t row = 101; row <= 103; row++)
        for (int32_t col = 50; col <= 71; col++)
            if (at(p, kTipSide, col, row) <= 0xC7FFFFFFu) at(p, kTipSide, col, row) = 0xFF000000u | colour;
}

// --- icons in the game's place ----------------------------------------------------

struct loaded_icon {
    // Set before the load, so a failed one is not repeated at every decode; px then stays null.
    int32_t tried = 0;
    uint32_t* px = nullptr;
    int32_t w = 0, h = 0;
};

loaded_icon s_l10_icon;

void level10_icon(uint32_t* p, int32_t width, int32_t height) {
    if (!s_l10_icon.tried) {
        s_l10_icon.tried = 1;
        s_l10_icon.px = icon_load_named("level10", &s_l10_icon.w, &s_l10_icon.h);
    }
    const loaded_icon& ic = s_l10_icon;
    // Leaves before the clear, so without an icon the game's own picture stays.
    if (!ic.px || ic.w < 1 || ic.h < 1) return;
    s_l10_icon_on.store(1, kRelaxed);
    pr_clear({p, width, height});
    // Fits the icon to the texture's height, keeping its proportions and starting at the left
    // edge; the columns to the right stay transparent. A 64 x 64 icon in a 128 x 32 texture gives
    // step 2 and 32 columns. If the result would be wider than the texture, the step comes from
    // the width instead.
    float step = float(ic.h) / float(height);  // icon pixels per texel
    const int32_t scaled = int32_t(float(ic.w) / step + 0.5f);
    int32_t cols = scaled;
    if (scaled > width) {
        step = float(ic.w) / float(width);
        cols = width;
    }
    for (int32_t row = 0; row < height; row++)
        for (int32_t col = 0; col < cols; col++) {
            // Maps texel centres to icon pixel centres; without the two halves the icon would
            // shift against the texture.
            const float sx = (float(col) + 0.5f) * step - 0.5f, sy = (float(row) + 0.5f) * step - 0.5f;
            uint32_t v = 0;
            for (int shift = 24; shift >= 0; shift -= 8) v |= limit255(bilinear(ic.px, ic.w, ic.h, sx, sy, shift)) << shift;
            at(p, width, col, row) = v;
        }
}

// One kept icon with its name as the key. The name is copied in, so the caller's string need not
// outlive the call.
struct named_icon {
    char name[64] = {};  // empty: a free place
    loaded_icon icon;
};
constexpr int kBossIcons = 4;
named_icon s_boss_icons[kBossIcons];

// The icon of `name`, loaded at its first call; null for more names than
// places or a name too long to keep.
const loaded_icon* boss_icon(const char* name) {
    if (!*name || std::strlen(name) >= sizeof named_icon::name) return nullptr;
    // Places fill from the front and are not given up between resets, so the first free one proves
    // the name is not further on. A name whose load failed keeps its place with a null picture.
    for (named_icon& n : s_boss_icons) {
        if (n.name[0] && std::strcmp(n.name, name) == 0) return &n.icon;
        if (!n.name[0]) {
            std::memcpy(n.name, name, std::strlen(name) + 1);
            n.icon.tried = 1;
            n.icon.px = icon_load_named(name, &n.icon.w, &n.icon.h);
            return &n.icon;
        }
    }
    return nullptr;
}

// --- the health sword's guard -----------------------------------------------------------

void sword_guard(uint32_t* p) {
    float sum[3] = {0, 0, 0}, weight = 0.0f;
    for (int32_t row = 4; row <= 20; row++)
        for (int32_t col = 57; col <= 65; col++) {
            const uint32_t v = at(p, kSwordWidth, col, row);
            const float w = float(v >> 24) / 255.0f;
            weight += w;
            for (int c = 0; c < 3; c++) sum[c] += float(channel(v, 16 - 8 * c)) * w;
        }
    // The weight is the sum of the alphas, so it stays below 1 when the sampled area is nearly
    // transparent. Leaving here also avoids the division by zero and keeps the picture unchanged.
    if (weight < 1.0f) return;  // nothing to take the guard's colour from
    float guard[3];
    for (int c = 0; c < 3; c++) guard[c] = sum[c] / weight;
    const float mean = (guard[0] + guard[1] + guard[2]) / 3.0f;
    // Lifts a dark guard to a mean of 175 with its hue kept: 100, 80, 60 has mean 80 and becomes
    // about 219, 175, 131. A nearly black one is left alone, since its factor would be huge.
    if (mean > 1.0f && mean < 175.0f)
        for (float& g : guard) g *= 175.0f / mean;

    for (int32_t row = 0; row < kSwordHeight; row++) {
        // Rows 23 to 41 hold the blade, which runs through the guard's columns and must not be
        // cut.
        if (row > 22 && row < 42) continue;
        for (int32_t col = 52; col <= 70; col++) at(p, kSwordWidth, col, row) = 0;
    }

    for (int32_t row = 0; row < kSwordHeight; row++)
        for (int32_t col = 52; col <= 76; col++) {
            const float py = float(row) + 0.5f, px = float(col) + 0.5f;
            float t = 1e30f, u = 0.0f, k = 0.0f;
            // Each arm is a chain of 49 discs, the upper from (61.5, 24) to (68.5, 3), the lower
            // from (61.5, 40) to (68.5, 60). The search keeps the smallest signed distance to a
            // disc's edge (t, negative inside), that disc's radius (u) and the sideways offset
            // from its centre (k).
            for (int arm = 0; arm < 2; arm++)
                for (int i = 0; i <= 48; i++) {
                    const float s = float(i) / 48.0f;
                    const float cy = arm == 0 ? 24.0f - 21.0f * s : 40.0f + 20.0f * s;
                    const float cx = 61.5f + 7.0f * s * s;
                    const float r = 2.6f - 0.9f * s + (s > 0.92f ? 0.9f : 0.0f);  // a knob at the tip
                    const float d = std::sqrt((py - cy) * (py - cy) + (px - cx) * (px - cx)) - r;
                    if (d < t) {
                        t = d;
                        u = r;
                        k = px - cx;
                    }
                }
            if (!(t < 0.7f)) continue;
            // A soft edge one pixel wide: full coverage up to 0.3 inside the outline, falling to
            // none at 0.7 outside.
            const float cover = t < -0.3f ? 1.0f : 0.7f - t;
            uint32_t a = uint32_t(cover * 255.0f);
            if (a > 255) a = 255;
            uint32_t& out = at(p, kSwordWidth, col, row);
            if (row >= 23 && row <= 41 && (out >> 24) >= a) continue;  // the blade's own pixels stay
            // t + u is the distance from the disc's centre, so the arm is brightest along its
            // middle and falls to about 0.55 at the outline, which makes it look round. The left
            // side is lit a little more than the right.
            const float shade = (1.0f - (t + u) / (u + 0.01f)) * 0.6f + 0.55f + (k < 0.0f ? 0.12f : -0.08f);
            uint32_t rgb = 0;
            for (int c = 0; c < 3; c++) rgb |= limit255(shade * guard[c]) << (16 - 8 * c);
            // Columns 71 to 76 were not cleared, so a pixel there may already be more opaque than
            // the arm; its alpha is not lowered.
            const uint32_t alpha = a > (out >> 24) ? a : (out >> 24);
            out = alpha << 24 | rgb;
        }
}

// --- the health pickups' colour ------------------------------------------------------------

void pickup_colour(uint32_t* p, int32_t width, int32_t height, uint32_t signature) {
    const int32_t cols = signature == kSigHealthPickup && width == 64 ? kPickupColumns : width;
    for (int32_t row = 0; row < height; row++)
        for (int32_t col = 0; col < cols; col++) {
            uint32_t& v = at(p, width, col, row);
            const float r = float(channel(v, 16)) / 255.0f, g = float(channel(v, 8)) / 255.0f,
                        b = float(channel(v, 0)) / 255.0f;
            const float hi = std::fmax(r, std::fmax(g, b)), lo = std::fmin(r, std::fmin(g, b));
            const float c = hi - lo;
            // Greys have no usable hue and stay as they are. The test also keeps the divisions by
            // c and hi below away from zero.
            if (hi <= 0.0f || c < 0.02f) continue;
            float hue = r == hi ? (g - b) / c * 60.0f : (g == hi ? (b - r) / c * 60.0f + 120.0f : (r - g) / c * 60.0f + 240.0f);
            if (hue < 0.0f) hue += 360.0f;
            if (hue < 60.0f || hue > 185.0f) continue;  // green to cyan only
            // Squeezes the hues 60 to 185 into about 27 to 42 degrees, so differences between
            // greens survive as differences between oranges.
            const float orange = (hue - 120.0f) * 0.12f + 34.0f;
            const float sat = std::fmin(1.0f, c / hi * 1.15f);
            const float f = orange / 60.0f;
            // HSV back to RGB for a hue under 60 only: red is the maximum, blue the minimum, green
            // lies between. Green (0, 200, 0) has hue 120, becomes hue 34 and ends as (200, 113,
            // 0). Brightness and alpha are kept.
            const uint32_t nr = uint32_t(hi * 255.0f + 0.5f);
            const uint32_t ng = uint32_t(hi * (1.0f - sat * (1.0f - f)) * 255.0f + 0.5f);
            const uint32_t nb = uint32_t(hi * (1.0f - sat) * 255.0f + 0.5f);
            v = (v & 0xFF000000u) | nr << 16 | ng << 8 | nb;
        }
}

}  // namespace

// Appends hexadecimal signatures to out from place `first` and returns the number of places now
// used, at most `count`. "0x1234, 5678" adds 0x1234 and 0x5678. The first entry that cannot be
// read ends the list, but those before it stay.
int32_t pickup_list_parse(const char* text, uint32_t* out, int32_t first, int32_t count) {
    int32_t n = first;
    if (!text || !out) return n;
    const char* s = text;
    while (*s && n < count) {
        const char* start = s;
        while (*s == ' ' || *s == '\t') s++;
        // The prefix is skipped only when a digit follows it.
        if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hex_digit(s[2]) >= 0) s += 2;
        uint32_t value = 0;
        int digits = 0;
        bool too_long = false;
        for (int d; (d = hex_digit(*s)) >= 0; s++, digits++) {
            // A bit set in the top digit would be shifted out by the next one. Leading zeros do
            // not count, so more than eight digits can still be valid.
            if (value >> 28) too_long = true;
            value = value << 4 | uint32_t(d);
        }
        if (!digits || too_long) {
            mk_dbg("[E3HUD] pickup textures: no signature at \"%.40s\"\n", start);
            break;
        }
        // Zero marks a free place in the list, so it is read but not stored.
        if (value) out[n++] = value;
        if (*s) s++;  // its separator
    }
    return n;
}

void boss_tex(const char* name, int washed, uint32_t* pixels, int32_t width, int32_t height) {
    if (!name || !pixels) return;
    const loaded_icon* ic = boss_icon(name);
    // The icon is copied pixel for pixel, not scaled, so one of another size is not used and the
    // game's picture stays.
    if (!ic || !ic->px || ic->w != width || ic->h != height) return;
    const size_t n = size_t(width) * size_t(height);
    if (!washed) {
        std::memcpy(pixels, ic->px, n * 4);
        return;
    }
    for (size_t i = 0; i < n; i++) {
        const uint32_t v = ic->px[i];
        uint32_t w = v & 0xFF000000u;
        // The pale variant maps 0..255 to 115..255: 0 gives 115, and 255 gives 140 + 115 = 255. No
        // channel can overflow into the next.
        for (int shift = 16; shift >= 0; shift -= 8) w |= (55 * channel(v, shift) / 100 + 115) << shift;
        pixels[i] = w;
    }
}

void e3_tex(uint32_t signature, uint32_t* pixels, uint32_t width, uint32_t height) {
    // The upper limit lets both sizes fit int32_t for the helpers, which take signed sizes.
    if (!pixels || width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF) return;
    const int32_t w = int32_t(width), h = int32_t(height);
    pickup_list_init();

    if (w >= 8 && h >= 8) {
        const int kind = prompts_kind_now();
        if (kind == kPromptKeyboard)
            prompts_kb_pic(pixels, w, h, signature);
        else
            prompts_pad_pic(pixels, w, h, signature, kind);  // kind 0: the rebound buttons only
    }

    // Independent of the HUD switch below, and the atlas keeps its pixels; only the portrait is
    // made from it.
    if (w == kAtlasSide && h == kAtlasSide)
        if (const face_atlas_row* row = atlas_row(signature)) model_face(*row, pixels);

    if (e3_hud_on()) {
        const bool tip_size = w == kTipSide && h == kTipSide;
        if (signature == kSigLoadingTip && tip_size) combo_tip_edit(pixels);
        if (signature == kSigSkillTip && tip_size) skill_tip_edit(pixels);
        if (signature == kSigLevel10) level10_icon(pixels, w, h);
        if (signature == kSigBossBar || signature == kSigBossBarWashed)
            boss_tex("boss_troll_bar", signature == kSigBossBarWashed, pixels, w, h);
        if (signature == kSigBossFace || signature == kSigBossFaceWashed)
            boss_tex("boss_troll_face", signature == kSigBossFaceWashed, pixels, w, h);
        if (signature == kSigScreen10Gauge || signature == kSigClearedA || signature == kSigClearedB)
            pr_clear({pixels, w, h});
        if ((signature == kSigSword || signature == kSigSwordB) && w == kSwordWidth && h == kSwordHeight)
            sword_guard(pixels);
    }

    if (e3_pickups_on() && is_pickup(signature)) pickup_colour(pixels, w, h, signature);
}

// With the flag cleared, the next e3_tex reads the environment again. The icon records are emptied
// right after their pictures are freed, so nothing keeps a stale pointer and the next use loads
// afresh.
void tex_observer_reset_for_tests() {
    s_pickup_done.store(0, kRelaxed);
    for (auto& e : s_pickup_tex) e.store(0, kRelaxed);
    std::free(s_l10_icon.px);
    s_l10_icon = {};
    for (named_icon& n : s_boss_icons) {
        std::free(n.icon.px);
        n = {};
    }
}
