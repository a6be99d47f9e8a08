// The weapon object's hit sweep: its embedded sweep record rebuilt each
// frame from the corners of its mesh set's bounds (draw mode 0) or from its
// animated model (draw mode 1), and the record's result word kept.
#include "guest/weapons/weapon_object.h"

#include "runtime/vavodo.h"

using namespace weapon_object;

namespace {
const uint32_t kOneBits = 0x3F800000;  // 1.0f
const uint32_t kPoints = 8, kPointBytes = 16;
// The kSweepKind value that asks for two shapes; both draw modes test it to choose how the record
// is filled.
const uint32_t kTwoShapes = 3;
const uint32_t kBaseSweep = 0x170;             // the base's own sweep record
// Measured from the object with kSweep already added in, so it goes on w and not on w + kSweep.
const uint32_t kSweepResult = kSweep + 0x12C;  // the record's result word
// A guest address read through rdf, not the cap's value.
const uint32_t kRadiusCap = 0x00170444;        // f32
// Source points are three packed words, while kPointBytes leaves room for a fourth.
const uint32_t kBlockPointStride = 12;

void clear_points(uint32_t at) {
    for (uint32_t i = 0; i < kPoints; i++) game_object::store_point(at + kPointBytes * i, 0, 0, 0);
}

// Copies the word out of the embedded record, so it has to run after the sweep calls of the frame.
void keep_result(uint32_t w) { wr32(w + kSceneExtent, rd32(w + kSweepResult)); }

void sweep_points(uint32_t w, uint32_t points, uint32_t ra) {
    g_ecx = w + kSweep;
    vavodo_call_args(sub_0006B020, ra, {points});
}

// Draw mode 0: the set's eight corners, once as they are and once scaled.
void from_mesh_set(uint32_t w, uint32_t set, uint32_t first, uint32_t second) {
    const uint32_t mark = g_esp;
    // One block holds 128 bytes of corners, the 64-byte matrix copy and one 16-byte scaled corner,
    // 208 in all.
    const uint32_t corners = vavodo_locals(kPoints * kPointBytes + 64 + kPointBytes, 16);
    const uint32_t m = corners + kPoints * kPointBytes, scaled = m + 64;
    g_ecx = set;
    vavodo_call_args(sub_0003DA30, 0x00091201, {corners});
    for (uint32_t i = 0; i < 64; i += 4) wr32(m + i, rd32(w + game_object::kMatrix + i));
    g_ecx = set;
    vavodo_call(sub_0003D980, 0x00091202);
    // The factor comes back on the x87 stack and must be popped here. When it equals the float at
    // kFadeStart, the second shape is just a copy of the first.
    const double s = vavodo_fpop();
    const bool rescaled = s != rdf(kFadeStart);
    for (uint32_t i = 0; i < kPoints; i++) {
        const uint32_t corner = corners + kPointBytes * i;
        vavodo_call_args(sub_000FF200, 0x00091203, {first + kPointBytes * i, corner, m});
        if (rescaled) {
            // Scaling comes before the matrix is applied, so the shape grows about the set's own
            // origin and not the world's. All four words are multiplied.
            for (uint32_t k = 0; k < 16; k += 4) wrf(scaled + k, vavodo_f32(double(rdf(corner + k)) * s));
            vavodo_call_args(sub_000FF200, 0x00091204, {second + kPointBytes * i, scaled, m});
        } else {
            for (uint32_t k = 0; k < 16; k += 4) wr32(second + kPointBytes * i + k, rd32(first + kPointBytes * i + k));
        }
    }
    sweep_points(w, first, 0x00091205);
    // Kind 3 sends the second shape through the same call as the first; other kinds hand it to a
    // different routine of the same record.
    if (static_cast<int32_t>(rd32(w + kSweepKind)) == static_cast<int32_t>(kTwoShapes)) {
        sweep_points(w, second, 0x00091206);
    } else {
        g_ecx = w + kSweep;
        vavodo_call_args(sub_0006A3F0, 0x00091207, {second});
    }
    vavodo_locals_release(mark);
    keep_result(w);
}

// Draw mode 1, single sweep: a box round the model's reach from the feet.
void from_model_reach(uint32_t w, uint32_t node) {
    g_ecx = node;
    vavodo_call(sub_000263F0, 0x00091208);
    double r = vavodo_fpop();
    const double cap = rdf(kRadiusCap);
    if (r > cap) r = cap;
    const double x = rdf(w + game_object::kPosition), y = rdf(w + game_object::kPosition + 4),
                 z = rdf(w + game_object::kPosition + 8);
    // Bounds go in as low and high pairs for x, y, z. A reach of 2 under the cap at (10, 5, 1)
    // gives 8..12, 3..7 and 1..5: centred in x and y, but rising from the position in z.
    const std::initializer_list<uint32_t> box = {
        vavodo_bits(vavodo_f32(x - r)), vavodo_bits(vavodo_f32(x + r)), vavodo_bits(vavodo_f32(y - r)),
        vavodo_bits(vavodo_f32(y + r)), vavodo_bits(vavodo_f32(z)),     vavodo_bits(vavodo_f32(z + 2 * r))};
    g_ecx = w + kSweep;
    vavodo_call_args(sub_0006A1F0, 0x00091209, box);
    g_ecx = w + kBaseSweep;
    vavodo_call_args(sub_0006A1F0, 0x0009120A, box);
}

// Draw mode 1, two shapes: the model's one-part point block in the part's
// frame, swept twice.
void from_model_block(uint32_t w, uint32_t node) {
    g_ecx = node;
    vavodo_call(sub_00026640, 0x0009120B);
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(kPoints * kPointBytes + kPointBytes + 4, 16);
    const uint32_t points = scratch, in = points + kPoints * kPointBytes, count = in + kPointBytes;
    wr32(count, 0);
    // g_eax still holds the result of the call above, so no other guest call may come between
    // them.
    g_ecx = g_eax;
    vavodo_call_args(sub_00025540, 0x0009120C, {count});
    const uint32_t block = g_eax;
    // Only a block with a count of exactly 1 is swept; otherwise the record stays as it was.
    if (block != 0 && rd16(count) == 1) {
        g_ecx = node;
        vavodo_call_args(sub_00026650, 0x0009120D, {0});
        const uint32_t part = g_eax;
        for (uint32_t i = 0; i < kPoints; i++) {
            // Widens 12-byte points to 16 with 1.0 as the fourth word: point 2 is read at block +
            // 24 and its result lands at points + 32.
            const uint32_t p = block + kBlockPointStride * i;
            wr32(in, rd32(p));
            wr32(in + 4, rd32(p + 4));
            wr32(in + 8, rd32(p + 8));
            wr32(in + 12, kOneBits);
            g_ecx = part;
            vavodo_call_args(sub_0002F710, 0x0009120E, {points + kPointBytes * i, in});
        }
        sweep_points(w, points, 0x0009120F);
        sweep_points(w, points, 0x00091210);
    }
    vavodo_locals_release(mark);
}
}  // namespace

// ecx object: the hit sweep rebuilt from the current shape; pops 0.
void sub_00091200_gen() {
    const uint32_t w = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t first = vavodo_locals(2 * kPoints * kPointBytes, 16), second = first + kPoints * kPointBytes;
    clear_points(first);
    clear_points(second);
    const uint32_t mode = draw_mode_of(rd32(w + kFlags));
    const uint32_t set = rd32(w + kMeshSet), node = rd32(w + kModelNode);
    if (mode == draw_mode::kMeshes) {
        // With no mesh set nothing runs, and the kept result word stays unchanged too.
        if (set != 0) from_mesh_set(w, set, first, second);
    } else {
        if (mode == draw_mode::kModel && node != 0) {
            if (static_cast<int32_t>(rd32(w + kSweepKind)) == static_cast<int32_t>(kTwoShapes))
                from_model_block(w, node);
            else
                from_model_reach(w, node);
        }
        // from_mesh_set keeps the result itself, but the model helpers don't, so it is done here,
        // even when no model was swept.
        keep_result(w);
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}
