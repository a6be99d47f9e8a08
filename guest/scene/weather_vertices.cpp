// The weather's vertex builders: the drop list as line streaks or point
// sprites, the splashes as rings of points, each list drawn with one call.
#include "guest/scene/weather.h"
#include "runtime/vavodo.h"

namespace {

using scene::WeatherDrop;
using scene::WeatherImage;
using scene::WeatherSplash;
using scene::WeatherState;

constexpr uint32_t kLineList = 2;
constexpr uint32_t kPointList = 1;
// A streak vertex is three floats and a colour; a point vertex has a size word between them, hence
// the 4 bytes more.
constexpr uint32_t kStreakVertexBytes = 16;
constexpr uint32_t kPointVertexBytes = 20;
// What the set-up's buffers hold.
constexpr uint32_t kStreakDrops = 1536;
// The splash limit counts points, 128 splashes times 8, while the streak and sprite limits count
// drops.
constexpr uint32_t kSplashPoints = 1024;
constexpr uint32_t kSprites = 128;
// These are the bits of 0.7071, slightly below the closest float to the true root, so computing
// the value would give a different word.
constexpr uint32_t kHalfRootTwo = 0x3F350481;

// A channel as the guest makes it: the low byte of trunc(v x scale).
uint32_t channel_of(double v, uint32_t return_address) {
    // The product is truncated, not rounded, and the mask keeps a value past 255 from spilling
    // into the next channel: 256 would wrap to 0. With a scale of 255, 0.5 becomes 127.
    vavodo_fpush(v * rdf(WeatherImage::kColourScale));
    vavodo_call(sub_000FF7BC, return_address);
    return g_eax & 0xFF;
}

uint32_t channel(uint32_t value_word, uint32_t return_address) {
    return channel_of(rdf(value_word), return_address);
}

// 0xAARRGGBB, converted red, alpha, green, blue.
uint32_t streak_colour(uint32_t alpha_word, uint32_t ra) {
    // The four conversions use ra to ra + 3, so a streak's head takes 0x0004BC21 to 0x0004BC24 and
    // its tail starts at 0x0004BC25.
    const uint32_t r = channel(WeatherState::kRed, ra);
    const uint32_t a = channel(alpha_word, ra + 1);
    const uint32_t g = channel(WeatherState::kGreen, ra + 2);
    const uint32_t b = channel(WeatherState::kBlue, ra + 3);
    return a << 24 | r << 16 | g << 8 | b;
}

void write_point(uint32_t at, float x, float y, float z, uint32_t size_word, uint32_t colour) {
    wrf(at + 0, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
    // The size is passed as an address and copied as bits, so it never goes through a float
    // conversion.
    wr32(at + 12, rd32(size_word));
    wr32(at + 16, colour);
}

// The walk's bound: the used count, re-read after every element, but never
// past what the vertex buffer holds.
bool more(uint32_t i, uint32_t used_word, uint32_t room) {
    // The signed comparison ends the walk at once for a negative count.
    if (static_cast<int32_t>(i) >= static_cast<int32_t>(rd32(used_word))) return false;
    if (i < room) return true;
    // Reached only when the count exceeds the room; the message appears once and the remaining
    // particles are left out of the draw.
    VAVODO_LOG_ONCE("[WEATHER] %d particles do not fit a buffer of %u\n", static_cast<int32_t>(rd32(used_word)), room);
    return false;
}

}  // namespace

// (view): the drops as line streaks; pops 0.
void sub_0004BC20() {
    if (rd32(WeatherState::kDrops.used) == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t base = rd32(WeatherState::kDrops.base), buffer = rd32(WeatherState::kStreakBuffer);
    uint32_t i = 0;
    for (; more(i, WeatherState::kDrops.used, kStreakDrops); i++) {
        // Element and vertices share the index: drop 3 is read at base + 144 and written at buffer
        // + 96.
        const uint32_t e = base + WeatherDrop::kBytes * i, v = buffer + 2 * kStreakVertexBytes * i;
        const uint32_t pos = e + WeatherDrop::kPosition, dir = e + WeatherDrop::kDirection;
        // The stored position never moves; t is the distance travelled so far, and each frame's
        // place is worked out afresh from it.
        const double t = static_cast<double>(rdf(e + WeatherDrop::kSpeed)) * rdf(e + WeatherDrop::kAge);
        const float ox = vavodo_f32(rdf(dir) * t), oy = vavodo_f32(rdf(dir + 4) * t);
        const float z0 = vavodo_f32(rdf(pos + 8) + rdf(dir + 8) * t);
        const float x0 = rdf(pos) + ox, y0 = rdf(pos + 4) + oy;
        // The second vertex lies one direction vector further on, so the streak's length does not
        // depend on speed. From height 30 with z -1, speed 20 and age 0.5, t is 10 and the streak
        // runs from 20 to 19.
        const float x1 = rdf(dir) + x0, y1 = rdf(dir + 4) + y0, z1 = z0 + rdf(dir + 8);
        wrf(v + 0, x0);
        wrf(v + 4, y0);
        wrf(v + 8, z0);
        wr32(v + 12, streak_colour(WeatherState::kDropHeadAlpha, 0x0004BC21));
        wrf(v + 16, x1);
        wrf(v + 20, y1);
        wrf(v + 24, z1);
        wr32(v + 28, streak_colour(WeatherState::kDropTailAlpha, 0x0004BC25));
    }
    // After the loop i is the number of drops written, also when the buffer's limit cut the walk
    // short, so the draw covers just the filled vertices.
    vavodo_call_args(sub_001181A0, 0x0004BC29, {kLineList, 2 * i, buffer, kStreakVertexBytes});
    vavodo_ret();
}

// (view): each splash as a ring of points turned three eighths of a turn
// apart; pops 0.
void sub_0004BDE0() {
    if (rd32(WeatherState::kSplashes.used) == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t ring = WeatherState::kSplashRing;
    // Bit 0 of the guard marks the matrix as built; the first call with splashes fills it and
    // later ones reuse it, with the guard's other bits kept.
    if ((rd32(WeatherState::kSplashRingGuard) & 1) == 0) {
        wr32(WeatherState::kSplashRingGuard, rd32(WeatherState::kSplashRingGuard) | 1);
        // The rows turn x and y by three eighths of a turn and leave z alone. As 3 and 8 share no
        // factor, eight steps reach eight different directions; four steps land at 3, 6, 1 and 4
        // eighths from the start.
        const uint32_t rows[16] = {scene::negated(kHalfRootTwo), scene::negated(kHalfRootTwo), 0, 0,
                                   kHalfRootTwo, scene::negated(kHalfRootTwo), 0, 0,
                                   0, 0, scene::kOneBits, 0,
                                   0, 0, 0, scene::kOneBits};
        for (uint32_t w = 0; w < 16; w++) wr32(ring + 4 * w, rows[w]);
    }
    const uint32_t mark = g_esp;
    const uint32_t in = vavodo_locals(16, 4), out = vavodo_locals(16, 4);
    const uint32_t base = rd32(WeatherState::kSplashes.base), buffer = rd32(WeatherState::kSplashBuffer);
    uint32_t total = 0;
    for (uint32_t i = 0; more(i, WeatherState::kSplashes.used, kSplashPoints); i++) {
        const uint32_t e = base + WeatherSplash::kBytes * i;
        const double age = rdf(e + WeatherSplash::kAge);
        // The alpha moves in a straight line with age: with start 0.8 and a step of -2, age 0.1
        // gives 0.6. All points of one splash share the resulting colour.
        const uint32_t a = channel_of(rdf(WeatherState::kSplashStartAlpha) + age * rdf(WeatherState::kSplashAlphaStep),
                                      0x0004BDE1);
        const uint32_t r = channel(WeatherState::kRed, 0x0004BDE2);
        const uint32_t g = channel(WeatherState::kGreen, 0x0004BDE3);
        const uint32_t b = channel(WeatherState::kBlue, 0x0004BDE4);
        const uint32_t colour = a << 24 | r << 16 | g << 8 | b;
        // The offset is turned in this copy, so the element keeps its starting offset and the ring
        // does not spin from frame to frame.
        uint32_t o[3] = {rd32(e + WeatherSplash::kOffset), rd32(e + WeatherSplash::kOffset + 4),
                         rd32(e + WeatherSplash::kOffset + 8)};
        const int32_t points = static_cast<int32_t>(rd32(e + WeatherSplash::kPoints));
        for (int32_t j = 0; j < points; j++) {
            // The outer walk limits splashes, not points, so the room is checked again before
            // every vertex. The break leaves only this ring; any later splash stops here as well.
            if (total == kSplashPoints) {
                VAVODO_LOG_ONCE("[WEATHER] splash points past the buffer of %u\n", kSplashPoints);
                break;
            }
            wr32(in + 0, o[0]);
            wr32(in + 4, o[1]);
            wr32(in + 8, o[2]);
            wr32(in + 12, scene::kOneBits);
            // The turn comes before the write, so even a splash's first point is one step away
            // from its stored offset.
            vavodo_call_args(sub_000FF200, 0x0004BDE5, {out, in, ring});
            // The turned offset becomes the input of the next step, which is what spreads the
            // points around the ring.
            for (uint32_t c = 0; c < 3; c++) o[c] = rd32(out + 4 * c);
            // The radius is zero at age zero and grows with age, so a ring opens out from its
            // centre. As the offset's z stays positive, the points also rise while they spread.
            const double radius = age * rdf(e + WeatherSplash::kSpread);
            const float ox = rdf(out), oy = rdf(out + 4), oz = rdf(out + 8);
            write_point(buffer + kPointVertexBytes * total, vavodo_f32(rdf(e) + ox * radius),
                        vavodo_f32(oy * radius) + rdf(e + 4), vavodo_f32(oz * radius) + rdf(e + 8),
                        WeatherImage::kSplashPointSize, colour);
            total++;
        }
    }
    vavodo_locals_release(mark);
    // The vertex count is total rather than the number of splashes, since a splash may have 1, 4
    // or 8 points.
    vavodo_call_args(sub_001181A0, 0x0004BDE6, {kPointList, total, buffer, kPointVertexBytes});
    vavodo_ret();
}

// (view): the drops as opaque point sprites; pops 0.
void sub_0004C0B0() {
    if (rd32(WeatherState::kDrops.used) == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t base = rd32(WeatherState::kDrops.base), buffer = rd32(WeatherState::kSpriteBuffer);
    uint32_t i = 0;
    // The sprite buffer has one vertex per drop and room for 128, far fewer than the streak
    // buffer, so this builder fits only the lists of kind 1.
    for (; more(i, WeatherState::kDrops.used, kSprites); i++) {
        const uint32_t e = base + WeatherDrop::kBytes * i;
        const uint32_t pos = e + WeatherDrop::kPosition, dir = e + WeatherDrop::kDirection;
        const double t = static_cast<double>(rdf(e + WeatherDrop::kSpeed)) * rdf(e + WeatherDrop::kAge);
        const float x = vavodo_f32(rdf(dir) * t) + rdf(pos);
        const float y = vavodo_f32(rdf(dir + 4) * t) + rdf(pos + 4);
        const float z = vavodo_f32(rdf(pos + 8) + rdf(dir + 8) * t);
        const uint32_t r = channel(WeatherState::kRed, 0x0004C0B1);
        const uint32_t g = channel(WeatherState::kGreen, 0x0004C0B2);
        const uint32_t b = channel(WeatherState::kBlue, 0x0004C0B3);
        // The alpha is fixed at 0xFF, so the head and tail alphas have no effect on sprites; only
        // the colour words do.
        write_point(buffer + kPointVertexBytes * i, x, y, z, WeatherImage::kSpriteSize,
                    0xFF000000u | r << 16 | g << 8 | b);
    }
    vavodo_call_args(sub_001181A0, 0x0004C0B4, {kPointList, i, buffer, kPointVertexBytes});
    vavodo_ret();
}
