// Rectangle copies between surfaces through the GPU's 2D objects: the
// surface object on subchannel 3 (addresses, colour format, pitches) and
// the image blit on subchannel 2 (one source point, destination point and
// size per rectangle). Swizzled and block-compressed sources have no
// rectangles in memory; they are copied whole as a run of bytes.
#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

enum : uint32_t { kData = 4, kUseTime = 8, kFormat = 12, kSize = 16, kParent = 20 };
constexpr uint32_t kCopyColourFormat = 0x20DC;  // device: 0 derives it from the source

constexpr uint32_t kBatch = 16;
constexpr uint32_t kRectBytes = 16, kPointBytes = 8;
// A run shorter than this is one row; longer ones are rows of 4096 bytes.
constexpr uint32_t kOneRowBelow = 8129, kRowBytes = 4096;

uint32_t pitch_of(uint32_t surface, uint32_t return_address) {
    vavodo_call_args(sub_00114DF0, return_address, {surface});
    return g_eax;
}

void stamp(uint32_t resource, uint32_t time) {
    const uint32_t parent = rd32(resource + kParent);
    wr32((parent != 0 ? parent : resource) + kUseTime, time);
}

void put_rect(uint32_t at, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
    wr32(at, x1);
    wr32(at + 4, y1);
    wr32(at + 8, x2);
    wr32(at + 12, y2);
}

}  // namespace

// (n, rectangles, points): one image blit per rectangle; eax = 0. Pops 12.
void sub_001175F0() {
    const uint32_t n = vavodo_arg(0);
    uint32_t r = vavodo_arg(1), p = vavodo_arg(2);
    for (uint32_t k = 0; k < n; k++, r += kRectBytes, p += kPointBytes) {
        const uint32_t x1 = rd32(r), y1 = rd32(r + 4), x2 = rd32(r + 8), y2 = rd32(r + 12);
        PushWords w = PushWords::checked(0x001175F1);
        w(0x000C4300)((y1 << 16) | (x1 & 0xFFFF))((rd32(p + 4) << 16) | (rd32(p) & 0xFFFF));
        w(((y2 - y1) << 16) | ((x2 - x1) & 0xFFFF)).store();
    }
    g_eax = 0;
    vavodo_ret(12);
}

// (source, rectangles or 0, count (0 counts as 1), destination, points or
// 0): copies the rectangles to the points (or to their own corners).
// Pops 20.
void sub_001176A0() {
    const uint32_t source = vavodo_arg(0), destination = vavodo_arg(3), d = device();
    uint32_t rects = vavodo_arg(1), points = vavodo_arg(4);
    if (vavodo_arg(2) == 0) vavodo_set_arg(2, 1);
    const uint32_t count = vavodo_arg(2);

    const uint32_t format = rd32(source + kFormat), code = (format >> 8) & 0xFF;
    const uint32_t entry = rd8(kFormatFlags + code), bpp = (entry >> 3) & 7;
    uint32_t source_pitch = pitch_of(source, 0x001176A1);
    uint32_t destination_pitch = pitch_of(destination, 0x001176A2);
    const bool run = (entry & 1) != 0 || code == 12 || code == 14 || code == 15;

    uint32_t colour, run_width = 0, run_rows = 0;
    const uint32_t fixed_colour = rd32(d + kCopyColourFormat);
    if (run) {
        vavodo_call_args(sub_00117520, 0x001176A3, {source});
        const uint32_t bytes = g_eax;
        if (bytes < kOneRowBelow) {
            run_width = bytes;
            run_rows = 1;
            source_pitch = destination_pitch = (bytes + 63) & 0x3FC0;
        } else {
            run_width = kRowBytes;
            run_rows = bytes >> 12;
            source_pitch = destination_pitch = kRowBytes;
        }
        if (fixed_colour != 0) {
            colour = fixed_colour;
            run_width = vavodo_div32u(run_width, bpp, 0x001176A4);
        } else {
            colour = 1;  // bytes
        }
    } else if (fixed_colour != 0) {
        colour = fixed_colour;
    } else {
        colour = bpp == 1 ? 1 : bpp == 2 ? 4 : 10;
    }

    PushWords w = PushWords::checked(0x001176A5);
    w(0x00086308)(rd32(source + kData))(rd32(destination + kData));
    w(0x00086300)(colour)((destination_pitch << 16) | (source_pitch & 0xFFFF)).store();

    const uint32_t mark = g_esp;
    const uint32_t local_rects = vavodo_locals(kBatch * kRectBytes, 4);
    const uint32_t local_points = vavodo_locals(kBatch * kPointBytes, 4);
    uint32_t remaining = count;
    do {
        const uint32_t k = remaining < kBatch ? remaining : kBatch;
        remaining -= k;
        uint32_t batch_rects = rects;
        if (rects != 0) {
            rects += kBatch * kRectBytes;
        } else {
            batch_rects = local_rects;
            const uint32_t size = rd32(source + kSize);
            uint32_t width, height;
            if ((entry & 1) == 0) {
                width = (size & 0xFFF) + 1;
                height = ((size >> 12) & 0xFFF) + 1;
            } else {
                width = 1u << ((format >> 20) & 0xF);
                height = 1u << ((format >> 24) & 0xF);
            }
            for (uint32_t i = 0; i < k; i++) put_rect(local_rects + kRectBytes * i, 0, 0, width, height);
        }
        uint32_t batch_points = points;
        if (points != 0) {
            points += kBatch * kPointBytes;
        } else {
            batch_points = local_points;
            for (uint32_t i = 0; i < k; i++) {
                wr32(local_points + kPointBytes * i, rd32(batch_rects + kRectBytes * i));
                wr32(local_points + kPointBytes * i + 4, rd32(batch_rects + kRectBytes * i + 4));
            }
        }
        if (run)
            for (uint32_t i = 0; i < k; i++) put_rect(batch_rects + kRectBytes * i, 0, 0, run_width, run_rows);
        vavodo_call_args(sub_001175F0, 0x001176A6, {k, batch_rects, batch_points});
    } while (remaining != 0);
    vavodo_locals_release(mark);

    const uint32_t now = rd32(d + kNextTime);
    stamp(source, now);
    stamp(destination, now);
    vavodo_ret(20);
}
