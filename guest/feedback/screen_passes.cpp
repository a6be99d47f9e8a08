// The screen distortion pass (copy the screen under the live patches into
// the screen-copy texture, draw each patch as a textured grid, empty the
// list) and the pulse effect's producer, parameters and set-up with its
// soft-disc texture.
#include "guest/feedback/distortion.h"
#include "guest/feedback/distortion_steps.h"
#include "runtime/vavodo.h"

using namespace feedback;

namespace {

using Q = PulseEffect;

constexpr uint32_t kVertexShaderTextured = 38;
constexpr uint32_t kDepthWriteMethod = 0x0004035C;
constexpr uint32_t kDepthWriteState = 0x00124490;
constexpr uint32_t kStage0Address = 0x00124190;  // u, v, w, then magnification, minification, mip filter
constexpr uint32_t kDirtyWord = 0x0012418C;
constexpr uint32_t kClamp = 3, kLinear = 2;

constexpr uint32_t kLifetimeFloor = 0x00170638;    // f64: shorter lifetimes are lifted
constexpr uint32_t kLifetimeLifted = 0x0018AC68;   // f32: to this
constexpr uint32_t kDiscGain = 0x001705A4, kDiscHalf = 0x0018AC34, kDiscFrequency = 0x0017062C;

// Keeps, among the first `count` rectangles, those with right > left and
// bottom > top, moving them and their points to the front; their number.
uint32_t drop_empty_rectangles(uint32_t rects, uint32_t points, uint32_t count) {
    uint32_t kept = 0;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t rect = rects + ScreenRect::kBytes * k;
        const int32_t left = static_cast<int32_t>(rd32(rect + ScreenRect::kLeft));
        const int32_t top = static_cast<int32_t>(rd32(rect + ScreenRect::kTop));
        const int32_t right = static_cast<int32_t>(rd32(rect + ScreenRect::kRight));
        const int32_t bottom = static_cast<int32_t>(rd32(rect + ScreenRect::kBottom));
        if (right <= left || bottom <= top) continue;
        if (kept != k) {
            for (uint32_t w = 0; w < ScreenRect::kBytes; w += 4) wr32(rects + ScreenRect::kBytes * kept + w, rd32(rect + w));
            for (uint32_t w = 0; w < ScreenPoint::kBytes; w += 4)
                wr32(points + ScreenPoint::kBytes * kept + w, rd32(points + ScreenPoint::kBytes * k + w));
        }
        kept++;
    }
    return kept;
}

// One texel of the soft disc: grey n, n, n and opaque inside the rim, clear
// on and outside it (and for a NaN distance).
uint32_t disc_texel(double u, double v_squared, double one, uint32_t ra) {
    const double r = std::sqrt(u * u + v_squared);
    if (!(r < one)) return 0;
    const double h = rdf(kDiscHalf);
    const uint32_t n = static_cast<uint32_t>(
                           truncated(rdf(kDiscGain) * (h - h * rc_cos(2.0 * r * rdf(kDiscFrequency))), ra)) &
                       0xFF;
    return n | n << 8 | n << 16 | 0xFF000000u;
}

// Texture A and the ring texture B in the drawn frame buffer's format, B
// filled with the soft disc. A creation that fails leaves its word 0 and
// the passes draw nothing.
void create_pulse_textures() {
    const uint32_t mark = g_esp;
    const uint32_t lock = vavodo_locals(68, 4), record = lock + 0x0C, desc = lock + 0x24;
    vavodo_call_cdecl(sub_000E04D0, 0x00021B44, {record});
    vavodo_call_args(sub_00118A50, 0x00021B45, {record, desc});
    const uint32_t format = rd32(desc);
    vavodo_call_args(sub_00118870, 0x00021B46, {rd32(Q::kWidthA), rd32(Q::kHeightA), 1, 1, 0, format, 3});
    const uint32_t texture_a = g_eax;
    wr32(Q::kTextureA, texture_a);
    if (texture_a != 0) {
        vavodo_call_args(sub_00118950, 0x00021B47, {texture_a, 0});
        wr32(Q::kSurfaceA, g_eax);
    }
    const int32_t width = static_cast<int32_t>(rd32(Q::kWidthB)), height = static_cast<int32_t>(rd32(Q::kHeightB));
    vavodo_call_args(sub_00118870, 0x00021C7A,
                     {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 1, 0, format, 3});
    const uint32_t texture_b = g_eax;
    wr32(Q::kTextureB, texture_b);
    if (texture_a == 0 || texture_b == 0) VAVODO_LOG_ONCE("[DISTORT] no screen-copy texture\n");
    if (texture_b != 0) {
        vavodo_call_args(sub_001189A0, 0x00021B48, {texture_b, 0, lock, 0, 0});
        uint32_t texel = rd32(lock + 4);
        const double one = rdf(kUnitConst);
        const double column_divisor = vavodo_f32(static_cast<double>(width - 1));
        uint32_t ra = 0x00021B49;
        for (int32_t y = 0; y < height; y++) {
            const double v = (2.0 * y + one) / (height - 1) - one;
            for (int32_t x = 0; x < width; x++, texel += 4) {
                const double u = (2.0 * x + one) / column_divisor - one;
                wr32(texel, disc_texel(u, v * v, one, ra));
            }
        }
    }
    vavodo_locals_release(mark);
}

}  // namespace

// cdecl (view): the distortion pass. The wobble always steps; with live
// patches and a screen-copy texture the screen under them is copied and
// each patch drawn; the list is then emptied.
void sub_00021970() {
    const uint32_t view = vavodo_arg(0);
    vavodo_call_cdecl(sub_00020790, 0x00021971, {rd32(kFrameSeconds)});
    wrf(ScreenDistortion::kViewDepth, vavodo_f32(static_cast<double>(rdf(view + 8)) - rdf(kUnitConst)));
    const uint32_t count = rd32(ScreenDistortion::kCount);
    if (count == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t texture = rd32(ScreenDistortion::kTexture);
    if (texture == 0) {
        VAVODO_LOG_ONCE("[DISTORT] no screen-copy texture\n");
        wr32(ScreenDistortion::kCount, 0);
        vavodo_ret();
        return;
    }

    const uint32_t mark = g_esp;
    const uint32_t rects = vavodo_locals(ScreenRect::kBytes * ScreenDistortion::kPatchSlots +
                                             ScreenPoint::kBytes * ScreenDistortion::kPatchSlots + 24,
                                         4);
    const uint32_t points = rects + ScreenRect::kBytes * ScreenDistortion::kPatchSlots;
    const uint32_t record = points + ScreenPoint::kBytes * ScreenDistortion::kPatchSlots;
    vavodo_call_cdecl(sub_00021510, 0x00021972, {rects, points, view});
    vavodo_call_cdecl(sub_000E04D0, 0x00021973, {record});
    const uint32_t kept = drop_empty_rectangles(rects, points, count);
    if (kept != 0)
        vavodo_call_args(sub_001176A0, 0x00021974, {record, rects, kept, rd32(ScreenDistortion::kSurface), points});

    vavodo_call(sub_000E1DE0, 0x00021975);
    vavodo_call_cdecl(sub_000E2000, 0x00021976, {kVertexShaderTextured});
    g_ecx = kDepthWriteMethod;
    g_edx = 0;
    vavodo_call(sub_00114AF0, 0x00021977);
    wr32(kDepthWriteState, 0);
    vavodo_call_args(sub_00114F20, 0x00021978, {0});
    for (uint32_t k = 0; k < 3; k++) wr32(kStage0Address + 4 * k, kClamp);
    wr32(kStage0Address + 12, kLinear);
    wr32(kStage0Address + 16, kLinear);
    wr32(kStage0Address + 20, 0);
    wr32(kDirtyWord, rd32(kDirtyWord) | 1);
    vavodo_call_args(sub_00117AD0, 0x00021979, {0, texture});
    for (int32_t i = 0; i < static_cast<int32_t>(rd32(ScreenDistortion::kCount)); i++)
        vavodo_call_cdecl(sub_000207F0, 0x0002197A,
                          {static_cast<uint32_t>(kScreenWidth), static_cast<uint32_t>(kScreenHeight), 0, 0,
                           ScreenDistortion::patch(static_cast<uint32_t>(i)), view});
    vavodo_call_args(sub_00117AD0, 0x0002197B, {0, 0});
    wr32(ScreenDistortion::kCount, 0);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// cdecl (x, y, size): queues a pulse unless the ring is full; eax = the new
// live count, or the refused next index.
void sub_00021AA0() {
    const uint32_t write = rd32(Q::kWriteIndex);
    if (write >= Q::kSlots) {
        VAVODO_LOG_ONCE("[PULSE] write index %u outside the queue\n", write);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t next = (write + 1) % Q::kSlots;
    if (next == rd32(Q::kReadIndex)) {
        g_eax = next;
        vavodo_ret();
        return;
    }
    const uint32_t entry = Q::entry(write);
    wr32(entry + PulseEntry::kX, vavodo_arg(0));
    wr32(entry + PulseEntry::kY, vavodo_arg(1));
    wr32(entry + PulseEntry::kSize, vavodo_arg(2));
    wr32(entry + PulseEntry::kAge, 0);
    wr32(Q::kWriteIndex, next);
    g_eax = rd32(Q::kLiveCount) + 1;
    wr32(Q::kLiveCount, g_eax);
    vavodo_ret();
}

// cdecl (rate, lifetime, gain): a lifetime below the floor is lifted (a NaN
// is kept).
void sub_00021B00() {
    wr32(Q::kRate, vavodo_arg(0));
    const float lifetime = vavodo_argf(1);
    wr32(Q::kLifetime, lifetime < rdd(kLifetimeFloor) ? rd32(kLifetimeLifted) : vavodo_arg(1));
    wr32(Q::kStretchGain, vavodo_arg(2));
    vavodo_ret();
}

// cdecl: the pulse set-up. Empties the queue, resets the parameters,
// publishes three as debug values and, the first time, makes the textures.
void sub_00021B40() {
    wr32(Q::kWriteIndex, 0);
    wr32(Q::kReadIndex, 0);
    for (uint32_t k = 0; k < Q::kSlots; k++) {
        wr32(Q::entry(k) + PulseEntry::kX, 0);
        wr32(Q::entry(k) + PulseEntry::kY, 0);
        wr32(Q::entry(k) + PulseEntry::kAge, 0);
    }
    wr32(Q::kRate, 0);
    wr32(Q::kRunningTime, 0);
    wr32(Q::kLastSpawn, 0);
    wr32(Q::kLifetime, kOneBits);
    wr32(Q::kLiveCount, 0);
    wr32(Q::kJitterTimer, 0);
    vavodo_call_cdecl(sub_000E4DC0, 0x00021B41,
                      {0x00170668, Q::kRate, vavodo_bits(0.0f), vavodo_bits(60.0f), vavodo_bits(1.0f)});
    vavodo_call_cdecl(sub_000E4DC0, 0x00021B42,
                      {0x00170654, Q::kLifetime, vavodo_bits(0.1f), vavodo_bits(3.0f), vavodo_bits(0.1f)});
    vavodo_call_cdecl(sub_000E4DC0, 0x00021B43,
                      {0x00170640, Q::kStretchGain, vavodo_bits(1.0f), vavodo_bits(10.0f), vavodo_bits(1.0f)});
    if (rd8(Q::kCreated) == 0) {
        wr8(Q::kCreated, 1);
        create_pulse_textures();
    }
    vavodo_ret();
}
