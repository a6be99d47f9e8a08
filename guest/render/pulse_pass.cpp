// The pulse effect's frame: spots spawned at a steady rate at random screen
// places, aged and retired, and drawn as drops on a lens: the frame copied
// small into texture A, each spot cut into it with the ring texture, and A
// laid back over the screen. All four take no stack arguments but the pass
// (view), and pop nothing.
#include "guest/feedback/distortion.h"
#include "guest/feedback/distortion_steps.h"
#include "guest/render/screen_pass.h"
#include "runtime/vavodo.h"

using namespace render;
using namespace render::screen_pass;
using feedback::PulseEffect;
using feedback::PulseEntry;

namespace {

using Q = PulseEffect;
using V = ScreenVertex;

constexpr uint32_t kHalfConst = 0x0018AC34;     // f32: the width factor h
constexpr uint32_t kOffsetFactor = 0x00170620;  // f32: a spot's left edge per pixel of width
constexpr uint32_t kJitterPeriod = 0x00170634;  // f32 seconds
constexpr uint32_t kAlphaScale = 0x00170458;    // f32: fade to an alpha byte
constexpr uint32_t kQuadBytes = 4 * V::kTexturedBytes;
// The frame below the return address: the saved registers, the spot's
// values, the drawn frame's texture header and the quads of 100 spots.
constexpr uint32_t kFrameBytes = 0x2C00, kProbeBytes = 0x2BF0;
constexpr uint32_t kHeaderAt = 0x2C, kQuadsAt = 0x40;
constexpr uint32_t kWhite = 0x00FFFFFF;

int32_t ring_next(int32_t k) { return (k + 1) % static_cast<int32_t>(Q::kSlots); }

// The indices the walks run between; outside the ring they would never meet.
bool ring_indices_valid() {
    const uint32_t read = rd32(Q::kReadIndex), write = rd32(Q::kWriteIndex);
    if (read < Q::kSlots && write < Q::kSlots) return true;
    VAVODO_LOG_ONCE("[PULSE] ring indices %d, %d outside the queue\n", static_cast<int32_t>(read),
                    static_cast<int32_t>(write));
    return false;
}

void quad(uint32_t at, const float (&corners)[4][4], uint32_t colour) {
    for (uint32_t k = 0; k < 4; k++)
        textured_vertex(at + V::kTexturedBytes * k, corners[k][0], corners[k][1], colour, corners[k][2],
                        corners[k][3]);
}

// One spot's quad at `at` from entry k; A is the stretch factor of the frame,
// wb and hb the ring texture's size.
void spot_quad(uint32_t at, uint32_t entry, double a, double wb, double hb, float age_scale) {
    const double one = rdf(feedback::kUnitConst), h = rdf(kHalfConst);
    const double t = static_cast<double>(rdf(entry + PulseEntry::kAge)) * age_scale;
    const float fade = vavodo_f32(one - t * t);
    const int32_t size = static_cast<int32_t>(rd32(entry + PulseEntry::kSize));
    const int32_t s = feedback::truncated(size * (h * (one + t * t)), 0x00022049);
    const float q = vavodo_f32(one + a * t);
    const float width = vavodo_f32(static_cast<double>(s));
    const float hgt = vavodo_f32(q * (static_cast<double>(rdf(Q::kHeightFactor)) * width));
    double du = static_cast<double>(rdf(kOffsetFactor)) * width;
    double dv = h * (width * (q - one)) - h * hgt;
    if (rdf(Q::kJitterTimer) > rdf(kJitterPeriod)) {
        const uint32_t b1 = random_next(rd32(Q::kJitterSeed)), b2 = random_next(b1);
        wr32(Q::kJitterSeed, b2);
        wr32(Q::kJitterTimer, 0);
        du += static_cast<int32_t>(b1 % 3) - 1;
        dv += static_cast<int32_t>(b2 % 3) - 1;
    }
    const float x0 = vavodo_f32(static_cast<int32_t>(rd32(entry + PulseEntry::kX)) + du);
    const double y0 = static_cast<int32_t>(rd32(entry + PulseEntry::kY)) + dv;
    const double x1 = static_cast<double>(width) + x0, y1 = static_cast<double>(hgt) + y0;
    const uint32_t alpha = static_cast<uint32_t>(feedback::truncated(static_cast<double>(fade) * rdf(kAlphaScale),
                                                                     0x00022144));
    const float fx0 = x0, fy0 = vavodo_f32(y0), fx1 = vavodo_f32(x1), fy1 = vavodo_f32(y1);
    const float fwb = vavodo_f32(wb), fhb = vavodo_f32(hb);
    quad(at, {{fx0, fy0, 0, 0}, {fx0, fy1, 0, fhb}, {fx1, fy1, fwb, fhb}, {fx1, fy0, fwb, 0}}, alpha << 24 | kWhite);
}

void spot_blend(uint32_t mask, uint32_t equation, uint32_t source, uint32_t destination, uint32_t ra) {
    write_render_state(kMethodColourWriteMask, mask, kColourWriteMask, ra);
    write_render_state(kMethodBlendEquation, equation, kBlendEquation, ra + 1);
    write_render_state(kMethodBlendSource, source, kBlendSource, ra + 2);
    write_render_state(kMethodBlendDestination, destination, kBlendDestination, ra + 3);
}

}  // namespace

// The pass (view): the view's second camera row kept, spawns for the time
// that passed, then ageing and, with live entries, the draw.
void sub_00022550() {
    const uint32_t view = vavodo_arg(0);
    g_ecx = view;
    vavodo_call(sub_0004EB10, 0x00022551);
    const uint32_t m = g_eax;
    wr32(Q::kViewRow, rd32(m + 0x10));
    wr32(Q::kViewRow + 4, rd32(m + 0x14));
    wr32(Q::kViewRow + 8, rd32(m + 0x18));
    wr32(Q::kViewRowW, 0);
    const double zero = rdf(feedback::kZeroConst);
    if (rdf(m + 0x18) < zero) wr32(Q::kViewRow + 8, 0);
    wrf(Q::kRunningTime, vavodo_f32(static_cast<double>(rdf(Q::kRunningTime)) + rdf(feedback::kFrameSeconds)));

    if (rdf(Q::kRate) > zero) {
        const float interval = vavodo_f32(static_cast<double>(rdf(Q::kLifetime)) / rdf(Q::kRate));
        while (static_cast<double>(rdf(Q::kRunningTime)) - rdf(Q::kLastSpawn) >= interval) {
            if (rdf(Q::kViewRow + 8) >= rdf(feedback::kZeroConst)) vavodo_call(sub_000224C0, 0x00022552);
            const float last = rdf(Q::kLastSpawn);
            const float next = vavodo_f32(static_cast<double>(last) + interval);
            wrf(Q::kLastSpawn, next);
            // An interval that no longer moves the spawn time would spawn forever.
            if (!(next > last)) {
                VAVODO_LOG_ONCE("[PULSE] spawn interval %g does not advance the spawn time\n", interval);
                break;
            }
        }
    } else {
        wr32(Q::kLastSpawn, rd32(Q::kRunningTime));
    }

    if (rd32(Q::kWriteIndex) != rd32(Q::kReadIndex)) {
        vavodo_call(sub_00021D90, 0x00022553);
        if (static_cast<int32_t>(rd32(Q::kLiveCount)) > 0) {
            vavodo_jump(sub_00021E10);
            return;
        }
    }
    vavodo_ret();
}

// Spawns one entry: a random place on the 640x480 screen scaled to texture
// A and a size of 8 to 23.
void sub_000224C0() {
    const uint32_t a1 = random_next(rd32(Q::kSpawnSeed)), a2 = random_next(a1), a3 = random_next(a2);
    wr32(Q::kSpawnSeed, a3);
    const int32_t x = static_cast<int32_t>(a1 % 640), y = static_cast<int32_t>(a2 % 480);
    const uint32_t size = (a3 & 15) + 8;
    const int32_t ys = feedback::truncated(y * static_cast<double>(rdf(Q::kScaleY)), 0x00022528);
    const int32_t xs = feedback::truncated(x * static_cast<double>(rdf(Q::kScaleX)), 0x00022538);
    vavodo_call_cdecl(sub_00021AA0, 0x0002253E, {static_cast<uint32_t>(xs), static_cast<uint32_t>(ys), size});
    vavodo_ret();
}

// Ages every live entry by the frame time and retires those older than the
// lifetime (they form a prefix from the read index).
void sub_00021D90() {
    if (rd32(Q::kReadIndex) == rd32(Q::kWriteIndex) || !ring_indices_valid()) {
        vavodo_ret();
        return;
    }
    const float dt = rdf(feedback::kFrameSeconds);
    const int32_t write = static_cast<int32_t>(rd32(Q::kWriteIndex));
    int32_t read = static_cast<int32_t>(rd32(Q::kReadIndex));
    int32_t live = static_cast<int32_t>(rd32(Q::kLiveCount));
    for (int32_t k = read; k != write; k = ring_next(k)) {
        const uint32_t age = Q::entry(static_cast<uint32_t>(k)) + PulseEntry::kAge;
        const double sum = static_cast<double>(rdf(age)) + dt;
        wrf(age, vavodo_f32(sum));
        if (sum > rdf(Q::kLifetime)) {
            read = ring_next(read);
            live--;
        }
    }
    wr32(Q::kLiveCount, static_cast<uint32_t>(live));
    wr32(Q::kReadIndex, static_cast<uint32_t>(read));
    vavodo_ret();
}

// The draw: the frame into texture A, the spots cut into it with the ring,
// A over the frame. Nothing is drawn without both textures.
void sub_00021E10() {
    if (rd32(Q::kTextureA) == 0 || rd32(Q::kTextureB) == 0) {
        VAVODO_LOG_ONCE("[DISTORT] no screen-copy texture\n");
        vavodo_ret();
        return;
    }
    const uint32_t entry_esp = g_esp;
    g_eax = kProbeBytes;
    vavodo_call(sub_000FF900, 0x00021E1A);
    g_esp = entry_esp - kProbeBytes;
    for (uint32_t r : {g_ebx, g_ebp, g_esi, g_edi}) vavodo_push32(r);
    const uint32_t frame = entry_esp - kFrameBytes;
    const uint32_t header = frame + kHeaderAt, quads = frame + kQuadsAt;

    const float age_scale = vavodo_f32(static_cast<double>(rdf(feedback::kUnitConst)) / rdf(Q::kLifetime));
    wrf(Q::kJitterTimer, vavodo_f32(static_cast<double>(rdf(Q::kJitterTimer)) + rdf(feedback::kFrameSeconds)));
    reset_state(0x00021E11);
    vertex_shader(kVsScreenTextured, 0x00021E12);
    depth_off(0x00021E13);
    no_culling(0x00021E15);
    d3d::raise_dirty(1);
    clamped_stage0(2);
    vavodo_call_cdecl(sub_000E0490, 0x00021E16, {rd32(Q::kSurfaceA), 0});
    vavodo_call_cdecl(sub_000E0560, 0x00021E17, {header});
    bind_stage0(header, 0x00021E18);
    const float wa = vavodo_f32(static_cast<int32_t>(rd32(Q::kWidthA)));
    const float ha = vavodo_f32(static_cast<int32_t>(rd32(Q::kHeightA)));
    quad(quads, {{0, 0, 0, 0}, {0, ha, 0, 480}, {wa, 0, 640, 0}, {wa, ha, 640, 480}}, kWhite);
    draw(kTriangleStrip, 4, quads, V::kTexturedBytes, 0x00021E19);

    if (rd32(Q::kReadIndex) != rd32(Q::kWriteIndex) && ring_indices_valid()) {
        const double one = rdf(feedback::kUnitConst);
        const double a = (static_cast<double>(rdf(Q::kStretchGain)) - one) * (one - rdf(Q::kViewRow + 8));
        const double wb = static_cast<int32_t>(rd32(Q::kWidthB)), hb = static_cast<int32_t>(rd32(Q::kHeightB));
        const int32_t write = static_cast<int32_t>(rd32(Q::kWriteIndex));
        uint32_t at = quads;
        for (int32_t k = static_cast<int32_t>(rd32(Q::kReadIndex));;) {
            spot_quad(at, Q::entry(static_cast<uint32_t>(k)), a, wb, hb, age_scale);
            k = ring_next(k);
            at += kQuadBytes;
            if (k == write) break;
        }
    }

    // Four vertices per live entry; never more than the buffer holds.
    uint32_t live = rd32(Q::kLiveCount);
    if (live > Q::kSlots) {
        VAVODO_LOG_ONCE("[PULSE] live count %d drawn as %u\n", static_cast<int32_t>(live), Q::kSlots);
        live = Q::kSlots;
    }
    bind_stage0(rd32(Q::kTextureB), 0x00021E1B);
    write_render_state(kMethodBlendEnable, 1, kBlendEnable, 0x00021E1C);
    write_render_state(kMethodAlphaTestEnable, 1, kAlphaTestEnable, 0x00021E1D);
    write_render_state(kMethodAlphaFunction, 0x204, kAlphaFunction, 0x00021E1E);
    write_render_state(kMethodAlphaReference, 0, kAlphaReference, 0x00021E1F);
    spot_blend(0x00010101, 0x800B, 0x302, 1, 0x00021E20);
    draw(kQuadList, 4 * live, quads, V::kTexturedBytes, 0x00021E24);
    spot_blend(0x01000000, 0x8006, 0x302, 0, 0x00021E25);
    draw(kQuadList, 4 * live, quads, V::kTexturedBytes, 0x00021E29);
    write_render_state(kMethodColourWriteMask, 0x01010101, kColourWriteMask, 0x00021E2A);
    vavodo_call_cdecl(sub_000E0490, 0x00021E2B, {0, 0});
    bind_stage0(rd32(Q::kTextureA), 0x00021E2C);
    write_render_state(kMethodBlendSource, 0x302, kBlendSource, 0x00021E2D);
    write_render_state(kMethodBlendDestination, 0x303, kBlendDestination, 0x00021E2E);
    write_render_state(kMethodBlendEquation, 0x8006, kBlendEquation, 0x00021E2F);
    quad(quads, {{0, 0, 0, 0}, {0, 480, 0, ha}, {640, 0, wa, 0}, {640, 480, wa, ha}}, 0xFFFFFFFF);
    draw(kTriangleStrip, 4, quads, V::kTexturedBytes, 0x00021E30);
    bind_stage0(0, 0x00021E31);

    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebp = vavodo_pop32();
    g_ebx = vavodo_pop32();
    g_esp = entry_esp;
    vavodo_ret();
}
