// Drawn prompt pictures: the picture every button prompt is drawn into, and
// the rules all of them share (normalised coordinates, the 4 x 4 sample grid,
// the coverage blend, the stroke segment list of the labels).
//
// A picture is width x height pixels 0xAARRGGBB, rows from the top, straight
// alpha. Colours are passed as 0xRRGGBB; red is the value shifted right by
// 16 without a mask, so the top byte must be zero. Everything here runs on
// the render thread (the texture observer), one picture at a time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

struct pr_picture {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
};

// Normalised coordinate of pixel `i` at sub-pixel offset `off` along an axis
// of `size` pixels: -1 at the left (top) edge, +1 at the right (bottom) one.
// Each axis is scaled by its own size, so a non-square picture stretches.
inline float pr_norm(int i, float off, int size) { return (float(i) + off) / float(size) * 2.0f - 1.0f; }

// The sub-sample offsets of the 4 x 4 grid, and the weight of one sub-sample.
constexpr float kPrSubSamples[4] = {0.125f, 0.375f, 0.625f, 0.875f};
constexpr float kPrSampleWeight = 0.0625f;

// Coverage of pixel (col, row) by a shape: the sub-samples where
// inside(x, y) holds, times 0.0625. The sample rows are taken at
// row + row_shift (the key cap's face sits a few pixels above its body).
template <class Inside>
float pr_coverage(int col, int row, int width, int height, const Inside& inside, int row_shift = 0) {
    int n = 0;
    for (float oy : kPrSubSamples) {
        const float y = pr_norm(row + row_shift, oy, height);
        for (float ox : kPrSubSamples)
            if (inside(pr_norm(col, ox, width), y)) n++;
    }
    return float(n) * kPrSampleWeight;
}

// The coverage blend ("over"): colour 0xRRGGBB at coverage c laid over the
// pixel. Nothing is written when c <= 0; channels are truncated, alpha rounded.
inline void pr_blend(uint32_t& pixel, uint32_t rgb, float c) {
    if (!(c > 0.0f)) return;
    const float da = float(pixel >> 24);
    const float a = da / 255.0f * (1.0f - c);
    const float b = a + c;
    if (!(b > 0.0f)) return;
    const auto channel = [&](uint32_t d, uint32_t colour) {
        const float v = (float(d) * a + float(colour) * c) / b;
        const uint32_t t = uint32_t(v);
        return t > 255 ? 255u : t;  // a colour with a top byte never spills into alpha
    };
    const uint32_t r = channel((pixel >> 16) & 0xFF, rgb >> 16);
    const uint32_t g = channel((pixel >> 8) & 0xFF, (rgb >> 8) & 0xFF);
    const uint32_t bl = channel(pixel & 0xFF, rgb & 0xFF);
    uint32_t alpha = uint32_t(b * 255.0f + 0.5f);
    if (alpha > 255) alpha = 255;
    pixel = alpha << 24 | r << 16 | g << 8 | bl;
}

inline constexpr uint32_t pr_rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// One layer over the whole picture: for every pixel the coverage of `inside`
// (times `weight`) blended in colour(col, row).
template <class Inside, class Colour>
void pr_layer_by_pixel(const pr_picture& p, const Colour& colour, const Inside& inside, float weight = 1.0f,
                       int row_shift = 0) {
    for (int row = 0; row < p.height; row++)
        for (int col = 0; col < p.width; col++) {
            const float c = pr_coverage(col, row, p.width, p.height, inside, row_shift);
            if (c > 0.0f) pr_blend(p.pixels[size_t(row) * size_t(p.width) + size_t(col)], colour(col, row), c * weight);
        }
}

// The same in one solid colour.
template <class Inside>
void pr_layer(const pr_picture& p, uint32_t rgb, const Inside& inside, float weight = 1.0f) {
    pr_layer_by_pixel(p, [rgb](int, int) { return rgb; }, inside, weight);
}

// Every pixel to 0 (transparent black); nothing for an empty picture.
inline void pr_clear(const pr_picture& p) {
    if (p.width < 1 || p.height < 1) return;
    const size_t n = size_t(p.width) * size_t(p.height);
    for (size_t i = 0; i < n; i++) p.pixels[i] = 0;
}

// Inside a rounded square of half size `half` whose corner circles of radius
// sqrt(r2) are centred at (+-corner, +-corner).
inline bool pr_in_rounded_square(float x, float y, float corner, float half, float r2) {
    const float ax = x < 0.0f ? -x : x, ay = y < 0.0f ? -y : y;
    if (ax > corner && ay > corner) return (ax - corner) * (ax - corner) + (ay - corner) * (ay - corner) <= r2;
    return ax <= half && ay <= half;
}

// Distance squared from (x, y) to the segment (x0, y0)-(x1, y1), the
// projection clamped to the segment.
inline float pr_segment_dist2(float x, float y, float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0.0f ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float px = x0 + t * dx - x, py = y0 + t * dy - y;
    return px * px + py * py;
}

// The segments of a drawn label. A point hits a segment within its reach
// (the stroke is twice its reach thick).
struct stroke_segment {
    float x0, y0, x1, y1, reach;
};
constexpr int kStrokeMax = 512;
struct stroke_list {
    int32_t count;    // 0..512
    float min_reach;  // lower bound of every segment's reach
    stroke_segment seg[kStrokeMax];
};

inline void stroke_reset(stroke_list& list, float min_reach) {
    list.count = 0;
    list.min_reach = min_reach;
}

// 1 when (x, y) lies within the reach of any segment of the list.
inline bool stroke_hit(const stroke_list& list, float x, float y) {
    for (int i = 0; i < list.count; i++) {
        const stroke_segment& s = list.seg[i];
        if (pr_segment_dist2(x, y, s.x0, s.y0, s.x1, s.y1) <= s.reach * s.reach) return true;
    }
    return false;
}

// The prompt family the texture observer draws for (0 Xbox, 1 PlayStation,
// 2 keyboard and mouse, 3 Xbox One): the last decided one, or the wanted one
// before the first prompts tick.
int prompts_kind_now();

// Run at the start of every overlay call: follows the prompt family and the
// bindings (every texture decoded again when they change) and keeps the hint
// texts rewritten.
void prompts_tick();
// The prompt steps of the texture observer for a decoded texture of at least
// 8 x 8 pixels (changed in place): keyboard and mouse prompts, and the pad
// prompts of `kind` (1 PlayStation, 3 Xbox One; any other only redraws the
// rebound buttons).
void prompts_kb_pic(uint32_t* pixels, int32_t width, int32_t height, uint32_t signature);
void prompts_pad_pic(uint32_t* pixels, int32_t width, int32_t height, uint32_t signature, int kind);

// The game's hint texts that name pad buttons, rewritten in guest memory:
// mode 1 with the bound keys, 2 with the pad buttons of the current family.
// Render thread only.
void kb_txt_apply(int mode);
// The mode of the last rewrite (1 keyboard, 2 pad), -1 before the first.
extern std::atomic<int32_t> s_kb_txt_state;
// The hint texts known in guest memory (0 until a scan found some).
extern std::atomic<int32_t> s_kb_txt_n;
// Tick (low 32 bits of mk_tick_ms) of the last loading-screen controls
// picture seen; 0 = never.
extern std::atomic<int32_t> s_kb_load_seen;

// Tests only: every state of the prompts back to its start.
void prompts_reset_for_tests();
