// The trail ribbons' frame: the update ages the points, asks the feeders
// for a new point once a period has passed and retires dead or unfed
// ribbons; the pass turns every live ribbon into one run of a single
// triangle strip (samples smoothed by Lagrange interpolation over up to
// four stored points, faded by age) and draws the whole buffer at once.
#include <bit>

#include "guest/render/render_state.h"
#include "guest/render/trails.h"
#include "runtime/vavodo.h"

using render::TrailPoint;
using render::TrailRecord;
using render::TrailRecords;
using render::TrailVertex;
using render::TrailVertexBuffer;

namespace {

constexpr uint32_t kOne = 0x0018AC38, kZero = 0x0018AC58;
constexpr uint32_t kFrameSeconds = 0x004B8BA0;
constexpr uint32_t kOneThirtieth = 0x3D088889;  // the t step of ribbons of four points or more
// Samples taken from one stored point before the pass moves on to the next older one. Eleven
// samples are ten steps, which matches the 10 * count - 10 steps counted in sub_00024C80.
constexpr uint32_t kSamplesPerSegment = 11;
constexpr uint32_t kMaxRulePoints = 4;

constexpr uint32_t kTrailShader = 39;
constexpr uint32_t kViewConstants = 96;
constexpr uint32_t kTriangleStrip = 6;

// The pass's frame: 0x94 bytes of locals above the three saved registers;
// the interpolation's output and the transposed matrix are handed out.
constexpr uint32_t kFrameLocals = 0x94;
// Offsets are taken less the 12 bytes of the three saved registers. The sample sits at 0x38 and
// takes 28 bytes up to the matrix at 0x54, whose 64 bytes end exactly at 0x94; growing either one
// means growing kFrameLocals.
constexpr uint32_t kSample = 0x44 - 12, kMatrix = 0x60 - 12;

// A record the pass and the update can walk: its newest point within it.
bool count_in_record(uint32_t rec, int32_t count) {
    // The count is compared as signed, so a word with its top bit set fails as negative. Callers
    // index point count - 1, which is why 0 is refused too.
    if (count >= 1 && count <= static_cast<int32_t>(TrailRecord::kMaxPoints)) return true;
    VAVODO_LOG_ONCE("[RENDER] trail record %08X holds %d points, outside 1 to %u: skipped\n", rec, count,
                    TrailRecord::kMaxPoints);
    return false;
}

// Only the low 32 bits of the conversion's result are kept.
int32_t truncate(double v, uint32_t ra) {
    vavodo_fpush(v);
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

// The colour word of a vertex between start colour s and end colour e at
// u, alpha faded by h.
uint32_t vertex_colour(uint32_t s, uint32_t e, float u, double h, uint32_t ra) {
    // s and e are guest addresses of four colour bytes, with alpha at byte 3. With kOne at 1.0,
    // alphas 200 and 100 at u = 0.25 blend to 175, and h = 0.5 makes that 87.5, stored as 87. Only
    // alpha takes the fade.
    const double v = rdf(kOne) - u;
    auto channel = [&](uint32_t byte) { return rd8(s + byte) * v + rd8(e + byte) * static_cast<double>(u); };
    // The four conversions use ra to ra + 3 as return addresses, so two calls of this function
    // need values at least four apart.
    const uint32_t a = static_cast<uint32_t>(truncate(channel(3) * h, ra)) & 0xFF;
    const uint32_t r = static_cast<uint32_t>(truncate(channel(0), ra + 1)) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(truncate(channel(1), ra + 2)) & 0xFF;
    const uint32_t b = static_cast<uint32_t>(truncate(channel(2), ra + 3)) & 0xFF;
    // Bytes 0, 1 and 2 of the record go to bits 16, 8 and 0, so the vertex word holds the first
    // and third channels in the opposite order to the record's own word.
    return a << 24 | r << 16 | g << 8 | b;
}

void write_vertex(uint32_t at, uint32_t position, uint32_t colour) {
    for (uint32_t w = 0; w < 3; w++) wr32(at + 4 * w, rd32(position + 4 * w));
    wr32(at + TrailVertex::kColour, colour);
}

void copy_vertex(uint32_t to, uint32_t from) {
    for (uint32_t w = 0; w < 4; w++) wr32(to + 4 * w, rd32(from + 4 * w));
}

}  // namespace

// The update: no arguments.
void sub_00024120() {
    const float dt = rdf(kFrameSeconds);
    // Counted afresh on each update; sub_00024C80 reads it to decide whether there is anything to
    // draw.
    wr32(render::kTrailLiveCount, 0);
    for (uint32_t i = 0; i < TrailRecords::kRecords; i++) {
        const uint32_t rec = TrailRecords::record(i);
        if (rd8(rec + TrailRecord::kActive) == 0) continue;
        const int32_t count = static_cast<int32_t>(rd32(rec + TrailRecord::kCount));
        if (!count_in_record(rec, count)) continue;
        const float newest = rdf(TrailRecord::point(rec, static_cast<uint32_t>(count - 1)));
        // The newest point is the youngest, so once it reaches the lifetime the whole ribbon has
        // expired. Clearing the active byte lets sub_00023F60 claim the record again.
        if (!(newest < rdf(rec + TrailRecord::kLifetime))) {
            wr8(rec + TrailRecord::kActive, 0);
            continue;
        }
        // A feeder must have set the fed byte since the last update. A released record no longer
        // matches its owner in sub_00023F60, so a later feed claims another record while this one
        // ages out.
        if (rd8(rec + TrailRecord::kFed) == 0) wr8(rec + TrailRecord::kReleased, 1);
        const float acc = vavodo_f32(static_cast<double>(rdf(rec + TrailRecord::kAccumulator)) + dt);
        wrf(rec + TrailRecord::kAccumulator, acc);
        const float period = rdf(render::kTrailPeriod);
        if (acc > period) {
            // Tells sub_00024410 to append its next sample; without it the sample overwrites the
            // newest point. However many periods have passed, one point is due.
            wr8(rec + TrailRecord::kPointDue, 1);
            const int32_t q = truncate(static_cast<double>(acc) / period, 0x00024121);
            // Removes the whole periods and keeps the remainder, so the timing does not drift:
            // 0.05 s against a period of 0.02 s gives q = 2 and leaves 0.01 s.
            wrf(rec + TrailRecord::kAccumulator, vavodo_f32(acc - static_cast<double>(rdf(render::kTrailPeriod)) * q));
        }
        for (int32_t p = 0; p < static_cast<int32_t>(rd32(rec + TrailRecord::kCount)) &&
                            p < static_cast<int32_t>(TrailRecord::kMaxPoints);
             p++) {
            const uint32_t age = TrailRecord::point(rec, static_cast<uint32_t>(p)) + TrailPoint::kAge;
            wrf(age, vavodo_f32(static_cast<double>(rdf(age)) + dt));
        }
        wr32(render::kTrailLiveCount, rd32(render::kTrailLiveCount) + 1);
        wr8(rec + TrailRecord::kFed, 0);
    }
    vavodo_ret();
}

// ecx record; (out, idx, t); pops 12: out's edges = the interpolant through
// points idx, idx - 1, ... at t; eax = out, edx = the points used.
void sub_00024200() {
    const uint32_t rec = g_ecx, out = vavodo_arg(0);
    const int32_t idx = static_cast<int32_t>(vavodo_arg(1));
    const float t = vavodo_argf(2);
    // The edges are summed in place below, so they must start at zero. Word 0 of out is not
    // written.
    for (uint32_t w = 1; w < 7; w++) wr32(out + 4 * w, 0);
    // Near the old end there are fewer points to use: idx 5 takes points 5, 4, 3 and 2, while idx
    // 1 takes only 1 and 0. Both tables are indexed by this n, in rows of four floats.
    const int32_t n = idx + 1 < static_cast<int32_t>(kMaxRulePoints) ? idx + 1 : static_cast<int32_t>(kMaxRulePoints);
    for (int32_t k = 0; k < n; k++) {
        double product = rdf(kOne);
        for (int32_t m = 0; m < n; m++)
            if (m != k) product = product * (static_cast<double>(t) - rdf(render::kLagrangeNodes + 16 * n + 4 * m));
        // The product holds the part of the Lagrange basis that depends on t; the table supplies
        // the constant factor for point k of n.
        const float weight = vavodo_f32(rdf(render::kLagrangeWeights + 16 * n + 4 * k) * product);
        const uint32_t p = TrailRecord::point(rec, static_cast<uint32_t>(idx - k));
        for (const uint32_t edge : {TrailPoint::kEdgeB, TrailPoint::kEdgeA})
            for (uint32_t c = 0; c < 3; c++) {
                const uint32_t at = out + edge + 4 * c;
                wrf(at, vavodo_f32(rdf(at) + static_cast<double>(weight) * rdf(p + edge + 4 * c)));
            }
    }
    g_eax = out;
    g_edx = static_cast<uint32_t>(n);
    vavodo_ret(12);
}

// cdecl (view, mirrored byte).
void sub_00024C80() {
    const uint32_t view = vavodo_arg(0);
    const bool mirrored = (vavodo_arg(1) & 0xFF) != 0;
    vavodo_frame f = render::enter_trail_frame(kFrameLocals);
    // The mirrored pass skips the update, so a frame drawn both ways ages its ribbons once; it
    // relies on the live count left by the last update.
    if (!mirrored) vavodo_call(sub_00024120, 0x00024C81);
    uint32_t n = 0;
    if (static_cast<int32_t>(rd32(render::kTrailLiveCount)) > 0 && rd8(render::kTrailsEnabled) != 0) {
        vavodo_call(sub_000E1DE0, 0x00024C82);
        vavodo_call_cdecl(sub_000E2000, 0x00024C83, {kTrailShader});
        vavodo_call_args(sub_00114F20, 0x00024C84, {0});
        g_ecx = render::kMethodDepthWriteEnable;
        g_edx = 0;
        vavodo_call(sub_00114AF0, 0x00024C85);
        // Each state change is sent as a method and also stored in its matching word, so the two
        // must be changed together.
        wr32(render::kDepthWriteEnable, 0);
        g_ecx = render::kMethodBlendEnable;
        g_edx = 1;
        vavodo_call(sub_00114AF0, 0x00024C86);
        wr32(render::kBlendEnable, 1);
        vavodo_call_args(sub_00117AD0, 0x00024C87, {0, 0});

        const uint32_t matrix = f.local(kMatrix), sample = f.local(kSample);
        g_ecx = view;
        vavodo_call(sub_0004EB20, 0x00024C88);
        // Copied into the frame because the transposition below works in place and would otherwise
        // overwrite the matrix sub_0004EB20 returned.
        for (uint32_t e = 0; e < 16; e++) wr32(matrix + 4 * e, rd32(g_eax + 4 * e));
        vavodo_call_args(sub_000FF344, 0x00024C89, {matrix, matrix});
        g_ecx = kViewConstants;
        g_edx = matrix;
        vavodo_call(sub_00116AA0, 0x00024C8A);
        if (mirrored) {
            g_ecx = render::kMethodDepthFunction;
            g_edx = 0x207;  // always
            vavodo_call(sub_00114AF0, 0x00024C8B);
            wr32(render::kDepthFunction, 0x207);
        } else {
            g_ecx = render::kMethodBlendDestination;
            g_edx = 1;  // one: additive
            vavodo_call(sub_00114AF0, 0x00024C8C);
            wr32(render::kBlendDestination, 1);
        }

        uint32_t next = TrailVertexBuffer::kAddress;
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) {
            const uint32_t rec = TrailRecords::record(i);
            const int32_t count = static_cast<int32_t>(rd32(rec + TrailRecord::kCount));
            // Fewer than two points make no segment, and a count of 1 would make steps zero in the
            // division below. Testing this first also keeps such records out of the log.
            if (rd8(rec + TrailRecord::kActive) == 0 || count < 2 || !count_in_record(rec, count)) continue;
            const int32_t steps = 10 * count - 10;
            const float du = vavodo_f32(rdf(kOne) / static_cast<double>(steps));
            // Three points give 20 steps of 0.05, so t reaches 0.5 within a segment; four or more
            // use 1/30 and reach a third. u advances by du over the whole ribbon and is not reset
            // per segment.
            const float dt = count > 3 ? std::bit_cast<float>(kOneThirtieth) : du;
            float t = 0.0f, u = 0.0f;
            uint32_t in_segment = 0;
            int32_t g = count - 1;
            uint32_t c = TrailRecord::point(rec, static_cast<uint32_t>(count - 1));
            bool new_strip = true;
            // For the first record this lies before the buffer, but it is not read: the join needs
            // n > 0, and the repeat below comes after advance() has set it.
            uint32_t last = next - TrailVertex::kBytes;
            while (c != TrailRecord::point(rec, 0)) {
                g_ecx = rec;
                vavodo_call_args(sub_00024200, 0x00024C8D, {sample, static_cast<uint32_t>(g), vavodo_bits(t)});
                // The fade uses the age of the segment's newer point, so it changes per segment:
                // age plus offset of 0.1 against a lifetime of 0.25 gives 0.6.
                double h = rdf(kOne) - (static_cast<double>(rdf(c + TrailPoint::kAge)) + rdf(render::kTrailFadeOffset)) /
                                           rdf(rec + TrailRecord::kLifetime);
                if (h < rdf(kZero)) h = rdf(kZero);
                if (mirrored) h = h * rdf(render::kTrailMirrorFade);
                // Checked once per sample, so the limit must leave room for four vertices: the
                // join, edge B, its repeat and edge A.
                if (n <= TrailVertexBuffer::kLastStart) {
                    auto advance = [&] {  // the vertex just written becomes the last one
                        last = next;
                        n++;
                        next += TrailVertex::kBytes;
                    };
                    if (n > 0 && new_strip) {  // joins the previous record's strip
                        copy_vertex(next, last);
                        advance();
                    }
                    write_vertex(next, sample + TrailPoint::kEdgeB,
                                 vertex_colour(rec + TrailRecord::kC0, rec + TrailRecord::kC1, u, h, 0x00024C8E));
                    advance();
                    if (new_strip) {
                        // Repeating edge B completes the join: last, last, B, B, A gives only
                        // triangles with two equal corners, which draw nothing between the
                        // ribbons.
                        copy_vertex(next, last);
                        advance();
                    }
                    write_vertex(next, sample + TrailPoint::kEdgeA,
                                 vertex_colour(rec + TrailRecord::kC2, rec + TrailRecord::kC3, u, h, 0x00024C92));
                    advance();
                }
                t = t + dt;
                in_segment++;
                new_strip = false;
                u = u + du;
                if (in_segment == kSamplesPerSegment) {
                    // Steps to the next older point; c and g must move together, since c supplies
                    // the age and g the interpolation index.
                    c -= TrailPoint::kBytes;
                    g--;
                    in_segment = 0;
                    t = 0.0f;
                }
                // Tested after writing, so the ribbon closes on a fully transparent pair of
                // vertices; what follows is older still.
                if (!(h > rdf(kZero))) break;
            }
        }
    }
    // n stays 0 when trails are switched off or no record gave a vertex, and then nothing is
    // drawn.
    if (n != 0) vavodo_call_args(sub_001181A0, 0x00024C96, {kTriangleStrip, n, TrailVertexBuffer::kAddress, TrailVertex::kBytes});
    vavodo_frame_leave(&f, 0);
}
